#include "zorvane/datahub/exchange/datahub_exchange.hpp"

namespace zorvane::datahub::exchange {

namespace entities = vx_core::domain::exchanges::entities;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::Interval;
using entities::market::UnifiedCandle;
using entities::market::UnifiedPublicTrade;
using entities::order::OrderSide;
using vx_core::utils::time::UtcDateTime;

Task<Result<std::vector<UnifiedCandle>>> DatahubExchange::candle(CurrencyPair symbol, Interval interval,
                                                                 Exchange exchange, UtcDateTime start_time,
                                                                 UtcDateTime end_time) const {
    co_return co_await inner_.candle(std::move(symbol), interval, exchange, start_time, end_time);
}

Task<Result<std::vector<UnifiedPublicTrade>>> DatahubExchange::trade(CurrencyPair /*symbol*/, OrderSide /*side*/,
                                                                     Exchange /*exchange*/) const {
    co_return fail(kTradeNotSupported);
}

std::string DatahubExchange::debug_string() const { return "DatahubExchange { inner: \"::datahub::Datahub\" }"; }

} // namespace zorvane::datahub::exchange
