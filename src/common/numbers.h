// Reading numbers and booleans from configuration and option texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cddl {

// Why a typed value could not be read.
enum class NumberError { kSyntax, kRange };

// A decimal integer with an optional sign that fits in 64 bits; nullopt
// otherwise, with the reason in *error when given.
std::optional<int64_t> ParseInt64(std::string_view text, NumberError* error = nullptr);
// "1", "t", "T", "TRUE", "true", "True" or their false counterparts.
std::optional<bool> ParseBool(std::string_view text);
// `parsing "TEXT": invalid syntax` or `parsing "TEXT": value out of range`,
// the text quoted with its special characters escaped.
std::string DescribeNumberError(std::string_view text, NumberError error);

}  // namespace cddl
