/*
 * Reads signed decimal integers and booleans from text and words the error for a text that was
 * refused. ParseInt64 checks the syntax of the whole text before it computes anything, then builds
 * the magnitude unsigned and applies the sign last. A caller can pass the reason it gets on to
 * DescribeNumberError.
 */
#include "common/numbers.h"

#include <fmt/format.h>

namespace cddl {
namespace {

// Quotes a text for an error message, escaping what would not print.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up compare above 0x20 and go out unchanged, which keeps
  // UTF-8 text readable.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\x{:02x}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::optional<int64_t> ParseInt64(std::string_view text, NumberError* error) {
  auto fail = [error](NumberError why) -> std::optional<int64_t> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail(NumberError::kSyntax);
  // Checked before any arithmetic, so a long run of digits ending in a letter is a syntax error,
  // not a range error.
  for (char c : digits)
    if (c < '0' || c > '9') return fail(NumberError::kSyntax);
  // Accumulate the magnitude, which may be one beyond INT64_MAX when
  // negative.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (char c : digits) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so nothing wraps. After 922337203685477580 a digit 8 passes and
    // gives exactly kLimit; a digit 9 lowers the bound to 922337203685477579 and is refused.
    if (magnitude > (kLimit - digit) / 10) return fail(NumberError::kRange);
    magnitude = magnitude * 10 + digit;
  }
  // The magnitude of INT64_MIN has no positive int64_t, so it is returned directly instead of
  // being negated.
  if (negative) return magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  if (magnitude == kLimit) return fail(NumberError::kRange);
  return static_cast<int64_t>(magnitude);
}

std::optional<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True")
    return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False")
    return false;
  return std::nullopt;
}

std::string DescribeNumberError(std::string_view text, NumberError error) {
  return fmt::format("parsing {}: {}", Quote(text),
                     error == NumberError::kRange ? "value out of range" : "invalid syntax");
}

}  // namespace cddl
