#pragma once

#include <optional>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/json/record.hpp"
#include "vx_core/utils/time/date_time_json.hpp"

namespace vx_core::domain::exchanges::entities::market {

// The funding state of a perpetual contract.
struct UnifiedFundingRate {
    CurrencyPair symbol;
    Exchange exchange = Exchange::BinanceSpot;
    std::optional<double> mark_price;
    std::optional<double> index_price;
    double funding_rate = 0.0;
    utils::time::UtcDateTime next_funding_time{};

    friend bool operator==(const UnifiedFundingRate&, const UnifiedFundingRate&) = default;
};

// JSON: read (and written, by the connectors that fill it from their own
// records) with these keys; also read as an array of the 6 values.
constexpr auto json_record(json::For<UnifiedFundingRate>) {
    using F = UnifiedFundingRate;
    return json::record("UnifiedFundingRate", json::field("symbol", &F::symbol),
                        json::field("exchange", &F::exchange), json::field("mark_price", &F::mark_price),
                        json::field("index_price", &F::index_price),
                        json::field("funding_rate", &F::funding_rate),
                        json::field("next_funding_time", &F::next_funding_time));
}

} // namespace vx_core::domain::exchanges::entities::market
