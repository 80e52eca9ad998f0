#pragma once

// Binance's spot exchange information (GET /api/v3/exchangeInfo), which the
// spot and the cross-margin clients both read and keep in one entry of the
// shared symbol-info cache: the reply read under Binance's keys or under the
// records' own snake-case names (the cache form, which the writer gives),
// each symbol's filters tagged by "filterType" (thirteen kinds read, any
// other kept as it came), and the conversion to unified symbol information.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/general-endpoints#exchange-information
// https://developers.binance.com/docs/binance-spot-api-docs/filters

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "binance/common/models/filter_codec.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/json/variant.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::models {

namespace ent = vx_core::domain::exchanges::entities;

struct PriceFilter {
    double min_price = 0;
    double max_price = 0;
    double tick_size = 0;
    friend bool operator==(const PriceFilter&, const PriceFilter&) = default;
};
struct PercentPrice {
    double multiplier_up = 0;
    double multiplier_down = 0;
    std::uint64_t avg_price_mins = 0;
    friend bool operator==(const PercentPrice&, const PercentPrice&) = default;
};
struct PercentPriceBySide {
    double bid_multiplier_up = 0;
    double bid_multiplier_down = 0;
    double ask_multiplier_up = 0;
    double ask_multiplier_down = 0;
    std::uint64_t avg_price_mins = 0;
    friend bool operator==(const PercentPriceBySide&, const PercentPriceBySide&) = default;
};
struct LotSize {
    double min_qty = 0;
    double max_qty = 0;
    double step_size = 0;
    friend bool operator==(const LotSize&, const LotSize&) = default;
};
struct MinNotional {
    double min_notional = 0;
    bool apply_to_market = false;
    std::uint64_t avg_price_mins = 0;
    friend bool operator==(const MinNotional&, const MinNotional&) = default;
};
struct Notional {
    double min_notional = 0;
    bool apply_min_to_market = false;
    double max_notional = 0;
    bool apply_max_to_market = false;
    std::uint64_t avg_price_mins = 0;
    friend bool operator==(const Notional&, const Notional&) = default;
};
struct IcebergParts {
    std::uint64_t limit = 0;
    friend bool operator==(const IcebergParts&, const IcebergParts&) = default;
};
// The same fields as LotSize under another tag.
struct MarketLotSize {
    double min_qty = 0;
    double max_qty = 0;
    double step_size = 0;
    friend bool operator==(const MarketLotSize&, const MarketLotSize&) = default;
};
struct MaxNumOrders {
    std::uint64_t max_num_orders = 0;
    friend bool operator==(const MaxNumOrders&, const MaxNumOrders&) = default;
};
struct MaxNumAlgoOrders {
    std::uint64_t max_num_algo_orders = 0;
    friend bool operator==(const MaxNumAlgoOrders&, const MaxNumAlgoOrders&) = default;
};
struct MaxNumIcebergOrders {
    std::uint64_t max_num_iceberg_orders = 0;
    friend bool operator==(const MaxNumIcebergOrders&, const MaxNumIcebergOrders&) = default;
};
struct MaxPosition {
    double max_position = 0;
    friend bool operator==(const MaxPosition&, const MaxPosition&) = default;
};
struct TrailingDelta {
    std::uint64_t min_trailing_above_delta = 0;
    std::uint64_t max_trailing_above_delta = 0;
    std::uint64_t min_trailing_below_delta = 0;
    std::uint64_t max_trailing_below_delta = 0;
    friend bool operator==(const TrailingDelta&, const TrailingDelta&) = default;
};

// One filter of a symbol; a kind outside the thirteen is kept as it came
// (OtherFilter) and never makes the reply unreadable.
// https://developers.binance.com/docs/binance-spot-api-docs/filters
using SymbolFilters = std::variant<PriceFilter, PercentPrice, PercentPriceBySide, LotSize, MinNotional, Notional,
                                   IcebergParts, MarketLotSize, MaxNumOrders, MaxNumAlgoOrders, MaxNumIcebergOrders,
                                   MaxPosition, TrailingDelta, OtherFilter>;

struct RateLimits {
    std::string rate_limit_type;
    std::string interval;
    std::uint16_t interval_num = 0;
    std::uint32_t limit = 0;
    friend bool operator==(const RateLimits&, const RateLimits&) = default;
};

struct SymbolData {
    std::string symbol;
    std::string status;
    std::string base_asset;
    std::uint16_t base_asset_precision = 0;
    std::string quote_asset;
    std::uint16_t quote_precision = 0;
    std::uint16_t quote_asset_precision = 0;
    std::uint16_t base_commission_precision = 0;
    std::uint16_t quote_commission_precision = 0;
    std::vector<std::string> order_types;
    bool iceberg_allowed = false;
    bool oco_allowed = false;
    bool quote_order_qty_market_allowed = false;
    bool allow_trailing_stop = false;
    bool cancel_replace_allowed = false;
    bool is_spot_trading_allowed = false;
    bool is_margin_trading_allowed = false;
    std::vector<SymbolFilters> symbol_filters;
    std::vector<std::string> permissions;
    std::string default_self_trade_prevention_mode;
    std::vector<std::string> allowed_self_trade_prevention_modes;
    friend bool operator==(const SymbolData&, const SymbolData&) = default;
};

struct SymbolInfoResult {
    std::string timezone;
    std::uint64_t server_time = 0;
    std::vector<RateLimits> rate_limits;
    // Objects of the filters section (EXCHANGE_MAX_NUM_ORDERS, ...), kept as they came.
    std::vector<vx_core::json::RawJson> exchange_filters;
    std::vector<SymbolData> symbols;
    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

// Filters keep Binance's keys in both directions; floats are read as number
// or text and written as plain decimal text.
constexpr auto json_record(vx_core::json::For<PriceFilter>) {
    using T = PriceFilter;
    return vx_core::json::record("PriceFilter", kit::text_number("minPrice", &T::min_price),
                                 kit::text_number("maxPrice", &T::max_price), kit::text_number("tickSize", &T::tick_size));
}
constexpr auto json_record(vx_core::json::For<PercentPrice>) {
    using T = PercentPrice;
    return vx_core::json::record("PercentPrice", kit::text_number("multiplierUp", &T::multiplier_up),
                                 kit::text_number("multiplierDown", &T::multiplier_down),
                                 vx_core::json::field("avgPriceMins", &T::avg_price_mins));
}
constexpr auto json_record(vx_core::json::For<PercentPriceBySide>) {
    using T = PercentPriceBySide;
    return vx_core::json::record(
        "PercentPriceBySide", kit::text_number("bidMultiplierUp", &T::bid_multiplier_up),
        kit::text_number("bidMultiplierDown", &T::bid_multiplier_down),
        kit::text_number("askMultiplierUp", &T::ask_multiplier_up),
        kit::text_number("askMultiplierDown", &T::ask_multiplier_down),
        vx_core::json::field("avgPriceMins", &T::avg_price_mins));
}
constexpr auto json_record(vx_core::json::For<LotSize>) {
    using T = LotSize;
    return vx_core::json::record("LotSize", kit::text_number("minQty", &T::min_qty), kit::text_number("maxQty", &T::max_qty),
                                 kit::text_number("stepSize", &T::step_size));
}
constexpr auto json_record(vx_core::json::For<MinNotional>) {
    using T = MinNotional;
    return vx_core::json::record("MinNotional", kit::text_number("minNotional", &T::min_notional),
                                 vx_core::json::field("applyToMarket", &T::apply_to_market),
                                 vx_core::json::field("avgPriceMins", &T::avg_price_mins));
}
constexpr auto json_record(vx_core::json::For<Notional>) {
    using T = Notional;
    return vx_core::json::record("Notional", kit::text_number("minNotional", &T::min_notional),
                                 vx_core::json::field("applyMinToMarket", &T::apply_min_to_market),
                                 kit::text_number("maxNotional", &T::max_notional),
                                 vx_core::json::field("applyMaxToMarket", &T::apply_max_to_market),
                                 vx_core::json::field("avgPriceMins", &T::avg_price_mins));
}
constexpr auto json_record(vx_core::json::For<IcebergParts>) {
    return vx_core::json::record("IcebergParts", vx_core::json::field("limit", &IcebergParts::limit));
}
constexpr auto json_record(vx_core::json::For<MarketLotSize>) {
    using T = MarketLotSize;
    return vx_core::json::record("MarketLotSize", kit::text_number("minQty", &T::min_qty),
                                 kit::text_number("maxQty", &T::max_qty), kit::text_number("stepSize", &T::step_size));
}
constexpr auto json_record(vx_core::json::For<MaxNumOrders>) {
    return vx_core::json::record("MaxNumOrders", vx_core::json::field("maxNumOrders", &MaxNumOrders::max_num_orders));
}
constexpr auto json_record(vx_core::json::For<MaxNumAlgoOrders>) {
    return vx_core::json::record("MaxNumAlgoOrders",
                                 vx_core::json::field("maxNumAlgoOrders", &MaxNumAlgoOrders::max_num_algo_orders));
}
constexpr auto json_record(vx_core::json::For<MaxNumIcebergOrders>) {
    return vx_core::json::record(
        "MaxNumIcebergOrders", vx_core::json::field("maxNumIcebergOrders", &MaxNumIcebergOrders::max_num_iceberg_orders));
}
constexpr auto json_record(vx_core::json::For<MaxPosition>) {
    return vx_core::json::record("MaxPosition", kit::text_number("maxPosition", &MaxPosition::max_position));
}
constexpr auto json_record(vx_core::json::For<TrailingDelta>) {
    using T = TrailingDelta;
    return vx_core::json::record("TrailingDelta",
                                 vx_core::json::field("minTrailingAboveDelta", &T::min_trailing_above_delta),
                                 vx_core::json::field("maxTrailingAboveDelta", &T::max_trailing_above_delta),
                                 vx_core::json::field("minTrailingBelowDelta", &T::min_trailing_below_delta),
                                 vx_core::json::field("maxTrailingBelowDelta", &T::max_trailing_below_delta));
}

constexpr auto json_variant(vx_core::json::For<SymbolFilters>) {
    return vx_core::json::tagged("SymbolFilters", "filterType", "PRICE_FILTER", "PERCENT_PRICE",
                                 "PERCENT_PRICE_BY_SIDE", "LOT_SIZE", "MIN_NOTIONAL", "NOTIONAL", "ICEBERG_PARTS",
                                 "MARKET_LOT_SIZE", "MAX_NUM_ORDERS", "MAX_NUM_ALGO_ORDERS", "MAX_NUM_ICEBERG_ORDERS",
                                 "MAX_POSITION", "TRAILING_DELTA", kOtherTag);
}

} // namespace vx_exchanges::binance::models

// A filter is an object tagged by "filterType" (the form Binance and the
// cache use), or positionally an array of the tag and the kind's values.
template <>
struct vx_core::json::Codec<vx_exchanges::binance::models::SymbolFilters> {
    static bool read(Reader& r, vx_exchanges::binance::models::SymbolFilters& out);
    static void write(Writer& w, const vx_exchanges::binance::models::SymbolFilters& value);
};

namespace vx_exchanges::binance::models {

// The other records: snake-case names first (what the writer uses), Binance's keys as aliases.
constexpr auto json_record(vx_core::json::For<RateLimits>) {
    namespace json = vx_core::json;
    using T = RateLimits;
    return json::record("RateLimits", json::field("rate_limit_type", &T::rate_limit_type).alias("rateLimitType"),
                        json::field("interval", &T::interval),
                        json::field("interval_num", &T::interval_num).alias("intervalNum"),
                        json::field("limit", &T::limit));
}

constexpr auto json_record(vx_core::json::For<SymbolData>) {
    namespace json = vx_core::json;
    using T = SymbolData;
    return json::record(
        "SymbolData", json::field("symbol", &T::symbol), json::field("status", &T::status),
        json::field("base_asset", &T::base_asset).alias("baseAsset"),
        json::field("base_asset_precision", &T::base_asset_precision).alias("baseAssetPrecision"),
        json::field("quote_asset", &T::quote_asset).alias("quoteAsset"),
        // "will be removed in future api versions (v4+)"
        json::field("quote_precision", &T::quote_precision).alias("quotePrecision").or_default(),
        json::field("quote_asset_precision", &T::quote_asset_precision).alias("quoteAssetPrecision"),
        json::field("base_commission_precision", &T::base_commission_precision).alias("baseCommissionPrecision"),
        json::field("quote_commission_precision", &T::quote_commission_precision).alias("quoteCommissionPrecision"),
        json::field("order_types", &T::order_types).alias("orderTypes"),
        json::field("iceberg_allowed", &T::iceberg_allowed).alias("icebergAllowed"),
        json::field("oco_allowed", &T::oco_allowed).alias("ocoAllowed"),
        json::field("quote_order_qty_market_allowed", &T::quote_order_qty_market_allowed)
            .alias("quoteOrderQtyMarketAllowed"),
        json::field("allow_trailing_stop", &T::allow_trailing_stop).alias("allowTrailingStop"),
        json::field("cancel_replace_allowed", &T::cancel_replace_allowed).alias("cancelReplaceAllowed"),
        json::field("is_spot_trading_allowed", &T::is_spot_trading_allowed).alias("isSpotTradingAllowed"),
        json::field("is_margin_trading_allowed", &T::is_margin_trading_allowed).alias("isMarginTradingAllowed"),
        json::field("symbol_filters", &T::symbol_filters).alias("filters"),
        // Empty since 2024-04 (moved to "permissionSets") and to be removed.
        json::field("permissions", &T::permissions).or_default(),
        json::field("default_self_trade_prevention_mode", &T::default_self_trade_prevention_mode)
            .alias("defaultSelfTradePreventionMode"),
        json::field("allowed_self_trade_prevention_modes", &T::allowed_self_trade_prevention_modes)
            .alias("allowedSelfTradePreventionModes"));
}

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    using T = SymbolInfoResult;
    return json::record("SymbolInfoResult", json::field("timezone", &T::timezone),
                        json::field("server_time", &T::server_time).alias("serverTime"),
                        json::field("rate_limits", &T::rate_limits).alias("rateLimits"),
                        json::field("exchange_filters", &T::exchange_filters).alias("exchangeFilters"),
                        json::field("symbols", &T::symbols));
}

// The filter values an order or a unified record needs, the last of each
// kind winning.
struct FilterSummary {
    const PriceFilter* price = nullptr;
    const LotSize* lot_size = nullptr;
    const MarketLotSize* market_lot_size = nullptr;
    const Notional* notional = nullptr;
};
FilterSummary summarize(const std::vector<SymbolFilters>& filters);

// Every symbol, whatever its status, keyed by Binance's symbol text: the
// precisions from the minimum price and quantity, the quantity bounds of the
// market lot size when there is one, the notional bounds or 1 and the
// largest finite float. Binance: "All filters are optional"; a symbol
// without LOT_SIZE takes its base asset's precision (its step, the smallest
// quantity), one without PRICE_FILTER its quote asset's (its tick), and
// no symbol fails the others.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const SymbolInfoResult& result, ent::Exchange exchange);

} // namespace vx_exchanges::binance::models
