#include "telemetry/unit_type_list.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/numbers.h"
#include "base/text_encoding.h"
#include "base/text_lines.h"
#include "base/user_error.h"
#include "telemetry/material_library.h"
#include "telemetry/unit_type_table.h"

namespace vostrell::telemetry {
namespace {

constexpr std::array<std::string_view, kUnitCategoryCount> kCategoryNames = {
    "air", "heli", "armour", "tank", "aaa", "sam", "truck", "infantry", "ship", "beacon"};

// Beacon materials stand alone (no own/red/blue triple); a record names three in a row from them.
constexpr std::array<std::string_view, 5> kBeaconStems = {"dbrm", "majak2", "majak3", "majak4", "majak5"};

[[noreturn]] void FailAt(std::string_view fileName, std::size_t line, std::string_view what) {
  std::string message(fileName);
  if (line > 0) message.append(":").append(std::to_string(line));
  message.append(": ").append(what);
  throw base::UserError(message);
}

std::int16_t Level(std::string_view fileName, std::size_t line, std::string_view text, const char* name,
                   int maximum) {
  const auto v = base::ParseDecimalInt32(text);
  if (!v || *v < 1 || *v > maximum) {
    FailAt(fileName, line,
           std::string(name) + " '" + std::string(text) + "' is not in 1.." + std::to_string(maximum));
  }
  return static_cast<std::int16_t>(*v);
}

std::int16_t OwnMaterial(std::string_view fileName, std::size_t line, std::string_view stem) {
  const std::string name(stem);
  const int m = FindMaterial(name + "0");
  if (m >= 0) return static_cast<std::int16_t>(m);
  if (std::find(kBeaconStems.begin(), kBeaconStems.end(), stem) != kBeaconStems.end()) {
    const int b = FindMaterial(name);
    if (b >= 0 && b + 2 < kMaterialCount) return static_cast<std::int16_t>(b);
    FailAt(fileName, line,
           "stem '" + name +
               "' cannot start a record: the three materials from it run past the end of the library");
  }
  FailAt(fileName, line, "unknown icon stem '" + name + "'");
}

bool EndsInKm(std::string_view field) {
  return field.size() >= 2 && (field[field.size() - 2] | 0x20) == 'k' && (field.back() | 0x20) == 'm';
}

// Whether the sixth field is written as a range: "-", or "km" (in any letter case) after something
// spelt as a number, a sign or a point first ("40km", "-40km", ".5km") or a word number readers take
// for one ("nankm", "infkm"). "Skm" or "2 seat" start a description instead.
bool WrittenAsRange(std::string_view field) {
  if (field == "-") return true;
  if (!EndsInKm(field)) return false;
  std::string_view head = field.substr(0, field.size() - 2);
  if (!head.empty() && (head.front() == '+' || head.front() == '-')) return true;
  if (!head.empty() && ((head.front() >= '0' && head.front() <= '9') || head.front() == '.')) return true;
  std::string lower(head);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

// Reads the sixth field as a range if it is written as one; returns whether it was.
bool ReadRange(std::string_view fileName, std::size_t line, std::string_view field, double& rangeKm) {
  if (!WrittenAsRange(field)) return false;
  if (field == "-") return true;
  const auto v = field.substr(field.size() - 2) == "km" ? base::ParseDouble(field.substr(0, field.size() - 2))
                                                        : std::nullopt;
  if (!v || !(*v >= 0 && *v <= kMaxUnitRangeKm)) {
    FailAt(fileName, line,
           "range '" + std::string(field) + "' is not a number of kilometres in 0.." +
               std::to_string(static_cast<int>(kMaxUnitRangeKm)) + " followed by 'km'");
  }
  rangeKm = *v;
  return true;
}

// The names are shown as UTF-8; a line in another encoding would show as garbage, and its raw bytes
// would garble the message too, so the message says what is wrong in words and quotes nothing.
void CheckEncoding(std::string_view fileName, std::size_t line, std::string_view text, bool utf16) {
  if (text.find('\0') != std::string_view::npos) {
    FailAt(fileName, line,
           "the line holds NUL bytes: the file is not UTF-8 text (it may be UTF-16 saved without a "
           "byte-order mark); save it as UTF-8 or plain ASCII");
  }
  if (base::IsValidUtf8(text)) return;
  if (utf16) {
    // The lossless decoding keeps a lone surrogate, which is what strict UTF-8 rejects here.
    FailAt(fileName, line,
           "the file is UTF-16 with a lone surrogate on this line, which is no character; save it as "
           "UTF-8 or plain ASCII");
  }
  FailAt(fileName, line,
         "the line is not UTF-8 text (the file may be in an 8-bit code page); save the file as UTF-8 or "
         "plain ASCII");
}

}  // namespace

std::string_view UnitCategoryName(UnitCategory category) {
  return kCategoryNames[static_cast<std::size_t>(category)];
}

std::optional<UnitCategory> ParseUnitCategory(std::string_view name) {
  for (std::size_t i = 0; i < kUnitCategoryCount; ++i)
    if (kCategoryNames[i] == name) return kAllUnitCategories[i];
  return std::nullopt;
}

std::vector<UnitTypeRow> ParseUnitTypeList(std::string_view text, std::string_view fileName) {
  // A list saved as UTF-16 with its byte-order mark ("Unicode" in Windows editors) reads as its text.
  const bool utf16 = text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
  std::string decoded, oddByte;
  if (utf16) {
    decoded = base::Utf16BytesToWtf8(text.substr(2), text.front() == '\xFE', oddByte);
    text = decoded;
  }
  std::vector<UnitTypeRow> rows;
  std::map<std::tuple<int, int, int>, std::size_t> seen;
  std::size_t lastLine = 0;
  base::ForEachTextLine(text, [&](std::size_t number, std::string_view line) {
    lastLine = number;
    const std::string_view t = base::TrimBlanks(line);
    if (t.empty() || t.front() == '#') return;
    CheckEncoding(fileName, number, t, utf16);
    const auto f = base::SplitBlanks(t);
    if (f.size() < 5) FailAt(fileName, number, "expected 'l2 l3 l4 stem category description'");
    UnitTypeRow row;
    row.line = number;
    row.type.l2 = Level(fileName, number, f[0], "l2", UnitTypeTable::kLevel2);
    row.type.l3 = Level(fileName, number, f[1], "l3", UnitTypeTable::kLevel3);
    row.type.l4 = Level(fileName, number, f[2], "l4", UnitTypeTable::kLevel4);
    row.material = OwnMaterial(fileName, number, f[3]);
    row.stem = std::string(f[3]);
    const auto category = ParseUnitCategory(f[4]);
    if (!category) FailAt(fileName, number, "unknown category '" + std::string(f[4]) + "'");
    row.category = *category;
    std::size_t descriptionField = 5;
    if (f.size() > 5 && ReadRange(fileName, number, f[5], row.rangeKm)) descriptionField = 6;
    // The description is the rest of the line from its first field, blanks inside kept.
    if (f.size() > descriptionField) {
      row.description =
          std::string(t.substr(static_cast<std::size_t>(f[descriptionField].data() - t.data())));
    }
    const auto [it, fresh] = seen.emplace(std::make_tuple(row.type.l2, row.type.l3, row.type.l4), number);
    if (!fresh) {
      FailAt(fileName, number,
             "type code " + std::string(f[0]) + " " + std::string(f[1]) + " " + std::string(f[2]) +
                 " already listed on line " + std::to_string(it->second));
    }
    rows.push_back(std::move(row));
  });
  if (!oddByte.empty()) {
    FailAt(fileName, lastLine,
           "the file is UTF-16 but has an odd number of bytes, so its last character is cut off; save it "
           "as UTF-8 or plain ASCII");
  }
  return rows;
}

}  // namespace vostrell::telemetry
