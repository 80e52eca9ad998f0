#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/stream/venue_client.hpp"
#include "okx/common/ws/public_models.hpp"
#include "vx_core/utils/time/date_time.hpp"

// The public pushes as OKX sends them, read and converted into unified
// records (https://www.okx.com/docs-v5/en/#order-book-trading-market-data-ws-order-book-channel).

namespace {

namespace models = vx_exchanges::okx::ws::models;
namespace ent = vx_core::domain::exchanges::entities;

vx_core::domain::exchanges::SymbolInfoMap btc_usdt_symbols() {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USDT");
    return {{"BTC-USDT", info}};
}

TEST(OkxPublicPushes, ReadOrFailWhole) {
    struct Row {
        const char* name;
        std::string text;
        bool (*read)(std::string_view);
        bool reads;
    };
    const auto book = +[](std::string_view t) { return vx_exchanges::kit::stream::read_frame<models::OrderBookMessage>(t).has_value(); };
    const auto trade = +[](std::string_view t) { return vx_exchanges::kit::stream::read_frame<models::TradeMessage>(t).has_value(); };
    const auto candle = +[](std::string_view t) { return vx_exchanges::kit::stream::read_frame<models::CandleMessage>(t).has_value(); };
    const std::string arg = R"("arg":{"channel":"x","instId":"BTC-USDT"})";
    const auto level = [](std::string_view l) {
        return R"({"asks":[)" + std::string(l) + R"(],"bids":[],"ts":"1","instId":"BTC-USDT"})";
    };
    const std::vector<Row> rows{
        {"empty trade list", "{" + arg + R"(,"data":[]})", trade, true},
        {"book with action and checksum", "{" + arg + R"(,"action":"snapshot","data":[{"asks":[],"bids":[],"ts":"1","checksum":-5}]})", book, true},
        {"book action null", "{" + arg + R"(,"action":null,"data":[]})", book, true},
        {"book action a number", "{" + arg + R"(,"action":1,"data":[]})", book, false},
        {"checksum as text", "{" + arg + R"(,"data":[{"asks":[],"bids":[],"ts":"1","checksum":"5"}]})", book, false},
        {"level of three", "{" + arg + R"(,"data":[)" + level(R"(["1","2","0"])") + "]}", book, false},
        {"level of five", "{" + arg + R"(,"data":[)" + level(R"(["1","2","0","1","9"])") + "]}", book, false},
        {"level price a bare number", "{" + arg + R"(,"data":[)" + level(R"([1,"2","0","1"])") + "]}", book, false},
        {"an answer, no data", R"({"event":"subscribe",)" + arg + "}", book, false},
        {"the heartbeat", "pong", trade, false},
        {"trade price empty",
         "{" + arg + R"(,"data":[{"instId":"BTC-USDT","tradeId":"1","px":"","sz":"1","side":"buy","ts":"1"}]})", trade,
         false},
        {"trade side of one letter",
         "{" + arg + R"(,"data":[{"instId":"BTC-USDT","tradeId":"1","px":"1","sz":"1","side":"b","ts":"1"}]})", trade,
         false},
        {"candle of eight", "{" + arg + R"(,"data":[["1","1","1","1","1","1","1","1"]]})", candle, false},
        {"candle confirm 256", "{" + arg + R"(,"data":[["1","1","1","1","1","1","1","1","256"]]})", candle, false},
        {"a book is no trade", "{" + arg + R"(,"data":[{"asks":[],"bids":[],"ts":"1"}]})", trade, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.read(row.text), row.reads);
    }
}

TEST(OkxPublicPushes, BooksConvertByTheirAction) {
    models::OrderBook book;
    book.ts = 1700000000000;
    book.bids = {{41000.5, 0.0, 0, 0}};
    const auto map = btc_usdt_symbols();
    struct Row {
        std::string inst_id;
        std::string action;
        std::optional<ent::market::OrderBookDataType> type;
        std::string error;
    };
    const std::vector<Row> rows{
        {"BTC-USDT", "snapshot", ent::market::OrderBookDataType::Snapshot, ""},
        {"BTC-USDT", "update", ent::market::OrderBookDataType::Delta, ""},
        {"BTC-USDT", "partial", std::nullopt, "invalid data type: partial"},
        // The lookup comes first.
        {"ETH-USDT", "partial", std::nullopt, "ETH-USDT not found in symbol info"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action + " " + row.inst_id);
        auto unified = models::into_unified(book, row.inst_id, row.action, ent::Exchange::OkxSpotMargin, map);
        if (!row.type) {
            ASSERT_FALSE(unified.has_value());
            EXPECT_EQ(unified.error().message(), row.error);
            continue;
        }
        ASSERT_TRUE(unified.has_value()) << unified.error().message();
        EXPECT_EQ(unified->data_type, *row.type);
        EXPECT_EQ(unified->exchange, ent::Exchange::OkxSpotMargin);
        ASSERT_EQ(unified->bids.size(), 1u);
        EXPECT_EQ(unified->bids[0].price, 41000.5);
        EXPECT_EQ(unified->bids[0].quantity, 0.0);
        EXPECT_EQ(unified->bids[0].action, ent::market::LevelAction::Update);
    }
}

TEST(OkxPublicPushes, CandlesAndTradesConvert) {
    const auto map = btc_usdt_symbols();
    models::Candle candle{1700000000000, 1, 2, 0.5, 1.5, 12.9, 30.0, 40.0, 0};
    auto open = models::into_unified(candle, "BTC-USDT", "candle1H", ent::Exchange::OkxSpot, map);
    ASSERT_TRUE(open.has_value()) << open.error().message();
    EXPECT_EQ(open->trade_count, 12u); // truncated
    EXPECT_EQ(open->volume, 30.0);
    EXPECT_FALSE(open->is_closed);
    EXPECT_EQ(open->interval, ent::market::Interval::OneHour);
    EXPECT_EQ(open->end_time - open->start_time, std::chrono::milliseconds(3600000 - 1));
    candle.volume = -3;
    EXPECT_EQ(models::into_unified(candle, "BTC-USDT", "candle1H", ent::Exchange::OkxSpot, map)->trade_count, 0u);
    auto unknown_channel = models::into_unified(candle, "BTC-USDT", "candle7m", ent::Exchange::OkxSpot, map);
    ASSERT_FALSE(unknown_channel.has_value());
    auto missing = models::into_unified(candle, "ETH-USDT", "candle1m", ent::Exchange::OkxSpot, map);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "ETH-USDT not found in symbol info");

    models::Trade trade{"7", "ETH-USDT", 1.0, 2.0, ent::order::OrderSide::Sell, 1};
    auto no_symbol = models::into_unified(trade, ent::Exchange::OkxSpot, map);
    ASSERT_FALSE(no_symbol.has_value());
    EXPECT_EQ(no_symbol.error().message(), "Symbol not found");
}

TEST(OkxPublicPushes, UnifiedBookRequestsCarryDepthAndSpeed) {
    using Params = vx_core::domain::exchanges::market_data::SubscriptionParams;
    EXPECT_EQ(models::book_params(std::nullopt, ent::Exchange::OkxSpot), (Params{{"depth", "400"}}));
    EXPECT_EQ(models::book_params(Params{{"depth", "5"}, {"speed", "100"}, {"other", "x"}}, ent::Exchange::OkxSpot),
              (Params{{"depth", "5"}, {"speed", "100ms"}}));
}

} // namespace
