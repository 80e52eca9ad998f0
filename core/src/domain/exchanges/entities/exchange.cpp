#include "vx_core/domain/exchanges/entities/exchange.hpp"

#include <utility>

namespace vx_core::domain::exchanges::entities {

namespace {

struct ExchangeRow {
    std::string_view snake;
    std::string_view pascal;
    std::string_view upper;
};

// Indexed by the Exchange number.
constexpr std::array<ExchangeRow, kExchangeCount> kExchangeRows{{
    {"binance_spot", "BinanceSpot", "BINANCE_SPOT"},
    {"binance_linear", "BinanceLinear", "BINANCE_LINEAR"},
    {"binance_inverse", "BinanceInverse", "BINANCE_INVERSE"},
    {"binance_option", "BinanceOption", "BINANCE_OPTION"},
    {"bybit_spot", "BybitSpot", "BYBIT_SPOT"},
    {"bybit_linear", "BybitLinear", "BYBIT_LINEAR"},
    {"bybit_option", "BybitOption", "BYBIT_OPTION"},
    {"bybit_copy_trade", "BybitCopyTrade", "BYBIT_COPY_TRADE"},
    {"bybit_inverse", "BybitInverse", "BYBIT_INVERSE"},
    {"zoomex_linear", "ZoomexLinear", "ZOOMEX_LINEAR"},
    {"zoomex_inverse", "ZoomexInverse", "ZOOMEX_INVERSE"},
    {"okx_spot", "OkxSpot", "OKX_SPOT"},
    {"okx_linear", "OkxLinear", "OKX_LINEAR"},
    {"okx_inverse", "OkxInverse", "OKX_INVERSE"},
    {"okx_option", "OkxOption", "OKX_OPTION"},
    {"kucoin_spot", "KucoinSpot", "KUCOIN_SPOT"},
    {"kucoin_linear", "KucoinLinear", "KUCOIN_LINEAR"},
    {"kucoin_inverse", "KucoinInverse", "KUCOIN_INVERSE"},
    {"gate_io_spot", "GateIoSpot", "GATE_IO_SPOT"},
    {"gate_io_linear", "GateIoLinear", "GATE_IO_LINEAR"},
    {"gate_io_inverse", "GateIoInverse", "GATE_IO_INVERSE"},
    {"gate_io_option", "GateIoOption", "GATE_IO_OPTION"},
    {"paradigm_future_spread_dashboard", "ParadigmFutureSpreadDashboard", "PARADIGM_FUTURE_SPREAD_DASHBOARD"},
    {"binance_spot_margin", "BinanceSpotMargin", "BINANCE_SPOT_MARGIN"},
    {"bybit_spot_margin", "BybitSpotMargin", "BYBIT_SPOT_MARGIN"},
    {"okx_spot_margin", "OkxSpotMargin", "OKX_SPOT_MARGIN"},
    {"gate_io_spot_margin", "GateIoSpotMargin", "GATE_IO_SPOT_MARGIN"},
    {"kucoin_spot_margin", "KucoinSpotMargin", "KUCOIN_SPOT_MARGIN"},
}};

// Spellings older configurations and stored secrets still use.
constexpr std::array<std::pair<std::string_view, Exchange>, 13> kExtraNames{{
    {"bybit_copytrade", Exchange::BybitCopyTrade},
    {"BYBIT_COPYTRADE", Exchange::BybitCopyTrade},
    {"gateio_spot", Exchange::GateIoSpot},
    {"GATEIO_SPOT", Exchange::GateIoSpot},
    {"gateio_linear", Exchange::GateIoLinear},
    {"GATEIO_LINEAR", Exchange::GateIoLinear},
    {"gateio_inverse", Exchange::GateIoInverse},
    {"GATEIO_INVERSE", Exchange::GateIoInverse},
    {"gateio_option", Exchange::GateIoOption},
    {"GATEIO_OPTION", Exchange::GateIoOption},
    {"paradigmFutureSpreadDashboard", Exchange::ParadigmFutureSpreadDashboard},
    {"gateio_spot_margin", Exchange::GateIoSpotMargin},
    {"GATEIO_SPOT_MARGIN", Exchange::GateIoSpotMargin},
}};

constexpr std::array<Exchange, kExchangeCount> make_all() {
    std::array<Exchange, kExchangeCount> all{};
    for (std::size_t i = 0; i < kExchangeCount; ++i)
        all[i] = static_cast<Exchange>(i);
    return all;
}

constexpr std::array<Exchange, kExchangeCount> kAll = make_all();

constexpr std::array<std::string_view, kExchangeCount> make_variant_names() {
    std::array<std::string_view, kExchangeCount> names{};
    for (std::size_t i = 0; i < kExchangeCount; ++i)
        names[i] = kExchangeRows[i].pascal;
    return names;
}

constexpr std::array<std::string_view, kExchangeCount> kExchangeVariantNames = make_variant_names();

const ExchangeRow& row(Exchange exchange) noexcept { return kExchangeRows[static_cast<std::size_t>(exchange)]; }

} // namespace

const std::array<Exchange, kExchangeCount>& all_exchanges() noexcept { return kAll; }

std::string_view to_string(Exchange exchange) noexcept { return row(exchange).snake; }

std::string_view debug_string(Exchange exchange) noexcept { return row(exchange).pascal; }

std::span<const std::string_view> exchange_variant_names() noexcept { return kExchangeVariantNames; }

std::optional<Exchange> exchange_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kExchangeCount; ++i) {
        const ExchangeRow& r = kExchangeRows[i];
        if (name == r.snake || name == r.pascal || name == r.upper)
            return static_cast<Exchange>(i);
    }
    for (const auto& [extra, exchange] : kExtraNames) {
        if (name == extra)
            return exchange;
    }
    return std::nullopt;
}

bool is_spot(Exchange exchange) noexcept {
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BybitSpot:
    case Exchange::OkxSpot:
    case Exchange::KucoinSpot:
    case Exchange::GateIoSpot: return true;
    default: return false;
    }
}

bool is_linear(Exchange exchange) noexcept {
    switch (exchange) {
    case Exchange::BinanceLinear:
    case Exchange::BybitLinear:
    case Exchange::ZoomexLinear:
    case Exchange::OkxLinear:
    case Exchange::KucoinLinear:
    case Exchange::GateIoLinear: return true;
    default: return false;
    }
}

bool is_inverse(Exchange exchange) noexcept {
    switch (exchange) {
    case Exchange::BinanceInverse:
    case Exchange::BybitInverse:
    case Exchange::ZoomexInverse:
    case Exchange::OkxInverse:
    case Exchange::KucoinInverse:
    case Exchange::GateIoInverse: return true;
    default: return false;
    }
}

std::expected<std::vector<std::uint32_t>, std::string> order_book_depth(Exchange exchange) {
    using Depths = std::vector<std::uint32_t>;
    switch (exchange) {
    case Exchange::BinanceSpot:
    case Exchange::BinanceLinear:
    case Exchange::BinanceInverse:
    case Exchange::BinanceSpotMargin: return Depths{5, 10, 20};
    case Exchange::BinanceOption: return Depths{10, 20, 50, 100};
    case Exchange::BybitSpot:
    case Exchange::BybitSpotMargin: return Depths{1, 50};
    case Exchange::BybitLinear:
    case Exchange::BybitInverse: return Depths{1, 50, 200, 500};
    case Exchange::BybitOption: return Depths{25, 100};
    case Exchange::BybitCopyTrade:
        return std::unexpected(std::string("not implemented: Bybit copy trade does not have order book"));
    case Exchange::ZoomexLinear:
    case Exchange::ZoomexInverse: return Depths{25, 200};
    case Exchange::OkxSpot:
    case Exchange::OkxLinear:
    case Exchange::OkxInverse:
    case Exchange::OkxOption:
    case Exchange::OkxSpotMargin: return Depths{1, 5, 50, 400};
    case Exchange::KucoinSpot:
    case Exchange::KucoinLinear:
    case Exchange::KucoinInverse:
    case Exchange::KucoinSpotMargin: return Depths{5, 50};
    case Exchange::GateIoSpot:
    case Exchange::GateIoLinear:
    case Exchange::GateIoInverse:
    case Exchange::GateIoSpotMargin: return Depths{5, 10, 20, 50, 100};
    case Exchange::GateIoOption: return Depths{1, 5, 10, 20, 50};
    case Exchange::ParadigmFutureSpreadDashboard: return Depths{};
    }
    return std::unexpected(std::string("unknown exchange"));
}

} // namespace vx_core::domain::exchanges::entities
