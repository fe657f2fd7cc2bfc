// The ClickHouse native-protocol codec: round trips at the boundaries,
// every column type the catalog reads, and every truncated input failing
// with an Error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/error.h"
#include "db/clickhouse/wire.h"

namespace cddl::db::clickhouse {
namespace {

using ::testing::HasSubstr;

// Every proper prefix of `bytes` must fail to decode with an Error.
template <class Decode>
void EveryPrefixFails(const std::string& bytes, Decode decode) {
  // Starts at the empty input and stops one byte short of the whole, since the complete bytes are
  // expected to decode.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A new input for each length, so that bytes consumed by the previous attempt do not shift
    // this one.
    BufferInput in(std::string_view(bytes).substr(0, size));
    EXPECT_THROW(decode(in), Error) << "prefix of " << size << " of " << bytes.size() << " bytes";
  }
}

TEST(ClickHouseWireTest, VarUIntRoundTripsAtEveryPowerOfTwo) {
  // Zero, one and the largest value are listed by hand because the loop starts at bit 1; each
  // power brings its two neighbours, which is where the encoded length changes.
  std::vector<uint64_t> values{0, 1, std::numeric_limits<uint64_t>::max()};
  for (int bit = 1; bit < 64; ++bit) {
    uint64_t power = uint64_t{1} << bit;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  for (uint64_t value : values) {
    std::string bytes;
    PutVarUInt(bytes, value);
    // Seven bits a byte.
    size_t bits = value == 0 ? 1 : 64 - static_cast<size_t>(__builtin_clzll(value));
    EXPECT_EQ(bytes.size(), (bits + 6) / 7) << value;
    BufferInput in(bytes);
    EXPECT_EQ(GetVarUInt(in), value);
    EXPECT_EQ(in.Remaining(), 0u);
    EveryPrefixFails(bytes, [](Input& i) { return GetVarUInt(i); });
  }
}

TEST(ClickHouseWireTest, VarUIntBeyondSixtyFourBitsIsRefused) {
  // Ten bytes with the continuation bit set and an eleventh that ends the number: too long,
  // although the value bits in the first ten are all zero.
  std::string eleven(10, '\x80');
  eleven += '\x01';
  BufferInput in(eleven);
  EXPECT_THROW(GetVarUInt(in), Error);
  // Nine full bytes carry 63 bits, which leaves room for one more. The value 2 in the tenth byte
  // would set a 65th bit and must be refused, not silently dropped.
  std::string tooHigh(9, '\xff');
  tooHigh += '\x02';  // the tenth byte may carry only the 64th bit
  BufferInput high(tooHigh);
  EXPECT_THAT([&] { GetVarUInt(high); },
              ::testing::ThrowsMessage<Error>(HasSubstr("beyond 64 bits")));
}

TEST(ClickHouseWireTest, StringsRoundTrip) {
  // Lengths 127 and 128 lie on either side of the step from a one-byte to a two-byte length. The
  // text with a zero byte is built with its explicit length of 10, since a plain literal would
  // stop at the zero.
  for (const std::string& text :
       {std::string(), std::string("a"), std::string(127, 'x'), std::string(128, 'y'),
        std::string("nul\0inside", 10), std::string("caf\xc3\xa9 \xf0\x9f\x90\xb3"),
        std::string(70000, 'z')}) {
    std::string bytes;
    PutString(bytes, text);
    BufferInput in(bytes);
    EXPECT_EQ(GetString(in), text);
    EXPECT_EQ(in.Remaining(), 0u);
  }
  std::string bytes;
  PutString(bytes, "hello");
  // The prefixes cover both ways to be cut short: before the length byte, and inside the text that
  // the length announces.
  EveryPrefixFails(bytes, [](Input& i) { return GetString(i); });
}

TEST(ClickHouseWireTest, AnAbsurdStringLengthIsRefusedBeforeAnyAllocation) {
  std::string bytes;
  PutVarUInt(bytes, std::numeric_limits<uint64_t>::max());
  BufferInput in(bytes);
  EXPECT_THAT([&] { GetString(in); },
              ::testing::ThrowsMessage<Error>(HasSubstr("a string of 18446744073709551615 bytes")));
  // Within the limit but longer than the input: fails at the end of it.
  std::string longer;
  // The largest length that is still accepted, so the failure has to come from the missing bytes
  // and not from the length check.
  PutVarUInt(longer, kMaxStringBytes);
  longer += "abc";
  BufferInput short_input(longer);
  EXPECT_THROW(GetString(short_input), Error);
}

TEST(ClickHouseWireTest, FixedWidthNumbersRoundTripAtTheirLimits) {
  // Numbers of different widths share one buffer, so a read of the wrong width would shift
  // everything after it.
  std::string bytes;
  PutFixed<int32_t>(bytes, std::numeric_limits<int32_t>::min());
  PutFixed<int32_t>(bytes, std::numeric_limits<int32_t>::max());
  PutFixed<uint64_t>(bytes, std::numeric_limits<uint64_t>::max());
  PutFixed<int8_t>(bytes, -1);
  PutFixed<double>(bytes, -0.5);
  EXPECT_EQ(bytes.size(), 4u + 4 + 8 + 1 + 8);
  // The smallest int32 is 0x80000000, whose single set byte comes last when the lowest byte is
  // written first.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x00\x80", 4)) << "little-endian";
  BufferInput in(bytes);
  EXPECT_EQ(GetFixed<int32_t>(in), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(GetFixed<int32_t>(in), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(GetFixed<uint64_t>(in), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(GetFixed<int8_t>(in), -1);
  EXPECT_EQ(GetFixed<double>(in), -0.5);
  // The buffer is used up at this point, so even a one-byte read has to fail.
  EXPECT_THROW(GetFixed<uint8_t>(in), Error);
}

// --- columns ------------------------------------------------------------------

struct ColumnCase {
  std::string type;
  std::string bytes;
  uint64_t rows;
  std::vector<Value> expected;
};

// Takes ints so that values such as 0xD4 can be written without a cast at each place; each is
// narrowed to one byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// Packs values the way the codec writes them. It relies on PutFixed, whose byte order is pinned
// separately by the test of fixed-width numbers.
template <class T>
std::string Fixed(std::initializer_list<T> values) {
  std::string out;
  for (T v : values) PutFixed<T>(out, v);
  return out;
}

// Each text is preceded by its length, which is how consecutive strings in a column are told
// apart.
std::string Strings(std::initializer_list<std::string> values) {
  std::string out;
  for (const std::string& v : values) PutString(out, v);
  return out;
}

// Shared by the decoding and the truncation test. A new case therefore needs exactly the bytes its
// rows take: a spare byte fails the first test and also the second, where the shorter input would
// still decode.
std::vector<ColumnCase> ColumnCases() {
  using L = std::numeric_limits<int64_t>;
  // Nullable puts one flag byte per row first, then a value for every row, nulls included: flags 0
  // 1 0 with 7 0 -7 read as 7, NULL, -7. Arrays start with running end offsets, so 2 2 3 means
  // lengths 2, 0 and 1. Decimals are whole numbers scaled by ten: -12345 with scale 2 is -123.45.
  // Wide decimals come as 64-bit words, lowest first, so the words 0 and 1 make
  // 18446744073709551616.
  return {
      {"UInt8", Fixed<uint8_t>({0, 255}), 2, {"0", "255"}},
      {"UInt16", Fixed<uint16_t>({65535}), 1, {"65535"}},
      {"UInt32", Fixed<uint32_t>({4294967295u}), 1, {"4294967295"}},
      {"UInt64", Fixed<uint64_t>({18446744073709551615ull}), 1, {"18446744073709551615"}},
      {"Int8", Fixed<int8_t>({-128, 127}), 2, {"-128", "127"}},
      {"Int16", Fixed<int16_t>({-32768}), 1, {"-32768"}},
      {"Int32", Fixed<int32_t>({-2147483647 - 1}), 1, {"-2147483648"}},
      {"Int64", Fixed<int64_t>({L::min(), L::max()}), 2,
       {"-9223372036854775808", "9223372036854775807"}},
      {"Float64", Fixed<double>({1.5, -0.25}), 2, {"1.5", "-0.25"}},
      {"Float32", Fixed<float>({0.5f}), 1, {"0.5"}},
      {"Bool", Bytes({1, 0}), 2, {"true", "false"}},
      {"String", Strings({"", "it's", std::string("a\0b", 3)}), 3,
       {"", "it's", std::string("a\0b", 3)}},
      {"FixedString(3)", std::string("ab\0xyz", 6), 2, {std::string("ab\0", 3), "xyz"}},
      // Day 0 is the epoch; 65535 the last day a Date holds.
      {"Date", Fixed<uint16_t>({0, 19000, 65535}), 3, {"1970-01-01", "2022-01-08", "2149-06-06"}},
      {"Date32", Fixed<int32_t>({-1}), 1, {"1969-12-31"}},
      {"DateTime", Fixed<uint32_t>({0, 4294967295u}), 2,
       {"1970-01-01 00:00:00", "2106-02-07 06:28:15"}},
      {"DateTime('UTC')", Fixed<uint32_t>({86399}), 1, {"1970-01-01 23:59:59"}},
      {"DateTime64(3, 'Etc/UTC')", Fixed<int64_t>({1500, -1}), 2,
       {"1970-01-01 00:00:01.500", "1969-12-31 23:59:59.999"}},
      // The ends of the tick range; found by fuzzing: the lowest overflowed
      // on its way to a date.
      {"DateTime64(0, 'UTC')", Fixed<int64_t>({L::min(), L::max()}), 2,
       {"-292277022657-01-27 08:29:52", "292277026596-12-04 15:30:07"}},
      // The example of the protocol notes: each half byte-reversed.
      {"UUID", Bytes({0xD4, 0x41, 0x9B, 0xE2, 0x00, 0x84, 0x0E, 0x55, 0x00, 0x00, 0x44, 0x55,
                      0x66, 0x44, 0x16, 0xA7}),
       1, {"550e8400-e29b-41d4-a716-446655440000"}},
      {"Nullable(Int32)", Bytes({0, 1, 0}) + Fixed<int32_t>({7, 0, -7}), 3,
       {"7", std::nullopt, "-7"}},
      {"Nullable(String)", Bytes({1, 0}) + Strings({"", "x"}), 2, {std::nullopt, "x"}},
      {"Nullable(Nothing)", Bytes({1, 0}), 1, {std::nullopt}},
      {"Array(Int32)", Fixed<uint64_t>({2, 2, 3}) + Fixed<int32_t>({1, -2, 3}), 3,
       {"[1,-2]", "[]", "[3]"}},
      {"Array(Nullable(String))",
       Fixed<uint64_t>({3}) + Bytes({0, 1, 0}) + Strings({"it's", "", "a\\b"}), 1,
       {"['it\\'s',NULL,'a\\\\b']"}},
      {"Array(Array(Int8))", Fixed<uint64_t>({2}) + Fixed<uint64_t>({1, 3}) +
                                 Fixed<int8_t>({1, 2, 3}),
       1, {"[[1],[2,3]]"}},
      {"Array(Date)", Fixed<uint64_t>({1}) + Fixed<uint16_t>({1}), 1, {"['1970-01-02']"}},
      {"Decimal(10, 2)", Fixed<int64_t>({-12345, 5}), 2, {"-123.45", "0.05"}},
      {"Decimal32(3)", Fixed<int32_t>({1000}), 1, {"1.000"}},
      {"Decimal(5, 0)", Fixed<int32_t>({-7}), 1, {"-7"}},
      {"Decimal128(2)", Fixed<uint64_t>({0xFFFFFFFFFFFFFFFFull}) + Fixed<int64_t>({-1}), 1,
       {"-0.01"}},
      // The limits of Decimal128 and Decimal256, ±(10^P - 1): words that
      // differ, so that swapped, dropped or sign-lost words show.
      {"Decimal128(2)",
       Fixed<uint64_t>({0x098A223FFFFFFFFFull, 0x4B3B4CA85A86C47Aull, 0xF675DDC000000001ull,
                        0xB4C4B357A5793B85ull}),
       2,
       {"999999999999999999999999999999999999.99",
        "-999999999999999999999999999999999999.99"}},
      {"Decimal(38, 0)", Fixed<uint64_t>({0, 1}), 1, {"18446744073709551616"}},
      {"Decimal256(10)",
       Fixed<uint64_t>({0xFFFFFFFFFFFFFFFFull, 0x7775A5F171950FFFull, 0x0764B4ABE8652979ull,
                        0x161BCCA7119915B5ull, 0x0000000000000001ull, 0x888A5A0E8E6AF000ull,
                        0xF89B4B54179AD686ull, 0xE9E43358EE66EA4Aull}),
       2,
       {"999999999999999999999999999999999999999999999999999999999999999999.9999999999",
        "-999999999999999999999999999999999999999999999999999999999999999999.9999999999"}},
      // Precision above 38 is 256 bits wide, whatever the type's name.
      {"Decimal(40, 1)", Fixed<uint64_t>({0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
                                            0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull}),
       1, {"-0.1"}},
      {"Enum8('a' = 1, 'b,c' = -2)", Fixed<int8_t>({-2, 1}), 2, {"b,c", "a"}},
      {"Enum16('x' = 1000)", Fixed<int16_t>({1000}), 1, {"x"}},
  };
}

TEST(ClickHouseWireTest, ColumnsDecodeToTheirTexts) {
  for (const ColumnCase& c : ColumnCases()) {
    SCOPED_TRACE(c.type);
    // Starts empty for each case, because ReadColumn's results are compared as a whole with the
    // expected rows.
    std::vector<Value> out;
    BufferInput in(c.bytes);
    ReadColumn(in, c.type, c.rows, "UTC", out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(in.Remaining(), 0u) << "the whole column is read, nothing more";
  }
}

TEST(ClickHouseWireTest, EveryTruncatedColumnFails) {
  for (const ColumnCase& c : ColumnCases()) {
    SCOPED_TRACE(c.type);
    // This works because the reader needs every byte of a case: with one missing, some row, flag
    // or offset cannot be completed.
    EveryPrefixFails(c.bytes, [&](Input& in) {
      std::vector<Value> out;
      ReadColumn(in, c.type, c.rows, "UTC", out);
    });
  }
}

TEST(ClickHouseWireTest, AnUnknownTypeIsAnErrorNamingIt) {
  // The type named is the one the client cannot read, wrappers aside.
  const std::string zeros(64, '\0');
  for (auto [type, named] : std::vector<std::pair<const char*, const char*>>{
           {"Int256", "Int256"},
           {"LowCardinality(String)", "LowCardinality(String)"},
           {"Map(String, Int32)", "Map(String, Int32)"},
           {"Tuple(Int8, String)", "Tuple(Int8, String)"},
           {"IPv4", "IPv4"},
           {"Nullable(Object('json'))", "Object('json')"},
           {"Array(Int128)", "Int128"}}) {
    std::vector<Value> out;
    BufferInput in(zeros);
    EXPECT_THAT([&] { ReadColumn(in, type, 1, "UTC", out); },
                ::testing::ThrowsMessage<Error>(HasSubstr(fmt::format("type {} in a result", named))))
        << type;
  }
}

TEST(ClickHouseWireTest, ADecimalBeyondItsLimitsIsAnErrorNamingIt) {
  const std::string zeros(64, '\0');
  // One case per limit: a precision above 76, a precision below 1, and a scale larger than its
  // precision.
  for (const char* type : {"Decimal(77, 0)", "Decimal(0, 0)", "Decimal(10, 11)"}) {
    std::vector<Value> out;
    BufferInput in(zeros);
    EXPECT_THAT([&] { ReadColumn(in, type, 1, "UTC", out); },
                ::testing::ThrowsMessage<Error>(::testing::StrEq(fmt::format(
                    "ClickHouse type {} is not a decimal this client can read", type))));
  }
}

TEST(ClickHouseWireTest, DateTimesOutsideUtcAreRefusedRatherThanMisread) {
  // The value 0 decodes without trouble as a time, so any error below can come only from the zone.
  std::string bytes = Fixed<uint32_t>({0});
  std::vector<Value> out;
  BufferInput plain(bytes);
  // The type names no zone here, so the one passed in for the server applies and causes the
  // refusal.
  EXPECT_THAT([&] { ReadColumn(plain, "DateTime", 1, "Europe/Berlin", out); },
              ::testing::ThrowsMessage<Error>(HasSubstr("time zone Europe/Berlin")));
  BufferInput zoned(bytes);
  // A zone written in the type takes precedence: the server's UTC does not make this column
  // readable.
  EXPECT_THAT([&] { ReadColumn(zoned, "DateTime('Asia/Tokyo')", 1, "UTC", out); },
              ::testing::ThrowsMessage<Error>(HasSubstr("time zone Asia/Tokyo")));
  BufferInput server(bytes);
  // Etc/UTC is another name for UTC and has to be accepted like it.
  ReadColumn(server, "DateTime", 1, "Etc/UTC", out);
  EXPECT_EQ(out.back(), "1970-01-01 00:00:00");
}

TEST(ClickHouseWireTest, CorruptCountsFailCleanly) {
  std::vector<Value> out;
  // Array offsets that go backwards.
  std::string backwards = Fixed<uint64_t>({3, 1}) + Fixed<int32_t>({1, 2, 3});
  BufferInput in(backwards);
  EXPECT_THAT([&] { ReadColumn(in, "Array(Int32)", 2, "UTC", out); },
              ::testing::ThrowsMessage<Error>(HasSubstr("backwards")));
  // A row count no server sends.
  const std::string eight(8, '\0');
  BufferInput rows(eight);
  // Eight bytes of input against 2^40 rows: the count itself is refused, before the data could run
  // out.
  EXPECT_THAT([&] { ReadColumn(rows, "UInt8", uint64_t{1} << 40, "UTC", out); },
              ::testing::ThrowsMessage<Error>(HasSubstr("values in one column")));
  // An array end far beyond the data: fails at the end of the input.
  std::string huge = Fixed<uint64_t>({uint64_t{1} << 27});
  BufferInput far(huge);
  EXPECT_THROW(ReadColumn(far, "Array(UInt8)", 1, "UTC", out), Error);
  // Texts of no bytes: as many rows as the count says, from no data.
  BufferInput none("");
  // Running out of input cannot stop this one, since rows of width 0 consume nothing; the type has
  // to be refused for its width.
  EXPECT_THAT([&] { ReadColumn(none, "FixedString(0)", uint64_t{1} << 28, "UTC", out); },
              ::testing::ThrowsMessage<Error>(HasSubstr("type FixedString(0)")));
  // An enum value that is no item.
  const std::string nine = Fixed<int8_t>({9});
  BufferInput item(nine);
  EXPECT_THAT([&] { ReadColumn(item, "Enum8('a' = 1)", 1, "UTC", out); },
              ::testing::ThrowsMessage<Error>(HasSubstr("value 9")));
}

TEST(ClickHouseWireTest, TypeNamesSplitAtTheirOuterParentheses) {
  // The optional arguments separate a type without parentheses from one with empty ones: "String"
  // has none, while "Tuple()" has an empty text. The quoted parenthesis in the Enum8 case must not
  // count as an opening one.
  struct Case {
    std::string type, name;
    std::optional<std::string> arguments;
  };
  for (const Case& c : std::vector<Case>{
           {"String", "String", std::nullopt},
           {"Nullable(Decimal(10, 2))", "Nullable", "Decimal(10, 2)"},
           {"Enum8('(' = 1)", "Enum8", "'(' = 1"},
           {"DateTime('UTC')", "DateTime", "'UTC'"},
           {"Tuple()", "Tuple", ""},
       }) {
    TypeName split = SplitType(c.type);
    EXPECT_EQ(split.name, c.name) << c.type;
    // Turned into an optional string first, so that both sides have the same type and a missing
    // argument list still differs from an empty one.
    EXPECT_EQ(split.arguments ? std::optional<std::string>(*split.arguments) : std::nullopt,
              c.arguments)
        << c.type;
  }
  // A parenthesis left open, one closed without being opened, one closed twice, and text after the
  // closing one.
  for (const char* bad : {"Nullable(Int32", "Int32)", "Array(Int8))", "Array(Int8)x"})
    EXPECT_THROW(SplitType(bad), Error) << bad;
}

}  // namespace
}  // namespace cddl::db::clickhouse
