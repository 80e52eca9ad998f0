#pragma once

// Bybit's version-3 copy-trading answers: the envelope (extra information
// and time may be missing or null here), the order acknowledgements and the
// symbol list that the connector keeps in the shared symbol-info cache.
// https://bybit-exchange.github.io/docs/v3/copytrade/symbol-list (Contract v3, copy trading)

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/json_fields.hpp"
#include "bybit/common/models/order_result.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::copy_trade::rest::models {

template <typename T>
struct Response {
    std::int32_t ret_code = 0;
    std::string ret_msg;
    T result{};
    std::optional<std::map<std::string, vx_core::json::RawJson>> ret_ext_info;
    std::optional<std::uint64_t> time;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    return json::record("Response", json::field("retCode", &R::ret_code), json::field("retMsg", &R::ret_msg),
                        json::field("result", &R::result), json::field("retExtInfo", &R::ret_ext_info),
                        json::field("time", &R::time));
}

struct CreateOrderResult {
    std::string order_id;
    std::string order_link_id;
    friend bool operator==(const CreateOrderResult&, const CreateOrderResult&) = default;
};
struct CancelOrderResult {
    std::string order_id;
    std::string order_link_id;
    friend bool operator==(const CancelOrderResult&, const CancelOrderResult&) = default;
};
struct CloseOrderResult {
    std::string order_id;
    std::string order_link_id;
    friend bool operator==(const CloseOrderResult&, const CloseOrderResult&) = default;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    return bybit::models::detail::ack_record<CreateOrderResult>("CreateOrderResult");
}
constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    return bybit::models::detail::ack_record<CancelOrderResult>("CancelOrderResult");
}
constexpr auto json_record(vx_core::json::For<CloseOrderResult>) {
    return bybit::models::detail::ack_record<CloseOrderResult>("CloseOrderResult");
}

struct GetLeverageFilter {
    double min_leverage = 0.0;
    double max_leverage = 0.0;
    double leverage_step = 0.0;
    friend bool operator==(const GetLeverageFilter&, const GetLeverageFilter&) = default;
};

struct GetPriceFilter {
    double min_price = 0.0;
    double max_price = 0.0;
    double tick_size = 0.0;
    friend bool operator==(const GetPriceFilter&, const GetPriceFilter&) = default;
};

struct GetLotSizeFilter {
    double max_order_qty = 0.0;
    double min_order_qty = 0.0;
    double qty_step = 0.0;
    friend bool operator==(const GetLotSizeFilter&, const GetLotSizeFilter&) = default;
};

struct GetFuturesSymbolData {
    std::string symbol;
    std::string base_currency;
    std::string quote_currency;
    double price_scale = 0.0;
    double taker_fee = 0.0;
    double maker_fee = 0.0;
    GetLeverageFilter leverage_filter;
    GetPriceFilter price_filter;
    GetLotSizeFilter lot_size_filter;
    std::uint64_t funding_interval = 0;
    friend bool operator==(const GetFuturesSymbolData&, const GetFuturesSymbolData&) = default;
};

struct GetFuturesSymbolResult {
    std::vector<GetFuturesSymbolData> list;
    friend bool operator==(const GetFuturesSymbolResult&, const GetFuturesSymbolResult&) = default;
};

constexpr auto json_record(vx_core::json::For<GetLeverageFilter>) {
    using F = GetLeverageFilter;
    namespace d = kit;
    return vx_core::json::record("GetLeverageFilter", d::text_number("minLeverage", &F::min_leverage),
                                 d::text_number("maxLeverage", &F::max_leverage),
                                 d::text_number("leverageStep", &F::leverage_step));
}

constexpr auto json_record(vx_core::json::For<GetPriceFilter>) {
    using F = GetPriceFilter;
    namespace d = kit;
    return vx_core::json::record("GetPriceFilter", d::text_number("minPrice", &F::min_price),
                                 d::text_number("maxPrice", &F::max_price), d::text_number("tickSize", &F::tick_size));
}

constexpr auto json_record(vx_core::json::For<GetLotSizeFilter>) {
    using F = GetLotSizeFilter;
    namespace d = kit;
    return vx_core::json::record("GetLotSizeFilter", d::text_number("maxOrderQty", &F::max_order_qty),
                                 d::text_number("minOrderQty", &F::min_order_qty),
                                 d::text_number("qtyStep", &F::qty_step));
}

constexpr auto json_record(vx_core::json::For<GetFuturesSymbolData>) {
    namespace json = vx_core::json;
    namespace d = kit;
    using D = GetFuturesSymbolData;
    return json::record(
        "GetFuturesSymbolData", json::field("symbol", &D::symbol), json::field("baseCurrency", &D::base_currency),
        json::field("quoteCurrency", &D::quote_currency), d::text_number("priceScale", &D::price_scale),
        d::text_number("takerFee", &D::taker_fee), d::text_number("makerFee", &D::maker_fee),
        json::field("leverageFilter", &D::leverage_filter), json::field("priceFilter", &D::price_filter),
        json::field("lotSizeFilter", &D::lot_size_filter),
        d::text_u64("fundingInterval", &D::funding_interval));
}

constexpr auto json_record(vx_core::json::For<GetFuturesSymbolResult>) {
    return vx_core::json::record("GetFuturesSymbolResult",
                                 vx_core::json::field("list", &GetFuturesSymbolResult::list));
}

// One entry per symbol, the later record winning; copy-trading contracts
// are linear ones, so every entry is BybitLinear. Never fails.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetFuturesSymbolResult& result);

} // namespace vx_exchanges::bybit::copy_trade::rest::models
