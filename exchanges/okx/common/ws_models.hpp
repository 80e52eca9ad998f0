#pragma once

// The records of OKX's private "orders" and "positions" pushes, shared by
// the private streams of every market, and their conversions into unified
// order updates and positions. Every key of the tables is required (an
// optional figure is absent when OKX sends the empty string); keys outside
// them are skipped. Numbers OKX sends as text are read from text only.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel
// https://www.okx.com/docs-v5/en/#trading-account-websocket-positions-channel

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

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
        .template read_with<&vx_core::utils::deserializer::de_str_accept_blank<M>>();
}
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

// One order of the "orders" channel.
struct Order {
    double accumulated_fill_quantity = 0.0;
    std::optional<std::int8_t> amend_result;
    double average_price = 0.0;
    std::uint64_t created_time = 0;
    std::string category;
    std::string margin_currency;
    std::string client_order_id;
    std::int32_t error_code = 0;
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
    std::string trade_id;
    std::string quick_margin_type;
    std::uint64_t updated_time = 0;
};

constexpr auto json_record(vx_core::json::For<Order>) {
    namespace json = vx_core::json;
    using O = Order;
    using detail::parsed;
    using detail::parsed_or_blank;
    return json::record(
        "Order", parsed("accFillSz", &O::accumulated_fill_quantity), parsed_or_blank("amendResult", &O::amend_result),
        parsed("avgPx", &O::average_price), parsed("cTime", &O::created_time), json::field("category", &O::category),
        json::field("ccy", &O::margin_currency), json::field("clOrdId", &O::client_order_id),
        parsed("code", &O::error_code), json::field("execType", &O::execution_type), parsed("fee", &O::fee),
        json::field("feeCcy", &O::fee_currency), parsed("fillFee", &O::fill_fee),
        json::field("fillFeeCcy", &O::fill_fee_currency), parsed_or_blank("fillNotionalUsd", &O::fill_notional_usd),
        parsed_or_blank("fillPx", &O::fill_price), parsed("fillSz", &O::fill_quantity),
        parsed_or_blank("fillTime", &O::fill_time), json::field("instId", &O::symbol),
        json::field("instType", &O::market), parsed("lever", &O::leverage), json::field("msg", &O::error_message),
        parsed_or_blank("notionalUsd", &O::notional_usd), json::field("ordId", &O::order_id),
        json::field("ordType", &O::order_type), parsed("pnl", &O::pnl), json::field("posSide", &O::position_side),
        parsed_or_blank("px", &O::price), parsed("rebate", &O::rebate), json::field("rebateCcy", &O::rebate_currency),
        parsed("reduceOnly", &O::reduce_only), json::field("reqId", &O::request_id), json::field("side", &O::side),
        parsed_or_blank("slOrdPx", &O::stop_loss_order_price),
        parsed_or_blank("slTriggerPx", &O::stop_loss_trigger_price),
        json::field("slTriggerPxType", &O::stop_loss_trigger_price_type), json::field("source", &O::source),
        json::field("state", &O::state), parsed("sz", &O::quantity), json::field("tag", &O::tag),
        json::field("tdMode", &O::trade_mode), json::field("tgtCcy", &O::target_currency),
        parsed_or_blank("tpOrdPx", &O::take_profie_order_price),
        parsed_or_blank("tpTriggerPx", &O::take_profit_trigger_price),
        json::field("tpTriggerPxType", &O::take_profit_trigger_price_type), json::field("tradeId", &O::trade_id),
        json::field("quickMgnType", &O::quick_margin_type), parsed("uTime", &O::updated_time));
}

// One entry of a position's "closeOrderAlgo"; the keys are snake case.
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
    return json::record("CloseOrderAlgo", json::field("algo_id", &C::algo_id),
                        json::field("sl_trigger_px", &C::sl_trigger_px),
                        json::field("sl_trigger_px_type", &C::sl_trigger_px_type),
                        json::field("tp_trigger_px", &C::tp_trigger_px),
                        json::field("tp_trigger_px_type", &C::tp_trigger_px_type),
                        json::field("close_fraction", &C::close_fraction));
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
    double avail_pos = 0.0;
    double avg_price = 0.0;
    double upl = 0.0;
    std::optional<double> upl_ratio;
    std::optional<double> upl_ratio_last_px;
    std::string inst_id;
    double lever = 0.0;
    std::string pending_close_ord_liab_val;
    double liq_price = 0.0;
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
    using detail::parsed;
    using detail::parsed_or_blank;
    return json::record(
        "Position", json::field("posSide", &P::pos_side), json::field("instType", &P::inst_type),
        json::field("mgnMode", &P::mgn_mode), parsed("posQty", &P::pos_qty).alias("pos"),
        json::field("baseBal", &P::base_bal), json::field("quoteBal", &P::quote_bal),
        json::field("baseBorrowed", &P::base_borrowed), json::field("baseInterest", &P::base_interest),
        json::field("quoteBorrowed", &P::quote_borrowed), json::field("quoteInterest", &P::quote_interest),
        json::field("posCcy", &P::pos_ccy), parsed("availPos", &P::avail_pos),
        parsed("avgPrice", &P::avg_price).alias("avgPx"), parsed("upl", &P::upl),
        parsed_or_blank("uplRatio", &P::upl_ratio), parsed_or_blank("uplRatioLastPx", &P::upl_ratio_last_px),
        json::field("instId", &P::inst_id), parsed("lever", &P::lever),
        json::field("pendingCloseOrdLiabVal", &P::pending_close_ord_liab_val),
        parsed("liqPrice", &P::liq_price).alias("liqPx"), parsed("markPrice", &P::mark_price).alias("markPx"),
        parsed("indexPrice", &P::index_price).alias("idxPx"), parsed_or_blank("imr", &P::imr),
        parsed_or_blank("margin", &P::margin), json::field("mgnRatio", &P::mgn_ratio), parsed("mmr", &P::mmr),
        json::field("liab", &P::liab), json::field("liabCcy", &P::liab_ccy), json::field("interest", &P::interest),
        parsed("tradeId", &P::trade_id), parsed("notionalUsd", &P::notional_usd), json::field("optVal", &P::opt_val),
        parsed("adl", &P::adl), json::field("bizRefId", &P::biz_ref_id), json::field("bizRefType", &P::biz_ref_type),
        json::field("ccy", &P::ccy), parsed("last", &P::last), parsed_or_blank("usdPrice", &P::usd_price).alias("usdPx"),
        json::field("deltaBs", &P::delta_bs).alias("deltaBS"), json::field("deltaPa", &P::delta_pa).alias("deltaPA"),
        json::field("gammaBs", &P::gamma_bs).alias("gammaBS"), json::field("gammaPa", &P::gamma_pa).alias("gammaPA"),
        json::field("thetaBs", &P::theta_bs).alias("thetaBS"), json::field("thetaPa", &P::theta_pa).alias("thetaPA"),
        json::field("vegaBs", &P::vega_bs).alias("vegaBS"), json::field("vegaPa", &P::vega_pa).alias("vegaPA"),
        json::field("spotInUseAmt", &P::spot_in_use_amt), json::field("spotInUseCcy", &P::spot_in_use_ccy),
        json::field("closeOrderAlgo", &P::close_order_algo), parsed("cTime", &P::c_time),
        parsed("uTime", &P::u_time), parsed("pTime", &P::p_time));
}

// The update of one order with the symbol information of its market
// (keyed by OKX's instrument id): sizes in the caller's units (contracts
// times the multiplier on linear swaps and options, over the price on
// inverse swaps, a margin market buy's quote amount over the price).
std::expected<ent::market::UnifiedOrderUpdate, vx_core::utils::Error> into_unified(
    const Order& order, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// One position with the symbol information of its market.
std::expected<ent::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const Position& position, ent::Exchange exchange, const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::okx::ws_models
