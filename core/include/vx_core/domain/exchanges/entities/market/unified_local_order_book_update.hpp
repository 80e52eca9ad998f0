#pragma once

// The state of one exchange's aggregated local order book after a change.

#include <cstdint>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_core::domain::exchanges::entities::market {

struct LocalLevel {
    double price = 0.0;
    double quantity = 0.0;

    friend bool operator==(const LocalLevel&, const LocalLevel&) = default;
};

struct UnifiedLocalOrderBookUpdate {
    std::vector<LocalLevel> bids;
    std::vector<LocalLevel> asks;
    double best_bid = 0.0;
    double best_ask = 0.0;
    double spread = 0.0;
    std::uint64_t depth = 0;
    std::int64_t timestamp = 0; // UTC seconds since the epoch when it was built
    Exchange exchange = Exchange::BinanceSpot;

    friend bool operator==(const UnifiedLocalOrderBookUpdate&, const UnifiedLocalOrderBookUpdate&) = default;
};

} // namespace vx_core::domain::exchanges::entities::market
