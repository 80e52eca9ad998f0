#pragma once

// Gate.io's funding rate of one perpetual contract, as the futures REST
// clients read it from the contract for the funding-rate streams.
// https://www.gate.io/docs/developers/apiv4/en/#get-a-single-contract

#include <expected>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/utils/time/date_time.hpp"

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

inline vx_core::domain::exchanges::entities::market::UnifiedFundingRate into_unified(const FundingRate& rate) {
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
