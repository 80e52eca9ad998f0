#include "bybit/common/models/ws_public.hpp"

#include "kit/stream/venue_client.hpp"

#include <fmt/format.h>

#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/utils/time/option_delivery.hpp"

namespace vx_exchanges::bybit::models {

namespace {

using vx_core::utils::Error;
namespace market = ent::market;

std::expected<ent::CurrencyPair, Error> unified_symbol(const std::string& symbol, const SymbolInfoMap& symbols,
                                                      ent::Exchange exchange = ent::Exchange::BybitLinear) {
    auto found = symbols.find(symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("cannot find symbol info for symbol: {}", symbol)));
    return unified_pair(found->second, exchange);
}

std::expected<vx_core::utils::time::UtcDateTime, Error> time_of(std::uint64_t millis) {
    return kit::stream::time_of_millis(millis);
}

} // namespace

std::expected<ent::CurrencyPair, Error> unified_pair(const market::UnifiedSymbolInfo& info, ent::Exchange exchange) {
    if (exchange != ent::Exchange::BybitOption)
        return info.symbol;
    if (!info.option_info)
        return std::unexpected(Error(fmt::format("invalid option info: {}", market::debug_string(info))));
    const auto& option = *info.option_info;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(option.delivery_time.time_since_epoch()).count();
    const std::string date =
        vx_core::utils::time::get_option_delivery_date(std::to_string(millis), ent::Exchange::BybitOption);
    return ent::CurrencyPair(info.symbol.base, fmt::format("{}-{}-{}", date, option.price,
                                                           option.option_type == market::OptionType::Call ? "C" : "P"));
}

std::expected<market::UnifiedOrderBook, Error> into_unified(OrderBookMessage message, ent::Exchange exchange,
                                                           const SymbolInfoMap& symbols) {
    auto symbol = unified_symbol(message.data.symbol, symbols, exchange);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    market::UnifiedOrderBook book;
    if (message.data_type == "snapshot")
        book.data_type = market::OrderBookDataType::Snapshot;
    else if (message.data_type == "delta")
        book.data_type = market::OrderBookDataType::Delta;
    else
        return std::unexpected(Error(fmt::format("invalid data type: {}", message.data_type)));
    auto time = time_of(message.ts);
    if (!time)
        return std::unexpected(std::move(time.error()));
    book.symbol = std::move(*symbol);
    book.last_update_time = *time;
    book.last_update_id = message.data.u;
    book.bids = std::move(message.data.bids);
    book.asks = std::move(message.data.asks);
    book.exchange = exchange;
    return book;
}

std::expected<market::UnifiedPublicTrade, Error> into_unified(const Trade& trade, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    auto symbol = unified_symbol(trade.symbol, symbols, exchange);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    market::UnifiedPublicTrade out;
    if (trade.side == "Buy")
        out.side = ent::order::OrderSide::Buy;
    else if (trade.side == "Sell")
        out.side = ent::order::OrderSide::Sell;
    else
        return std::unexpected(Error(fmt::format("invalid side: {}", trade.side)));
    auto time = time_of(trade.time);
    if (!time)
        return std::unexpected(std::move(time.error()));
    out.id = trade.id;
    out.price = trade.price;
    out.quantity = trade.size;
    out.symbol = std::move(*symbol);
    out.exchange = exchange;
    out.timestamp = *time;
    return out;
}

std::expected<std::vector<market::UnifiedPublicTrade>, Error> into_unified(const std::vector<Trade>& trades,
                                                                          ent::Exchange exchange,
                                                                          const SymbolInfoMap& symbols) {
    std::vector<market::UnifiedPublicTrade> out;
    out.reserve(trades.size());
    for (const auto& trade : trades) {
        auto one = into_unified(trade, exchange, symbols);
        if (!one)
            return std::unexpected(std::move(one.error()));
        out.push_back(std::move(*one));
    }
    return out;
}

std::expected<market::UnifiedCandle, Error> into_unified(const Kline& kline, const SymbolInfoMap& symbols,
                                                        ent::Exchange exchange, const std::string& symbol) {
    auto found = symbols.find(symbol);
    if (found == symbols.end())
        return std::unexpected(Error(fmt::format("{} not found in symbol info", symbol)));
    auto start = time_of(kline.start);
    auto end = time_of(kline.end);
    if (!start)
        return std::unexpected(std::move(start.error()));
    if (!end)
        return std::unexpected(std::move(end.error()));
    market::UnifiedCandle candle;
    candle.symbol = found->second.symbol;
    candle.start_time = *start;
    candle.end_time = *end;
    candle.open = kline.open;
    candle.high = kline.high;
    candle.low = kline.low;
    candle.close = kline.close;
    candle.volume = kline.volume;
    candle.is_closed = kline.confirm;
    candle.interval = kline.interval;
    candle.exchange = exchange;
    return candle;
}

std::expected<market::UnifiedFundingRate, Error> into_unified(const FundingRate& rate, ent::Exchange exchange,
                                                             const SymbolInfoMap& symbols) {
    auto symbol = unified_symbol(rate.symbol, symbols);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    if (!rate.funding_rate)
        return std::unexpected(Error(fmt::format("no funding rate for {}", rate.symbol)));
    auto next = time_of(rate.next_funding_time.value_or(0));
    if (!next)
        return std::unexpected(std::move(next.error()));
    market::UnifiedFundingRate out;
    out.symbol = std::move(*symbol);
    out.exchange = exchange;
    out.mark_price = rate.mark_price;
    out.index_price = rate.index_price;
    out.funding_rate = *rate.funding_rate;
    out.next_funding_time = *next;
    return out;
}

std::optional<FundingRate> FundingCarry::merge(FundingRate update) {
    auto [found, fresh] = last_.try_emplace(update.symbol, update);
    FundingRate& known = found->second;
    if (!fresh) {
        if (update.mark_price)
            known.mark_price = update.mark_price;
        if (update.index_price)
            known.index_price = update.index_price;
        if (update.funding_rate)
            known.funding_rate = update.funding_rate;
        if (update.next_funding_time)
            known.next_funding_time = update.next_funding_time;
    }
    if (!known.funding_rate)
        return std::nullopt;
    return known;
}

std::expected<market::UnifiedTicker, Error> into_unified(const TickerMessage& message, ent::Exchange exchange,
                                                        const SymbolInfoMap& symbols) {
    auto symbol = unified_symbol(message.data.symbol, symbols, exchange);
    if (!symbol)
        return std::unexpected(std::move(symbol.error()));
    auto time = time_of(message.ts);
    if (!time)
        return std::unexpected(std::move(time.error()));
    const auto& t = message.data;
    market::UnifiedTicker out;
    out.symbol = std::move(*symbol);
    out.exchange = exchange;
    out.timestamp = *time;
    out.delta = t.delta;
    out.gamma = t.gamma;
    out.vega = t.vega;
    out.theta = t.theta;
    out.ask_iv = t.ask_iv;
    out.bid_iv = t.bid_iv;
    out.mark_iv = t.mark_price_iv;
    out.last_price = t.last_price;
    out.mark_price = t.mark_price;
    out.index_price = t.index_price;
    out.best_bid_price = t.bid_price;
    out.best_bid_size = t.bid_size;
    out.best_ask_price = t.ask_price;
    out.best_ask_size = t.ask_size;
    out.volume_24h = t.volume24h;
    out.open_interest = t.open_interest;
    return out;
}

std::string debug_string(const OrderBookMessage& message) {
    return fmt::format("PublicWsResponse {{ data_type: {:?}, ts: {}, topic: {:?}, data: OrderBook {{ u: {}, symbol: "
                       "{:?}, seq: {}, bids: {} levels, asks: {} levels }} }}",
                       message.data_type, message.ts, message.topic, message.data.u, message.data.symbol,
                       message.data.seq ? std::to_string(*message.data.seq) : std::string("None"),
                       message.data.bids.size(), message.data.asks.size());
}

} // namespace vx_exchanges::bybit::models
