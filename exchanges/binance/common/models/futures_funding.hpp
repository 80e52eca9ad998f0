#pragma once

// The mark price and funding of a Binance perpetual contract (GET
// /fapi/v1/premiumIndex, /dapi/v1/premiumIndex), and its conversion into a
// unified funding rate.
// https://developers.binance.com/docs/derivatives/usds-margined-futures/market-data/rest-api/Mark-Price
// https://developers.binance.com/docs/derivatives/coin-margined-futures/market-data/Index-Price-and-Mark-Price

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "kit/json_fields.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::models::futures {

struct PremiumIndex {
    std::string symbol;
    double mark_price = 0;
    double index_price = 0;
    // "" on a COIN-M delivery contract, which has no funding: absent.
    std::optional<double> last_funding_rate;
    std::uint64_t next_funding_time = 0;
    std::uint64_t time = 0;
};

constexpr auto json_record(vx_core::json::For<PremiumIndex>) {
    namespace json = vx_core::json;
    using T = PremiumIndex;
    return json::record("PremiumIndex", json::field("symbol", &T::symbol),
                        kit::text_number("mark_price", &T::mark_price).alias("markPrice"),
                        kit::text_number("index_price", &T::index_price).alias("indexPrice"),
                        json::field("last_funding_rate", &T::last_funding_rate)
                            .alias("lastFundingRate")
                            .read_with<&vx_core::utils::deserializer::string_or_float_opt::deserialize>(),
                        json::field("next_funding_time", &T::next_funding_time).alias("nextFundingTime"),
                        json::field("time", &T::time));
}

// The pair found under the record's symbol ("Symbol {} not found"), the
// mark and index prices, the last funding rate and the next funding time; a
// contract without funding (a delivery contract) fails with "No funding rate
// for {}".
std::expected<vx_core::domain::exchanges::entities::market::UnifiedFundingRate, vx_core::utils::Error> into_unified(
    const PremiumIndex& index, vx_core::domain::exchanges::entities::Exchange exchange,
    const vx_core::domain::exchanges::SymbolInfoMap& symbols);

} // namespace vx_exchanges::binance::models::futures
