#pragma once

// One page of Bybit's open orders and its conversion into unified orders.
// The market of every order comes from the page's category. Zoomex's V3
// lists the same records, its open orders with each key's first letter in
// upper case ("OrderId") and without blockTradeId (isLeverage only in its
// example), so the record takes both and those two may be missing.
// https://bybit-exchange.github.io/docs/v5/order/open-order
// https://github.com/zoomexglobal/docs (docs/v3/order/open-order.mdx)

#include <cstdint>
#include <expected>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/unknown_name.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

// Bybit's RPI orders (2025) rest only as makers, so the engine knows them as
// post-only; a name Bybit adds later reads as unknown.
inline std::optional<vx_core::domain::exchanges::entities::order::TimeInForce> time_in_force_from_bybit(
    std::string_view name) noexcept {
    if (name == "RPI")
        return vx_core::domain::exchanges::entities::order::TimeInForce::PostOnly;
    return vx_core::domain::exchanges::entities::order::time_in_force_from_name(name);
}
using TimeInForceName = kit::UnknownNameAs<vx_core::domain::exchanges::entities::order::TimeInForce,
                                           &time_in_force_from_bybit,
                                           vx_core::domain::exchanges::entities::order::TimeInForce::UNKNOWN>;

namespace ent = vx_core::domain::exchanges::entities;

struct GetOrderData {
    std::string order_id;
    std::string order_link_id;
    std::string block_trade_id;
    std::string symbol;
    double price = 0.0;
    double qty = 0.0;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string is_leverage;
    std::uint64_t position_idx = 0;
    std::string order_status;
    std::string cancel_type;
    std::string reject_reason;
    std::optional<double> avg_price;
    std::optional<double> leaves_qty;
    std::optional<double> leaves_value;
    std::optional<double> cum_exec_qty;
    std::optional<double> cum_exec_value;
    std::optional<double> cum_exec_fee; // deprecated for spot and linear (2025-09): may be absent
    std::string fee_currency;           // deprecated: may be absent
    std::optional<std::map<std::string, std::string>> cum_fee_detail;
    std::string market_unit;         // spot market orders: "baseCoin" or "quoteCoin"
    std::optional<double> base_price; // spot: the last price when placed
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    ent::order::OrderType order_type;
    std::string stop_order_type;
    std::optional<double> order_iv;
    std::optional<double> trigger_price;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::string tp_trigger_by;
    std::string sl_trigger_by;
    std::uint64_t trigger_direction = 0;
    std::string trigger_by;
    std::optional<double> last_price_on_created;
    bool reduce_only = false;
    bool close_on_trigger = false;
    std::uint64_t created_time = 0;
    std::uint64_t updated_time = 0;
};

struct GetOrderResult {
    std::string next_page_cursor;
    std::string category;
    std::vector<GetOrderData> list;
};

constexpr auto json_record(vx_core::json::For<GetOrderData>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using D = GetOrderData;
    constexpr auto blank = &de::de_str_accept_blank<double>;
    return json::record(
        "GetOrderData", json::field("orderId", &D::order_id).alias("OrderId"), json::field("orderLinkId", &D::order_link_id).alias("OrderLinkId"),
        json::field("blockTradeId", &D::block_trade_id).alias("BlockTradeId").or_default(), json::field("symbol", &D::symbol).alias("Symbol"),
        json::field("price", &D::price).alias("Price").read_with<&de::string_or_float::deserialize>(),
        json::field("qty", &D::qty).alias("Qty").read_with<&de::string_or_float::deserialize>(), json::field("side", &D::side).alias("Side"),
        json::field("isLeverage", &D::is_leverage).alias("IsLeverage").or_default(), json::field("positionIdx", &D::position_idx).alias("PositionIdx"),
        json::field("orderStatus", &D::order_status).alias("OrderStatus"), json::field("cancelType", &D::cancel_type).alias("CancelType"),
        json::field("rejectReason", &D::reject_reason).alias("RejectReason"), json::field("avgPrice", &D::avg_price).alias("AvgPrice").read_with<blank>(),
        json::field("leavesQty", &D::leaves_qty).alias("LeavesQty").read_with<blank>(),
        json::field("leavesValue", &D::leaves_value).alias("LeavesValue").read_with<blank>(),
        json::field("cumExecQty", &D::cum_exec_qty).alias("CumExecQty").read_with<blank>(),
        json::field("cumExecValue", &D::cum_exec_value).alias("CumExecValue").read_with<blank>(),
        json::field("cumExecFee", &D::cum_exec_fee).alias("CumExecFee").read_with<blank>().or_default(),
        json::field("feeCurrency", &D::fee_currency).alias("FeeCurrency").or_default(),
        json::field("cumFeeDetail", &D::cum_fee_detail).alias("CumFeeDetail"),
        json::field("marketUnit", &D::market_unit).alias("MarketUnit").or_default(),
        json::field("basePrice", &D::base_price).alias("BasePrice").read_with<blank>().or_default(),
        json::field("timeInForce", &D::time_in_force).alias("TimeInForce").read_with<TimeInForceName>(),
        json::field("orderType", &D::order_type).alias("OrderType"),
        json::field("stopOrderType", &D::stop_order_type).alias("StopOrderType"),
        json::field("orderIv", &D::order_iv).alias("OrderIv").read_with<&de::string_or_float_opt::deserialize>(),
        json::field("triggerPrice", &D::trigger_price).alias("TriggerPrice").read_with<blank>(),
        json::field("takeProfit", &D::take_profit).alias("TakeProfit").read_with<blank>(),
        json::field("stopLoss", &D::stop_loss).alias("StopLoss").read_with<blank>(), json::field("tpTriggerBy", &D::tp_trigger_by).alias("TpTriggerBy"),
        json::field("slTriggerBy", &D::sl_trigger_by).alias("SlTriggerBy"),
        json::field("triggerDirection", &D::trigger_direction).alias("TriggerDirection").read_with<&de::string_or_u64::deserialize>(),
        json::field("triggerBy", &D::trigger_by).alias("TriggerBy"),
        // "Spot is not applicable": may be absent there.
        json::field("lastPriceOnCreated", &D::last_price_on_created).alias("LastPriceOnCreated").read_with<blank>().or_default(),
        json::field("reduceOnly", &D::reduce_only).alias("ReduceOnly"), json::field("closeOnTrigger", &D::close_on_trigger).alias("CloseOnTrigger"),
        json::field("createdTime", &D::created_time).alias("CreatedTime").read_with<&de::string_or_u64::deserialize>(),
        json::field("updatedTime", &D::updated_time).alias("UpdatedTime").read_with<&de::string_or_u64::deserialize>());
}

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    return json::record("GetOrderResult", json::field("nextPageCursor", &GetOrderResult::next_page_cursor),
                        json::field("category", &GetOrderResult::category),
                        json::field("list", &GetOrderResult::list));
}

// The page is shared by every order converted from it rather than copied
// into each, so a page of n orders costs n records, not n squared.
using SharedOrderPage = std::shared_ptr<const GetOrderResult>;

// One unified order per record, in page order, each keeping the whole page.
// A spot order's quantity is in its base coin (base_coin_size), as the order
// stream tells it: a market buy's qty in the quote coin is converted with
// its pair's quantity precision from `symbols`. Fails with "Unknown
// category: {:?}" for a category other than spot, linear, option and
// inverse, before any record is looked at, and with "Cannot find symbol info
// for {} in exchange {}" for such a buy of a pair `symbols` lacks.
std::expected<std::vector<ent::order::UnifiedOrder<SharedOrderPage>>, vx_core::utils::Error> into_unified(
    SharedOrderPage page, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::bybit::models
