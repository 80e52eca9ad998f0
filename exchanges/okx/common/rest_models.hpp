#pragma once

// OKX's version-5 REST records shared by the spot, spot-margin, linear and
// inverse swap and option clients: the reply envelope, the instrument
// record of spot and swaps, the pending order and the take profit and stop
// loss attached to an order, the order acknowledgements and the account
// balance. Every field is read under its own snake-case
// name and under OKX's key (a field met twice fails, naming the own name);
// records written back (the cached instrument list, the `orig` of an
// acknowledgement) use the own names only, so one reader reads both forms.
// https://www.okx.com/docs-v5/en/#public-data-rest-api-get-instruments
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-get-order-list
// https://www.okx.com/docs-v5/en/#trading-account-rest-api-get-balance

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::okx::models {

namespace ent = vx_core::domain::exchanges::entities;

// A signed integer written as a JSON string of its digits ("0").
struct I64Text {
    static void write(vx_core::json::Writer& w, std::int64_t value) {
        w.put('"');
        w.integer(value);
        w.put('"');
    }
};

// {"code": "0", "msg": "", "data": [...]}
template <typename T>
struct Response {
    std::int64_t ret_code = 0;
    std::optional<std::string> ret_msg;
    std::vector<T> result;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using R = Response<T>;
    return json::record("Response",
                        json::field("ret_code", &R::ret_code)
                            .alias("code")
                            .template read_with<&de::string_or_i64::deserialize>()
                            .template write_with<I64Text>(),
                        json::field("ret_msg", &R::ret_msg).alias("msg"),
                        json::field("result", &R::result).alias("data"));
}

namespace detail {
// A double read by string_or_float, written as plain decimal text.
template <typename T>
constexpr auto number(std::string_view key, std::string_view okx_key, double T::*member) {
    return kit::text_number(key, member).alias(okx_key);
}
// A number of an instrument, "" while OKX lists it ahead of its trading
// ("Other fields will be \"\" temporarily, but they will be updated at
// least 5 minutes in advance of the listTime"): read as NaN, and such an
// instrument is left out of the symbol information until it has them.
inline bool blank_as_nan(vx_core::json::Reader& r, double& out) {
    std::optional<double> value;
    if (!vx_core::utils::deserializer::string_or_float_opt::deserialize(r, value))
        return false;
    out = value.value_or(std::numeric_limits<double>::quiet_NaN());
    return true;
}
template <typename T>
constexpr auto listed_number(std::string_view key, std::string_view okx_key, double T::*member) {
    namespace json = vx_core::json;
    return json::field(key, member)
        .alias(okx_key)
        .template read_with<&blank_as_nan>()
        .template write_with<json::PlainFloatText>();
}
// An optional double: absent, null, "" and "UNKNOWN" give none.
template <typename T>
constexpr auto optional_number(std::string_view key, std::string_view okx_key, std::optional<double> T::*member) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::field(key, member)
        .alias(okx_key)
        .template read_with<&de::string_or_float_opt::deserialize>()
        .template write_with<json::PlainFloatText>()
        .or_default();
}
template <typename T, typename M>
constexpr auto text(std::string_view key, std::string_view okx_key, M T::*member) {
    return vx_core::json::field(key, member).alias(okx_key);
}
// A text OKX documents as conditional, deprecated or for other instrument
// types: absent reads as empty.
template <typename T, typename M>
constexpr auto maybe_text(std::string_view key, std::string_view okx_key, M T::*member) {
    return vx_core::json::field(key, member).alias(okx_key).or_default();
}
template <typename T, typename M>
constexpr auto maybe_own_text(std::string_view key, M T::*member) {
    return vx_core::json::field(key, member).or_default();
}
} // namespace detail

// The take profit and stop loss attached to an order, as OKX lists them in
// "attachAlgoOrds" of the order records (order details, pending orders) and
// of the orders channel's pushes. Every key may be absent or blank; a blank
// price is none ("-1", at the market, is -1).
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-get-order-details
struct AttachedAlgoOrder {
    std::string attach_algo_id;
    std::string attach_algo_client_order_id;
    std::string tp_order_kind;
    std::optional<double> tp_trigger_price;
    std::string tp_trigger_price_type;
    std::optional<double> tp_order_price;
    std::optional<double> sl_trigger_price;
    std::string sl_trigger_price_type;
    std::optional<double> sl_order_price;
    std::string fail_code;
    std::string fail_reason;
};

constexpr auto json_record(vx_core::json::For<AttachedAlgoOrder>) {
    using A = AttachedAlgoOrder;
    using detail::maybe_text;
    using detail::optional_number;
    return vx_core::json::record(
        "AttachedAlgoOrder", maybe_text("attach_algo_id", "attachAlgoId", &A::attach_algo_id),
        maybe_text("attach_algo_client_order_id", "attachAlgoClOrdId", &A::attach_algo_client_order_id),
        maybe_text("tp_order_kind", "tpOrdKind", &A::tp_order_kind),
        optional_number("tp_trigger_price", "tpTriggerPx", &A::tp_trigger_price),
        maybe_text("tp_trigger_price_type", "tpTriggerPxType", &A::tp_trigger_price_type),
        optional_number("tp_order_price", "tpOrdPx", &A::tp_order_price),
        optional_number("sl_trigger_price", "slTriggerPx", &A::sl_trigger_price),
        maybe_text("sl_trigger_price_type", "slTriggerPxType", &A::sl_trigger_price_type),
        optional_number("sl_order_price", "slOrdPx", &A::sl_order_price),
        maybe_text("fail_code", "failCode", &A::fail_code), maybe_text("fail_reason", "failReason", &A::fail_reason));
}

// The take profit and stop loss of an order record: the first entry of its
// "attachAlgoOrds"; each price or trigger type that entry leaves blank, or
// all of them when the record lists none, comes from `own`, the record's
// top-level keys of the same names (where OKX told them before it listed
// them in "attachAlgoOrds").
inline AttachedAlgoOrder attached_or(const std::vector<AttachedAlgoOrder>& listed, AttachedAlgoOrder own) {
    if (listed.empty())
        return own;
    AttachedAlgoOrder out = listed.front();
    for (auto member : {&AttachedAlgoOrder::tp_trigger_price, &AttachedAlgoOrder::tp_order_price,
                        &AttachedAlgoOrder::sl_trigger_price, &AttachedAlgoOrder::sl_order_price}) {
        if (!(out.*member))
            out.*member = own.*member;
    }
    for (auto member : {&AttachedAlgoOrder::tp_trigger_price_type, &AttachedAlgoOrder::sl_trigger_price_type}) {
        if ((out.*member).empty())
            out.*member = std::move(own.*member);
    }
    return out;
}

// One instrument of the spot or swap list. Spot instruments have no
// contract value, multiplier or (sometimes) market-order limit.
struct SymbolInfoResult {
    std::string instrument_type;
    std::string instrument_id;
    std::string underlying;
    std::string instrument_family;
    std::string category;
    std::string base_currency;
    std::string quote_currency;
    std::string settle_currency;
    std::optional<double> contract_value;
    std::optional<double> contract_multiplier;
    std::string contract_value_currency;
    std::string option_type;
    std::string strike_price;
    std::string listing_time;
    std::string expiry_time;
    std::string leverage;
    double tick_size = 0.0;
    double lot_size = 0.0;
    double min_size = 0.0;
    std::string contract_type;
    std::string alias;
    std::string state;
    double max_limit_size = 0.0;
    std::optional<double> max_market_size;
    std::string max_twap_size;
    std::string max_iceberg_size;
    std::string max_trigger_size;
    std::string max_stop_size;

    friend bool operator==(const SymbolInfoResult&, const SymbolInfoResult&) = default;
};

constexpr auto json_record(vx_core::json::For<SymbolInfoResult>) {
    namespace json = vx_core::json;
    using S = SymbolInfoResult;
    using detail::listed_number;
    using detail::optional_number;
    using detail::maybe_own_text;
    using detail::maybe_text;
    using detail::text;
    return json::record(
        "SymbolInfoResult", text("instrument_type", "instType", &S::instrument_type),
        text("instrument_id", "instId", &S::instrument_id), maybe_text("underlying", "uly", &S::underlying),
        maybe_text("instrument_family", "instFamily", &S::instrument_family), maybe_own_text("category", &S::category),
        maybe_text("base_currency", "baseCcy", &S::base_currency), maybe_text("quote_currency", "quoteCcy", &S::quote_currency),
        maybe_text("settle_currency", "settleCcy", &S::settle_currency),
        optional_number("contract_value", "ctVal", &S::contract_value),
        optional_number("contract_multiplier", "ctMult", &S::contract_multiplier),
        maybe_text("contract_value_currency", "ctValCcy", &S::contract_value_currency),
        maybe_text("option_type", "optType", &S::option_type), maybe_text("strike_price", "stk", &S::strike_price),
        maybe_text("listing_time", "listTime", &S::listing_time), maybe_text("expiry_time", "expTime", &S::expiry_time),
        maybe_text("leverage", "lever", &S::leverage), listed_number("tick_size", "tickSz", &S::tick_size),
        listed_number("lot_size", "lotSz", &S::lot_size), listed_number("min_size", "minSz", &S::min_size),
        maybe_text("contract_type", "ctType", &S::contract_type), maybe_own_text("alias", &S::alias),
        maybe_own_text("state", &S::state), listed_number("max_limit_size", "maxLmtSz", &S::max_limit_size),
        optional_number("max_market_size", "maxMktSz", &S::max_market_size),
        maybe_text("max_twap_size", "maxTwapSz", &S::max_twap_size),
        maybe_text("max_iceberg_size", "maxIcebergSz", &S::max_iceberg_size),
        maybe_text("max_trigger_size", "maxTriggerSz", &S::max_trigger_size),
        maybe_text("max_stop_size", "maxStopSz", &S::max_stop_size));
}

// One pending order ("orders-pending"); every field is required. Sizes
// count contracts on the swap and option markets. "reduceOnly" is kept as
// the text OKX sends ("true"/"false"). Its take profit and stop loss are
// attached_tp_sl's.
struct GetOrderResult {
    std::string instrument_type;
    std::string instrument_id;
    std::string target_currency;
    std::string currency;
    std::string order_id;
    std::string order_link_id;
    std::string tag;
    std::optional<double> price; // blank on market orders
    double size = 0.0;
    std::string pnl;
    std::string order_type;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string position_side;
    std::string trade_mode;
    std::string accumulated_filled_size;
    std::string filled_price;
    std::string trade_id;
    std::string filled_size;
    std::string filled_time;
    std::string average_price;
    std::string state;
    std::string lever;
    std::string tp_trigger_price;
    std::string tp_trigger_price_type;
    std::string tp_order_price;
    std::string sl_trigger_price;
    std::string sl_trigger_price_type;
    std::string sl_order_price;
    std::vector<AttachedAlgoOrder> attached_algo_orders;
    std::string fee_currency;
    std::string fee;
    std::string rebate_currency;
    std::string source;
    std::string rebate;
    std::string category;
    std::string reduce_only;
    std::string cancel_source;
    std::string cancel_source_reason;
    std::string quick_margin_type;
    std::string update_time;
    std::string create_time;
};

constexpr auto json_record(vx_core::json::For<GetOrderResult>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using O = GetOrderResult;
    using detail::maybe_own_text;
    using detail::maybe_text;
    using detail::text;
    return json::record(
        "GetOrderResult", maybe_text("instrument_type", "instType", &O::instrument_type),
        text("instrument_id", "instId", &O::instrument_id), maybe_text("target_currency", "tgtCcy", &O::target_currency),
        maybe_text("currency", "ccy", &O::currency), text("order_id", "ordId", &O::order_id),
        text("order_link_id", "clOrdId", &O::order_link_id), maybe_own_text("tag", &O::tag),
        detail::optional_number("price", "px", &O::price),
        json::field("size", &O::size).alias("sz").read_with<&de::string_or_float::deserialize>(),
        maybe_own_text("pnl", &O::pnl), text("order_type", "ordType", &O::order_type), json::field("side", &O::side),
        maybe_text("position_side", "posSide", &O::position_side), maybe_text("trade_mode", "tdMode", &O::trade_mode),
        maybe_text("accumulated_filled_size", "accFillSz", &O::accumulated_filled_size),
        maybe_text("filled_price", "fillPx", &O::filled_price), maybe_text("trade_id", "tradeId", &O::trade_id),
        maybe_text("filled_size", "fillSz", &O::filled_size), maybe_text("filled_time", "fillTime", &O::filled_time),
        maybe_text("average_price", "avgPx", &O::average_price), maybe_own_text("state", &O::state),
        maybe_own_text("lever", &O::lever), maybe_text("tp_trigger_price", "tpTriggerPx", &O::tp_trigger_price),
        maybe_text("tp_trigger_price_type", "tpTriggerPxType", &O::tp_trigger_price_type),
        maybe_text("tp_order_price", "tpOrdPx", &O::tp_order_price),
        maybe_text("sl_trigger_price", "slTriggerPx", &O::sl_trigger_price),
        maybe_text("sl_trigger_price_type", "slTriggerPxType", &O::sl_trigger_price_type),
        maybe_text("sl_order_price", "slOrdPx", &O::sl_order_price),
        maybe_text("attached_algo_orders", "attachAlgoOrds", &O::attached_algo_orders),
        maybe_text("fee_currency", "feeCcy", &O::fee_currency),
        maybe_own_text("fee", &O::fee), maybe_text("rebate_currency", "rebateCcy", &O::rebate_currency),
        maybe_own_text("source", &O::source), maybe_own_text("rebate", &O::rebate), maybe_own_text("category", &O::category),
        text("reduce_only", "reduceOnly", &O::reduce_only), maybe_text("cancel_source", "cancelSource", &O::cancel_source),
        maybe_text("cancel_source_reason", "cancelSourceReason", &O::cancel_source_reason),
        maybe_text("quick_margin_type", "quickMgnType", &O::quick_margin_type), maybe_text("update_time", "uTime", &O::update_time),
        maybe_text("create_time", "cTime", &O::create_time));
}

// The take profit and stop loss attached to the order: those of its
// "attachAlgoOrds", else its own top-level keys (see attached_or).
inline AttachedAlgoOrder attached_tp_sl(const GetOrderResult& order) {
    namespace de = vx_core::utils::deserializer;
    AttachedAlgoOrder own;
    own.tp_trigger_price = de::parse_float_text(order.tp_trigger_price);
    own.tp_trigger_price_type = order.tp_trigger_price_type;
    own.tp_order_price = de::parse_float_text(order.tp_order_price);
    own.sl_trigger_price = de::parse_float_text(order.sl_trigger_price);
    own.sl_trigger_price_type = order.sl_trigger_price_type;
    own.sl_order_price = de::parse_float_text(order.sl_order_price);
    return attached_or(order.attached_algo_orders, std::move(own));
}

// The acknowledgement of a placement; OKX's per-order status is kept as it
// came ("sCode", "sMsg").
struct CreateOrderResult {
    std::string order_id;
    std::string order_link_id;
    std::optional<std::string> tag;
    std::optional<std::string> s_code;
    std::optional<std::string> s_msg;
};

constexpr auto json_record(vx_core::json::For<CreateOrderResult>) {
    namespace json = vx_core::json;
    using C = CreateOrderResult;
    using detail::text;
    return json::record("CreateOrderResult", text("order_id", "ordId", &C::order_id),
                        text("order_link_id", "clOrdId", &C::order_link_id), json::field("tag", &C::tag),
                        text("s_code", "sCode", &C::s_code), text("s_msg", "sMsg", &C::s_msg));
}

struct CancelOrderResult {
    std::string order_id;
    std::string order_link_id;
    std::string code;
    std::string msg;
};

constexpr auto json_record(vx_core::json::For<CancelOrderResult>) {
    namespace json = vx_core::json;
    using C = CancelOrderResult;
    using detail::maybe_text;
    using detail::text;
    return json::record("CancelOrderResult", text("order_id", "ordId", &C::order_id),
                        text("order_link_id", "clOrdId", &C::order_link_id), maybe_text("code", "sCode", &C::code),
                        maybe_text("msg", "sMsg", &C::msg));
}

struct ReplaceOrderResult {
    std::string order_id;
    std::string order_link_id;
    std::string request_id;
    std::string s_code;
    std::string s_msg;
};

constexpr auto json_record(vx_core::json::For<ReplaceOrderResult>) {
    namespace json = vx_core::json;
    using R = ReplaceOrderResult;
    using detail::maybe_text;
    using detail::text;
    return json::record("ReplaceOrderResult", text("order_id", "ordId", &R::order_id),
                        text("order_link_id", "clOrdId", &R::order_link_id),
                        maybe_text("request_id", "reqId", &R::request_id), maybe_text("s_code", "sCode", &R::s_code),
                        maybe_text("s_msg", "sMsg", &R::s_msg));
}

// The acknowledgement of an algo order placed or cancelled ("algoId",
// "algoClOrdId" and the order's own "sCode", "sMsg").
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-post-place-algo-order
struct AlgoOrderResult {
    std::string algo_id;
    std::string algo_client_order_id;
    std::string s_code;
    std::string s_msg;
};

constexpr auto json_record(vx_core::json::For<AlgoOrderResult>) {
    using A = AlgoOrderResult;
    using detail::maybe_text;
    using detail::text;
    return vx_core::json::record("AlgoOrderResult", text("algo_id", "algoId", &A::algo_id),
                                 maybe_text("algo_client_order_id", "algoClOrdId", &A::algo_client_order_id),
                                 maybe_text("s_code", "sCode", &A::s_code), maybe_text("s_msg", "sMsg", &A::s_msg));
}

// One algo order ("orders-algo-pending", "order-algo", and the pushes of
// the "orders-algo" channel, which tell it in the same shape): a one-way
// stop ("conditional") names its take-profit or stop-loss trigger and order
// price ("-1": at the market), a trigger order its "triggerPx" and "ordPx".
// Once triggered, "ordIdList" names the orders it placed; "failCode" why
// OKX could not place it ("order_failed", 51008 for want of margin).
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-get-algo-order-details
// https://www.okx.com/docs-v5/en/#order-book-trading-algo-trading-ws-algo-orders-channel
struct AlgoOrder {
    std::string instrument_type;
    std::string instrument_id;
    std::string algo_id;
    std::string algo_client_order_id;
    std::string order_type;
    std::string state;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double size = 0.0;
    std::string tp_trigger_price;
    std::string tp_order_price;
    std::string sl_trigger_price;
    std::string sl_order_price;
    std::string trigger_price;
    std::string order_price;
    std::string reduce_only;
    std::string position_side;
    // A spot market order's "sz" unit: base_ccy or quote_ccy.
    std::string target_currency;
    std::vector<std::string> order_ids;
    std::string fail_code;
    std::string create_time;
    std::string update_time;
};

constexpr auto json_record(vx_core::json::For<AlgoOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using A = AlgoOrder;
    using detail::maybe_text;
    using detail::text;
    return json::record(
        "AlgoOrder", maybe_text("instrument_type", "instType", &A::instrument_type),
        text("instrument_id", "instId", &A::instrument_id), text("algo_id", "algoId", &A::algo_id),
        maybe_text("algo_client_order_id", "algoClOrdId", &A::algo_client_order_id),
        text("order_type", "ordType", &A::order_type), json::field("state", &A::state), json::field("side", &A::side),
        json::field("size", &A::size).alias("sz").read_with<&de::string_or_float::deserialize>(),
        maybe_text("tp_trigger_price", "tpTriggerPx", &A::tp_trigger_price),
        maybe_text("tp_order_price", "tpOrdPx", &A::tp_order_price),
        maybe_text("sl_trigger_price", "slTriggerPx", &A::sl_trigger_price),
        maybe_text("sl_order_price", "slOrdPx", &A::sl_order_price),
        maybe_text("trigger_price", "triggerPx", &A::trigger_price), maybe_text("order_price", "ordPx", &A::order_price),
        maybe_text("reduce_only", "reduceOnly", &A::reduce_only), maybe_text("position_side", "posSide", &A::position_side),
        maybe_text("target_currency", "tgtCcy", &A::target_currency),
        maybe_text("order_ids", "ordIdList", &A::order_ids), maybe_text("fail_code", "failCode", &A::fail_code),
        maybe_text("create_time", "cTime", &A::create_time),
        maybe_text("update_time", "uTime", &A::update_time));
}

// The account's configuration; only its mode is read: "acctLv" 1 Spot
// mode, 2 Futures mode (spot and futures), 3 Multi-currency margin, 4
// Portfolio margin.
// https://www.okx.com/docs-v5/en/#trading-account-rest-api-get-account-configuration
struct AccountConfig {
    std::string account_level;
};

constexpr auto json_record(vx_core::json::For<AccountConfig>) {
    return vx_core::json::record("AccountConfig",
                                 detail::text("account_level", "acctLv", &AccountConfig::account_level));
}

// One currency of the trading account.
struct BalanceDetailsResult {
    std::string currency;
    std::string equity;
    std::optional<double> cash_balance;
    std::string update_time;
    std::string isolated_equity;
    std::string available_equity;
    std::string discount_equity;
    std::optional<double> available_balance;
    std::string frozen_balance;
    std::string order_frozen;
    std::string _liability; // NOLINT: the record's field name
    std::string unrealised_pnl;
    std::string unrealised_pnl_liability;
    std::string cross_liability;
    std::string isolated_liability;
    std::string margin_ratio;
    std::string interest;
    std::string twap;
    std::string max_loan;
    std::string equity_usd;
    std::string notional_leverage;
    std::string strategy_equity;
    std::string isolated_unrealised_pnl;
    std::string spot_in_use_amount;
};

constexpr auto json_record(vx_core::json::For<BalanceDetailsResult>) {
    namespace json = vx_core::json;
    using B = BalanceDetailsResult;
    using detail::maybe_own_text;
    using detail::maybe_text;
    using detail::text;
    return json::record(
        "BalanceDetailsResult", text("currency", "ccy", &B::currency), maybe_text("equity", "eq", &B::equity),
        detail::optional_number("cash_balance", "cashBal", &B::cash_balance),
        maybe_text("update_time", "uTime", &B::update_time), maybe_text("isolated_equity", "isoEq", &B::isolated_equity),
        maybe_text("available_equity", "availEq", &B::available_equity),
        maybe_text("discount_equity", "disEq", &B::discount_equity),
        detail::optional_number("available_balance", "availBal", &B::available_balance),
        maybe_text("frozen_balance", "frozenBal", &B::frozen_balance), maybe_text("order_frozen", "ordFrozen", &B::order_frozen),
        maybe_text("_liability", "liab", &B::_liability), maybe_text("unrealised_pnl", "upl", &B::unrealised_pnl),
        maybe_text("unrealised_pnl_liability", "uplLiab", &B::unrealised_pnl_liability),
        maybe_text("cross_liability", "crossLiab", &B::cross_liability),
        maybe_text("isolated_liability", "isoLiab", &B::isolated_liability),
        maybe_text("margin_ratio", "mgnRatio", &B::margin_ratio), maybe_own_text("interest", &B::interest),
        maybe_own_text("twap", &B::twap), maybe_text("max_loan", "maxLoan", &B::max_loan),
        maybe_text("equity_usd", "eqUsd", &B::equity_usd), maybe_text("notional_leverage", "notionalLever", &B::notional_leverage),
        maybe_text("strategy_equity", "stgyEq", &B::strategy_equity),
        maybe_text("isolated_unrealised_pnl", "isoUpl", &B::isolated_unrealised_pnl),
        maybe_text("spot_in_use_amount", "spotInUseAmt", &B::spot_in_use_amount));
}

// The account summary with one entry per currency.
struct GetBalanceResult {
    std::string updated_time;
    std::string total_equity;
    std::string isolated_equity;
    std::string adjusted_equity;
    std::string order_frozen;
    std::string initial_margin_requirement;
    std::string maintenance_margin_requirement;
    std::string margin_ratio;
    std::string notional_usd;
    std::vector<BalanceDetailsResult> details;
};

constexpr auto json_record(vx_core::json::For<GetBalanceResult>) {
    namespace json = vx_core::json;
    using G = GetBalanceResult;
    using detail::maybe_text;
    return json::record("GetBalanceResult", maybe_text("updated_time", "uTime", &G::updated_time),
                        maybe_text("total_equity", "totalEq", &G::total_equity),
                        maybe_text("isolated_equity", "isoEq", &G::isolated_equity),
                        maybe_text("adjusted_equity", "adjEq", &G::adjusted_equity),
                        maybe_text("order_frozen", "ordFroz", &G::order_frozen),
                        maybe_text("initial_margin_requirement", "imr", &G::initial_margin_requirement),
                        maybe_text("maintenance_margin_requirement", "mmr", &G::maintenance_margin_requirement),
                        maybe_text("margin_ratio", "mgnRatio", &G::margin_ratio),
                        maybe_text("notional_usd", "notionalUsd", &G::notional_usd), json::field("details", &G::details));
}

} // namespace vx_exchanges::okx::models
