#include "binance/option/ws/public/models.hpp"

#include <chrono>

#include <fmt/format.h>

#include "binance/common/models/order_state.hpp"

#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/utils/time/option_delivery.hpp"

namespace vx_exchanges::binance::option::ws::public_::models {

namespace {

const ent::market::UnifiedSymbolInfo* find(const SymbolInfoMap& symbols, const std::string& symbol) {
    const auto found = symbols.find(symbol);
    return found == symbols.end() ? nullptr : &found->second;
}

Error not_found() { return Error("Symbol not found"); }

using binance::models::time_of;

} // namespace

OrderBook OrderBook::from_snapshot(binance::models::OrderBookSnapshot snapshot, std::string symbol) {
    OrderBook out;
    out.event_type = "snapshot";
    out.trade_time = snapshot.transaction_time;
    out.symbol = std::move(symbol);
    out.last_stream_id = snapshot.last_update_id;
    out.bids = std::move(snapshot.bids);
    out.asks = std::move(snapshot.asks);
    return out;
}

ent::CurrencyPair contract_pair(const ent::market::UnifiedSymbolInfo& info) {
    if (!info.option_info)
        return info.symbol;
    const auto& option = *info.option_info;
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(option.delivery_time.time_since_epoch());
    const std::string date =
        vx_core::utils::time::get_option_delivery_date(std::to_string(millis.count()), ent::Exchange::BinanceOption);
    // fmt writes the shortest text that reads back, without ".0" for a whole strike.
    return ent::CurrencyPair(info.symbol.base,
                             fmt::format("{}-{}-{}", date, option.price,
                                         option.option_type == ent::market::OptionType::Call ? "C" : "P"));
}

std::expected<ent::market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, trade.symbol);
    if (info == nullptr)
        return std::unexpected(not_found());
    auto at = time_of(trade.trade_time);
    if (!at)
        return std::unexpected(std::move(at.error()));
    ent::market::UnifiedPublicTrade out;
    out.symbol = contract_pair(*info);
    out.id = std::to_string(trade.trade_id);
    out.price = trade.price;
    out.quantity = trade.quantity;
    out.side = trade.direction == -1 ? ent::order::OrderSide::Sell : ent::order::OrderSide::Buy;
    out.timestamp = *at;
    out.exchange = ent::Exchange::BinanceOption;
    return out;
}

std::expected<ent::market::UnifiedOrderBook, Error> into_unified(const OrderBook& book, const SymbolInfoMap& symbols,
                                                                 ent::Exchange exchange) {
    const auto* info = find(symbols, book.symbol);
    if (info == nullptr)
        return std::unexpected(not_found());
    auto at = time_of(book.trade_time);
    if (!at)
        return std::unexpected(std::move(at.error()));
    ent::market::UnifiedOrderBook out;
    out.symbol = contract_pair(*info);
    out.data_type = book.event_type == "snapshot" ? ent::market::OrderBookDataType::Snapshot
                                                  : ent::market::OrderBookDataType::Delta;
    out.last_update_time = *at;
    out.last_update_id = book.last_stream_id;
    out.bids = binance::models::unified_levels(book.bids);
    out.asks = binance::models::unified_levels(book.asks);
    out.exchange = exchange;
    return out;
}

std::expected<ent::market::UnifiedTicker, Error> into_unified(const Ticker& ticker, const SymbolInfoMap& symbols) {
    const auto* info = find(symbols, ticker.symbol);
    if (info == nullptr)
        return std::unexpected(not_found());
    auto at = time_of(ticker.event_time);
    if (!at)
        return std::unexpected(std::move(at.error()));
    ent::market::UnifiedTicker out;
    out.symbol = contract_pair(*info);
    out.exchange = ent::Exchange::BinanceOption;
    out.timestamp = *at;
    out.delta = ticker.delta;
    out.gamma = ticker.gamma;
    out.vega = ticker.vega;
    out.theta = ticker.theta;
    out.bid_iv = ticker.buy_implied_vol;
    out.ask_iv = ticker.sell_implied_vol;
    out.mark_iv = ticker.implied_vol;
    return out;
}

std::string describe(const Trade& trade) {
    return fmt::format("Trade {{ symbol: {:?}, trade_id: {}, price: {}, quantity: {}, direction: {}, trade_time: {} }}",
                       trade.symbol, trade.trade_id, trade.price, trade.quantity, static_cast<int>(trade.direction),
                       trade.trade_time);
}

std::string describe(const Ticker& ticker) {
    return fmt::format("Ticker {{ symbol: {:?}, event_time: {}, mark_price: {}, delta: {}, implied_vol: {} }}",
                       ticker.symbol, ticker.event_time, ticker.mark_price, ticker.delta, ticker.implied_vol);
}

} // namespace vx_exchanges::binance::option::ws::public_::models
