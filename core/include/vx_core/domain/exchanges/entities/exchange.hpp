#pragma once

// One market of one venue. The numbers are fixed: tables elsewhere are indexed
// by them, so new values go at the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vx_core/utils/text_form.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/json/codec.hpp"

namespace vx_core::domain::exchanges::entities {

enum class Exchange : std::uint8_t {
    BinanceSpot = 0,
    BinanceLinear = 1,
    BinanceInverse = 2,
    BinanceOption = 3,
    BybitSpot = 4,
    BybitLinear = 5,
    BybitOption = 6,
    BybitCopyTrade = 7,
    BybitInverse = 8,
    ZoomexLinear = 9,
    ZoomexInverse = 10,
    OkxSpot = 11,
    OkxLinear = 12,
    OkxInverse = 13,
    OkxOption = 14,
    KucoinSpot = 15,
    KucoinLinear = 16,
    KucoinInverse = 17,
    GateIoSpot = 18,
    GateIoLinear = 19,
    GateIoInverse = 20,
    GateIoOption = 21,
    ParadigmFutureSpreadDashboard = 22,
    BinanceSpotMargin = 23,
    BybitSpotMargin = 24,
    OkxSpotMargin = 25,
    GateIoSpotMargin = 26,
    KucoinSpotMargin = 27,
};

inline constexpr std::size_t kExchangeCount = 28;

// Every value, in number order.
const std::array<Exchange, kExchangeCount>& all_exchanges() noexcept;

// Display and JSON text: "binance_spot".
std::string_view to_string(Exchange exchange) noexcept;
// Diagnostic text: the value name, "BinanceSpot".
std::string_view debug_string(Exchange exchange) noexcept;

// The value names in number order, as a reader lists them when it refuses a name.
std::span<const std::string_view> exchange_variant_names() noexcept;

// Reads any of the accepted spellings (snake, Pascal and upper case, plus the
// few historical ones); exact and case-sensitive.
std::optional<Exchange> exchange_from_name(std::string_view name) noexcept;

bool is_spot(Exchange exchange) noexcept;
bool is_linear(Exchange exchange) noexcept;
bool is_inverse(Exchange exchange) noexcept;

// The depths the venue's public order-book stream offers, ascending. Bybit's
// copy-trading market has no order book and is refused with an error.
std::expected<std::vector<std::uint32_t>, std::string> order_book_depth(Exchange exchange);

inline std::ostream& operator<<(std::ostream& os, Exchange exchange) { return os << to_string(exchange); }

} // namespace vx_core::domain::exchanges::entities

template <>
struct fmt::formatter<vx_core::domain::exchanges::entities::Exchange>
    : vx_core::utils::DisplayDebugFormatter<vx_core::domain::exchanges::entities::Exchange> {};

// JSON: read from the spelling table; see detail/name_codec.hpp.
template <>
struct vx_core::json::Codec<vx_core::domain::exchanges::entities::Exchange>
    : vx_core::domain::exchanges::entities::detail::NameTableReader<vx_core::domain::exchanges::entities::Exchange, &vx_core::domain::exchanges::entities::exchange_from_name, &vx_core::domain::exchanges::entities::exchange_variant_names> {
    static void write(vx_core::json::Writer& w, vx_core::domain::exchanges::entities::Exchange value) { w.string(to_string(value)); }
};
