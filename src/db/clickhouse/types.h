// What ClickHouse's type names say, for the catalog reader and the column
// mapping alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace cddl {

// The wrapper of a type that takes NULL: "Nullable(T)".
constexpr std::string_view kNullable = "Nullable(";

// The precision and scale of a Decimal(P, S), Decimal32(S), Decimal64(S),
// Decimal128(S) or Decimal256(S) type text; nullopt for any other text.
std::optional<std::pair<uint64_t, uint64_t>> DecimalPrecisionScale(std::string_view type);

// The bits of an integer type ("Int8" to "UInt256"), as a current server's
// numeric_precision has them; nullopt for any other type.
std::optional<uint64_t> IntegerBits(std::string_view type);

}  // namespace cddl
