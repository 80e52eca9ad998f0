#pragma once

// Binance's options public streams ("fstream.binance.com/market/ws", the
// books on "/public/ws"): trades of an underlying ("BTC@trade"), the local order book of an option (a REST
// snapshot from "/eapi/v1/depth" continued by the depth updates) and its
// tickers. No candles, no funding rates. Unified requests name an option by
// the underlying pair and the parameters "option_delivery_date" (epoch
// milliseconds), "option_price" and "option_type"; unified records carry the
// pair {underlying, "<yymmdd>-<strike>-<C|P>"}.
// https://developers.binance.com/docs/derivatives/option/websocket-market-streams

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "binance/common/ws/public_client.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/option/ws/public/models.hpp"

namespace vx_exchanges::binance::option::ws::public_::client {

namespace ent = vx_core::domain::exchanges::entities;
namespace md = vx_core::domain::exchanges::market_data;

struct Market {
    using RestClient = rest::client::Client;
    using TradeRecord = models::Trade;
    using BookRecord = models::OrderBook;
    using TickerRecord = models::Ticker;
    static constexpr API api = API::Option;
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceOption;
    static constexpr bool funding_rates = false;
    static constexpr bool candles = false;
    static constexpr binance::ws::BookRule book_rule = binance::ws::BookRule::PreviousId;
    static constexpr std::string_view depth_path = "/eapi/v1/depth";
    static constexpr binance::ws::models::Conversions conversions{exchange, "Symbol not found", "Symbol not found"};
    static constexpr std::string_view market_data_target = "vx_exchanges::binance::option::ws::public::market_data";
    static constexpr std::string_view unified_target = "vx_exchanges::binance::option::ws::public::unified_market_data";

    // Trades stream per underlying: "<base>@trade", the base as given.
    static std::string trade_topic(const ent::CurrencyPair& pair) { return pair.base + "@trade"; }
    // An underlying is listed when one of its options is.
    static std::expected<void, vx_core::utils::Error> trade_listed(const ent::CurrencyPair& pair,
                                                                   const models::SymbolInfoMap& symbols);
    // Books: the option's pair, with "depth" and "speed" only.
    static std::vector<md::SymbolSubscription> venue_book_requests(std::vector<md::SymbolSubscription> requests);
    // Tickers: the option's pair, with the request's parameters.
    static md::SymbolSubscription venue_ticker_request(md::SymbolSubscription request);

    static auto unified_trade(const TradeRecord& trade, const models::SymbolInfoMap& symbols) {
        return models::into_unified(trade, symbols);
    }
    static auto unified_book(const BookRecord& book, const models::SymbolInfoMap& symbols) {
        return models::into_unified(book, symbols, exchange);
    }
    static auto unified_ticker(const TickerRecord& ticker, const models::SymbolInfoMap& symbols) {
        return models::into_unified(ticker, symbols);
    }
};

// {underlying, "<yymmdd>-<strike>-<C|P>"} from the option parameters
// ("--" without any).
ent::CurrencyPair option_pair(const ent::CurrencyPair& pair, const std::optional<md::SubscriptionParams>& params);

using Client = binance::ws::PublicClient<Market>;
using Config = binance::ws::PublicConfig;

} // namespace vx_exchanges::binance::option::ws::public_::client

extern template class vx_exchanges::binance::ws::PublicClient<vx_exchanges::binance::option::ws::public_::client::Market>;
