#pragma once

#include <string>
#include <string_view>

#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_core::utils::time {

// The option venues' expiry codes for an expiry given as decimal epoch
// milliseconds: 240329 (Binance, OKX), 29MAR24 (Bybit, a day below 10 in one
// digit: 5JAN24), 20240329 (Gate.io). Other markets get "NOTIMPLEMENTED" and a warning;
// text that is not a millisecond count in range gives an empty code.
std::string get_option_delivery_date(std::string_view expiry_millis, domain::exchanges::entities::Exchange exchange);

} // namespace vx_core::utils::time
