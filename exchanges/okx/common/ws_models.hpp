#pragma once

// The records of OKX's private "orders" and "positions" pushes, shared by
// the private streams of every market, and their conversions into unified
// order updates and positions. Only the keys the conversions cannot do
// without are required; a key OKX documents as conditional, deprecated or
// for other instrument types may be absent or blank (absent). Keys outside
// the tables are skipped. Numbers OKX sends as text are read from text only.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel
// https://www.okx.com/docs-v5/en/#trading-account-websocket-positions-channel

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "okx/common/rest_models.hpp"
#include "vx_core/domain/exchanges/entities/detail/name_codec.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::okx::ws_models {

namespace ent = vx_core::domain::exchanges::entities;

namespace detail {
template <typename T, typename M>
constexpr auto parsed(std::string_view key, M T::*member) {
    return vx_core::json::field(key, member).template read_with<&vx_core::utils::deserializer::de_str<M>>();
}
template <typename T, typename M>
constexpr auto parsed_or_blank(std::string_view key, std::optional<M> T::*member) {
    return vx_core::json::field(key, member)
        .template read_with<&vx_core::utils::deserializer::de_str_accept_blank<M>>()
        .or_default();
}
// A number in text that may be blank or absent: the member keeps its default.
template <typename M>
bool text_or_blank(vx_core::json::Reader& r, M& out) {
    std::optional<M> value;
    if (!vx_core::utils::deserializer::de_str_accept_blank<M>(r, value))
        return false;
    if (value)
        out = *value;
    return true;
}
template <typename T, typename M>
constexpr auto parsed_or_default(std::string_view key, M T::*member) {
    return vx_core::json::field(key, member).template read_with<&text_or_blank<M>>().or_default();
}
template <typename T, typename M>
constexpr auto maybe(std::string_view key, M T::*member) {
    return vx_core::json::field(key, member).or_default();
}
// OKX's order state: the names the order status reads, and "mmp_canceled"
// (an option order that Market Maker Protection cancelled, an ended state
// OKX documents beside "canceled") as cancelled.
inline std::optional<ent::order::OrderStatus> okx_order_state(std::string_view name) noexcept {
    if (name == "mmp_canceled")
        return ent::order::OrderStatus::Cancelled;
    return ent::order::order_status_from_name(name);
}
using OrderStateReader =
    vx_core::domain::exchanges::entities::detail::NameTableReader<ent::order::OrderStatus, &okx_order_state,
                                                                  &ent::order::order_status_variant_names>;
} // namespace detail

// The subscription a push belongs to.
struct ResponseArg {
    std::string topic;
    std::optional<std::string> market;
    std::optional<std::string> symbol;
    std::string uid;
};

// The same block of the positions envelope.
struct PrivateResponseArg : ResponseArg {};

template <typename A>
constexpr auto arg_record(std::string_view name) {
    namespace json = vx_core::json;
    return json::record(name, json::field("channel", &A::topic), json::field("instType", &A::market),
                        json::field("instId", &A::symbol), json::field("uid", &A::uid));
}
constexpr auto json_record(vx_core::json::For<ResponseArg>) { return arg_record<ResponseArg>("ResponseArg"); }
constexpr auto json_record(vx_core::json::For<PrivateResponseArg>) {
    return arg_record<PrivateResponseArg>("PrivateResponseArg");
}

// {"arg": {...}, "data": [...]}
template <typename Arg, typename T>
struct Envelope {
    Arg arg;
    std::vector<T> data;
};

template <typename T>
using Response = Envelope<ResponseArg, T>;
template <typename T>
using PrivateWsResponse = Envelope<PrivateResponseArg, T>;

template <typename Arg, typename T>
constexpr auto json_record(vx_core::json::For<Envelope<Arg, T>>) {
    namespace json = vx_core::json;
    using E = Envelope<Arg, T>;
    return json::record(std::is_same_v<Arg, ResponseArg> ? "Response" : "PrivateWsResponse",
                        json::field("arg", &E::arg), json::field("data", &E::data));
}

// One order of the "orders" channel, and of the order details that
// GET /api/v5/trade/order answers in the same shape. Its take profit and
// stop loss are attached_tp_sl's.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-get-order-details
struct Order {
    double accumulated_fill_quantity = 0.0;
    std::optional<std::int8_t> amend_result;
    // The algo order that placed this one when it triggered: its ids.
    std::string algo_client_order_id;
    std::string algo_id;
    double average_price = 0.0;
    std::uint64_t created_time = 0;
    std::string category;
    std::string margin_currency;
    std::string client_order_id;
    std::string error_code;
    std::string execution_type;
    double fee = 0.0;
    std::string fee_currency;
    double fill_fee = 0.0;
    std::string fill_fee_currency;
    std::optional<double> fill_notional_usd;
    std::optional<double> fill_price;
    double fill_quantity = 0.0;
    std::optional<std::uint64_t> fill_time;
    std::string symbol;
    std::string market;
    double leverage = 0.0;
    std::string error_message;
    std::optional<double> notional_usd;
    std::string order_id;
    std::string order_type;
    double pnl = 0.0;
    std::string position_side;
    std::optional<double> price;
    double rebate = 0.0;
    std::string rebate_currency;
    bool reduce_only = false;
    std::string request_id;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::optional<double> stop_loss_order_price;
    std::optional<double> stop_loss_trigger_price;
    std::string stop_loss_trigger_price_type;
    std::string source;
    ent::order::OrderStatus state = ent::order::OrderStatus::Created;
    double quantity = 0.0;
    std::string tag;
    std::string trade_mode;
    std::string target_currency;
    std::optional<double> take_profie_order_price;
    std::optional<double> take_profit_trigger_price;
    std::string take_profit_trigger_price_type;
    std::vector<models::AttachedAlgoOrder> attached_algo_orders;
    std::string trade_id;
    std::string quick_margin_type;
    std::uint64_t updated_time = 0;
};

constexpr auto json_record(vx_core::json::For<Order>) {
    namespace json = vx_core::json;
    using O = Order;
    using detail::maybe;
    using detail::parsed;
    using detail::parsed_or_blank;
    using detail::parsed_or_default;
    return json::record(
        "Order", parsed_or_default("accFillSz", &O::accumulated_fill_quantity),
        parsed_or_blank("amendResult", &O::amend_result), maybe("algoClOrdId", &O::algo_client_order_id),
        maybe("algoId", &O::algo_id), parsed_or_default("avgPx", &O::average_price),
        parsed("cTime", &O::created_time), maybe("category", &O::category), maybe("ccy", &O::margin_currency),
        maybe("clOrdId", &O::client_order_id), maybe("code", &O::error_code), maybe("execType", &O::execution_type),
        parsed_or_default("fee", &O::fee), maybe("feeCcy", &O::fee_currency), parsed_or_default("fillFee", &O::fill_fee),
        maybe("fillFeeCcy", &O::fill_fee_currency), parsed_or_blank("fillNotionalUsd", &O::fill_notional_usd),
        parsed_or_blank("fillPx", &O::fill_price), parsed_or_default("fillSz", &O::fill_quantity),
        parsed_or_blank("fillTime", &O::fill_time), json::field("instId", &O::symbol), maybe("instType", &O::market),
        parsed_or_default("lever", &O::leverage), maybe("msg", &O::error_message),
        parsed_or_blank("notionalUsd", &O::notional_usd), json::field("ordId", &O::order_id),
        json::field("ordType", &O::order_type), parsed_or_default("pnl", &O::pnl), maybe("posSide", &O::position_side),
        parsed_or_blank("px", &O::price), parsed_or_default("rebate", &O::rebate), maybe("rebateCcy", &O::rebate_currency),
        parsed("reduceOnly", &O::reduce_only).or_default(), maybe("reqId", &O::request_id), json::field("side", &O::side),
        parsed_or_blank("slOrdPx", &O::stop_loss_order_price),
        parsed_or_blank("slTriggerPx", &O::stop_loss_trigger_price),
        maybe("slTriggerPxType", &O::stop_loss_trigger_price_type), maybe("source", &O::source),
        json::field("state", &O::state).read_with<&detail::OrderStateReader::read>(), parsed("sz", &O::quantity), maybe("tag", &O::tag),
        maybe("tdMode", &O::trade_mode), maybe("tgtCcy", &O::target_currency),
        parsed_or_blank("tpOrdPx", &O::take_profie_order_price),
        parsed_or_blank("tpTriggerPx", &O::take_profit_trigger_price),
        maybe("tpTriggerPxType", &O::take_profit_trigger_price_type),
        maybe("attachAlgoOrds", &O::attached_algo_orders), maybe("tradeId", &O::trade_id),
        maybe("quickMgnType", &O::quick_margin_type), parsed("uTime", &O::updated_time));
}

// The take profit and stop loss attached to the order: those of its
// "attachAlgoOrds", else its own top-level keys (see models::attached_or).
inline models::AttachedAlgoOrder attached_tp_sl(const Order& order) {
    models::AttachedAlgoOrder own;
    own.tp_trigger_price = order.take_profit_trigger_price;
    own.tp_trigger_price_type = order.take_profit_trigger_price_type;
    own.tp_order_price = order.take_profie_order_price;
    own.sl_trigger_price = order.stop_loss_trigger_price;
    own.sl_trigger_price_type = order.stop_loss_trigger_price_type;
    own.sl_order_price = order.stop_loss_order_price;
    return models::attached_or(order.attached_algo_orders, std::move(own));
}

// One entry of a position's "closeOrderAlgo", under OKX's camel-case keys
// or the snake-case ones.
struct CloseOrderAlgo {
    std::optional<std::string> algo_id;
    std::optional<std::string> sl_trigger_px;
    std::optional<std::string> sl_trigger_px_type;
    std::optional<std::string> tp_trigger_px;
    std::optional<std::string> tp_trigger_px_type;
    std::optional<std::string> close_fraction;
};

constexpr auto json_record(vx_core::json::For<CloseOrderAlgo>) {
    namespace json = vx_core::json;
    using C = CloseOrderAlgo;
    return json::record("CloseOrderAlgo", json::field("algo_id", &C::algo_id).alias("algoId"),
                        json::field("sl_trigger_px", &C::sl_trigger_px).alias("slTriggerPx"),
                        json::field("sl_trigger_px_type", &C::sl_trigger_px_type).alias("slTriggerPxType"),
                        json::field("tp_trigger_px", &C::tp_trigger_px).alias("tpTriggerPx"),
                        json::field("tp_trigger_px_type", &C::tp_trigger_px_type).alias("tpTriggerPxType"),
                        json::field("close_fraction", &C::close_fraction).alias("closeFraction"));
}

// One position of the "positions" channel.
struct Position {
    std::string pos_side;
    std::string inst_type;
    std::string mgn_mode;
    double pos_qty = 0.0;
    std::string base_bal;
    std::string quote_bal;
    std::string base_borrowed;
    std::string base_interest;
    std::string quote_borrowed;
    std::string quote_interest;
    std::optional<std::string> pos_ccy;
    std::optional<double> avail_pos; // blank in net mode
    double avg_price = 0.0;
    double upl = 0.0;
    std::optional<double> upl_ratio;
    std::optional<double> upl_ratio_last_px;
    std::string inst_id;
    std::optional<double> lever;
    std::string pending_close_ord_liab_val;
    std::optional<double> liq_price;
    double mark_price = 0.0;
    double index_price = 0.0;
    std::optional<double> imr;
    std::optional<double> margin;
    std::string mgn_ratio;
    double mmr = 0.0;
    std::optional<std::string> liab;
    std::optional<std::string> liab_ccy;
    std::string interest;
    std::uint64_t trade_id = 0;
    double notional_usd = 0.0;
    std::optional<std::string> opt_val;
    std::uint64_t adl = 0;
    std::string biz_ref_id;
    std::string biz_ref_type;
    std::string ccy;
    double last = 0.0;
    std::optional<double> usd_price;
    std::optional<std::string> delta_bs;
    std::optional<std::string> delta_pa;
    std::optional<std::string> gamma_bs;
    std::optional<std::string> gamma_pa;
    std::optional<std::string> theta_bs;
    std::optional<std::string> theta_pa;
    std::optional<std::string> vega_bs;
    std::optional<std::string> vega_pa;
    std::string spot_in_use_amt;
    std::string spot_in_use_ccy;
    std::optional<std::vector<CloseOrderAlgo>> close_order_algo;
    std::uint64_t c_time = 0;
    std::uint64_t u_time = 0;
    std::uint64_t p_time = 0;
};

constexpr auto json_record(vx_core::json::For<Position>) {
    namespace json = vx_core::json;
    using P = Position;
    using detail::maybe;
    using detail::parsed;
    using detail::parsed_or_blank;
    using detail::parsed_or_default;
    return json::record(
        "Position", maybe("posSide", &P::pos_side), maybe("instType", &P::inst_type), json::field("mgnMode", &P::mgn_mode),
        parsed("posQty", &P::pos_qty).alias("pos"), maybe("baseBal", &P::base_bal), maybe("quoteBal", &P::quote_bal),
        maybe("baseBorrowed", &P::base_borrowed), maybe("baseInterest", &P::base_interest),
        maybe("quoteBorrowed", &P::quote_borrowed), maybe("quoteInterest", &P::quote_interest),
        json::field("posCcy", &P::pos_ccy), parsed_or_blank("availPos", &P::avail_pos),
        parsed_or_default("avgPrice", &P::avg_price).alias("avgPx"), parsed_or_default("upl", &P::upl),
        parsed_or_blank("uplRatio", &P::upl_ratio), parsed_or_blank("uplRatioLastPx", &P::upl_ratio_last_px),
        json::field("instId", &P::inst_id), parsed_or_blank("lever", &P::lever),
        maybe("pendingCloseOrdLiabVal", &P::pending_close_ord_liab_val),
        parsed_or_blank("liqPrice", &P::liq_price).alias("liqPx"),
        parsed_or_default("markPrice", &P::mark_price).alias("markPx"),
        parsed_or_default("indexPrice", &P::index_price).alias("idxPx"), parsed_or_blank("imr", &P::imr),
        parsed_or_blank("margin", &P::margin), maybe("mgnRatio", &P::mgn_ratio), parsed_or_default("mmr", &P::mmr),
        json::field("liab", &P::liab), json::field("liabCcy", &P::liab_ccy), maybe("interest", &P::interest),
        parsed_or_default("tradeId", &P::trade_id), parsed_or_default("notionalUsd", &P::notional_usd),
        json::field("optVal", &P::opt_val), parsed_or_default("adl", &P::adl), maybe("bizRefId", &P::biz_ref_id),
        maybe("bizRefType", &P::biz_ref_type), maybe("ccy", &P::ccy), parsed_or_default("last", &P::last),
        parsed_or_blank("usdPrice", &P::usd_price).alias("usdPx"),
        json::field("deltaBs", &P::delta_bs).alias("deltaBS"), json::field("deltaPa", &P::delta_pa).alias("deltaPA"),
        json::field("gammaBs", &P::gamma_bs).alias("gammaBS"), json::field("gammaPa", &P::gamma_pa).alias("gammaPA"),
        json::field("thetaBs", &P::theta_bs).alias("thetaBS"), json::field("thetaPa", &P::theta_pa).alias("thetaPA"),
        json::field("vegaBs", &P::vega_bs).alias("vegaBS"), json::field("vegaPa", &P::vega_pa).alias("vegaPA"),
        maybe("spotInUseAmt", &P::spot_in_use_amt), maybe("spotInUseCcy", &P::spot_in_use_ccy),
        json::field("closeOrderAlgo", &P::close_order_algo), parsed_or_default("cTime", &P::c_time),
        parsed_or_default("uTime", &P::u_time), parsed_or_default("pTime", &P::p_time));
}

// The update of one order with the symbol information of its market
// (keyed by OKX's instrument id): sizes in the caller's units (contracts
// times the multiplier on linear swaps and options, over the price on
// inverse swaps, a margin market buy's quote amount over the price). A spot
// or margin buy whose fee ("fee", "feeCcy") was charged in the base coin has
// it as its base fee.
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// One position with the symbol information of its market.
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// The option forms: the option's own pair (BTC / USD-240329-50000-C), sizes
// in contracts scaled by the instrument's quantity decimals; a position
// without leverage counts 1 and, without "imr", its margin is quantity x
// entry price / leverage.
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> option_into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> option_into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::okx::ws_models
