/*
 * Fills the table that maps type codes to icon materials, and converts between records and the
 * type file's bytes. LoadUnitTypeTable sets the defaults first and then lets ApplyRecords
 * overwrite single entries, so a code without a valid record keeps its default.
 * EncodeUnitTypeRecords writes the same layout that ApplyRecords reads.
 */
#include "telemetry/unit_type_table.h"

#include <cerrno>
#include <system_error>

#include "base/atomic_file.h"
#include "telemetry/material_library.h"

namespace vostrell::telemetry {

std::string IoErrorText(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
    case ENOTDIR: return "The specified file was not found";
    case EACCES:
    case EPERM: return "File access denied";
    default: return "I/O error " + std::to_string(errorNumber);
  }
}

UnitTypeTable::UnitTypeTable() : entries_(static_cast<std::size_t>(kLevel2) * kLevel3 * kLevel4) {}

void UnitTypeTable::SetDefaults() {
  for (int l2 = 1; l2 <= kLevel2; ++l2) {
    const UnitTypeEntry e = l2 == 2 ? UnitTypeEntry{4, 5, 6} : UnitTypeEntry{1, 2, 3};
    // Index varies l4 fastest and l2 slowest, so all codes of one l2 form a single run of 105 *
    // 300 = 31500 entries, starting at (l2, 1, 1).
    const std::size_t first = Index(l2, 1, 1);
    std::fill_n(entries_.begin() + static_cast<std::ptrdiff_t>(first), kLevel3 * kLevel4, e);
  }
}

namespace {
std::int16_t Int16At(std::string_view bytes, std::size_t at) {
  // The low byte comes first: 0x90 0x01 gives 400. Going through uint8_t keeps a char of 0x80 or
  // more from being sign-extended into the high byte.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8)));
}
}  // namespace

std::size_t UnitTypeTable::ApplyRecords(std::string_view bytes) {
  std::size_t applied = 0;
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    const TypeCode code{Int16At(bytes, at), Int16At(bytes, at + 2), Int16At(bytes, at + 4)};
    const int m = Int16At(bytes, at + 6);
    // Set does no range check, so the code has to be tested before it. As m is an int, m + 2
    // cannot wrap, even for 32767.
    if (!InRange(code) || m < 0 || m + 2 >= kMaterialCount) continue;
    Set(code,
        {static_cast<std::int16_t>(m), static_cast<std::int16_t>(m + 1), static_cast<std::int16_t>(m + 2)});
    ++applied;
  }
  return applied;
}

void LoadUnitTypeTable(UnitTypeTable& table, const std::filesystem::path& typeFile) {
  // This also wipes records applied by an earlier load.
  table.SetDefaults();
  std::string bytes;
  try {
    bytes = base::ReadWholeFile(typeFile);
  } catch (const std::system_error& e) {
    throw IoError(IoErrorText(e.code().value()));
  }
  table.ApplyRecords(bytes);
}

std::filesystem::path UnitTypeFilePath() { return std::filesystem::path("QEL_NTTR") / "techniks.dat"; }

std::string EncodeUnitTypeRecords(const std::vector<UnitTypeRecord>& records) {
  std::string out;
  for (const auto& r : records) {
    for (std::int16_t v : {r.l2, r.l3, r.l4, r.material}) {
      // Splitting the unsigned value keeps negative numbers intact: -2 becomes 0xFFFE, written as
      // FE FF.
      const auto u = static_cast<std::uint16_t>(v);
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    }
  }
  return out;
}

}  // namespace vostrell::telemetry
