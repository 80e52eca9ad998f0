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

#include "bybit/common/models/order_result.hpp"
#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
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

struct GetLinearLeverageFilter {
    double min_leverage = 0.0;
    double max_leverage = 0.0;
    friend bool operator==(const GetLinearLeverageFilter&, const GetLinearLeverageFilter&) = default;
};

struct GetLinearPriceFilter {
    double min_price = 0.0;
    double max_price = 0.0;
    double tick_size = 0.0;
    friend bool operator==(const GetLinearPriceFilter&, const GetLinearPriceFilter&) = default;
};

struct GetLinearLotSizeFilter {
    double max_order_qty = 0.0;
    double min_order_qty = 0.0;
    double qty_step = 0.0;
    friend bool operator==(const GetLinearLotSizeFilter&, const GetLinearLotSizeFilter&) = default;
};

struct GetFuturesSymbolData {
    std::string symbol;
    std::string base_currency;
    std::string quote_currency;
    double price_scale = 0.0;
    // Carried as Bybit words them; nothing reads them as numbers.
    std::string taker_fee;
    std::string maker_fee;
    GetLinearLeverageFilter leverage_filter;
    GetLinearPriceFilter price_filter;
    GetLinearLotSizeFilter lot_size_filter;
    std::string funding_interval;
    friend bool operator==(const GetFuturesSymbolData&, const GetFuturesSymbolData&) = default;
};

struct GetFuturesSymbolResult {
    std::vector<GetFuturesSymbolData> list;
    friend bool operator==(const GetFuturesSymbolResult&, const GetFuturesSymbolResult&) = default;
};

constexpr auto json_record(vx_core::json::For<GetLinearLeverageFilter>) {
    using F = GetLinearLeverageFilter;
    namespace d = kit;
    return vx_core::json::record("GetLinearLeverageFilter", d::text_number("minLeverage", &F::min_leverage),
                                 d::text_number("maxLeverage", &F::max_leverage));
}

constexpr auto json_record(vx_core::json::For<GetLinearPriceFilter>) {
    using F = GetLinearPriceFilter;
    namespace d = kit;
    return vx_core::json::record("GetLinearPriceFilter", d::text_number("minPrice", &F::min_price),
                                 d::text_number("maxPrice", &F::max_price), d::text_number("tickSize", &F::tick_size));
}

constexpr auto json_record(vx_core::json::For<GetLinearLotSizeFilter>) {
    using F = GetLinearLotSizeFilter;
    namespace d = kit;
    return vx_core::json::record("GetLinearLotSizeFilter", d::text_number("maxOrderQty", &F::max_order_qty),
                                 d::text_number("minOrderQty", &F::min_order_qty),
                                 d::text_number("qtyStep", &F::qty_step));
}

namespace detail {
// A text as it stands, or a JSON number's own digits (kept as text, so the
// cached list writes it as a string).
inline bool text_or_number_text(vx_core::json::Reader& r, std::string& out) {
    const int c = r.peek_ws();
    if (c == '-' || (c >= '0' && c <= '9')) {
        vx_core::json::Number number;
        const std::size_t start = r.offset();
        if (!r.read_number(number, "a string or a number"))
            return false;
        out.assign(r.text().substr(start, r.offset() - start));
        return true;
    }
    return r.read_string(out);
}
} // namespace detail

constexpr auto json_record(vx_core::json::For<GetFuturesSymbolData>) {
    namespace json = vx_core::json;
    namespace d = kit;
    using D = GetFuturesSymbolData;
    return json::record(
        "GetFuturesSymbolData", json::field("symbol", &D::symbol), json::field("baseCurrency", &D::base_currency),
        json::field("quoteCurrency", &D::quote_currency), d::text_number("priceScale", &D::price_scale),
        json::field("takerFee", &D::taker_fee).read_with<&detail::text_or_number_text>(),
        json::field("makerFee", &D::maker_fee).read_with<&detail::text_or_number_text>(),
        json::field("leverageFilter", &D::leverage_filter), json::field("priceFilter", &D::price_filter),
        json::field("lotSizeFilter", &D::lot_size_filter),
        json::field("fundingInterval", &D::funding_interval).read_with<&detail::text_or_number_text>());
}

constexpr auto json_record(vx_core::json::For<GetFuturesSymbolResult>) {
    return vx_core::json::record("GetFuturesSymbolResult",
                                 vx_core::json::field("list", &GetFuturesSymbolResult::list));
}

// --- orders, positions and the balance ------------------------------------------

struct GetOrderData {
    std::string order_id;
    std::string order_link_id;
    std::string symbol;
    double price = 0.0;
    double qty = 0.0;
    std::string side;
    bool is_isolated = false;
    std::optional<std::string> leverage;
    std::optional<double> leaves_qty;
    std::optional<double> leaves_value;
    std::optional<double> cum_exec_value;
    std::optional<double> cum_exec_fee;
    vx_core::domain::exchanges::entities::order::TimeInForce time_in_force =
        vx_core::domain::exchanges::entities::order::TimeInForce::GTC;
    std::string copy_trade_order_status;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::string tp_trigger_by;
    std::string sl_trigger_by;
    std::uint64_t created_time = 0;
    std::uint64_t updated_time = 0;
    friend bool operator==(const GetOrderData&, const GetOrderData&) = default;
};

struct GetOrderResult {
    std::vector<GetOrderData> list;
    friend bool operator==(const GetOrderResult&, const GetOrderResult&) = default;
};

struct PositionInfo {
    std::uint64_t position_index = 0;
    double position_value = 0.0;
    std::string symbol;
    std::string side;
    double size = 0.0;
    double mark_price = 0.0;
    double entry_price = 0.0;
    std::optional<double> leverage;
    bool is_isolated = false;
    std::optional<double> position_margin;
    std::optional<double> occ_closing_fee;
    double occ_funding_fee = 0.0;
    double free_qty = 0.0;
    double cum_realised_pnl = 0.0;
    std::uint64_t created_time = 0;
    std::uint64_t updated_time = 0;
    std::optional<double> liquidation_price;
    std::optional<double> bankruptcy_price;
};

struct GetPositionResult {
    std::vector<PositionInfo> list;
};

struct GetBalanceResult {
    double available_balance = 0.0;
    std::optional<double> used_margin;
    std::optional<double> order_margin;
    std::optional<double> position_margin;
    std::optional<double> wallet_balance;
    std::optional<double> realised_pnl;
    std::optional<double> unrealised_pnl;
    std::optional<double> cum_realised_pnl;
    std::optional<double> equity;
    std::string coin;
};

constexpr auto json_record(vx_core::json::For<GetOrderData>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using D = GetOrderData;
    constexpr auto blank = &de::de_str_accept_blank<double>;
    return json::record(
        "GetOrderData", json::field("orderId", &D::order_id), json::field("orderLinkId", &D::order_link_id),
        json::field("symbol", &D::symbol),
        json::field("price", &D::price).read_with<&de::string_or_float::deserialize>(),
        json::field("qty", &D::qty).read_with<&de::string_or_float::deserialize>(), json::field("side", &D::side),
        json::field("isIsolated", &D::is_isolated),
        json::field("leverage", &D::leverage).read_with<&de::de_str_accept_blank<std::string>>(),
        json::field("leavesQty", &D::leaves_qty).read_with<blank>(),
        json::field("leavesValue", &D::leaves_value).read_with<blank>(),
        json::field("cumExecValue", &D::cum_exec_value).read_with<blank>(),
        json::field("cumExecFee", &D::cum_exec_fee).read_with<blank>(),
        json::field("timeInForce", &D::time_in_force),
        json::field("copyTradeOrderStatus", &D::copy_trade_order_status),
        // Left out of an order that has no take-profit or stop-loss.
        json::field("takeProfit", &D::take_profit).read_with<blank>().or_default(),
        json::field("stopLoss", &D::stop_loss).read_with<blank>().or_default(),
        json::field("tpTriggerBy", &D::tp_trigger_by).or_default(),
        json::field("slTriggerBy", &D::sl_trigger_by).or_default(),
        json::field("createdTime", &D::created_time).read_with<&de::string_or_u64::deserialize>(),
        json::field("updatedTime", &D::updated_time).read_with<&de::string_or_u64::deserialize>());
}

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    return vx_core::json::record("GetOrderResult", vx_core::json::field("list", &GetOrderResult::list));
}

constexpr auto json_record(vx_core::json::For<PositionInfo>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using P = PositionInfo;
    constexpr auto blank = &de::de_str_accept_blank<double>;
    constexpr auto text = &de::de_str<double>;
    return json::record(
        "PositionInfo",
        json::field("positionIndex", &P::position_index).alias("positionIdx").read_with<&de::string_or_u64::deserialize>(),
        json::field("positionValue", &P::position_value).read_with<text>(), json::field("symbol", &P::symbol),
        json::field("side", &P::side), json::field("size", &P::size).read_with<text>(),
        json::field("markPrice", &P::mark_price).read_with<text>(),
        json::field("entryPrice", &P::entry_price).read_with<text>(),
        json::field("leverage", &P::leverage).read_with<blank>(), json::field("isIsolated", &P::is_isolated),
        json::field("positionMargin", &P::position_margin).read_with<blank>(),
        json::field("occClosingFee", &P::occ_closing_fee).read_with<blank>(),
        json::field("occFundingFee", &P::occ_funding_fee).read_with<text>(),
        json::field("freeQty", &P::free_qty).read_with<text>(),
        json::field("cumRealisedPnl", &P::cum_realised_pnl).read_with<text>(),
        json::field("createdTime", &P::created_time).read_with<&de::de_str<std::uint64_t>>(),
        json::field("updatedTime", &P::updated_time).read_with<&de::de_str<std::uint64_t>>(),
        json::field("liquidationPrice", &P::liquidation_price).alias("liqPrice").read_with<blank>(),
        json::field("bankruptcyPrice", &P::bankruptcy_price).alias("bustPrice").read_with<blank>());
}

constexpr auto json_record(vx_core::json::For<GetPositionResult>) {
    return vx_core::json::record("GetPositionResult", vx_core::json::field("list", &GetPositionResult::list));
}

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using B = GetBalanceResult;
    constexpr auto opt = &de::string_or_float_opt::deserialize;
    return json::record(
        "GetBalanceResult",
        json::field("availableBalance", &B::available_balance).read_with<&de::string_or_float::deserialize>(),
        json::field("usedMargin", &B::used_margin).read_with<opt>(),
        json::field("orderMargin", &B::order_margin).read_with<opt>(),
        json::field("positionMargin", &B::position_margin).read_with<opt>(),
        json::field("walletBalance", &B::wallet_balance).read_with<opt>(),
        json::field("realisedPnl", &B::realised_pnl).read_with<opt>(),
        json::field("unrealisedPnl", &B::unrealised_pnl).read_with<opt>(),
        json::field("cumRealisedPnl", &B::cum_realised_pnl).read_with<opt>(),
        json::field("equity", &B::equity).read_with<opt>(), json::field("coin", &B::coin));
}

namespace ent = vx_core::domain::exchanges::entities;

// The placed order: the ids from the reply, everything else from the request.
ent::order::UnifiedOrder<CreateOrderResult> into_unified(const Response<CreateOrderResult>& response,
                                                         const ent::order::OrderRequest& request,
                                                         ent::Exchange exchange);
// The closed position: the ids and the pair.
ent::order::UnifiedOrder<CloseOrderResult> into_unified(const Response<CloseOrderResult>& response,
                                                        const ent::CurrencyPair& pair, ent::Exchange exchange);
ent::order::UnifiedOrder<CancelOrderResult> cancel_into_unified(const Response<CancelOrderResult>& response,
                                                                ent::Exchange exchange);
// One order per record, each keeping the whole list; BybitLinear, as the
// venue's copy-trading contracts are linear ones. Fails with "Unknown order
// side: {}".
std::expected<std::vector<ent::order::UnifiedOrder<GetOrderResult>>, vx_core::utils::Error> into_unified(
    const GetOrderResult& result);
// Fails with "invalid position index: {}", "cannot find symbol info for
// symbol: {}", or for an update time no date can hold.
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const PositionInfo& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// One entry per symbol, the later record winning; copy-trading contracts
// are linear ones, so every entry is BybitLinear. Never fails.
std::expected<vx_core::domain::exchanges::SymbolInfoMap, vx_core::utils::Error> into_unified(
    const GetFuturesSymbolResult& result);

} // namespace vx_exchanges::bybit::copy_trade::rest::models
