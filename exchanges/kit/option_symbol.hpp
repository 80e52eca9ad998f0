#pragma once

// The option an order or a query names: venues take the pair's base (and
// OKX its quote) and three extra parameters, "option_delivery_date" (epoch
// milliseconds, written as the venue's date code), "option_price" (the
// strike, verbatim) and "option_type" ("C" for c or call in any letter
// case, "P" for any other text). An absent parameter leaves its part empty,
// and so does a date that is not a millisecond count in range; the venue
// then finds no such option.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

struct OptionParts {
    std::string date;   // 240628 on Binance and OKX, 28JUN24 on Bybit
    bool date_given = false; // a date was named, even if it did not read
    std::string strike; // 60000
    std::string letter; // C, P or empty
};

OptionParts option_parts(const std::optional<vx_core::domain::exchanges::entities::order::ExtraParams>& params,
                         vx_core::domain::exchanges::entities::Exchange exchange);

// The option as a pair of the given base and date-strike-letter as quote,
// which the venue's spelling joins with "-": BTC-240628-60000-C.
vx_core::domain::exchanges::entities::CurrencyPair option_pair(
    const vx_core::domain::exchanges::entities::CurrencyPair& pair,
    const std::optional<vx_core::domain::exchanges::entities::order::ExtraParams>& params,
    vx_core::domain::exchanges::entities::Exchange exchange);

// The four parts of a venue's option symbol (BTC-240628-60000-C): the first
// three dashes divide, the fourth part keeps the rest, empty parts count.
// Fewer than three dashes: "Failed to extract option info from symbol {}".
std::expected<std::array<std::string_view, 4>, vx_core::utils::Error> split_option_symbol(std::string_view symbol);

} // namespace vx_exchanges::kit
