#pragma once

// OKX's option public streams: order books of one option
// (BTC-USD-240329-50000-C), trades of every option of a family
// ("option-trades", BTC-USD) and option summaries of a family ("opt-summary")
// as unified tickers of the options asked for; no candles and no funding
// rates. A unified request names its option by the parameters
// "option_delivery_date", "option_price" and "option_type"; records carry the
// base and the quote with date, strike and type (BTC / USD-240329-50000-C).
// https://www.okx.com/docs-v5/en/#public-data-websocket-option-trades-channel

#include <string_view>

#include "okx/common/ws/public_client.hpp"
#include "okx/option/rest/client.hpp"

namespace vx_exchanges::okx::option::ws::public_::client {

struct Market {
    using RestClient = okx::option::rest::client::Client;
    static constexpr API api = API::Option;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxOption;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxOption;
    static constexpr std::string_view market_data_target = "vx_exchanges::okx::option::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::okx::option::ws::public::unified_market_data";
    static constexpr bool funding_rates = false;
};

using Client = okx::ws::PublicClient<Market>;

} // namespace vx_exchanges::okx::option::ws::public_::client

extern template class vx_exchanges::okx::ws::PublicClient<vx_exchanges::okx::option::ws::public_::client::Market>;
