// Market data classes: Symbol, OrderBookSubscriptionParams, Candle, Trade,
// Level and LocalOrderBookUpdate.

#include "models/framework.hpp"

namespace zorvane::models::py {
namespace {

constexpr FieldSpec<Symbol> kSymbolFields[] = {
    field<&Symbol::base, Str>("base", "base"),
    field<&Symbol::quote, Str>("quote", "quote"),
};

PyObject* new_symbol(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"base", "quote"};
    PyObject* arguments[2];
    if (!parse_arguments("Symbol", args, kwargs, kNames, 2, arguments))
        return nullptr;
    Symbol symbol;
    if (!argument<Str>(arguments[0], "base", symbol.base) || !argument<Str>(arguments[1], "quote", symbol.quote))
        return nullptr;
    return wrap(std::move(symbol));
}

constexpr FieldSpec<OrderBookSubscriptionParams> kOrderBookSubscriptionParamsFields[] = {
    field<&OrderBookSubscriptionParams::depth, U64>("depth", "depth", "The depth of the order book."),
    field<&OrderBookSubscriptionParams::speed, Opt<U64>>("speed", "speed", "The speed of the order book updates."),
    field<&OrderBookSubscriptionParams::extra_params, Opt<StrMap>>("extra_params", "extraParams",
                                                                   "Extra Parameters for the subscription."),
};

PyObject* new_order_book_subscription_params(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kNames[] = {"depth", "speed", "extra_params"};
    PyObject* arguments[3];
    if (!parse_arguments("OrderBookSubscriptionParams", args, kwargs, kNames, 1, arguments))
        return nullptr;
    OrderBookSubscriptionParams params;
    if (!argument<U64>(arguments[0], "depth", params.depth) ||
        !optional_argument<U64>(arguments[1], "speed", params.speed) ||
        !optional_argument<StrMap>(arguments[2], "extra_params", params.extra_params))
        return nullptr;
    return wrap(std::move(params));
}

constexpr FieldSpec<Candle> kCandleFields[] = {
    field<&Candle::start_time, Time>("start_time", "startTime", "The beginning timestamp of the candle."),
    field<&Candle::end_time, Time>("end_time", "endTime", "The ending timestamp of the candle."),
    field<&Candle::open, F64>("open", "open", "The opening price of the candle."),
    field<&Candle::high, F64>("high", "high", "The highest price of the candle."),
    field<&Candle::low, F64>("low", "low", "The lowest price of the candle."),
    field<&Candle::close, F64>("close", "close", "The closing price of the candle."),
    field<&Candle::volume, F64>("volume", "volume", "The volume of the base asset."),
    field<&Candle::trade_count, Opt<U64>>("trade_count", "tradeCount",
                                          "The number of trades occurred within the candle."),
    field<&Candle::is_closed, Bool>("is_closed", "isClosed", "Indicate whether the candle is closed"),
    field<&Candle::symbol, Rec<Symbol>>("symbol", "symbol", "The symbol of the candle."),
    field<&Candle::exchange, Enum<Exchange>>("exchange", "exchange", "The exchange that the trade occurred on."),
    field<&Candle::interval, Enum<Interval>>("interval", "interval", "The interval that the candle closed on."),
};

constexpr FieldSpec<Trade> kTradeFields[] = {
    field<&Trade::id, Str>("id", "id", "The unique identifier of the trade."),
    field<&Trade::price, F64>("price", "price", "The price of the trade."),
    field<&Trade::quantity, F64>("quantity", "quantity", "The quantity of the trade."),
    field<&Trade::side, Enum<OrderSide>>("side", "side", "The order side of the trade."),
    field<&Trade::order_type, Opt<Enum<OrderType>>>("order_type", "orderType", "The order type of the trade."),
    field<&Trade::symbol, Rec<Symbol>>("symbol", "symbol"),
    field<&Trade::exchange, Enum<Exchange>>("exchange", "exchange", "The exchange that the trade occurred on."),
    field<&Trade::timestamp, TimeNanos>("timestamp", "timestamp"),
};

constexpr FieldSpec<Level> kLevelFields[] = {
    field<&Level::price, F64>("price", "price"),
    field<&Level::quantity, F64>("quantity", "quantity"),
};

constexpr FieldSpec<LocalOrderBookUpdate> kLocalOrderBookUpdateFields[] = {
    field<&LocalOrderBookUpdate::best_bid, F64>("best_bid", "bestBid", "The best bid price."),
    field<&LocalOrderBookUpdate::bids, List<Rec<Level>>>("bids", "bids",
                                                         "The bids in the local order book up to N depth."),
    field<&LocalOrderBookUpdate::best_ask, F64>("best_ask", "bestAsk", "The best ask price."),
    field<&LocalOrderBookUpdate::asks, List<Rec<Level>>>("asks", "asks",
                                                         "The asks in the local order book up to N depth."),
    field<&LocalOrderBookUpdate::spread, F64>("spread", "spread",
                                              "The difference between the best bid and ask price."),
    field<&LocalOrderBookUpdate::depth, U64>("depth", "depth",
                                             "The depth level of the current local order book update.\n"
                                             "This is the number of bids and asks that are included in the update."),
    field<&LocalOrderBookUpdate::exchange, Enum<Exchange>>("exchange", "exchange",
                                                           "The exchange that the orders occurred on."),
};

} // namespace

ZORVANE_MODELS_DEFINE_RECORD(Symbol, kSymbolFields, (TypeOptions{true, &new_symbol}))
ZORVANE_MODELS_DEFINE_RECORD(OrderBookSubscriptionParams, kOrderBookSubscriptionParamsFields,
                             (TypeOptions{true, &new_order_book_subscription_params}))
ZORVANE_MODELS_DEFINE_RECORD(Candle, kCandleFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(Trade, kTradeFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(Level, kLevelFields, TypeOptions{})
ZORVANE_MODELS_DEFINE_RECORD(LocalOrderBookUpdate, kLocalOrderBookUpdateFields, TypeOptions{})

} // namespace zorvane::models::py
