#pragma once

// The messages of Bybit's private version-5 stream: the envelope, the order
// and position records (the wallet reuses the REST account record) and their
// conversions into the unified records.
// https://bybit-exchange.github.io/docs/v5/websocket/private/order
// https://bybit-exchange.github.io/docs/v5/websocket/private/position
// https://bybit-exchange.github.io/docs/v5/websocket/private/wallet

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bybit/common/models/balance.hpp"
#include "bybit/common/models/open_orders.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::models {

template <typename T>
struct PrivateWsResponse {
    std::string id;
    std::string topic;
    std::uint64_t creation_time = 0;
    std::vector<T> data;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<PrivateWsResponse<T>>) {
    namespace json = vx_core::json;
    using R = PrivateWsResponse<T>;
    return json::record("PrivateWsResponse", json::field("id", &R::id), json::field("topic", &R::topic),
                        json::field("creationTime", &R::creation_time), json::field("data", &R::data));
}

struct Order {
    std::string category;
    std::string order_id;
    std::string order_link_id;
    std::optional<std::string> is_leverage;
    std::string block_trade_id;
    std::string symbol;
    double price = 0.0;
    double quantity = 0.0;
    vx_core::domain::exchanges::entities::order::OrderSide side{};
    std::uint8_t position_index = 0;
    vx_core::domain::exchanges::entities::order::OrderStatus order_status{};
    std::string cancel_type;
    std::string reject_reason;
    std::optional<double> average_price;
    std::optional<double> leaves_quantity;
    std::optional<double> leaves_value;
    double cumulative_executed_quantity = 0.0;
    double cumulative_executed_value = 0.0;
    // Inverse and option; deprecated for spot and linear (2025-09), where
    // cumFeeDetail tells the fees: may be left out.
    std::optional<double> cumulative_executed_fee;
    // Spot: the fee's coin (deprecated for cumFeeDetail, may be left out).
    std::string fee_currency;
    // Spot and linear: the fees so far by coin, as decimal texts.
    std::optional<std::map<std::string, std::string>> cumulative_fee_detail;
    // Spot market orders: the unit of qty, "baseCoin" or "quoteCoin" (a
    // buy's default when blank or absent).
    std::string market_unit;
    // Spot (REST only): the last price when the order was placed.
    std::optional<double> base_price;
    vx_core::domain::exchanges::entities::order::TimeInForce time_in_force{};
    vx_core::domain::exchanges::entities::order::OrderType order_type{};
    std::string stop_order_type;
    std::string order_volatility;
    std::optional<double> trigger_price;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::string take_profit_trigger_by;
    std::string stop_loss_trigger_by;
    std::uint8_t trigger_direction = 0;
    std::string trigger_by;
    std::optional<double> last_price_on_created;
    bool reduce_only = false;
    bool close_on_trigger = false;
    std::string smp_type;
    std::uint8_t smp_group = 0;
    std::string smp_order_id;
    std::uint64_t created_time = 0;
    std::optional<std::uint64_t> updated_time;
};

constexpr auto json_record(vx_core::json::For<Order>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using O = Order;
    constexpr auto text = &de::de_str<double>;
    constexpr auto blank = &de::de_str_accept_blank<double>;
    return json::record(
        "Order", json::field("category", &O::category), json::field("orderId", &O::order_id),
        json::field("orderLinkId", &O::order_link_id), json::field("isLeverage", &O::is_leverage),
        json::field("blockTradeId", &O::block_trade_id).or_default(), json::field("symbol", &O::symbol),
        json::field("price", &O::price).read_with<text>(), json::field("qty", &O::quantity).read_with<text>(),
        json::field("side", &O::side), json::field("positionIdx", &O::position_index),
        json::field("orderStatus", &O::order_status), json::field("cancelType", &O::cancel_type),
        json::field("rejectReason", &O::reject_reason), json::field("avgPrice", &O::average_price).read_with<blank>(),
        json::field("leavesQty", &O::leaves_quantity).read_with<blank>(),
        json::field("leavesValue", &O::leaves_value).read_with<blank>(),
        json::field("cumExecQty", &O::cumulative_executed_quantity).read_with<text>(),
        json::field("cumExecValue", &O::cumulative_executed_value).read_with<text>(),
        json::field("cumExecFee", &O::cumulative_executed_fee).read_with<blank>().or_default(),
        json::field("feeCurrency", &O::fee_currency).or_default(), json::field("cumFeeDetail", &O::cumulative_fee_detail),
        json::field("marketUnit", &O::market_unit).or_default(),
        json::field("basePrice", &O::base_price).read_with<blank>().or_default(),
        json::field("timeInForce", &O::time_in_force).read_with<TimeInForceName>(), json::field("orderType", &O::order_type),
        json::field("stopOrderType", &O::stop_order_type), json::field("orderIv", &O::order_volatility),
        json::field("triggerPrice", &O::trigger_price).read_with<blank>(),
        json::field("takeProfit", &O::take_profit).read_with<blank>(),
        json::field("stopLoss", &O::stop_loss).read_with<blank>(),
        json::field("tpTriggerBy", &O::take_profit_trigger_by), json::field("slTriggerBy", &O::stop_loss_trigger_by),
        json::field("triggerDirection", &O::trigger_direction), json::field("triggerBy", &O::trigger_by),
        json::field("lastPriceOnCreated", &O::last_price_on_created).read_with<blank>().or_default(),
        json::field("reduceOnly", &O::reduce_only), json::field("closeOnTrigger", &O::close_on_trigger),
        // Zoomex's order push, Bybit's otherwise, leaves these out.
        json::field("smpType", &O::smp_type).or_default(), json::field("smpGroup", &O::smp_group).or_default(),
        json::field("smpOrderId", &O::smp_order_id).or_default(),
        json::field("createdTime", &O::created_time).read_with<&de::de_str<std::uint64_t>>(),
        json::field("updatedTime", &O::updated_time).read_with<&de::de_str_accept_blank<std::uint64_t>>());
}

struct Position {
    std::uint8_t position_index = 0;
    std::uint8_t trade_mode = 0;
    std::uint64_t risk_id = 0;
    std::optional<double> risk_limit_value;
    std::string symbol;
    std::string side;
    double size = 0.0;
    double entry_price = 0.0;
    double mark_price = 0.0;
    std::optional<double> leverage;
    double position_value = 0.0;
    std::optional<double> position_balance;
    std::optional<std::uint8_t> auto_add_margin;
    std::optional<double> position_im;
    std::optional<double> position_mm;
    std::optional<double> take_profit;
    std::optional<double> stop_loss;
    std::optional<double> trailing_stop;
    double unrealised_pnl = 0.0;
    double cum_realised_pnl = 0.0;
    std::uint64_t created_time = 0;
    std::uint64_t updated_time = 0;
    std::string tpsl_mode;
    std::optional<double> liquidation_price;
    std::optional<double> bankruptcy_price;
    std::optional<std::string> category;
    std::string position_status;
};

constexpr auto json_record(vx_core::json::For<Position>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using P = Position;
    constexpr auto text = &de::de_str<double>;
    constexpr auto blank = &de::de_str_accept_blank<double>;
    constexpr auto lenient = &de::string_or_float_opt::deserialize;
    constexpr auto u64_text = &de::de_str<std::uint64_t>;
    return json::record(
        "Position", json::field("positionIndex", &P::position_index).alias("positionIdx"),
        // tradeMode and tpslMode are deprecated (always 0 and "Full"): read when given.
        json::field("tradeMode", &P::trade_mode).or_default(), json::field("riskId", &P::risk_id),
        json::field("riskLimitValue", &P::risk_limit_value).read_with<lenient>().or_default(), json::field("symbol", &P::symbol),
        json::field("side", &P::side), json::field("size", &P::size).read_with<text>(),
        json::field("entryPrice", &P::entry_price).read_with<text>(),
        json::field("markPrice", &P::mark_price).read_with<text>(),
        json::field("leverage", &P::leverage).read_with<lenient>().or_default(),
        json::field("positionValue", &P::position_value).read_with<text>(),
        json::field("positionBalance", &P::position_balance).read_with<lenient>().or_default(),
        json::field("autoAddMargin", &P::auto_add_margin),
        json::field("positionIm", &P::position_im).alias("positionIM").read_with<blank>(),
        json::field("positionMm", &P::position_mm).alias("positionMM").read_with<blank>(),
        json::field("takeProfit", &P::take_profit).read_with<lenient>().or_default(),
        json::field("stopLoss", &P::stop_loss).read_with<lenient>().or_default(),
        json::field("trailingStop", &P::trailing_stop).read_with<lenient>().or_default(),
        json::field("unrealisedPnl", &P::unrealised_pnl).read_with<text>(),
        json::field("cumRealisedPnl", &P::cum_realised_pnl).read_with<text>(),
        json::field("createdTime", &P::created_time).read_with<u64_text>(),
        json::field("updatedTime", &P::updated_time).read_with<u64_text>(),
        json::field("tpslMode", &P::tpsl_mode).or_default(),
        json::field("liquidationPrice", &P::liquidation_price).alias("liqPrice").read_with<lenient>().or_default(),
        json::field("bankruptcyPrice", &P::bankruptcy_price).alias("bustPrice").read_with<lenient>().or_default(),
        json::field("category", &P::category), json::field("positionStatus", &P::position_status));
}

using OrderMessage = PrivateWsResponse<Order>;
using PositionMessage = PrivateWsResponse<Position>;
using WalletMessage = PrivateWsResponse<GetBalanceFullData>;

// Fails with "Cannot find symbol info for {} in exchange {}" or "Invalid
// position index {}". A spot market buy sized in the quote coin (marketUnit
// quoteCoin, Bybit's default for buys) is told in the base coin
// (base_coin_size): with no price told yet (a New push without one), what
// it filled, 0.
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error> into_unified(
    const Order& order, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);
// A REST order record (GET /v5/order/realtime carries the stream record's
// fields) as the stream would tell it; also fails with "Unknown order status
// {}".
std::expected<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate, vx_core::utils::Error>
into_unified_update(const GetOrderData& order, vx_core::domain::exchanges::entities::Exchange exchange,
                    const vx_core::domain::exchanges::SymbolInfoMap& symbols);
// Fails with "Cannot find symbol info for {} in exchange {}", "invalid
// position index: {}" or "invalid trade mode: {}".
std::expected<vx_core::domain::exchanges::entities::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const Position& position, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// The received lines' form: the envelope and how many records it carries.
template <typename T>
std::string debug_string(const PrivateWsResponse<T>& message) {
    return "PrivateWsResponse { id: \"" + message.id + "\", topic: \"" + message.topic +
           "\", creation_time: " + std::to_string(message.creation_time) +
           ", data: " + std::to_string(message.data.size()) + " records }";
}

} // namespace vx_exchanges::bybit::models
