// vostrell-mapc: the terrain compiler's command line.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "preview.h"
#include "terrain_compiler.h"
#include "text_input.h"

namespace {

// UsageError prints this to stderr after the message; Run prints it alone when help is asked for
// or no argument is given.
constexpr const char* kUsage =
    "usage: vostrell-mapc RECIPE OUTPUT_FOLDER [--extracts FOLDER]\n"
    "       vostrell-mapc --types UNIT_TYPES_TXT OUTPUT_FILE\n"
    "       vostrell-mapc --preview TERRAIN_FOLDER OUT.png [--terrain caucasus|nttr] [--zoom Z]\n"
    "                     [--centre X Y] [--russian] [--size WIDTH HEIGHT]\n";

// Status 2 marks a wrong command line; main returns 1 when the work itself fails.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "vostrell-mapc: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// Throws invalid_argument because main turns that type into a usage error with status 2. `text`
// must end in a zero byte; the callers pass data() of views that span whole argv strings, so it
// does.
double NumberArgument(const char* text, const char* option) {
  const auto v = vostrell::base::ParseDouble(text);
  if (!v) throw std::invalid_argument(std::string(option) + " needs a number, got '" + text + "'");
  return *v;
}

// `args` starts after the word "--preview": 0 is the folder, 1 the picture, options follow from 2.
// argc and argv stay whole because QGuiApplication takes them.
int Preview(std::vector<std::string_view> args, int argc, char** argv) {
  if (args.size() < 2) return UsageError("--preview needs a folder and a picture name");
  vostrell::mapc::PreviewOptions options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // Must run before `i` moves, since both the check and the message use args[i]. With four
    // arguments and i = 2, need(1) passes (3 < 4) and need(2) throws.
    const auto need = [&](std::size_t n) {
      if (i + n >= args.size()) throw std::invalid_argument(std::string(args[i]) + " needs a value");
    };
    if (args[i] == "--terrain") {
      need(1);
      options.terrain = std::string(args[++i]);
    } else if (args[i] == "--zoom") {
      need(1);
      options.zoom = NumberArgument(args[++i].data(), "--zoom");
      // A zoom of 0 would put the whole map on one pixel, and a negative one would mirror it.
      if (options.zoom <= 0) throw std::invalid_argument("--zoom must be positive");
    } else if (args[i] == "--centre") {
      need(2);
      options.centreX = NumberArgument(args[++i].data(), "--centre");
      options.centreY = NumberArgument(args[++i].data(), "--centre");
    } else if (args[i] == "--size") {
      need(2);
      // The fraction is cut off before the range check, so 800.9 becomes 800 and 0.5 becomes 0,
      // which is refused.
      options.width = static_cast<int>(NumberArgument(args[++i].data(), "--size"));
      options.height = static_cast<int>(NumberArgument(args[++i].data(), "--size"));
      if (options.width < 1 || options.height < 1 || options.width > 8000 || options.height > 8000) {
        throw std::invalid_argument("--size must be 1..8000 pixels");
      }
    } else if (args[i] == "--russian") {
      options.russian = true;
    } else {
      return UsageError("unknown option '" + std::string(args[i]) + "'");
    }
  }
  // Fonts need a GUI application; without a display the offscreen platform serves.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    // Has to happen before the application object below is built, because Qt chooses its platform
    // plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  vostrell::mapc::RenderPreview(vostrell::mapc::PathFromUtf8(args[0]), vostrell::mapc::PathFromUtf8(args[1]),
                                options);
  std::printf("wrote %s\n", std::string(args[1]).c_str());
  return 0;
}

// Picks the mode from the first argument; without a known mode word the arguments are taken as a
// recipe and an output folder.
int Run(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--preview") return Preview({args.begin() + 1, args.end()}, argc, argv);
  if (args[0] == "--types") {
    // The count includes "--types" itself.
    if (args.size() != 3) return UsageError("--types needs the table and the output file");
    const auto n = vostrell::mapc::CompileUnitTypes(vostrell::mapc::PathFromUtf8(args[1]),
                                                    vostrell::mapc::PathFromUtf8(args[2]));
    std::printf("wrote %s: %zu unit type records, and %s beside it\n", std::string(args[2]).c_str(), n,
                vostrell::mapc::kUnitTypeListName);
    return 0;
  }
  // The option is accepted only after the two names, so its folder is args[3].
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--extracts")) {
    return UsageError("expected a recipe and an output folder");
  }
  vostrell::mapc::CompileOptions options;
  if (args.size() == 4) options.extracts = vostrell::mapc::PathFromUtf8(args[3]);
  const auto summary = vostrell::mapc::CompileTerrain(vostrell::mapc::PathFromUtf8(args[0]),
                                                      vostrell::mapc::PathFromUtf8(args[1]), options);
  std::fputs(vostrell::mapc::FormatSummary(summary).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::invalid_argument& e) {
    // This handler has to come first: invalid_argument derives from std::exception, and the
    // handler below would otherwise take it and return 1 without the usage text.
    return UsageError(e.what());
  } catch (const std::exception& e) {
    // Input errors already name file and line; output errors name the file.
    std::fprintf(stderr, "vostrell-mapc: %s\n", e.what());
    return 1;
  }
}
