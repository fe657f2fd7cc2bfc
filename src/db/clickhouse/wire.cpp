/*
 * Turns columns of ClickHouse's native format into text values, and reads and writes the
 * length-prefixed strings and variable-length numbers of the protocol. ReadColumn hands a column
 * to Reading::Values, which splits the type text with SplitType, picks a reader by the type's name
 * and appends one value per row; Nullable and Array call it again for their inner type. Nothing in
 * the stream marks where a value ends, so a reader must take exactly the bytes its type has, or
 * all that follows is misread. That is why an unknown type throws instead of being skipped.
 */
#include "db/clickhouse/wire.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "common/time.h"

namespace cddl::db::clickhouse {
namespace {

// More values than this in one block, or elements in one array column, is
// a corrupt stream: real servers send blocks of some ten thousand rows.
constexpr uint64_t kMaxValues = uint64_t{1} << 28;
// Vectors grow as values arrive instead of trusting a count read from the
// wire, so a corrupt count fails at the end of the input, not in malloc.
constexpr uint64_t kReserveLimit = 1 << 16;

// Being noreturn, it lets a function such as GetVarUInt end in this call without returning a
// value.
[[noreturn]] void Malformed(std::string_view what) {
  throw Error(fmt::format("malformed ClickHouse data: {}", what));
}

// The argument list of `type`, which must have one.
std::string_view Arguments(const TypeName& type, std::string_view full) {
  // An empty list counts as a missing one: "Array()" throws just as "Array" does.
  if (!type.arguments || type.arguments->empty())
    throw Error(fmt::format("ClickHouse type {} lacks its arguments", full));
  return *type.arguments;
}

// Splits "a, 'b,c', d" at the commas outside quotes and parentheses,
// trimming blanks.
std::vector<std::string_view> SplitArguments(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Steps over the escaped character, so that \' does not end the quoted text.
      if (c == '\\') ++i;
      else if (c == '\'') quoted = false;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last part is added even when empty, so the result has at least one part; the DateTime64
  // branch reads args[0] relying on that.
  parts.push_back(text.substr(start));
  for (std::string_view& part : parts) {
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  }
  return parts;
}

// The content of a '...' literal with backslash escapes; nullopt when
// `text` is not exactly one.
std::optional<std::string> Unquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  std::string out;
  // Walks between the outer quotes. A bare quote found there means more than one literal, as in
  // 'a' = 'b', and gives nullopt.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 2 < text.size()) c = text[++i];
    else if (c == '\'') return std::nullopt;
    out += c;
  }
  return out;
}

// Takes digits only, to the end of `text`. A blank, a sign, an empty text or a number beyond 64
// bits throws, so callers trim first.
uint64_t ParseUnsigned(std::string_view text, std::string_view type) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw Error(fmt::format("ClickHouse type {} has a bad number: {}", type, text));
  return value;
}

// Zones whose wall clock is UTC's. DateTime values in any other zone would
// need the zone's rules, which this client does not carry.
bool IsUtc(std::string_view zone) {
  static constexpr std::array<std::string_view, 18> kUtc{
      "UTC",     "Etc/UTC", "GMT",       "Etc/GMT",       "UCT",      "Etc/UCT",
      "Universal", "Etc/Universal", "Zulu", "Etc/Zulu",   "GMT0",     "Etc/GMT0",
      "GMT+0",   "GMT-0",   "Etc/GMT+0", "Etc/GMT-0",     "Greenwich", "Etc/Greenwich"};
  for (std::string_view utc : kUtc)
    if (zone == utc) return true;
  return false;
}

// Callers run this before they read the rows, so a column in another zone throws even when it has
// no rows.
void RequireUtc(std::string_view zone, std::string_view type) {
  if (!IsUtc(zone))
    throw Error(fmt::format(
        "ClickHouse type {} in time zone {}: only UTC date-times can be read", type, zone));
}

// The product is computed in 64 bits, so no Date32 value, an Int32 count of days, can overflow it.
std::string FormatDays(int64_t days) { return FormatDate(CivilFromSeconds(days * 86400)); }

// A number's sign and decimal digits (the lowest first) with the point
// `scale` digits from the right.
std::string ScaledText(bool negative, std::string digits, uint64_t scale) {
  while (digits.size() <= scale) digits += '0';
  // The padding above leaves more than `scale` digits, so at least one stands before the point:
  // digit 5 with scale 2 becomes 500, lowest first, and prints as 0.05.
  std::string out = negative ? "-" : "";
  for (size_t i = digits.size(); i-- > 0;) {
    out += digits[i];
    if (i == scale && scale > 0) out += '.';
  }
  return out;
}

// An integer scaled by 10^-scale, as decimal text.
template <class T>
std::string FormatScaled(T value, uint64_t scale) {
  bool negative = value < 0;
  std::string digits;
  // Digit by digit from the low end: no unsigned cast of the minimum.
  do {
    // Division truncates toward zero, so a negative value gives remainders of zero or below, and
    // the sign is turned digit by digit. For -1205 with scale 2 the digits come as 5, 0, 2, 1, and
    // the text is -12.05.
    T digit = value % 10;
    digits += static_cast<char>('0' + (digit < 0 ? -digit : digit));
    value /= 10;
  } while (value != 0);
  return ScaledText(negative, std::move(digits), scale);
}

// A 256-bit two's-complement integer, its 64-bit words the lowest first
// (a Decimal128 sign-extended), scaled by 10^-scale: no built-in type is
// that wide, so the magnitude is divided by ten word by word.
std::string FormatScaledWide(std::array<uint64_t, 4> words, uint64_t scale) {
  bool negative = (words[3] >> 63) != 0;
  if (negative) {
    // Negates by inverting the bits and adding one. The carry moves on to the next word only while
    // the sum wraps to zero. The minimum, -2^255, becomes 2^255, which still fits because the
    // words are unsigned.
    bool carry = true;
    for (uint64_t& word : words) {
      word = ~word + (carry ? 1 : 0);
      carry = carry && word == 0;
    }
  }
  std::string digits;
  // Each round divides the whole number by ten and yields its lowest digit. Running at least once
  // makes zero print as a digit instead of an empty text.
  do {
    unsigned __int128 rest = 0;
    for (size_t i = words.size(); i-- > 0;) {
      // The remainder of the higher word is carried down as in long division. It is below ten, so
      // the quotient fits in 64 bits and the cast loses nothing.
      unsigned __int128 part = (rest << 64) | words[i];
      words[i] = static_cast<uint64_t>(part / 10);
      rest = part % 10;
    }
    digits += static_cast<char>('0' + static_cast<int>(rest));
  } while (words != std::array<uint64_t, 4>{});
  return ScaledText(negative, std::move(digits), scale);
}

// Escapes six characters and passes other bytes through unchanged, so it's becomes 'it\'s'.
// Without the escapes, a quote or comma inside an element could not be told from the array's own.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  out += '\'';
}

// Carries what the nested calls share. `in` is one stream that the methods advance, so they must
// run in the order the server wrote the data.
struct Reading {
  Input& in;
  std::string_view serverZone;

  // Appends `rows` values of `type`; inside an array (`quoted`) texts come
  // in single quotes and NULL as the word NULL, as ClickHouse prints them.
  void Values(std::string_view type, uint64_t rows, bool quoted, std::vector<Value>& out);

  // Takes no `quoted` flag because numbers stand bare inside arrays too. fmt prints the 8-bit
  // integer types as numbers, not as characters.
  template <class T>
  void Numbers(uint64_t rows, std::vector<Value>& out) {
    for (uint64_t i = 0; i < rows; ++i) out.emplace_back(fmt::format("{}", GetFixed<T>(in)));
  }
  // Reads one fixed-width T per row and lets `format` make its text; quoting is applied after
  // that, so the formatters need not know about arrays.
  template <class T, class Format>
  void Each(uint64_t rows, bool quoted, std::vector<Value>& out, Format format) {
    for (uint64_t i = 0; i < rows; ++i) {
      std::string text = format(GetFixed<T>(in));
      if (!quoted) {
        out.emplace_back(std::move(text));
      } else {
        std::string q;
        AppendQuoted(q, text);
        out.emplace_back(std::move(q));
      }
    }
  }
  void Texts(uint64_t rows, std::optional<uint64_t> fixedSize, bool quoted,
             std::vector<Value>& out);
  void Decimals(std::string_view type, const TypeName& name, uint64_t rows,
                std::vector<Value>& out);
  void Enums(std::string_view type, const TypeName& name, uint64_t rows, bool quoted,
             std::vector<Value>& out);
};

void Reading::Texts(uint64_t rows, std::optional<uint64_t> fixedSize, bool quoted,
                    std::vector<Value>& out) {
  for (uint64_t i = 0; i < rows; ++i) {
    std::string text;
    // A FixedString has no length before it: exactly this many bytes are taken per row, and zero
    // bytes that pad a shorter text stay in the value.
    if (fixedSize) {
      text.resize(*fixedSize);
      in.Read(text.data(), text.size());
    } else {
      text = GetString(in);
    }
    if (!quoted) {
      out.emplace_back(std::move(text));
    } else {
      std::string q;
      AppendQuoted(q, text);
      out.emplace_back(std::move(q));
    }
  }
}

// The precision, not the name alone, sets how many bytes a value takes: up to 9 digits are 32
// bits, up to 18 are 64, up to 38 are 128 and up to 76 are 256. Decimal(18, 4) is thus read just
// like Decimal64(4). The texts are bare inside arrays, as numbers are.
void Reading::Decimals(std::string_view type, const TypeName& name, uint64_t rows,
                       std::vector<Value>& out) {
  std::vector<std::string_view> args = SplitArguments(Arguments(name, type));
  uint64_t precision = 0, scale = 0;
  if (name.name == "Decimal") {
    if (args.size() != 2) throw Error(fmt::format("ClickHouse type {} needs P and S", type));
    precision = ParseUnsigned(args[0], type);
    scale = ParseUnsigned(args[1], type);
  } else {
    if (args.size() != 1) throw Error(fmt::format("ClickHouse type {} needs S", type));
    precision = name.name == "Decimal32"    ? 9
                : name.name == "Decimal64"  ? 18
                : name.name == "Decimal128" ? 38
                                            : 76;
    scale = ParseUnsigned(args[0], type);
  }
  // Holding the scale to the precision also bounds the zeros that ScaledText adds, to 76 at most.
  if (precision == 0 || precision > 76 || scale > precision)
    throw Error(fmt::format("ClickHouse type {} is not a decimal this client can read", type));
  for (uint64_t i = 0; i < rows; ++i) {
    if (precision <= 9) {
      out.emplace_back(FormatScaled(GetFixed<int32_t>(in), scale));
    } else if (precision <= 18) {
      out.emplace_back(FormatScaled(GetFixed<int64_t>(in), scale));
    } else {
      // 128 or 256 bits, the lowest word first.
      std::array<uint64_t, 4> words{};
      size_t count = precision <= 38 ? 2 : 4;
      for (size_t w = 0; w < count; ++w) words[w] = GetFixed<uint64_t>(in);
      // Repeats the sign bit through the unused upper words, since FormatScaledWide takes the sign
      // from the top word. A Decimal128 of -1 arrives as two words of all ones; with zeros above
      // them it would print as a huge positive number.
      uint64_t extension = (words[count - 1] >> 63) != 0 ? ~uint64_t{0} : 0;
      for (size_t w = count; w < words.size(); ++w) words[w] = extension;
      out.emplace_back(FormatScaledWide(words, scale));
    }
  }
}

// The stream carries only the numbers; the labels stand in the type text, as in Enum8('a' = 1, 'b'
// = 2). The table is built before any row is read, so a bad item throws even for an empty column.
void Reading::Enums(std::string_view type, const TypeName& name, uint64_t rows, bool quoted,
                    std::vector<Value>& out) {
  std::vector<std::pair<int64_t, std::string>> names;
  for (std::string_view item : SplitArguments(Arguments(name, type))) {
    // The last equals sign is the separator, as a label may hold one itself: 'a=b' = 1 splits into
    // 'a=b' and 1.
    size_t equals = item.rfind('=');
    std::optional<std::string> label;
    int64_t number = 0;
    if (equals != std::string_view::npos) {
      std::string_view left = item.substr(0, equals), right = item.substr(equals + 1);
      while (!left.empty() && left.back() == ' ') left.remove_suffix(1);
      while (!right.empty() && right.front() == ' ') right.remove_prefix(1);
      label = Unquote(left);
      // The number may be negative, hence the signed type. SplitArguments has already cut blanks
      // after it, so anything left over makes the item bad.
      auto [end, error] = std::from_chars(right.data(), right.data() + right.size(), number);
      if (error != std::errc() || end != right.data() + right.size()) label.reset();
    }
    if (!label) throw Error(fmt::format("ClickHouse type {} has a bad item: {}", type, item));
    names.emplace_back(number, std::move(*label));
  }
  for (uint64_t i = 0; i < rows; ++i) {
    // Enum8 takes one byte per row and Enum16 two; both are signed.
    int64_t number = name.name == "Enum8" ? GetFixed<int8_t>(in) : GetFixed<int16_t>(in);
    const std::string* label = nullptr;
    for (const auto& [value, text] : names)
      if (value == number) label = &text;
    if (label == nullptr) Malformed(fmt::format("value {} is not an item of {}", number, type));
    if (!quoted) {
      out.emplace_back(*label);
    } else {
      std::string q;
      AppendQuoted(q, *label);
      out.emplace_back(std::move(q));
    }
  }
}

void Reading::Values(std::string_view type, uint64_t rows, bool quoted,
                     std::vector<Value>& out) {
  // Also guards the nested calls, as the inner type of a Nullable or an Array comes through here
  // again.
  if (rows > kMaxValues) Malformed(fmt::format("{} values in one column", rows));
  out.reserve(out.size() + std::min(rows, kReserveLimit));
  TypeName name = SplitType(type);
  std::string_view n = name.name;

  if (n == "Nullable") {
    // The flags of all rows come first, one byte each, then the values of all rows. A NULL row has
    // a value there too, which must be read to keep the stream in step and is then overwritten.
    std::vector<bool> nulls;
    nulls.reserve(std::min(rows, kReserveLimit));
    for (uint64_t i = 0; i < rows; ++i) nulls.push_back(GetFixed<uint8_t>(in) != 0);
    // `out` may already hold values, as ReadColumn appends, so the flags are applied from this
    // position on.
    size_t start = out.size();
    Values(Arguments(name, type), rows, quoted, out);
    for (uint64_t i = 0; i < rows; ++i)
      if (nulls[i]) out[start + i] = quoted ? Value("NULL") : std::nullopt;
    return;
  }
  if (n == "Array") {
    // An array column is the end offset of each row, then the elements of all rows in one run. The
    // rows [7,8], [] and [9] come as the ends 2, 2, 3 and the elements 7, 8, 9.
    std::vector<uint64_t> ends;
    ends.reserve(std::min(rows, kReserveLimit));
    uint64_t last = 0;
    for (uint64_t i = 0; i < rows; ++i) {
      uint64_t end = GetFixed<uint64_t>(in);
      // An end equal to the one before is valid and means an empty array; only a smaller one is an
      // error.
      if (end < last) Malformed("array offsets go backwards");
      if (end > kMaxValues) Malformed(fmt::format("{} array elements in one column", end));
      ends.push_back(last = end);
    }
    std::vector<Value> elements;
    // The last end is the number of elements in the whole column, zero when there are no rows.
    // Passing true gives texts their quotes, while inner arrays come back as bracketed text.
    Values(Arguments(name, type), last, true, elements);
    // Runs on through the rows without a reset: a row starts where the one before it ended.
    uint64_t at = 0;
    for (uint64_t end : ends) {
      std::string text = "[";
      for (; at < end; ++at) {
        // No element's text is empty, since an empty string arrives as two quotes, so a length
        // above one means that an element has been added.
        if (text.size() > 1) text += ',';
        // Nullable elements already hold the word NULL here; the fallback serves a bare Nothing,
        // which yields nullopt even inside an array.
        text += elements[at].value_or("NULL");
      }
      out.emplace_back(text + "]");
    }
    return;
  }

  // The two halves keep the forms apart: UInt8 with arguments, or FixedString without them,
  // matches nothing and reaches the throw at the end.
  if (name.arguments == std::nullopt) {
    if (n == "UInt8") return Numbers<uint8_t>(rows, out);
    if (n == "UInt16") return Numbers<uint16_t>(rows, out);
    if (n == "UInt32") return Numbers<uint32_t>(rows, out);
    if (n == "UInt64") return Numbers<uint64_t>(rows, out);
    if (n == "Int8") return Numbers<int8_t>(rows, out);
    if (n == "Int16") return Numbers<int16_t>(rows, out);
    if (n == "Int32") return Numbers<int32_t>(rows, out);
    if (n == "Int64") return Numbers<int64_t>(rows, out);
    if (n == "Float32") return Numbers<float>(rows, out);
    if (n == "Float64") return Numbers<double>(rows, out);
    // Passes false instead of `quoted`, so that true and false stand bare inside arrays.
    if (n == "Bool")
      return Each<uint8_t>(rows, false, out, [](uint8_t v) { return std::string(v ? "true" : "false"); });
    if (n == "String") return Texts(rows, std::nullopt, quoted, out);
    if (n == "Date")
      return Each<uint16_t>(rows, quoted, out, [](uint16_t days) { return FormatDays(days); });
    if (n == "Date32")
      return Each<int32_t>(rows, quoted, out, [](int32_t days) { return FormatDays(days); });
    if (n == "DateTime") {
      // A DateTime that names no zone is in the server's zone, so that is the one to check.
      RequireUtc(serverZone, type);
      return Each<uint32_t>(rows, quoted, out, [](uint32_t seconds) {
        return FormatDateTime(CivilFromSeconds(seconds));
      });
    }
    if (n == "UUID") {
      for (uint64_t i = 0; i < rows; ++i) {
        // Two halves, each a little-endian 64-bit number, high half first.
        uint64_t high = GetFixed<uint64_t>(in), low = GetFixed<uint64_t>(in);
        // Padding both halves to 16 digits keeps the cuts below in place: a high half of 1 gives
        // 00000000-0000-0001 before the low half's digits.
        std::string hex = fmt::format("{:016x}{:016x}", high, low);
        std::string text = fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4),
                                       hex.substr(12, 4), hex.substr(16, 4), hex.substr(20));
        if (!quoted) {
          out.emplace_back(std::move(text));
        } else {
          std::string q;
          AppendQuoted(q, text);
          out.emplace_back(std::move(q));
        }
      }
      return;
    }
    if (n == "Nothing") {
      // Only ever inside Nullable, whose null map covers every row.
      for (uint64_t i = 0; i < rows; ++i) {
        // The type has no values, yet one byte per row is in the stream and must be taken.
        GetFixed<uint8_t>(in);
        out.emplace_back(std::nullopt);
      }
      return;
    }
  } else {
    if (n == "FixedString") {
      uint64_t size = ParseUnsigned(*name.arguments, type);
      // No server has texts of no bytes, whose rows the stream would not
      // bound.
      if (size == 0 || size > kMaxStringBytes) Malformed(fmt::format("type {}", type));
      return Texts(rows, size, quoted, out);
    }
    if (n == "DateTime") {
      std::optional<std::string> zone = Unquote(*name.arguments);
      if (!zone) throw Error(fmt::format("ClickHouse type {} has a bad time zone", type));
      RequireUtc(*zone, type);
      return Each<uint32_t>(rows, quoted, out, [](uint32_t seconds) {
        return FormatDateTime(CivilFromSeconds(seconds));
      });
    }
    if (n == "DateTime64") {
      std::vector<std::string_view> args = SplitArguments(*name.arguments);
      uint64_t scale = ParseUnsigned(args[0], type);
      // Nine digits are nanoseconds. The limit also keeps the unit at or below 1000000000.
      if (scale > 9 || args.size() > 2)
        throw Error(fmt::format("ClickHouse type {} is not one this client can read", type));
      // The zone is optional: DateTime64(3) falls back to the server's zone, DateTime64(3, 'UTC')
      // names its own.
      std::optional<std::string> zone =
          args.size() == 2 ? Unquote(args[1]) : std::optional<std::string>(serverZone);
      if (!zone) throw Error(fmt::format("ClickHouse type {} has a bad time zone", type));
      RequireUtc(*zone, type);
      int64_t unit = 1;
      // Ticks per second: scale 3 gives 1000, scale 0 gives 1.
      for (uint64_t i = 0; i < scale; ++i) unit *= 10;
      return Each<int64_t>(rows, quoted, out, [unit, scale](int64_t ticks) {
        int64_t seconds = ticks / unit, fraction = ticks % unit;
        // Division truncates toward zero, so a time before 1970 leaves a negative fraction, and
        // one second is borrowed to make it positive. With scale 3, tick -1 gives 0 seconds and
        // -1, which becomes second -1 and 999, or 23:59:59.999 of the day before.
        if (fraction < 0) {
          seconds -= 1;
          fraction += unit;
        }
        std::string text = FormatDateTime(CivilFromSeconds(seconds));
        // Pads the fraction with zeros to `scale` digits: 7 ticks at scale 3 are .007, not .7.
        if (scale > 0) text += fmt::format(".{:0{}}", fraction, scale);
        return text;
      });
    }
    if (n == "Decimal" || n == "Decimal32" || n == "Decimal64" || n == "Decimal128" ||
        n == "Decimal256")
      return Decimals(type, name, rows, out);
    if (n == "Enum8" || n == "Enum16") return Enums(type, name, rows, quoted, out);
  }
  throw Error(fmt::format("ClickHouse type {} in a result is not one this client can read", type));
}

}  // namespace

// Copies all of `size` or nothing: the length is checked before the view moves forward, so a throw
// leaves the remaining data as it was.
void BufferInput::Read(char* out, size_t size) {
  if (size > data_.size())
    throw Error(fmt::format("truncated ClickHouse data: {} more bytes needed, {} left", size,
                            data_.size()));
  // With no bytes to copy either pointer may be null, which memcpy does not allow even for size
  // zero.
  if (size > 0) std::memcpy(out, data_.data(), size);
  data_.remove_prefix(size);
}

// Writes seven bits per byte, the lowest first, with the top bit set while more follow. 300
// becomes AC 02; a value below 128, zero included, takes one byte.
void PutVarUInt(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// The length counts bytes and goes first, so the text needs no escaping and may hold zero bytes.
void PutString(std::string& out, std::string_view value) {
  PutVarUInt(out, value.size());
  out.append(value);
}

// Undoes PutVarUInt: AC 02 gives 44 plus 2 shifted left by 7, which is 300. The limit of ten bytes
// keeps the shift at 63 or less.
uint64_t GetVarUInt(Input& in) {
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t byte = GetFixed<uint8_t>(in);
    // The tenth byte holds the top bit alone.
    if (i == 9 && byte > 1) Malformed("VarUInt beyond 64 bits");
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  Malformed("VarUInt longer than ten bytes");
}

std::string GetString(Input& in) {
  uint64_t size = GetVarUInt(in);
  if (size > kMaxStringBytes) Malformed(fmt::format("a string of {} bytes", size));
  std::string out;
  // Read in pieces: a corrupt length fails at the end of the input rather
  // than by allocating it all first.
  constexpr size_t kPiece = 1 << 16;
  // A length of zero skips the loop and gives an empty string without touching the input.
  while (out.size() < size) {
    size_t piece = std::min<uint64_t>(kPiece, size - out.size());
    size_t at = out.size();
    out.resize(at + piece);
    in.Read(out.data() + at, piece);
  }
  return out;
}

// Splits off the outermost name only: "Array(Nullable(String))" gives "Array" and
// "Nullable(String)", and Values splits the rest when it gets there. Both parts are views into
// `type`, so that text must outlive them.
TypeName SplitType(std::string_view type) {
  size_t open = type.find('(');
  if (open == std::string_view::npos) {
    if (type.find(')') != std::string_view::npos)
      throw Error(fmt::format("ClickHouse type {} has unbalanced parentheses", type));
    return {type, std::nullopt};
  }
  int depth = 0;
  // Parentheses inside quotes do not count, as an enum label may hold one: Enum8(')' = 1) is
  // balanced.
  bool quoted = false;
  for (size_t i = open; i < type.size(); ++i) {
    char c = type[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '\'') quoted = false;
    } else if (c == '\'') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0 && i + 1 != type.size()) {
      // The first parenthesis closed before the end of the text, as in "Array(String)x".
      throw Error(fmt::format("ClickHouse type {} has text after its arguments", type));
    }
  }
  if (depth != 0 || quoted || type.back() != ')')
    throw Error(fmt::format("ClickHouse type {} has unbalanced parentheses", type));
  return {type.substr(0, open), type.substr(open + 1, type.size() - open - 2)};
}

// Starts unquoted, so a top-level text comes out as it is and a NULL as nullopt. If it throws,
// `out` may hold part of the column and the input may stand in the middle of it, so reading must
// not go on from there.
void ReadColumn(Input& in, std::string_view type, uint64_t rows, std::string_view serverZone,
                std::vector<Value>& out) {
  Reading{in, serverZone}.Values(type, rows, false, out);
}

}  // namespace cddl::db::clickhouse
