/*
 * Gets numbers out of ClickHouse type names by matching their text. The two functions share no
 * state: one takes precision and scale from the decimal names, the other looks a name up in a
 * table of integer widths. Both answer nullopt for text they do not know, and neither looks inside
 * a wrapper, so "Nullable(Int32)" gives nullopt until the caller strips it.
 */
#include "db/clickhouse/types.h"

#include <array>
#include <charconv>

namespace cddl {
namespace {

// Bits of the integer types, as a current server's numeric_precision has it.
struct IntegerWidth {
  std::string_view name;
  uint64_t bits;
};
constexpr std::array kIntegerWidths{
    IntegerWidth{"Int8", 8},     IntegerWidth{"UInt8", 8},     IntegerWidth{"Int16", 16},
    IntegerWidth{"UInt16", 16},  IntegerWidth{"Int32", 32},    IntegerWidth{"UInt32", 32},
    IntegerWidth{"Int64", 64},   IntegerWidth{"UInt64", 64},   IntegerWidth{"Int128", 128},
    IntegerWidth{"UInt128", 128}, IntegerWidth{"Int256", 256}, IntegerWidth{"UInt256", 256},
};

}  // namespace


// "Decimal(18, 4)" and "Decimal64(4)" both give {18, 4}; "Decimal(10)" gives {10, 0}.
std::optional<std::pair<uint64_t, uint64_t>> DecimalPrecisionScale(std::string_view type) {
  // The whole text must be digits once the blanks are gone: "", "4x" and a number beyond 64 bits
  // all give nullopt.
  auto number = [](std::string_view text) -> std::optional<uint64_t> {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return std::nullopt;
    return value;
  };
  if (!type.ends_with(')')) return std::nullopt;
  struct Fixed {
    std::string_view prefix;
    uint64_t precision;
  };
  static constexpr std::array kFixed{Fixed{"Decimal32(", 9}, Fixed{"Decimal64(", 18},
                                     Fixed{"Decimal128(", 38}, Fixed{"Decimal256(", 76}};
  for (const Fixed& fixed : kFixed)
    if (type.starts_with(fixed.prefix)) {
      auto scale = number(type.substr(fixed.prefix.size(),
                                      type.size() - fixed.prefix.size() - 1));
      if (!scale) return std::nullopt;
      return std::pair{fixed.precision, *scale};
    }
  constexpr std::string_view kDecimal = "Decimal(";
  if (!type.starts_with(kDecimal)) return std::nullopt;
  // The checks for the prefix and the closing parenthesis above keep this length from going below
  // zero.
  std::string_view args = type.substr(kDecimal.size(), type.size() - kDecimal.size() - 1);
  size_t comma = args.find(',');
  // Without a comma the position is npos, and substr then takes the whole text.
  auto precision = number(args.substr(0, comma));
  if (!precision) return std::nullopt;
  if (comma == std::string_view::npos) return std::pair{*precision, uint64_t{0}};
  auto scale = number(args.substr(comma + 1));
  if (!scale) return std::nullopt;
  return std::pair{*precision, *scale};
}

std::optional<uint64_t> IntegerBits(std::string_view type) {
  for (const IntegerWidth& integer : kIntegerWidths)
    if (integer.name == type) return integer.bits;
  return std::nullopt;
}

}  // namespace cddl
