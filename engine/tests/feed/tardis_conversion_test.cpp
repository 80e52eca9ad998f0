// Trade bars and subscriptions without a server: exchange ids both ways,
// interval lengths, message decoding, the subscription address and the
// reconnection waits.

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vx_core/json/json.hpp"
#include "zorvane/runtime/feed/candle_feed.hpp"
#include "zorvane/runtime/feed/tardis_client.hpp"
#include "zorvane/utils/tardis.hpp"

namespace {

namespace entities = vx_core::domain::exchanges::entities;
namespace feed = zorvane::runtime::feed;
namespace tardis = zorvane::utils::tardis;
using entities::CurrencyPair;
using entities::Exchange;
using entities::market::Interval;
using entities::market::UnifiedSymbolInfo;
using vx_core::domain::exchanges::SymbolInfoMap;

std::string bar_json(std::string_view symbol = "BTCUSDT", std::string_view exchange = "bybit",
                     std::uint64_t interval = 60'000) {
    return fmt::format(R"({{"type":"trade_bar","symbol":"{}","exchange":"{}","name":"trade_bar_1m","interval":{},)"
                       R"("open":42000.5,"high":42100,"low":41950.25,"close":42050.75,"volume":12.5,)"
                       R"("buyVolume":7.25,"sellVolume":5.25,"trades":321,"vwap":42031.1,)"
                       R"("openTimestamp":"2024-01-02T00:00:00.000Z","closeTimestamp":"2024-01-02T00:01:00.000Z",)"
                       R"("timestamp":"2024-01-02T00:01:00.000Z","localTimestamp":"2024-01-02T00:01:00.120Z"}})",
                       symbol, exchange, interval);
}

feed::TradeBar decode_bar(const std::string& text) {
    auto message = vx_core::json::from_str<feed::Message>(text);
    EXPECT_TRUE(message.has_value()) << (message ? "" : message.error().to_string());
    return message ? std::get<feed::TradeBar>(*message) : feed::TradeBar{};
}

SymbolInfoMap btc_usdt_symbols() {
    UnifiedSymbolInfo info;
    info.symbol = CurrencyPair("BTC", "USDT");
    info.exchange = Exchange::BybitLinear;
    return {{"BTCUSDT", info}};
}

TEST(TardisExchange, MapsTheFourteenCarriedMarketsBothWays) {
    struct Row {
        Exchange exchange;
        const char* id;
    };
    const Row rows[] = {
        {Exchange::BinanceSpot, "binance"},          {Exchange::BinanceLinear, "binance-futures"},
        {Exchange::BinanceInverse, "binance-delivery"}, {Exchange::BinanceOption, "binance-options"},
        {Exchange::BybitSpot, "bybit-spot"},         {Exchange::BybitLinear, "bybit"},
        {Exchange::BybitOption, "bybit-options"},    {Exchange::OkxSpot, "okex"},
        {Exchange::OkxLinear, "okex-swap"},          {Exchange::OkxInverse, "okex-futures"},
        {Exchange::OkxOption, "okex-options"},       {Exchange::KucoinSpot, "kucoin"},
        {Exchange::GateIoSpot, "gate-io"},           {Exchange::GateIoLinear, "gate-io-futures"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(tardis::convert_core_exchange_to_tardis_exchange(row.exchange).value(), row.id);
        EXPECT_EQ(tardis::convert_tardis_exchange_to_core_exchange(row.id).value(), row.exchange);
    }
    int unsupported = 0;
    for (const Exchange exchange : entities::all_exchanges()) {
        auto id = tardis::convert_core_exchange_to_tardis_exchange(exchange);
        if (!id) {
            ++unsupported;
            EXPECT_EQ(id.error().message(), "Not supported yet") << entities::to_string(exchange);
        }
    }
    EXPECT_EQ(unsupported, 14);
    EXPECT_EQ(tardis::convert_tardis_exchange_to_core_exchange("deribit").error().message(), "not supported yet");
}

TEST(TardisInterval, MillisecondsAndDataTypes) {
    struct Row {
        std::uint64_t millis;
        Interval interval;
        const char* data_type;
    };
    const Row rows[] = {
        {500, Interval::Tick, "trade_bar_0m"},
        {60'000, Interval::OneMinute, "trade_bar_1m"},
        {180'000, Interval::ThreeMinute, "trade_bar_3m"},
        {300'000, Interval::FiveMinute, "trade_bar_5m"},
        {900'000, Interval::FifteenMinute, "trade_bar_15m"},
        {1'800'000, Interval::ThirtyMinute, "trade_bar_30m"},
        {3'600'000, Interval::OneHour, "trade_bar_60m"},
        {7'200'000, Interval::TwoHour, "trade_bar_120m"},
        {14'400'000, Interval::FourHour, "trade_bar_240m"},
        {21'600'000, Interval::SixHour, "trade_bar_360m"},
        {43'200'000, Interval::TwelveHour, "trade_bar_720m"},
        {86'400'000, Interval::OneDay, "trade_bar_1440m"},
        {259'200'000, Interval::ThreeDay, "trade_bar_4320m"},
        {604'800'000, Interval::OneWeek, "trade_bar_10080m"},
        {2'419'200'000, Interval::OneMonth, "trade_bar_40320m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data_type);
        EXPECT_EQ(tardis::convert_interval_millis(row.millis).value(), row.interval);
        EXPECT_EQ(tardis::trade_bar_data_type(row.interval), row.data_type);
    }
    for (const std::uint64_t millis : {0ULL, 1'000ULL, 120'000ULL, 2'592'000'000ULL})
        EXPECT_EQ(tardis::convert_interval_millis(millis).error().message(), "Not a valid interval duration")
            << millis;
}

TEST(TradeBarConversion, ABarBecomesAClosedCandleOfTheRunsPair) {
    const auto bar = decode_bar(bar_json());
    auto candle = tardis::convert_trade_bar_to_unified_candle(bar, btc_usdt_symbols());
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    EXPECT_EQ(candle->start_time, vx_core::utils::time::parse_rfc3339("2024-01-02T00:00:00Z").value());
    EXPECT_EQ(candle->end_time, vx_core::utils::time::parse_rfc3339("2024-01-02T00:01:00Z").value());
    EXPECT_EQ(candle->open, 42000.5);
    EXPECT_EQ(candle->high, 42100.0);
    EXPECT_EQ(candle->low, 41950.25);
    EXPECT_EQ(candle->close, 42050.75);
    EXPECT_EQ(candle->volume, 12.5); // not the buy or sell volume
    EXPECT_EQ(candle->trade_count, 321U);
    EXPECT_TRUE(candle->is_closed);
    EXPECT_EQ(candle->symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(candle->exchange, Exchange::BybitLinear);
    EXPECT_EQ(candle->interval, Interval::OneMinute);
}

TEST(TradeBarConversion, FailuresInTheirOrder) {
    struct Row {
        const char* name;
        std::string json;
        const char* error;
    };
    const Row rows[] = {
        {"unknown symbol first", bar_json("ETHUSDT", "deribit", 120'000), "ETHUSDT not found in symbol info"},
        {"then the exchange", bar_json("BTCUSDT", "deribit", 120'000), "not supported yet"},
        {"then the interval", bar_json("BTCUSDT", "bybit", 120'000), "Not a valid interval duration"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto candle = tardis::convert_trade_bar_to_unified_candle(decode_bar(row.json), btc_usdt_symbols());
        ASSERT_FALSE(candle.has_value());
        EXPECT_EQ(candle.error().message(), row.error);
    }
}

TEST(TardisMessage, OtherTypesAreToldApartAndBrokenOnesFail) {
    auto trade = vx_core::json::from_str<feed::Message>(R"({"type":"trade","symbol":"BTCUSDT","exchange":"bybit",)"
                                                        R"("price":42000,"amount":0.1})");
    ASSERT_TRUE(trade.has_value());
    EXPECT_EQ(feed::debug_string(*trade), R"(Trade { symbol: Some("BTCUSDT"), exchange: Some("bybit") })");
    for (const char* type : {"book_change", "derivative_ticker", "book_snapshot", "disconnect"}) {
        auto other = vx_core::json::from_str<feed::Message>(fmt::format(R"({{"type":"{}"}})", type));
        ASSERT_TRUE(other.has_value()) << type;
        EXPECT_FALSE(std::holds_alternative<feed::TradeBar>(*other));
    }

    std::string missing_vwap = bar_json();
    missing_vwap.erase(missing_vwap.find(R"("vwap":42031.1,)"), std::string_view(R"("vwap":42031.1,)").size());
    auto broken = vx_core::json::from_str<feed::Message>(missing_vwap);
    ASSERT_FALSE(broken.has_value());
    EXPECT_NE(broken.error().to_string().find("missing field `vwap`"), std::string::npos) << broken.error().to_string();

    EXPECT_FALSE(vx_core::json::from_str<feed::Message>(R"({"type":"quote"})").has_value());
    EXPECT_FALSE(vx_core::json::from_str<feed::Message>("not json").has_value());
}

TEST(Subscription, OneEntryPerIntervalInOneEncodedOptionsValue) {
    const std::vector<Interval> intervals{Interval::OneMinute, Interval::FiveMinute};
    auto options = feed::subscription_options(Exchange::BybitLinear, CurrencyPair("BTC", "USDT"), intervals);
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(vx_core::json::to_string(*options),
              R"([{"exchange":"bybit","symbols":["BTCUSDT"],"dataTypes":["trade_bar_1m"]},)"
              R"({"exchange":"bybit","symbols":["BTCUSDT"],"dataTypes":["trade_bar_5m"]}])");

    const feed::TardisClient client("wss://tardis.test:8001");
    EXPECT_EQ(client.address({options->front()}),
              "wss://tardis.test:8001/ws-stream-normalized?options="
              "%5B%7B%22exchange%22%3A%22bybit%22%2C%22symbols%22%3A%5B%22BTCUSDT%22%5D%2C%22dataTypes%22%3A%5B%22"
              "trade_bar_1m%22%5D%7D%5D");
    EXPECT_EQ(feed::subscription_text(*options), "[bybit [BTCUSDT] [trade_bar_1m], bybit [BTCUSDT] [trade_bar_5m]]");

    // The encoder leaves only the unreserved characters alone.
    feed::StreamOptions odd{"a-b.c_d~e f/+", {}, {}, std::nullopt, std::nullopt};
    EXPECT_EQ(feed::encode_options({odd}),
              "%5B%7B%22exchange%22%3A%22a-b.c_d~e%20f%2F%2B%22%2C%22symbols%22%3A%5B%5D%2C%22dataTypes%22%3A%5B%5D%7D%5D");
}

TEST(Subscription, ExchangesTardisDoesNotCarryFailBeforeAnything) {
    const std::vector<Interval> intervals{Interval::OneMinute};
    for (const Exchange exchange : {Exchange::BybitInverse, Exchange::KucoinLinear, Exchange::BinanceSpotMargin,
                                    Exchange::GateIoSpotMargin, Exchange::ZoomexLinear}) {
        auto options = feed::subscription_options(exchange, CurrencyPair("BTC", "USDT"), intervals);
        ASSERT_FALSE(options.has_value()) << entities::to_string(exchange);
        EXPECT_EQ(options.error().message(), "Not supported yet");
    }
}

TEST(Subscription, TheServerAddressComesFromTheEnvironment) {
    const char* kMissing = "`TARDIS_MACHINE_WS_URL` must be defined in the environment for using Runtime";
    ::unsetenv("TARDIS_MACHINE_WS_URL");
    EXPECT_EQ(feed::tardis_machine_ws_url().error().message(), kMissing);
    ::setenv("TARDIS_MACHINE_WS_URL", "wss://tardis.test:8001/", 1);
    EXPECT_EQ(feed::tardis_machine_ws_url().value(), "wss://tardis.test:8001/"); // used unchanged
    ::setenv("TARDIS_MACHINE_WS_URL", "wss://tardis\xff.test", 1);
    EXPECT_EQ(feed::tardis_machine_ws_url().error().message(), kMissing);
    ::unsetenv("TARDIS_MACHINE_WS_URL");
}

TEST(ReconnectBackoff, DoublesFromTheFirstWaitUpToTheCap) {
    const feed::FeedSettings settings{std::chrono::milliseconds(250), std::chrono::milliseconds(2'000),
                                      std::chrono::milliseconds(30'000)};
    const std::pair<std::uint32_t, long> rows[] = {{0, 0}, {1, 250}, {2, 500}, {3, 1'000}, {4, 2'000}, {5, 2'000},
                                                   {1'000'000, 2'000}};
    for (const auto& [closes, millis] : rows)
        EXPECT_EQ(feed::reconnect_backoff(closes, settings).count(), millis) << closes;
}

TEST(TardisClientError, Texts) {
    using E = feed::TardisClientError;
    EXPECT_EQ(to_string(E::empty_options()), "Options cannot be empty");
    EXPECT_EQ(to_string(E::connect("Connection refused")), "Failed to connect: Connection refused");
    EXPECT_EQ(to_string(E::rejected("declined")), "Connection rejected: declined");
    EXPECT_EQ(to_string(E::connection_closed("bye")), "Connection closed: bye");
    EXPECT_EQ(to_string(E::connection_closed("")), "Connection closed: Unknown reason");
    EXPECT_EQ(to_string(E::deserialize("expected value at line 1 column 1")),
              "Failed to deserialize message: expected value at line 1 column 1");
    EXPECT_EQ(debug_string(E::connection_closed("bye")), R"(ConnectionClosed("bye"))");
}

} // namespace
