// The record parser reads the common short number forms in one pass and hands every other form to the
// general locale-free conversion. These tests hold it to the straightforward reading it replaced, kept
// below as the reference: the same records accepted, the same doubles and type codes bit for bit, and
// the same partly filled record when a record is refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "telemetry/datagram.h"

namespace vostrell::telemetry {
namespace {

// ---- The reference: every field found with a search for ";" and converted through base/numbers. ----

bool ReferenceNextField(std::string_view& rest, std::string_view& field) {
  // A field counts only when a ";" closes it. Without one, neither view is changed and the caller
  // refuses the record, so "5" at the end of the text is no field, while ";" alone gives an empty
  // one.
  const auto semi = rest.find(';');
  if (semi == std::string_view::npos) return false;
  field = rest.substr(0, semi);
  rest.remove_prefix(semi + 1);
  return true;
}

// Leaves `value` untouched on refusal, though the field is already consumed from `rest`.
// ReferenceParse stops at the first refusal, so the lost position does not matter.
bool ReferenceRealField(std::string_view& rest, base::Extended& value) {
  std::string_view field;
  if (!ReferenceNextField(rest, field)) return false;
  std::optional<double> v;
  if (field.find(',') == std::string_view::npos) {
    v = base::ParseDouble(field);
  } else {
    std::string text(field);
    // Every comma becomes a point, so a comma is never read as a thousands mark: "1,000.5" reaches
    // the conversion as "1.000.5".
    for (char& c : text)
      if (c == ',') c = '.';
    v = base::ParseDouble(text);
  }
  if (!v) return false;
  // The text is rounded to a double first and only then widened. The offset and scale steps start
  // from that double, not from the exact decimal.
  value = *v;
  return true;
}

bool ReferenceIntegerField(std::string_view& rest, std::int16_t& value) {
  std::string_view field;
  if (!ReferenceNextField(rest, field)) return false;
  const auto v = base::ParseDecimalInt32(field);
  if (!v) return false;
  // Codes beyond 16 bits wrap instead of being refused: 65535 becomes -1, 70000 becomes 4464 and
  // -32769 becomes 32767. The unsigned casts keep the low 16 bits before the sign is
  // reinterpreted.
  value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(*v) & 0xFFFF));
  return true;
}

// The bound lies halfway between the largest float and 2^128. From there on, rounding to single
// gives infinity, hence the strict "<". NaN fails the comparison too, so it is refused without a
// separate test.
bool ReferenceFiniteAsSingle(double value) { return std::fabs(value) < 0x1.ffffffp127; }

// Fills the record in text order and returns at the first bad field, so a refused record keeps
// what was read before it. Difference compares these partly filled records too, so the order of
// the assignments is part of what is tested.
bool ReferenceParse(std::string_view text, const PositionContext& context, UnitRecord& record) {
  record = UnitRecord{};
  if (text.empty()) return false;
  // An unknown first character does not refuse the record; the colour just stays at its reset
  // value.
  switch (text.front()) {
    case '0': record.coalitionColour = kOwnColour; break;
    case '1': record.coalitionColour = kRedColour; break;
    case '2': record.coalitionColour = kBlueColour; break;
    default: break;
  }
  // Must come before substr(2), which throws when the text has a single character. The second
  // character is skipped without a look, so "0x" gets past this point just as "0;" does.
  if (text.size() < 2) return false;
  std::string_view rest = text.substr(2);
  base::Extended north = 0, heading = 0, east = 0;
  if (!ReferenceRealField(rest, north)) return false;
  // The offset is added before scaling, both in base::Extended, and the result is rounded to
  // double once at the end. Another order or an earlier rounding could change the last bits, which
  // the comparison would report.
  record.sceneY =
      static_cast<double>((north + context.mapOffsetY) * static_cast<base::Extended>(context.viewScale));
  if (!ReferenceRealField(rest, heading)) return false;
  // Heading takes neither offset nor scale, so it keeps the parsed double exactly, including the
  // sign of a negative zero.
  record.heading = static_cast<double>(heading);
  if (!ReferenceRealField(rest, east)) return false;
  record.sceneX =
      static_cast<double>((east + context.mapOffsetX) * static_cast<base::Extended>(context.viewScale));
  // The && chain stops at the first bad code: if l3 is refused, l2 is already stored and l4 is not
  // read. Text after the third code is ignored, so "0;1;2;3;4;5;6;7;8;" reads like the record
  // without its last two fields.
  return ReferenceIntegerField(rest, record.type.l2) && ReferenceIntegerField(rest, record.type.l3) &&
         ReferenceIntegerField(rest, record.type.l4);
}

// Stricter than parsing: a record can be read in full and still be dropped because a position or
// the heading does not fit a float, as with a heading of 1e39.
bool ReferenceKeeps(std::string_view text, const PositionContext& context) {
  UnitRecord record;
  return ReferenceParse(text, context, record) && ReferenceFiniteAsSingle(record.sceneX) &&
         ReferenceFiniteAsSingle(record.sceneY) && ReferenceFiniteAsSingle(record.heading);
}

// ---- Comparison ----

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Empty when both readings agree bit for bit; otherwise what differs.
std::string Difference(std::string_view text, const PositionContext& context) {
  UnitRecord expected, actual;
  expected.type.l2 = actual.type.l2 = 77;  // both start from a stale record: the reset must happen in both
  const bool expectedOk = ReferenceParse(text, context, expected);
  const bool actualOk = ParseUnitRecord(text, context, actual);
  std::string out;
  if (expectedOk != actualOk) out += " accepted";
  if (expected.coalitionColour != actual.coalitionColour) out += " colour";
  // Comparing bits instead of values tells -0 from +0, which "==" would treat as equal, and lets
  // two NaNs of the same pattern match.
  if (Bits(expected.sceneY) != Bits(actual.sceneY)) out += " sceneY";
  if (Bits(expected.heading) != Bits(actual.heading)) out += " heading";
  if (Bits(expected.sceneX) != Bits(actual.sceneX)) out += " sceneX";
  if (expected.type.l2 != actual.type.l2 || expected.type.l3 != actual.type.l3 ||
      expected.type.l4 != actual.type.l4)
    out += " type";

  // A new assembly for each text, so the expected unit count is exactly 1 or 0 and nothing carries
  // over from an earlier record.
  FrameAssembly frame;
  const bool kept = frame.AddUnitDatagram(text, context);
  if (kept != ReferenceKeeps(text, context)) out += " kept";
  if (frame.frameUnitCount != (kept ? 1 : 0) || frame.frameUnits.size() != frame.frameUnitCount)
    out += " count";
  // The emptiness test protects front() when the frame claims to have kept a record but stored
  // none; the count check above has already noted that case.
  if (kept && !frame.frameUnits.empty()) {
    const UnitRecord& k = frame.frameUnits.front();
    if (Bits(k.sceneX) != Bits(actual.sceneX) || Bits(k.sceneY) != Bits(actual.sceneY) ||
        Bits(k.heading) != Bits(actual.heading) || k.type.l2 != actual.type.l2 ||
        k.type.l3 != actual.type.l3 || k.type.l4 != actual.type.l4)
      out += " stored";
  }
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  // Read as unsigned char so that bytes from 0x80 up print as two hex digits; a negative char
  // would be widened to int with its sign and print as eight.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// The first entry must stay at offset 0 and scale 1, because ShortFormsGiveTheNearestDouble
// compares sceneY directly with the parsed number. The very large and very small scales push
// results across the float limit, and scales such as 3.3333333f expose differences in rounding.
const PositionContext kContexts[] = {
    {0, 0, 1.0f},   {450, 640, 1.0f},    {-155, 465, 1.2f},     {32767, -32768, 1000.0f},
    {-1, 1, 1e-3f}, {7, -9, 3.3333333f}, {0, 0, 3.4028235e38f}, {12, 34, 1.0e-30f},
};

// Edge cases of the number forms, each in every field of a record and in every context.
TEST(DatagramReference, NumberFormsReadAsTheReferenceReadsThem) {
  using namespace std::string_view_literals;
  // Views rather than C strings, because the last entry holds a NUL that must reach the parser.
  // That entry is split in two so that the "5" after "\0" is not taken as part of the octal
  // escape.
  const std::string_view realForms[] = {
      "0",
      "-0",
      "+0",
      "0.0",
      "-0,0",
      "00000",
      "5.",
      "5,",
      ".5",
      ",5",
      "-.5",
      "+,5",
      ".",
      ",",
      "-",
      "+",
      "",
      "0.1",
      "0,1",
      "-0.1",
      "0.3",
      "2.675",
      "1.005",
      "123456.789",
      "-300.999",
      "899.5",
      // around 2^53, where the digits stop being an exact double
      "9007199254740991",
      "9007199254740992",
      "9007199254740993",
      "9007199254740994",
      "9007199254740995",
      "900719925474099.3",
      "900719925474099,5",
      "0.9007199254740993",
      "-9007199254740993",
      // 19 and 20 digits, and long fractions
      "1234567890123456789",
      "12345678901234567890",
      "9999999999999999999",
      "18446744073709551615",
      "18446744073709551616",
      "0.1234567890123456789",
      "0.12345678901234567890123456789",
      "0.0000000000000000000001",
      "0.00000000000000000000001",
      "1.0000000000000000000000",
      "1,0000000000000000000000",
      "0.3000000000000000000000",
      "4.9406564584124654e-324",
      "1e0",
      "1E1",
      "1e+2",
      "-1e-2",
      "1,5e3",
      "1.5E-3",
      "1e",
      "1e+",
      "e5",
      ".e5",
      "1e999",
      "-1e999",
      "1e-999",
      "-1e-999",
      "1e39",
      "3.4028235677973362e38",
      "340282356779733661637539395458142568448",
      "340282346638528859811704183484516925440",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "0x10",
      "0X1A",
      "0x",
      "1.2.3",
      "1,2,3",
      "1.2,3",
      "1,000.5",
      "--1",
      "+-1",
      "1-",
      "1+",
      " 1",
      "1 ",
      "\t1\t",
      " - 1",
      "inf",
      "-inf",
      "nan",
      "INF",
      "infinity",
      "1f",
      "1d",
      "١",
      "\xFF",
      "5\0"
      "5"sv,
  };
  // The values lie on both sides of the 16-bit wrap (65535, 65536) and of the 32-bit limits
  // (2147483647, 2147483648), followed by forms that are not plain decimal digits.
  const char* const integerForms[] = {
      "0",           "-0",          "+0",
      "1",           "-1",          "+1",
      "65535",       "65536",       "70000",
      "-32768",      "-32769",      "123456789",
      "-123456789",  "999999999",   "1234567890",
      "2147483647",  "2147483648",  "-2147483648",
      "-2147483649", "99999999999", "00000000000000000001",
      "0001",        "1.",          "1,",
      "1.0",         ".1",          "1e2",
      "0x10",        "0X7F",        "",
      "-",           "+",           " 5",
      "5 ",          "\t-5",        "5\t",
      "5x",          "x5",          "--5",
      "+-5",         "١",           "\xFF",
  };
  int compared = 0;
  auto check = [&](const std::string& text) {
    // The context can change the outcome for the same text: a north value of 1e39 is too large for
    // a float at scale 1, but at scale 1e-30 it becomes about 1e9 and is kept.
    for (const auto& context : kContexts) {
      const std::string difference = Difference(text, context);
      EXPECT_EQ(difference, "") << '"' << Printable(text) << "\" scale " << context.viewScale;
      ++compared;
    }
  };
  for (const std::string_view form : realForms) {
    const std::string f(form);
    check("0;" + f + ";10;20;1;2;3;");
    check("1;10;" + f + ";20;1;2;3;");
    check("2;10;20;" + f + ";1;2;3;");
    check("2;" + f + ";" + f + ";" + f + ";1;2;3;");
    check("2;" + f);  // the field runs to the end of the text without its ";"
    check("2;1;" + f);
  }
  for (const char* form : integerForms) {
    const std::string f(form);
    check("0;1;2;3;" + f + ";5;6;");
    check("1;1;2;3;4;" + f + ";6;");
    check("2;1;2;3;4;5;" + f + ";");
    check("2;1;2;3;4;5;" + f);
  }
  // Whole-record shapes: the first two characters, truncation, trailing text.
  for (const char* text : {"",
                           "0",
                           "1",
                           "2",
                           "3",
                           "x",
                           "0;",
                           "0x",
                           "00",
                           "0;1;2;3;4;5;6;",
                           "0;1;2;3;4;5;6;7;8;",
                           "0;1;2;3;4;5;6",
                           "0;1;2;3;4;5;",
                           "0;1;2;3;4;",
                           "0;1;2;3;",
                           "0;1;2;",
                           "0;1;",
                           "01;2;3;4;5;6;",
                           "0;;;;;;;",
                           ";;;;;;;;"})
    check(text);
  // Guards against a table or loop shrinking unnoticed. Each real form adds 6 texts in 8 contexts,
  // 48 comparisons, and each integer form adds 32.
  EXPECT_GT(compared, 3000);
}

// Known values of the short form, which the reference must give too: the tests above would pass
// with both readings wrong in the same way.
TEST(DatagramReference, ShortFormsGiveTheNearestDouble) {
  // The two values just above 2^53 lie halfway between neighbouring doubles and go to the even
  // one: ...993 down to ...992, and ...995 up to ...996.
  struct Case {
    const char* text;
    double north;
  } cases[] = {
      {"0;0,1;0;0;1;1;1;", 0.1},
      {"0;0.3;0;0;1;1;1;", 0.3},
      {"0;-123456.789;0;0;1;1;1;", -123456.789},
      {"0;9007199254740993;0;0;1;1;1;", 9007199254740992.0},
      {"0;9007199254740995;0;0;1;1;1;", 9007199254740996.0},
      {"0;0.0000000000000000000001;0;0;1;1;1;", 1e-22},
      {"0;1234567890123456789;0;0;1;1;1;", 1234567890123456789.0},
  };
  for (const auto& c : cases) {
    UnitRecord r;
    ASSERT_TRUE(ParseUnitRecord(c.text, kContexts[0], r)) << c.text;
    EXPECT_EQ(Bits(r.sceneY), Bits(c.north)) << c.text;
  }
  UnitRecord negativeZero;
  ASSERT_TRUE(ParseUnitRecord("0;-0;-0,0;-0.;1;1;1;", kContexts[0], negativeZero));
  EXPECT_TRUE(std::signbit(negativeZero.heading));
  EXPECT_FALSE(std::signbit(negativeZero.sceneY));  // -0 + 0 is +0
}

// A small deterministic generator; the same sequence on every platform.
class Generator {
 public:
  // The state only moves by a fixed odd step, wrapping at 64 bits, and the mixing works on a copy.
  // The output therefore never feeds back, and the state runs through all 2^64 values before
  // repeating.
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. `n` must be positive, since 0 would divide by zero; Pick therefore needs a
  // non-empty set.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  char Pick(std::string_view from) {
    return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
  }
  std::string Digits(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + Below(10));
    return out;
  }

 private:
  // A fixed seed makes a failing record come back on the next run. Adding or removing a single
  // draw changes the records generated after it.
  std::uint64_t state_ = 20261215;
};

std::string Blanks(Generator& g) { return g.Chance(95) ? "" : std::string(1, g.Pick(" \t")); }

std::string RealText(Generator& g) {
  std::string out = Blanks(g);
  // Three cases in twenty leave the usual number shape: a hex prefix with 0 to 4 digits, a lone
  // sign, separator or "e" with up to 2 digits, and an empty field.
  switch (g.Below(20)) {
    case 0: return out + (g.Chance(50) ? "0x" : "0X") + g.Digits(g.Below(5));
    case 1: return out + g.Pick("-+.,e") + g.Digits(g.Below(3));
    case 2: return "";
    default: break;
  }
  const int sign = g.Below(10);
  if (sign == 0) out += '-';
  if (sign == 1) out += '+';
  // Mostly the lengths senders write; sometimes lengths around the short form's limits.
  const bool longForm = g.Chance(15);
  out += g.Digits(longForm ? g.Below(26) : g.Below(7));
  // One pick in seven is ";", which splits the number and shifts the following fields by one
  // place. With no separator, the two digit runs join into one longer whole number.
  if (g.Chance(70)) out += g.Pick(".,.,.,;");
  out += g.Digits(longForm ? g.Below(26) : g.Below(6));
  if (g.Chance(8)) {
    out += g.Pick("eE");
    if (g.Chance(50)) out += g.Pick("+-");
    // Zero digits leave an unfinished exponent such as "1e", and three digits can reach far past
    // the range of a double.
    out += g.Digits(g.Below(4));
  }
  if (g.Chance(3)) out += g.Pick(".,-+x ");
  return out + Blanks(g);
}

std::string IntegerText(Generator& g) {
  std::string out = Blanks(g);
  if (g.Chance(3)) return out + "0x" + g.Digits(g.Below(4));
  const int sign = g.Below(8);
  if (sign == 0) out += '-';
  if (sign == 1) out += '+';
  // Usually 1 to 5 digits, enough to pass 16 bits with 70000; otherwise 0 to 21, which covers both
  // a missing number and one far beyond 32 bits.
  out += g.Digits(g.Chance(90) ? 1 + g.Below(5) : g.Below(22));
  if (g.Chance(3)) out += g.Pick(".,e-x");
  return out + Blanks(g);
}

std::string RecordText(Generator& g) {
  std::string text;
  text += g.Chance(95) ? g.Pick("012") : g.Pick("3x-;");
  text += g.Chance(97) ? ';' : g.Pick("0x,.");
  for (int i = 0; i < 3; ++i) text += RealText(g) + ';';
  for (int i = 0; i < 3; ++i) text += IntegerText(g) + ';';
  // An additional field after a complete record, which the parser should ignore.
  if (g.Chance(5)) text += g.Digits(g.Below(4)) + ";";
  // Damage: cut short, or overwrite bytes with any byte, ";" and NUL included.
  if (g.Chance(5)) text.resize(static_cast<std::size_t>(g.Below(static_cast<int>(text.size()) + 1)));
  // The emptiness test is needed because the cut above can leave no text, and Below(0) would
  // divide by zero.
  if (g.Chance(10) && !text.empty()) {
    const int hits = 1 + g.Below(3);
    for (int i = 0; i < hits; ++i) {
      const auto at = static_cast<std::size_t>(g.Below(static_cast<int>(text.size())));
      text[at] = g.Chance(30) ? g.Pick(";.,-+e") : static_cast<char>(g.Below(256));
    }
  }
  return text;
}

TEST(DatagramReference, GeneratedRecordsReadAsTheReferenceReadsThem) {
  Generator g;
  constexpr int kRecords = 200000;
  int kept = 0, refused = 0, failures = 0;
  for (int i = 0; i < kRecords; ++i) {
    const std::string text = RecordText(g);
    const PositionContext& context = kContexts[g.Below(static_cast<int>(std::size(kContexts)))];
    const std::string difference = Difference(text, context);
    // Each difference is counted but only the first 20 are printed, so a broad mismatch does not
    // flood the log. The count is incremented only when there is a difference.
    if (!difference.empty() && ++failures <= 20)
      ADD_FAILURE() << '"' << Printable(text) << "\" scale " << context.viewScale << ":" << difference;
    UnitRecord record;
    (ParseUnitRecord(text, context, record) ? kept : refused)++;
  }
  EXPECT_EQ(failures, 0);
  // The generator reaches both outcomes in good numbers, so the comparison covers both.
  EXPECT_GT(kept, kRecords / 4);
  // Of 200000 records, more than 50000 must be accepted and more than 10000 refused. Here `kept`
  // means accepted by ParseUnitRecord, not stored in a frame.
  EXPECT_GT(refused, kRecords / 20);
}

}  // namespace
}  // namespace vostrell::telemetry
