#pragma once

// What a market-data subscription names: a symbol, for candles an interval,
// and parameters the venue interprets (such as "depth").

#include <map>
#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"

namespace vx_core::domain::exchanges::market_data {

using SubscriptionParams = std::map<std::string, std::string>;

struct SymbolSubscription {
    entities::CurrencyPair symbol;
    std::optional<SubscriptionParams> params;
};

struct CandleSubscription {
    entities::CurrencyPair symbol;
    std::string interval; // the interval's display text, "1m"
    std::optional<SubscriptionParams> params;
};

// Tickers and funding rates: a symbol, or every symbol of the market when absent.
struct SubscriptionEntry {
    std::optional<entities::CurrencyPair> symbol;
    std::optional<SubscriptionParams> params;
};

} // namespace vx_core::domain::exchanges::market_data
