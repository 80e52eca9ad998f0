#pragma once

// The records of Binance's streams, shared by the markets: public trades,
// klines and mark prices (the futures' funding rates), the spot execution
// report and the futures order and account updates, each read under the
// exchange's one-letter key or the field's own name; prices and quantities
// arrive as decimal texts. Public events come wrapped as combined payloads
// ({"stream": name, "data": event}). A market's conversion writes its own
// Exchange value.
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams
// https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream
// https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "binance/common/models/order.hpp"
#include "binance/common/models/order_state.hpp"
#include "binance/common/models/position.hpp"
#include "kit/recent_map.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::ws::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using vx_core::utils::Error;

// A combined-stream payload: the stream name and its event.
template <typename T>
struct Combined {
    std::string stream;
    T data{};
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Combined<T>>) {
    namespace json = vx_core::json;
    return json::record("Combined", json::field("stream", &Combined<T>::stream),
                        json::field("data", &Combined<T>::data));
}

namespace detail {
// A field under its own name and the exchange's key.
template <typename T, typename M>
constexpr auto both(std::string_view name, std::string_view key, M T::*member) {
    return vx_core::json::field(name, member).alias(key);
}
// The same, read from a text ("0.5", "-1", "12").
template <typename T, typename M>
constexpr auto both_text(std::string_view name, std::string_view key, M T::*member) {
    return vx_core::json::field(name, member).alias(key).template read_with<&vx_core::utils::deserializer::de_str<M>>();
}
} // namespace detail

// The spot trade event ("<symbol>@trade").
struct Trade {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::string symbol;
    std::uint64_t trade_id = 0;
    double price = 0;
    double quantity = 0;
    std::uint64_t buyer_order_id = 0;
    std::uint64_t seller_order_id = 0;
    std::uint64_t trade_time = 0;
    bool is_buyer_market_maker = false;
    bool filler_one = false;
};

constexpr auto json_record(vx_core::json::For<Trade>) {
    using T = Trade;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record(
        "Trade", both("event_type", "e", &T::event_type), both("event_time", "E", &T::event_time),
        both("symbol", "s", &T::symbol), both("trade_id", "t", &T::trade_id), both_text("price", "p", &T::price),
        both_text("quantity", "q", &T::quantity),
        // The order ids left the documented payload; older pushes still carry them.
        both("buyer_order_id", "b", &T::buyer_order_id).or_default(),
        both("seller_order_id", "a", &T::seller_order_id).or_default(), both("trade_time", "T", &T::trade_time),
        both("is_buyer_market_maker", "m", &T::is_buyer_market_maker),
        both("filler_one", "M", &T::filler_one).or_default());
}

// The futures trade event: no order ids, the trade's order-type word.
struct FuturesTrade {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t trade_time = 0;
    std::string symbol;
    std::uint64_t trade_id = 0;
    double price = 0;
    double quantity = 0;
    std::string order_type;
    bool is_buyer_market_maker = false;
};

constexpr auto json_record(vx_core::json::For<FuturesTrade>) {
    using T = FuturesTrade;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record(
        "Trade", both("event_type", "e", &T::event_type), both("event_time", "E", &T::event_time),
        both("trade_time", "T", &T::trade_time), both("symbol", "s", &T::symbol), both("trade_id", "t", &T::trade_id),
        both_text("price", "p", &T::price), both_text("quantity", "q", &T::quantity),
        both("order_type", "X", &T::order_type), both("is_buyer_market_maker", "m", &T::is_buyer_market_maker));
}

struct CandleData {
    std::uint64_t kline_start_time = 0;
    std::uint64_t kline_close_time = 0;
    std::string symbol;
    std::string interval;
    std::uint64_t first_trade_id = 0;
    std::uint64_t last_trade_id = 0;
    double open_price = 0;
    double close_price = 0;
    double high_price = 0;
    double low_price = 0;
    double base_asset_volume = 0;
    std::uint64_t number_of_trades = 0;
    bool is_kline_closed = false;
    double quote_asset_volume = 0;
    double taker_buy_base_asset_volume = 0;
    double taker_buy_quote_asset_volume = 0;
    std::string filler_one;
};

constexpr auto json_record(vx_core::json::For<CandleData>) {
    using T = CandleData;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record(
        "CandleData", both("kline_start_time", "t", &T::kline_start_time),
        both("kline_close_time", "T", &T::kline_close_time), both("symbol", "s", &T::symbol),
        both("interval", "i", &T::interval), both("first_trade_id", "f", &T::first_trade_id),
        both("last_trade_id", "L", &T::last_trade_id), both_text("open_price", "o", &T::open_price),
        both_text("close_price", "c", &T::close_price), both_text("high_price", "h", &T::high_price),
        both_text("low_price", "l", &T::low_price), both_text("base_asset_volume", "v", &T::base_asset_volume),
        both("number_of_trades", "n", &T::number_of_trades), both("is_kline_closed", "x", &T::is_kline_closed),
        both_text("quote_asset_volume", "q", &T::quote_asset_volume),
        both_text("taker_buy_base_asset_volume", "V", &T::taker_buy_base_asset_volume),
        both_text("taker_buy_quote_asset_volume", "Q", &T::taker_buy_quote_asset_volume),
        both("filler_one", "B", &T::filler_one));
}

// The kline event ("<symbol>@kline_<interval>").
struct Candle {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::string symbol;
    CandleData data;
};

constexpr auto json_record(vx_core::json::For<Candle>) {
    using T = Candle;
    using detail::both;
    return vx_core::json::record("Candle", both("event_type", "e", &T::event_type),
                                 both("event_time", "E", &T::event_time), both("symbol", "s", &T::symbol),
                                 both("data", "k", &T::data));
}

// The futures mark-price event ("<symbol>@markPrice@1s"), one-letter keys
// only; numbers as numbers or texts.
struct MarkPrice {
    std::string e;
    std::uint64_t event_time = 0;
    std::string symbol;
    double mark_price = 0;
    double index_price = 0;
    double estimated_settle_price = 0;
    // "" on a COIN-M delivery contract, which has no funding: absent.
    std::optional<double> funding_rate;
    std::uint64_t next_funding_time = 0;
};

constexpr auto json_record(vx_core::json::For<MarkPrice>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = MarkPrice;
    return json::record("FundingRate", json::field("e", &T::e), json::field("E", &T::event_time),
                        json::field("s", &T::symbol),
                        json::field("p", &T::mark_price).read_with<&de::string_or_float::deserialize>(),
                        json::field("i", &T::index_price).read_with<&de::string_or_float::deserialize>(),
                        json::field("P", &T::estimated_settle_price).read_with<&de::string_or_float::deserialize>(),
                        json::field("r", &T::funding_rate).read_with<&de::string_or_float_opt::deserialize>(),
                        json::field("T", &T::next_funding_time));
}

// The spot and cross-margin execution report ("executionReport").
struct OrderUpdate {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::string symbol;
    std::string client_order_id;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    ent::order::OrderType order_type;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    double order_quantity = 0;
    double order_price = 0;
    double stop_price = 0;
    std::optional<std::uint64_t> trailing_delta;
    double iceberg_quantity = 0;
    std::int64_t order_list_id = 0;
    std::string original_client_order_id;
    std::string execution_type;
    ent::order::OrderStatus order_status = ent::order::OrderStatus::Created;
    std::string reject_reason;
    std::uint64_t order_id = 0;
    double last_executed_quantity = 0;
    double cumulative_filled_quantity = 0;
    double last_executed_price = 0;
    std::string commission_amount;
    std::optional<std::string> commission_asset;
    std::uint64_t transaction_time = 0;
    std::int64_t trade_id = 0;
    std::optional<std::uint64_t> prevented_match_id;
    std::uint64_t filler_one = 0;
    bool is_the_order_on_the_book = false;
    bool is_this_trade_the_maker_side = false;
    bool filler_two = false;
    std::uint64_t order_creation_time = 0;
    double cumulative_quote_asset_transacted_quantity = 0;
    double last_quote_asset_transacted_quantity = 0;
    double quote_order_quantity = 0;
    std::optional<std::uint64_t> trailing_time;
    std::optional<std::uint64_t> strategy_id;
    std::optional<std::uint64_t> strategy_type;
    std::int64_t working_time = 0;
    std::string self_trade_prevention_mode;
    std::optional<std::uint64_t> trade_group_id;
    std::optional<std::uint64_t> counter_order_id;
    // Not on the wire: what the order has paid so far, by asset, summed over
    // its trades by OrderCommissions (a report tells only its own trade's).
    std::map<std::string, double> order_commissions;
};

constexpr auto json_record(vx_core::json::For<OrderUpdate>) {
    using T = OrderUpdate;
    using detail::both;
    using detail::both_text;
    return vx_core::json::record(
        "OrderUpdate", both("event_type", "e", &T::event_type), both("event_time", "E", &T::event_time),
        both("symbol", "s", &T::symbol), both("client_order_id", "c", &T::client_order_id),
        both("side", "S", &T::side),
        both("order_type", "o", &T::order_type).read_with<binance::models::SpotOrderType>(),
        both("time_in_force", "f", &T::time_in_force), both_text("order_quantity", "q", &T::order_quantity),
        both_text("order_price", "p", &T::order_price), both_text("stop_price", "P", &T::stop_price),
        both("trailing_delta", "d", &T::trailing_delta), both_text("iceberg_quantity", "F", &T::iceberg_quantity),
        both("order_list_id", "g", &T::order_list_id),
        both("original_client_order_id", "C", &T::original_client_order_id),
        both("execution_type", "x", &T::execution_type), both("order_status", "X", &T::order_status),
        both("reject_reason", "r", &T::reject_reason), both("order_id", "i", &T::order_id),
        both_text("last_executed_quantity", "l", &T::last_executed_quantity),
        both_text("cumulative_filled_quantity", "z", &T::cumulative_filled_quantity),
        both_text("last_executed_price", "L", &T::last_executed_price),
        both("commission_amount", "n", &T::commission_amount), both("commission_asset", "N", &T::commission_asset),
        both("transaction_time", "T", &T::transaction_time), both("trade_id", "t", &T::trade_id),
        both("prevented_match_id", "v", &T::prevented_match_id), both("filler_one", "I", &T::filler_one).or_default(),
        both("is_the_order_on_the_book", "w", &T::is_the_order_on_the_book),
        both("is_this_trade_the_maker_side", "m", &T::is_this_trade_the_maker_side),
        both("filler_two", "M", &T::filler_two).or_default(), both("order_creation_time", "O", &T::order_creation_time),
        both_text("cumulative_quote_asset_transacted_quantity", "Z", &T::cumulative_quote_asset_transacted_quantity),
        both_text("last_quote_asset_transacted_quantity", "Y", &T::last_quote_asset_transacted_quantity),
        both_text("quote_order_quantity", "Q", &T::quote_order_quantity),
        both("trailing_time", "D", &T::trailing_time), both("strategy_id", "j", &T::strategy_id),
        both("strategy_type", "J", &T::strategy_type), both("working_time", "W", &T::working_time).or_default(),
        both("self_trade_prevention_mode", "V", &T::self_trade_prevention_mode).or_default(),
        both("trade_group_id", "u", &T::trade_group_id), both("counter_order_id", "U", &T::counter_order_id));
}

// The order of a futures order-update event, under the exchange's keys.
struct OrderChangesPayload {
    std::string symbol;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    ent::order::OrderType order_type;
    std::uint64_t timestamp = 0;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    binance::models::EventPositionSide position_side = binance::models::EventPositionSide::Both;
    std::uint64_t exchange_order_id = 0;
    std::string client_order_id;
    double original_quantity = 0;
    double original_price = 0;
    double avg_price = 0;
    double last_filled_price = 0;
    ent::order::OrderStatus order_status = ent::order::OrderStatus::Created;
    double filled_size = 0;
    bool is_reduce_only = false;
};

constexpr auto json_record(vx_core::json::For<OrderChangesPayload>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = OrderChangesPayload;
    return json::record("OrderChangesPayload", json::field("s", &T::symbol), json::field("S", &T::side),
                        json::field("o", &T::order_type).read_with<binance::models::FuturesOrderType>(),
                        json::field("T", &T::timestamp),
                        json::field("f", &T::time_in_force).read_with<binance::models::FuturesTimeInForce>(),
                        json::field("ps", &T::position_side), json::field("i", &T::exchange_order_id),
                        json::field("c", &T::client_order_id),
                        json::field("q", &T::original_quantity).read_with<&de::de_str<double>>(),
                        json::field("p", &T::original_price).read_with<&de::de_str<double>>(),
                        json::field("ap", &T::avg_price).read_with<&de::de_str<double>>(),
                        json::field("L", &T::last_filled_price).read_with<&de::de_str<double>>(),
                        json::field("X", &T::order_status).read_with<binance::models::VenueOrderStatus>(),
                        json::field("z", &T::filled_size).read_with<&de::de_str<double>>(),
                        json::field("R", &T::is_reduce_only));
}

// The futures order-update event ("ORDER_TRADE_UPDATE").
struct OrderChangesResp {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t transaction_time = 0;
    OrderChangesPayload payload;
};

constexpr auto json_record(vx_core::json::For<OrderChangesResp>) {
    using T = OrderChangesResp;
    using detail::both;
    return vx_core::json::record("OrderChangesResp", both("event_type", "e", &T::event_type),
                                 both("event_time", "E", &T::event_time),
                                 both("transaction_time", "T", &T::transaction_time), both("payload", "o", &T::payload));
}

// The conditional order of a USD-M "ALGO_UPDATE" event: conditional orders
// live in the Algo Order API, and this event follows one from placement
// through triggering (its order in the matching engine: "ai", with what it
// filled, "aq", at "ap") to its end. Keys the docs show only once an order
// is triggered, or not on every order, may be missing.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/user-data-streams/Event-Algo-Order-Update
struct AlgoOrderPayload {
    std::string client_algo_id;
    std::uint64_t algo_id = 0;
    std::string algo_type;
    std::string order_type;
    std::string symbol;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::string position_side;
    ent::order::TimeInForce time_in_force = ent::order::TimeInForce::GTC;
    double quantity = 0;
    std::string algo_status;
    std::string actual_order_id;
    double average_price = 0;
    double executed_quantity = 0;
    std::string trigger_price;
    double price = 0;
    bool close_position = false;
    bool reduce_only = false;
};

constexpr auto json_record(vx_core::json::For<AlgoOrderPayload>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = AlgoOrderPayload;
    return json::record("AlgoOrderPayload", json::field("caid", &T::client_algo_id), json::field("aid", &T::algo_id),
                        json::field("at", &T::algo_type).or_default(), json::field("o", &T::order_type),
                        json::field("s", &T::symbol), json::field("S", &T::side),
                        json::field("ps", &T::position_side).or_default(),
                        json::field("f", &T::time_in_force).read_with<binance::models::FuturesTimeInForce>().or_default(),
                        json::field("q", &T::quantity).read_with<&de::string_or_float::deserialize>(),
                        json::field("X", &T::algo_status), json::field("ai", &T::actual_order_id).or_default(),
                        json::field("ap", &T::average_price).read_with<&de::string_or_float::deserialize>().or_default(),
                        json::field("aq", &T::executed_quantity)
                            .read_with<&de::string_or_float::deserialize>()
                            .or_default(),
                        json::field("tp", &T::trigger_price).or_default(),
                        json::field("p", &T::price).read_with<&de::string_or_float::deserialize>().or_default(),
                        json::field("cp", &T::close_position).or_default(),
                        json::field("R", &T::reduce_only).or_default());
}

// The USD-M conditional-order event ("ALGO_UPDATE").
struct AlgoUpdate {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t transaction_time = 0;
    AlgoOrderPayload payload;
};

constexpr auto json_record(vx_core::json::For<AlgoUpdate>) {
    namespace json = vx_core::json;
    using T = AlgoUpdate;
    return json::record("AlgoUpdate", json::field("e", &T::event_type), json::field("E", &T::event_time),
                        json::field("T", &T::transaction_time), json::field("o", &T::payload));
}

// A futures order event of the user-data stream (USD-M, COIN-M): an order's
// update, or a conditional order's; the event kind ("e") says which one is read.
struct FuturesOrderEvent {
    std::optional<OrderChangesResp> order;
    std::optional<AlgoUpdate> algo;
};

std::expected<FuturesOrderEvent, std::string> read_futures_order_event(std::string_view text);
std::string describe(const FuturesOrderEvent& event);

// The conditional orders a futures stream saw triggered, by the id Binance
// gives their order in the matching engine ("ai", "actualOrderId"): that
// order's own updates are told under the conditional order's ids (those its
// placement answered), as the market or limit order it now is, so that its
// fills reach whoever placed the stop whether or not the FINISHED event that
// sums them up comes too. Its updates that neither fill nor end it are left
// out: the ALGO_UPDATE events tell those steps. Shared by the listeners of
// one stream; the oldest links go past a bound.
class TriggeredAlgoOrders {
public:
    // The events to convert in place of `event` (none, or one).
    std::vector<FuturesOrderEvent> pass(const FuturesOrderEvent& event);

    static constexpr std::size_t kKept = 4096;

private:
    struct Link {
        std::uint64_t algo_id = 0;
        std::string client_algo_id;
        bool limit = false; // STOP, TAKE_PROFIT: a limit order once triggered
    };
    std::mutex mutex_;
    kit::RecentMap<std::uint64_t, Link, kKept> links_;
};

// The commissions of each spot or margin order summed over its trades: an
// execution report tells only its own trade's ("n" in asset "N"), while the
// unified update carries the order's total, as it does its filled size. A
// trade told twice (by the listeners of two entries) counts once. Trades the
// stream missed while it was down are counted at the rate of the next trade
// it sees of that order: the venue charged them so unless the order turned
// from maker to taker meanwhile. Shared by the listeners of one stream; the
// oldest orders go past a bound.
class OrderCommissions {
public:
    // `report` with the order's commissions so far in order_commissions.
    std::vector<OrderUpdate> pass(const OrderUpdate& report);

    static constexpr std::size_t kKept = 4096;

private:
    struct Paid {
        double counted = 0; // the quantity of the trades counted
        std::map<std::string, double> by_asset;
        std::unordered_set<std::int64_t> trades;
    };
    std::mutex mutex_;
    kit::RecentMap<std::uint64_t, Paid, kKept> orders_;
};

// The futures account-update event ("ACCOUNT_UPDATE"): only that something
// changed is read; the positions are then asked for over REST.
struct AccountUpdate {
    std::string event_type;
    std::uint64_t event_time = 0;
    std::uint64_t transaction_time = 0;
};

constexpr auto json_record(vx_core::json::For<AccountUpdate>) {
    namespace json = vx_core::json;
    using T = AccountUpdate;
    return json::record("AccountUpdate", json::field("e", &T::event_type), json::field("E", &T::event_time),
                        json::field("T", &T::transaction_time));
}

// The texts a market's conversions fail with when a symbol is not listed
// ("{}" stands for the symbol), and the Exchange they write.
struct Conversions {
    ent::Exchange exchange;
    std::string_view trade_missing;  // "symbol {} not found in symbol info map"
    std::string_view candle_missing; // "Could not find symbol info for {}"
};

std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, const SymbolInfoMap& symbols,
                                                                   const Conversions& market);
std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const FuturesTrade& trade,
                                                                   const SymbolInfoMap& symbols,
                                                                   const Conversions& market);
// The payload's symbol and interval decide.
std::expected<ent::market::UnifiedCandle, Error> into_unified(const Candle& candle, const SymbolInfoMap& symbols,
                                                              const Conversions& market);
// A contract without funding (a COIN-M delivery contract) fails with "No
// funding rate for {}".
std::expected<ent::market::UnifiedFundingRate, Error> into_unified(const MarkPrice& rate, const SymbolInfoMap& symbols,
                                                                   ent::Exchange exchange);
// Size, cumulative fill, its client order id; the price of a fill ("x":
// "TRADE") is the last executed price "L", otherwise the order's price, or
// for a MARKET order ("p" 0) the average execution price "Z" / "z". A buy
// whose commissions so far (order_commissions) include the base asset has
// them as its base fee: Binance takes a fee in the asset received unless BNB
// pays it. A commission "n" that is not a number fails.
// https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream#order-update
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const OrderUpdate& report,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange);
// The price is what the order traded at once it has filled (binance::models::
// fill_price), the order's own before; a LONG or SHORT position side means
// hedge mode.
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const OrderChangesResp& event,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange);

// The conditional order's update under its algo id and client algo id
// (what its placement answered), as binance::models::algo_update reads it;
// the event's transaction time is its order time.
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const AlgoUpdate& event,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange);
std::expected<ent::market::UnifiedOrderUpdate, Error> into_unified(const FuturesOrderEvent& event,
                                                                   const SymbolInfoMap& symbols, ent::Exchange exchange);

} // namespace vx_exchanges::binance::ws::models
