#pragma once

// The order and position records of Gate.io's futures REST interface, for
// both settlements, and their unified forms.
// https://www.gate.io/docs/developers/apiv4/en/#futures-order-details
// https://www.gate.io/docs/developers/apiv4/en/#position

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>

#include "gateio/common/contract.hpp"
#include "gateio/common/order_words.hpp"
#include "kit/json_fields.hpp"
#include "kit/uint128.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/unified_order.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::models {

// A futures order as placing, amending, cancelling and listing give it.
// The size is signed contracts: above 0 buys, below 0 sells.
struct FuturesOrder {
    std::uint64_t id = 0;
    std::uint64_t user = 0;
    double create_time = 0;
    std::optional<double> finish_time;
    std::optional<std::string> finish_as;
    std::string status;
    std::string contract;
    double size = 0;
    std::uint64_t iceberg = 0;
    double price = 0;
    std::optional<bool> close;
    bool is_close = false;
    std::optional<bool> reduce_only;
    bool is_reduce_only = false;
    bool is_liq = false;
    vx_core::domain::exchanges::entities::order::TimeInForce tif =
        vx_core::domain::exchanges::entities::order::TimeInForce::GTC;
    double left = 0;
    std::string fill_price;
    std::string text;
    std::string tkfr;
    std::string mkfr;
    std::uint64_t refu = 0;
    std::optional<std::string> auto_size;
};

constexpr auto json_record(vx_core::json::For<FuturesOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = FuturesOrder;
    return json::record(
        "FuturesOrder", json::field("id", &T::id), json::field("user", &T::user),
        json::field("create_time", &T::create_time),
        json::field("finish_time", &T::finish_time).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        json::field("finish_as", &T::finish_as), json::field("status", &T::status).alias("order_status"),
        // Sizes are numbers, or text for clients that ask for decimal sizes.
        json::field("contract", &T::contract), json::field("size", &T::size).read_with<&de::string_or_float::deserialize>(),
        json::field("iceberg", &T::iceberg).read_with<&de::string_or_u64::deserialize>(),
        kit::text_number("price", &T::price), json::field("close", &T::close), json::field("is_close", &T::is_close),
        json::field("reduce_only", &T::reduce_only), json::field("is_reduce_only", &T::is_reduce_only),
        json::field("is_liq", &T::is_liq), json::field("tif", &T::tif).read_with<TimeInForceName>(), json::field("left", &T::left).read_with<&de::string_or_float::deserialize>(),
        json::field("fill_price", &T::fill_price), json::field("text", &T::text), json::field("tkfr", &T::tkfr),
        json::field("mkfr", &T::mkfr), json::field("refu", &T::refu), json::field("auto_size", &T::auto_size));
}

// The reply to POST /futures/{settle}/price_orders: the trigger order's id.
// https://www.gate.io/docs/developers/apiv4/en/#create-a-price-triggered-order
struct TriggerOrderResponse {
    std::uint64_t id = 0;
};

constexpr auto json_record(vx_core::json::For<TriggerOrderResponse>) {
    return vx_core::json::record("TriggerOrderResponse", vx_core::json::field("id", &TriggerOrderResponse::id));
}

// A price-triggered order as GET /futures/{settle}/price_orders[/{id}]
// answers it and "futures.autoorders" pushes it: the initial order (sized
// in signed contracts, its "text" the source, "api", never a client's;
// "close" as sent, "is_close" and "is_reduce_only" as Gate.io read it), the
// trigger, "status" (open, finished; inactive and invalid for an order's
// own take profit or stop loss) and, once finished, "finish_as"
// (succeeded, cancelled, failed, expired; the push may leave it out),
// "reason", and "trade_id": the futures order it placed when triggered.
// Numbers come as numbers or numeric text.
// https://www.gate.io/docs/developers/apiv4/en/#futurespricetriggeredorder
// https://www.gate.io/docs/developers/futures/ws/en/#auto-orders-notification
struct PriceTriggeredInitial {
    std::string contract;
    double size = 0;
    double price = 0;
    vx_core::domain::exchanges::entities::order::TimeInForce tif =
        vx_core::domain::exchanges::entities::order::TimeInForce::GTC;
    bool reduce_only = false;
    bool is_reduce_only = false;
    bool close = false;
    bool is_close = false;
};

constexpr auto json_record(vx_core::json::For<PriceTriggeredInitial>) {
    namespace json = vx_core::json;
    using T = PriceTriggeredInitial;
    return json::record("FuturesInitialOrder", json::field("contract", &T::contract),
                        kit::text_number("size", &T::size), kit::text_number("price", &T::price),
                        json::field("tif", &T::tif).read_with<TimeInForceName>().or_default(),
                        json::field("reduce_only", &T::reduce_only).or_default(),
                        json::field("is_reduce_only", &T::is_reduce_only).or_default(),
                        json::field("close", &T::close).or_default(),
                        json::field("is_close", &T::is_close).or_default());
}

struct PriceTrigger {
    double price = 0;
    std::uint64_t rule = 0; // 1: at or above the price, 2: at or below it
};

constexpr auto json_record(vx_core::json::For<PriceTrigger>) {
    using T = PriceTrigger;
    return vx_core::json::record("FuturesPriceTrigger", kit::text_number("price", &T::price),
                                 kit::text_u64("rule", &T::rule));
}

struct PriceTriggeredOrder {
    std::uint64_t id = 0;
    PriceTriggeredInitial initial;
    PriceTrigger trigger;
    double create_time = 0; // seconds
    std::optional<double> finish_time;
    std::uint64_t trade_id = 0;
    std::string status;
    std::string finish_as;
    std::string reason;
};

constexpr auto json_record(vx_core::json::For<PriceTriggeredOrder>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = PriceTriggeredOrder;
    return json::record(
        "FuturesPriceTriggeredOrder", kit::text_u64("id", &T::id), json::field("initial", &T::initial),
        json::field("trigger", &T::trigger), kit::text_number("create_time", &T::create_time).or_default(),
        json::field("finish_time", &T::finish_time).read_with<&de::string_or_float_opt::deserialize>().or_default(),
        kit::text_u64("trade_id", &T::trade_id).or_default(), json::field("status", &T::status),
        json::field("finish_as", &T::finish_as).or_default(), json::field("reason", &T::reason).or_default());
}

// Found under its contract in the market's unified map ("Cannot find symbol
// info for {} in exchange {}"); the quantity is |size| scaled by the
// contract's quantity precision; a size of 0 has no side and is refused.
std::expected<vx_core::domain::exchanges::entities::order::UnifiedOrder<FuturesOrder>, vx_core::utils::Error>
into_unified(FuturesOrder order, vx_core::domain::exchanges::entities::Exchange exchange,
             const vx_core::domain::exchanges::SymbolInfoMap& symbols);

// One position of GET /futures/{settle}/positions. The sixteen keys are
// required; every number may come as a JSON number or as numeric text
// (Gate.io sends sizes as text to clients that ask for decimal sizes).
// "value" is Gate.io's "Position value calculated in settlement currency"
// (USDT, or BTC on BTC-settled contracts); none where it is absent.
struct FuturesPosition {
    std::string contract;
    double entry_price = 0;
    double history_pnl = 0;
    double history_point = 0;
    double last_close_pnl = 0;
    double leverage = 0;
    double leverage_max = 0;
    double liq_price = 0;
    double maintenance_rate = 0;
    double margin = 0;
    std::string mode; // single, dual_long, dual_short
    double realised_pnl = 0;
    double realised_point = 0;
    double risk_limit = 0;
    double size = 0; // signed contracts, negative for a short
    std::uint64_t user = 0;
    std::uint64_t update_time = 0; // seconds; 0 where Gate.io gives none
    std::optional<double> value;
};

constexpr auto json_record(vx_core::json::For<FuturesPosition>) {
    namespace json = vx_core::json;
    using T = FuturesPosition;
    return json::record(
        "Position", json::field("contract", &T::contract), kit::text_number("entry_price", &T::entry_price),
        kit::text_number("history_pnl", &T::history_pnl), kit::text_number("history_point", &T::history_point),
        kit::text_number("last_close_pnl", &T::last_close_pnl), kit::text_number("leverage", &T::leverage),
        kit::text_number("leverage_max", &T::leverage_max), kit::text_number("liq_price", &T::liq_price),
        kit::text_number("maintenance_rate", &T::maintenance_rate), kit::text_number("margin", &T::margin),
        json::field("mode", &T::mode), kit::text_number("realised_pnl", &T::realised_pnl),
        kit::text_number("realised_point", &T::realised_point), kit::text_number("risk_limit", &T::risk_limit),
        kit::text_number("size", &T::size), kit::text_u64("user", &T::user),
        kit::text_u64("update_time", &T::update_time).or_default(),
        json::field("value", &T::value)
            .read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>()
            .or_default());
}

// The quantity in the base currency is |size| x the contract's multiplier;
// the side follows the mode (see position_side; a one-way size of 0 is a
// long of nothing). The value is Gate.io's, in the settlement currency, or
// where it states none settlement_value at the entry price.
std::expected<vx_core::domain::exchanges::entities::position::UnifiedPosition, vx_core::utils::Error> into_unified(
    const FuturesPosition& position, vx_core::domain::exchanges::entities::Exchange exchange,
    const std::unordered_map<std::string, ContractRecord>& contracts, Settlement settlement);

// The futures account of one settlement currency, GET /futures/{settle}/accounts:
// what the BTC-settled wallet reads, and where the account's user id comes
// from (the private channels name it).
// https://www.gate.io/docs/developers/apiv4/en/#query-futures-account
struct BalanceHistory {
    double dnw = 0;
    double pnl = 0;
    double fee = 0;
    double refr = 0;
    double fund = 0;
    double point_dnw = 0;
    double point_fee = 0;
    double point_refr = 0;
    double bonus_dnw = 0;
    double bonus_offset = 0;
};

constexpr auto json_record(vx_core::json::For<BalanceHistory>) {
    using T = BalanceHistory;
    return vx_core::json::record(
        "BalanceHistory", kit::text_number("dnw", &T::dnw), kit::text_number("pnl", &T::pnl),
        kit::text_number("fee", &T::fee), kit::text_number("refr", &T::refr), kit::text_number("fund", &T::fund),
        kit::text_number("point_dnw", &T::point_dnw), kit::text_number("point_fee", &T::point_fee),
        kit::text_number("point_refr", &T::point_refr), kit::text_number("bonus_dnw", &T::bonus_dnw),
        kit::text_number("bonus_offset", &T::bonus_offset));
}

// "in_dual_mode" may be absent: Gate.io documents it as superseded by
// "position_mode"; so may "position_margin", which Gate.io marks deprecated
// (the positions' margin is then "position_initial_margin").
struct FuturesAccount {
    kit::UInt128 user = 0; // Gate.io documents no bound

    std::string currency;
    double total = 0;
    double unrealised_pnl = 0;
    std::optional<double> position_margin;
    std::optional<double> position_initial_margin;
    double order_margin = 0;
    double available = 0;
    double point = 0;
    double bonus = 0;
    bool in_dual_mode = false;
    BalanceHistory history;
};

constexpr auto json_record(vx_core::json::For<FuturesAccount>) {
    namespace json = vx_core::json;
    using T = FuturesAccount;
    return json::record("BalanceResultResponse", kit::u128_number("user", &T::user), json::field("currency", &T::currency),
                        kit::text_number("total", &T::total), kit::text_number("unrealised_pnl", &T::unrealised_pnl),
                        json::field("position_margin", &T::position_margin)
                            .read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>()
                            .or_default(),
                        json::field("position_initial_margin", &T::position_initial_margin)
                            .read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>()
                            .or_default(),
                        kit::text_number("order_margin", &T::order_margin),
                        kit::text_number("available", &T::available), kit::text_number("point", &T::point),
                        kit::text_number("bonus", &T::bonus), json::field("in_dual_mode", &T::in_dual_mode).or_default(),
                        json::field("history", &T::history));
}

// The account's one currency: wallet = total, available = available, the
// margin held by positions and orders as the initial margin, and the total
// with the unrealised profit as the margin balance.
vx_core::domain::exchanges::entities::balance::UnifiedBalance into_unified(
    const FuturesAccount& account, vx_core::domain::exchanges::entities::Exchange exchange);

} // namespace vx_exchanges::gateio::models
