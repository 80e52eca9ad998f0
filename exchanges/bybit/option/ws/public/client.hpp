#pragma once

// Bybit's option public stream ("/v5/public/option"): order books (25
// levels unless told, 100 for unified books) and tickers of one option
// (BTC-29DEC23-40000-C), and trades of every option of a base coin
// (publicTrade.BTC). A unified request names its option by the parameters
// "option_delivery_date" (epoch milliseconds), "option_price" and
// "option_type", as the option REST client does; options have no klines and
// no funding rates.
// https://bybit-exchange.github.io/docs/v5/websocket/public/trade

#include <optional>
#include <string>
#include <string_view>

#include "bybit/common/ws/public_client.hpp"
#include "bybit/option/rest/client.hpp"

namespace vx_exchanges::bybit::option::ws::public_::client {

struct Market : bybit::ws::PublicMarketDefaults {
    using RestClient = rest::client::Client;
    static constexpr API api = API::OptionV5;
    static constexpr bybit::ws::ent::Exchange exchange = bybit::ws::ent::Exchange::BybitOption;
    static constexpr std::string_view market_data_target = "vx_exchanges::bybit::option::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::bybit::option::ws::public::unified_market_data";
    static constexpr std::string_view venue_depth = "25";
    static constexpr std::string_view unified_depth = "100";
    static constexpr bool candles = false;
    static constexpr bool option_tickers = true;
    // "BTC-29DEC23-40000-C" for the pair BTC / 29DEC23-40000-C.
    static std::string book_symbol(const bybit::ws::ent::CurrencyPair& pair);
    static std::string trade_symbol(const bybit::ws::ent::CurrencyPair& pair) { return pair.base; }
    static bybit::ws::ent::CurrencyPair instrument(const bybit::ws::ent::CurrencyPair& pair,
                                                   const std::optional<bybit::ws::md::SubscriptionParams>& params);
};

using Client = bybit::ws::PublicClient<Market>;

} // namespace vx_exchanges::bybit::option::ws::public_::client

extern template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::option::ws::public_::client::Market>;
