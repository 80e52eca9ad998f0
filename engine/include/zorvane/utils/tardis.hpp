#pragma once

// Between the run's exchanges and Tardis Machine's: exchange ids both ways
// and a trade bar into the run's candle.

#include <string_view>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "zorvane/error.hpp"
#include "zorvane/runtime/feed/tardis_message.hpp"

namespace zorvane::utils::tardis {

// "bybit" for bybit_linear; the 14 markets Tardis carries, else "Not supported yet".
Result<std::string_view> convert_core_exchange_to_tardis_exchange(vx_core::domain::exchanges::entities::Exchange exchange);

// The same table read backwards; any other id fails with "not supported yet".
Result<vx_core::domain::exchanges::entities::Exchange> convert_tardis_exchange_to_core_exchange(
    std::string_view tardis_exchange);

// A bar length in milliseconds (500 is a tick, a month 28 days); any other
// fails with "Not a valid interval duration".
Result<vx_core::domain::exchanges::entities::market::Interval> convert_interval_millis(std::uint64_t millis);

// The data type of an interval's bars: "trade_bar_" + whole minutes + "m"
// (a tick gives trade_bar_0m).
std::string trade_bar_data_type(vx_core::domain::exchanges::entities::market::Interval interval);

// A closed candle of the pair the symbol information names for the bar's
// symbol. Fails with "{symbol} not found in symbol info", then the exchange
// and interval failures above, in that order.
Result<vx_core::domain::exchanges::entities::market::UnifiedCandle> convert_trade_bar_to_unified_candle(
    const runtime::feed::TradeBar& bar, const vx_core::domain::exchanges::SymbolInfoMap& symbol_info);

} // namespace zorvane::utils::tardis
