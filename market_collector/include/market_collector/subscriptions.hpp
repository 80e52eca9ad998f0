#pragma once

// The requests of the market collector's caller: one record per kind, each
// listing its elements (one stream of one exchange). The same records serve
// subscribing and unsubscribing; an unsubscription is matched by key only
// (exchange and pair, plus the interval for candles, and the record's symbol
// and depth for an aggregated book).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vx_core/domain/exchanges/aggregation/market_aggregator.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"

namespace market_collector::interactor {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::market_aggregator::OrderBookSubscriptionParams;
using TextMap = std::map<std::string, std::string>;

struct AggregatedOrderBookSubscription {
    std::vector<std::pair<ent::Exchange, OrderBookSubscriptionParams>> exchanges;
    ent::CurrencyPair symbol;
    std::uint64_t depth = 0;
};

struct OrderBookSubscription {
    std::vector<std::tuple<ent::Exchange, ent::CurrencyPair, OrderBookSubscriptionParams>> exchanges;
};

struct CandleSubscription {
    std::vector<std::tuple<ent::Exchange, ent::CurrencyPair, ent::market::Interval, std::optional<TextMap>>> exchanges;
};

struct TradeSubscription {
    std::vector<std::tuple<ent::Exchange, ent::CurrencyPair, std::optional<TextMap>>> exchanges;
};

// Debug texts: the record's name and its fields, each element as a tuple.
std::string debug_string(const AggregatedOrderBookSubscription& record);
std::string debug_string(const OrderBookSubscription& record);
std::string debug_string(const CandleSubscription& record);
std::string debug_string(const TradeSubscription& record);

std::string debug_string(const std::pair<ent::Exchange, OrderBookSubscriptionParams>& element);
std::string debug_string(const std::tuple<ent::Exchange, ent::CurrencyPair, OrderBookSubscriptionParams>& element);
std::string debug_string(
    const std::tuple<ent::Exchange, ent::CurrencyPair, ent::market::Interval, std::optional<TextMap>>& element);
std::string debug_string(const std::tuple<ent::Exchange, ent::CurrencyPair, std::optional<TextMap>>& element);

} // namespace market_collector::interactor
