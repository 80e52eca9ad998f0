#pragma once

// The pushes of OKX's public streams, shared by every market: the envelope
// ({"arg": {"channel", "instId"}, "action", "data": [...]}) and the order
// book, trade, candle and funding-rate records, with their conversions into
// the unified records. Numbers OKX sends as text are read from text only (a
// bare number, null or "" fails the whole push).
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-trades-channel
// https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-candlesticks-channel
// https://www.okx.com/docs-v5/en/#public-data-websocket-funding-rate-channel

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_ticker.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/market_data/subscription.hpp"
#include "vx_core/domain/exchanges/unified.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::okx::ws::models {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;

// The subscription a public push belongs to: one instrument, or for the
// option trades and summaries an instrument family.
struct PushArgument {
    std::string channel;
    std::optional<std::string> inst_id;
    std::optional<std::string> inst_family;
    std::optional<std::string> inst_type;

    // What the push is about, for the log lines.
    std::string_view subject() const noexcept {
        return inst_id ? std::string_view(*inst_id) : inst_family ? std::string_view(*inst_family) : "";
    }
};

constexpr auto json_record(vx_core::json::For<PushArgument>) {
    namespace json = vx_core::json;
    return json::record("Argument", json::field("channel", &PushArgument::channel),
                        json::field("instId", &PushArgument::inst_id),
                        json::field("instFamily", &PushArgument::inst_family),
                        json::field("instType", &PushArgument::inst_type));
}

template <typename T>
struct Response {
    PushArgument arg;
    std::optional<std::string> action; // order books: "snapshot" or "update"
    std::vector<T> data;
};

template <typename T>
constexpr auto json_record(vx_core::json::For<Response<T>>) {
    namespace json = vx_core::json;
    using R = Response<T>;
    return json::record("Response", json::field("arg", &R::arg), json::field("action", &R::action),
                        json::field("data", &R::data));
}

// ["price", "size", "liquidated orders", "orders"]
struct Level {
    double price = 0.0;
    double size = 0.0;
    std::uint64_t liquidated_orders = 0;
    std::uint64_t orders = 0;
};

struct OrderBook {
    std::vector<Level> asks;
    std::vector<Level> bids;
    std::uint64_t ts = 0;
    std::optional<std::int64_t> checksum;
    // books5 names the instrument in every record; the other book channels
    // only in "arg".
    std::optional<std::string> inst_id;
};

constexpr auto json_record(vx_core::json::For<OrderBook>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("OrderBook", json::field("asks", &OrderBook::asks), json::field("bids", &OrderBook::bids),
                        json::field("ts", &OrderBook::ts).read_with<&de::de_str<std::uint64_t>>(),
                        json::field("checksum", &OrderBook::checksum), json::field("instId", &OrderBook::inst_id));
}

struct Trade {
    std::string trade_id;
    std::string inst_id;
    double px = 0.0;
    double sz = 0.0;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    std::uint64_t ts = 0;
};

constexpr auto json_record(vx_core::json::For<Trade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Trade", json::field("tradeId", &Trade::trade_id), json::field("instId", &Trade::inst_id),
                        json::field("px", &Trade::px).read_with<&de::de_str<double>>(),
                        json::field("sz", &Trade::sz).read_with<&de::de_str<double>>(),
                        json::field("side", &Trade::side),
                        json::field("ts", &Trade::ts).read_with<&de::de_str<std::uint64_t>>());
}

// [ts, o, h, l, c, vol, volCcy, volCcyQuote, confirm], every element text.
struct Candle {
    std::uint64_t start = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;             // in contracts or the base coin
    double volume_currency = 0.0;    // in the base coin (swaps) or the quote coin (spot)
    double volume_quote = 0.0;
    std::uint8_t confirm = 0;        // 1: the candle has closed
};

struct FundingRate {
    std::string inst_type;
    std::string inst_id;
    double funding_rate = 0.0;
    std::uint64_t funding_time = 0;
    std::optional<double> next_funding_rate; // "" since OKX stopped forecasting it
    std::uint64_t next_funding_time = 0;
};

constexpr auto json_record(vx_core::json::For<FundingRate>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using F = FundingRate;
    return json::record("FundingRate", json::field("instType", &F::inst_type), json::field("instId", &F::inst_id),
                        json::field("fundingRate", &F::funding_rate).read_with<&de::de_str<double>>(),
                        json::field("fundingTime", &F::funding_time).read_with<&de::de_str<std::uint64_t>>(),
                        json::field("nextFundingRate", &F::next_funding_rate)
                            .read_with<&de::de_str_accept_blank<double>>()
                            .or_default(),
                        json::field("nextFundingTime", &F::next_funding_time)
                            .read_with<&de::de_str<std::uint64_t>>());
}

// One trade of "option-trades" (every option of a family).
// https://www.okx.com/docs-v5/en/#public-data-websocket-option-trades-channel
struct OptionTrade {
    double fill_vol = 0.0;
    double fwd_px = 0.0;
    double idx_px = 0.0;
    std::string inst_family;
    std::string inst_id;
    double mark_px = 0.0;
    std::string opt_type;
    double px = 0.0;
    ent::order::OrderSide side = ent::order::OrderSide::Buy;
    double sz = 0.0;
    std::string trade_id;
    std::uint64_t ts = 0;
};

constexpr auto json_record(vx_core::json::For<OptionTrade>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using T = OptionTrade;
    constexpr auto text = &de::de_str<double>;
    return json::record("Trade", json::field("fillVol", &T::fill_vol).read_with<text>(),
                        json::field("fwdPx", &T::fwd_px).read_with<text>(),
                        json::field("idxPx", &T::idx_px).read_with<text>(), json::field("instFamily", &T::inst_family),
                        json::field("instId", &T::inst_id), json::field("markPx", &T::mark_px).read_with<text>(),
                        json::field("optType", &T::opt_type), json::field("px", &T::px).read_with<text>(),
                        json::field("side", &T::side), json::field("sz", &T::sz).read_with<text>(),
                        json::field("tradeId", &T::trade_id),
                        json::field("ts", &T::ts).read_with<&de::de_str<std::uint64_t>>());
}

// One option of "opt-summary" (every option of a family): greeks and
// implied volatilities.
// https://www.okx.com/docs-v5/en/#public-data-websocket-option-summary-channel
struct OptionSummary {
    std::string inst_id;
    std::string inst_type;
    std::string uly;
    double vega = 0.0;
    double theta = 0.0;
    double gamma = 0.0;
    double delta = 0.0;
    double gamma_bs = 0.0;
    double theta_bs = 0.0;
    double vega_bs = 0.0;
    double delta_bs = 0.0;
    std::uint64_t ts = 0;
    double fwd_px = 0.0;
    std::optional<double> real_vol;
    double mark_vol = 0.0;
    std::optional<double> bid_vol;
    std::optional<double> ask_vol;
    double lever = 0.0;
    std::optional<double> vol_level; // "volLv" in OKX's pushes
};

constexpr auto json_record(vx_core::json::For<OptionSummary>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    using S = OptionSummary;
    constexpr auto text = &de::de_str<double>;
    constexpr auto lenient = &de::string_or_float_opt::deserialize;
    return json::record(
        "Ticker", json::field("instId", &S::inst_id), json::field("instType", &S::inst_type), json::field("uly", &S::uly),
        json::field("vega", &S::vega).read_with<text>(), json::field("theta", &S::theta).read_with<text>(),
        json::field("gamma", &S::gamma).read_with<text>(), json::field("delta", &S::delta).read_with<text>(),
        json::field("gammaBS", &S::gamma_bs).read_with<text>(), json::field("thetaBS", &S::theta_bs).read_with<text>(),
        json::field("vegaBS", &S::vega_bs).read_with<text>(), json::field("deltaBS", &S::delta_bs).read_with<text>(),
        json::field("ts", &S::ts).read_with<&de::de_str<std::uint64_t>>(),
        json::field("fwdPx", &S::fwd_px).read_with<text>(), json::field("realVol", &S::real_vol).read_with<lenient>(),
        json::field("markVol", &S::mark_vol).read_with<text>(), json::field("bidVol", &S::bid_vol).read_with<lenient>(),
        json::field("askVol", &S::ask_vol).read_with<lenient>(), json::field("lever", &S::lever).read_with<text>(),
        json::field("volLv", &S::vol_level).alias("volLevel").read_with<lenient>().or_default());
}

using OrderBookMessage = Response<OrderBook>;
using OptionTradeMessage = Response<OptionTrade>;
using OptionSummaryMessage = Response<OptionSummary>;
using TradeMessage = Response<Trade>;
using CandleMessage = Response<Candle>;
using FundingRateMessage = Response<FundingRate>;


// `inst_id` and `action` come from the push ("snapshot" when it has none).
// Fails with "{inst_id} not found in symbol info" or "invalid data type: {}".
std::expected<ent::market::UnifiedOrderBook, vx_core::utils::Error> into_unified(const OrderBook& book,
                                                                                std::string_view inst_id,
                                                                                std::string_view action,
                                                                                ent::Exchange exchange,
                                                                                const SymbolInfoMap& symbols);
// Fails with "Symbol not found".
std::expected<ent::market::UnifiedPublicTrade, vx_core::utils::Error> into_unified(const Trade& trade,
                                                                                  ent::Exchange exchange,
                                                                                  const SymbolInfoMap& symbols);
// `inst_id` and `channel` ("candle1m") come from the push; the candle ends
// one millisecond before the next one starts. Fails with "{inst_id} not
// found in symbol info" or the channel's refusal.
std::expected<ent::market::UnifiedCandle, vx_core::utils::Error> into_unified(const Candle& candle,
                                                                             std::string_view inst_id,
                                                                             std::string_view channel,
                                                                             ent::Exchange exchange,
                                                                             const SymbolInfoMap& symbols);
// Fails with "Symbol not found".
std::expected<ent::market::UnifiedFundingRate, vx_core::utils::Error> into_unified(const FundingRate& rate,
                                                                                  ent::Exchange exchange,
                                                                                  const SymbolInfoMap& symbols);

// The unified pair of a listed option: the base, and the quote with the
// delivery date (yymmdd, UTC), strike and C or P ("BTC" / "USD-240329-50000-C",
// which OKX spells BTC-USD-240329-50000-C); an instrument without option
// details keeps its pair.
ent::CurrencyPair option_pair(const ent::market::UnifiedSymbolInfo& info);
// The unified pair a request names with the option parameters
// ("option_delivery_date", "option_price", "option_type").
ent::CurrencyPair option_pair(const ent::CurrencyPair& pair,
                              const std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams>& params);

// OkxOption, with the option's pair. Fail with "Symbol not found".
std::expected<ent::market::UnifiedPublicTrade, vx_core::utils::Error> into_unified(const OptionTrade& trade,
                                                                                  const SymbolInfoMap& symbols);
std::expected<ent::market::UnifiedTicker, vx_core::utils::Error> into_unified(const OptionSummary& summary,
                                                                             const SymbolInfoMap& symbols);

// The subscription parameters of a unified order-book request: "depth"
// (the request's, else the market's deepest book) and "speed" in
// milliseconds ("100ms") when given; nothing else of the request.
vx_core::domain::exchanges::market_data::SubscriptionParams book_params(
    const std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams>& requested,
    ent::Exchange exchange);

} // namespace vx_exchanges::okx::ws::models

template <>
struct vx_core::json::Codec<vx_exchanges::okx::ws::models::Level> {
    static bool read(Reader& r, vx_exchanges::okx::ws::models::Level& out);
};

template <>
struct vx_core::json::Codec<vx_exchanges::okx::ws::models::Candle> {
    static bool read(Reader& r, vx_exchanges::okx::ws::models::Candle& out);
};
