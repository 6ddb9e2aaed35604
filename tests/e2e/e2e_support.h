// Starting the real program in a folder of its own, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace vostrell::testing {

inline std::filesystem::path ProgramBinary() {
  return std::filesystem::path(VOSTRELL_BINARY_DIR) / "vostrell";
}

// A copy of the program at `dir`/<name> with the terrain folders beside the working folder.
struct ProgramCopy {
  std::filesystem::path executable;
  std::filesystem::path workDir;
  std::filesystem::path SettingsFile() const { return executable.string() + ".ini"; }
};

inline ProgramCopy CopyProgram(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "run" / "QEL_NTTR");
  std::filesystem::create_directories(dir / "run" / "QEL_CAUCASUS");
  std::ofstream(dir / "run" / "QEL_NTTR" / "techniks.dat", std::ios::binary);
  const auto exe = dir / "vostrell";
  std::filesystem::copy_file(ProgramBinary(), exe, std::filesystem::copy_options::overwrite_existing);
  // No map (Map=2) and a port of the system's choosing, unless the test writes its own settings.
  std::ofstream(exe.string() + ".ini") << "[Program setup]\nPort=0\nMap=2\n";
  return {exe, dir / "run"};
}

// A virtual display of the test's own, for tests that read the program's pixels: on the display
// the tests share, windows of tests running beside it cover its window (a screenshot then shows
// theirs) and carry the same title. The server picks a free display number itself (-displayfd),
// so tests starting at once never race for one.
class OwnDisplay {
 public:
  OwnDisplay() {
    server_.setProgram("Xvfb");
    server_.setArguments({"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted(5000)) return;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains('\n') && t.elapsed() < 10000 && server_.state() == QProcess::Running) {
      server_.waitForReadyRead(100);
      out += server_.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (ok) name_ = ":" + QString::number(number);
  }
  ~OwnDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(5000);
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  bool Ready() const { return !name_.isEmpty(); }
  // The environment of this process with DISPLAY naming this display.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", name_);
    return env;
  }

 private:
  QProcess server_;
  QString name_;
};

// Starts the program in `env` (none: this process's); without a display it runs on the offscreen
// platform.
inline void Start(QProcess& p, const std::filesystem::path& executable, const std::filesystem::path& workDir,
                  QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  if (!env.contains("DISPLAY") && !env.contains("QT_QPA_PLATFORM"))
    env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(workDir.string()));
  p.setProgram(QString::fromStdString(executable.string()));
  p.start();
}

// Waits until the program reports its telemetry port on standard output; returns the port or 0.
inline int WaitForListening(QProcess& p, int milliseconds = 10000) {
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput();
    const int at = out.indexOf("UDP port ");
    if (at >= 0 && out.indexOf(',', at) > at) return out.mid(at + 9, out.indexOf(',', at) - at - 9).toInt();
  }
  return 0;
}

// A test with a scratch folder of its own, named after the test and removed afterwards.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           (std::string("vostrell-e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            "-" + std::to_string(ProcessId()));
    std::filesystem::remove_all(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vostrell::testing
