#pragma once

// A ticker snapshot of one option instrument. The engine passes it on to
// subscribers without reading it; each venue fills what it sends.

#include <optional>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace vx_core::domain::exchanges::entities::market {

struct UnifiedTicker {
    CurrencyPair symbol;
    Exchange exchange = Exchange::BinanceOption;
    utils::time::UtcDateTime timestamp{};
    std::optional<double> last_price;
    std::optional<double> mark_price;
    std::optional<double> index_price;
    std::optional<double> best_bid_price;
    std::optional<double> best_bid_size;
    std::optional<double> best_ask_price;
    std::optional<double> best_ask_size;
    std::optional<double> volume_24h;
    std::optional<double> open_interest;
    std::optional<double> mark_iv;
    std::optional<double> bid_iv;
    std::optional<double> ask_iv;
    std::optional<double> delta;
    std::optional<double> gamma;
    std::optional<double> vega;
    std::optional<double> theta;

    friend bool operator==(const UnifiedTicker&, const UnifiedTicker&) = default;
};

} // namespace vx_core::domain::exchanges::entities::market
