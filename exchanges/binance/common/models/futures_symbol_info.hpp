#pragma once

// What Binance's USD-M and COIN-M exchange information share: the filter
// kinds of futures contracts (price, percent price, lot sizes, order
// counts, and on USD-M the minimum notional), their two unions, the
// filter summary an order check needs, and the conversion of one contract
// into unified symbol information. The contract and reply records differ
// per market (linear/rest/models, inverse/rest/models).
// https://developers.binance.com/docs/derivatives/usds-margined-futures/market-data/rest-api/Exchange-Information
// https://developers.binance.com/docs/derivatives/coin-margined-futures/market-data/Exchange-Information

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "binance/common/models/filter_codec.hpp"
#include "binance/common/models/symbol_info.hpp"
#include "kit/json_fields.hpp"

namespace vx_exchanges::binance::models::futures {

using models::kOtherTag;
using models::LotSize;
using models::MarketLotSize;
using models::OtherFilter;
using models::PriceFilter;
using models::RateLimits;

struct PercentPrice {
    double multiplier_up = 0;
    double multiplier_down = 0;
    std::uint64_t multiplier_decimal = 0;
    friend bool operator==(const PercentPrice&, const PercentPrice&) = default;
};
struct MinNotional {
    double notional = 0;
    friend bool operator==(const MinNotional&, const MinNotional&) = default;
};
struct MaxNumOrders {
    std::uint64_t limit = 0;
    friend bool operator==(const MaxNumOrders&, const MaxNumOrders&) = default;
};
struct MaxNumAlgoOrders {
    std::uint64_t limit = 0;
    friend bool operator==(const MaxNumAlgoOrders&, const MaxNumAlgoOrders&) = default;
};

// A kind outside these is kept as it came (OtherFilter): Binance adds and
// drops kinds (USD-M dropped MAX_NUM_ALGO_ORDERS on 2025-12-29), and one must
// never make the whole exchange information unreadable.
using LinearSymbolFilters = std::variant<PriceFilter, PercentPrice, LotSize, MinNotional, MarketLotSize,
                                         MaxNumOrders, MaxNumAlgoOrders, OtherFilter>;
// COIN-M has no minimum notional.
using InverseSymbolFilters =
    std::variant<PriceFilter, PercentPrice, LotSize, MarketLotSize, MaxNumOrders, MaxNumAlgoOrders, OtherFilter>;

constexpr auto json_record(vx_core::json::For<PercentPrice>) {
    using T = PercentPrice;
    return vx_core::json::record("PercentPrice", kit::text_number("multiplierUp", &T::multiplier_up),
                                 kit::text_number("multiplierDown", &T::multiplier_down),
                                 kit::text_u64("multiplierDecimal", &T::multiplier_decimal));
}
constexpr auto json_record(vx_core::json::For<MinNotional>) {
    return vx_core::json::record("MinNotional", kit::text_number("notional", &MinNotional::notional));
}
constexpr auto json_record(vx_core::json::For<MaxNumOrders>) {
    return vx_core::json::record("MaxNumOrders", vx_core::json::field("limit", &MaxNumOrders::limit));
}
constexpr auto json_record(vx_core::json::For<MaxNumAlgoOrders>) {
    return vx_core::json::record("MaxNumAlgoOrders", vx_core::json::field("limit", &MaxNumAlgoOrders::limit));
}

constexpr auto json_variant(vx_core::json::For<LinearSymbolFilters>) {
    return vx_core::json::tagged("SymbolFilters", "filterType", "PRICE_FILTER", "PERCENT_PRICE", "LOT_SIZE",
                                 "MIN_NOTIONAL", "MARKET_LOT_SIZE", "MAX_NUM_ORDERS", "MAX_NUM_ALGO_ORDERS",
                                 kOtherTag);
}
constexpr auto json_variant(vx_core::json::For<InverseSymbolFilters>) {
    return vx_core::json::tagged("SymbolFilters", "filterType", "PRICE_FILTER", "PERCENT_PRICE", "LOT_SIZE",
                                 "MARKET_LOT_SIZE", "MAX_NUM_ORDERS", "MAX_NUM_ALGO_ORDERS", kOtherTag);
}

// The filter values orders and unified records need, the last of each kind
// winning; min_notional stays empty on COIN-M.
struct FilterSummary {
    const PriceFilter* price = nullptr;
    const LotSize* lot_size = nullptr;
    const MarketLotSize* market_lot_size = nullptr;
    const MinNotional* min_notional = nullptr;
};

template <typename V>
FilterSummary summarize(const std::vector<V>& filters) {
    FilterSummary out;
    for (const V& filter : filters) {
        std::visit(
            [&](const auto& kind) {
                using K = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<K, PriceFilter>)
                    out.price = &kind;
                else if constexpr (std::is_same_v<K, LotSize>)
                    out.lot_size = &kind;
                else if constexpr (std::is_same_v<K, MarketLotSize>)
                    out.market_lot_size = &kind;
                else if constexpr (std::is_same_v<K, MinNotional>)
                    out.min_notional = &kind;
            },
            filter);
    }
    return out;
}

// One contract as unified symbol information: precisions from the minimum
// price and the lot size's minimum quantity, the quantity bounds of the
// market lot size when there is one; amounts as the market gives them.
// "Unable to find 'minQty' in SymbolFilters" without LOT_SIZE,
// "Unable to find 'minPrice' in SymbolFilters" without PRICE_FILTER.
struct Amounts {
    double max_amount = 0;
    double min_amount = 0;
    std::optional<double> quanto_multiplier;
};
std::expected<ent::market::UnifiedSymbolInfo, vx_core::utils::Error> contract_info(
    const FilterSummary& filters, std::string base_asset, std::string quote_asset, ent::Exchange exchange,
    const Amounts& amounts);
// The bounds the unified record takes: the market lot size when there is one.
double max_qty_of(const FilterSummary& filters) noexcept;
double min_qty_of(const FilterSummary& filters) noexcept;

} // namespace vx_exchanges::binance::models::futures

template <>
struct vx_core::json::Codec<vx_exchanges::binance::models::futures::LinearSymbolFilters> {
    static bool read(Reader& r, vx_exchanges::binance::models::futures::LinearSymbolFilters& out);
    static void write(Writer& w, const vx_exchanges::binance::models::futures::LinearSymbolFilters& value);
};
template <>
struct vx_core::json::Codec<vx_exchanges::binance::models::futures::InverseSymbolFilters> {
    static bool read(Reader& r, vx_exchanges::binance::models::futures::InverseSymbolFilters& out);
    static void write(Writer& w, const vx_exchanges::binance::models::futures::InverseSymbolFilters& value);
};
