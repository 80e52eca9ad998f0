#pragma once

// Gate.io's funding rate of one perpetual contract, as the futures REST
// clients read it from the contract for the funding-rate streams.
// https://www.gate.io/docs/developers/apiv4/en/#get-a-single-contract

#include <cmath>
#include <expected>

#include <fmt/format.h>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/utils/time/date_time_json.hpp"

namespace vx_exchanges::gateio::fr_model {

struct FundingRate {
    vx_core::domain::exchanges::entities::CurrencyPair symbol;
    double funding_rate = 0;
    vx_core::utils::time::UtcDateTime next_funding_time{};
    double mark_price = 0;
    double index_price = 0;
    vx_core::domain::exchanges::entities::Exchange exchange = vx_core::domain::exchanges::entities::Exchange::GateIoLinear;

    friend bool operator==(const FundingRate&, const FundingRate&) = default;
};

// Written (for logs and the streams) under the field names.
constexpr auto json_record(vx_core::json::For<FundingRate>) {
    namespace json = vx_core::json;
    return json::record("FundingRate", json::field("symbol", &FundingRate::symbol),
                        json::field("funding_rate", &FundingRate::funding_rate),
                        json::field("next_funding_time", &FundingRate::next_funding_time),
                        json::field("mark_price", &FundingRate::mark_price),
                        json::field("index_price", &FundingRate::index_price),
                        json::field("exchange", &FundingRate::exchange));
}

// The same six values; a funding rate that is not a finite number is refused.
inline std::expected<vx_core::domain::exchanges::entities::market::UnifiedFundingRate, vx_core::utils::Error>
into_unified(const FundingRate& rate) {
    if (!std::isfinite(rate.funding_rate))
        return std::unexpected(vx_core::utils::Error(
            fmt::format("The funding rate of {} is not a number: {}",
                        vx_core::domain::exchanges::entities::to_string(rate.symbol), rate.funding_rate)));
    vx_core::domain::exchanges::entities::market::UnifiedFundingRate unified;
    unified.symbol = rate.symbol;
    unified.exchange = rate.exchange;
    unified.mark_price = rate.mark_price;
    unified.index_price = rate.index_price;
    unified.funding_rate = rate.funding_rate;
    unified.next_funding_time = rate.next_funding_time;
    return unified;
}

// What a futures funding-rate stream asks of its market's REST client.
class FundingRateClient {
public:
    virtual ~FundingRateClient() = default;
    // Every failure comes back as a Send error naming what failed.
    virtual boost::asio::awaitable<std::expected<FundingRate, vx_core::domain::exchanges::common::ExchangeError>>
    get_fundingrate(const vx_core::domain::exchanges::entities::CurrencyPair& symbol) const = 0;
};

} // namespace vx_exchanges::gateio::fr_model
