#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bybit/common/models/ws_private.hpp"
#include "bybit/common/models/ws_public.hpp"
#include "bybit/inverse/ws/public/client.hpp"
#include "bybit/linear/ws/public/client.hpp"
#include "bybit/option/ws/public/client.hpp"
#include "bybit/spot/ws/public/client.hpp"
#include "bybit/spotmargin/ws/public/client.hpp"
#include "bybit/tests/ws/bybit_streams.hpp"
#include "vx_core/json/json.hpp"

// What sets Bybit's stream markets apart: their default depths and topic
// spellings, how options are named, and which positions a market keeps.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace md = vx_core::domain::exchanges::market_data;
namespace models = vx_exchanges::bybit::models;
namespace bybit = vx_exchanges::bybit;
using bybit_streams::at;

template <typename C>
std::string first_book_topic(const md::SymbolSubscription& request) {
    return C::build_order_book_message({request}).at(0).topic;
}

TEST(BybitStreamMarkets, OrderBookTopicsTakeTheMarketsDepthUnlessTold) {
    const md::SymbolSubscription btc_usdt{{"BTC", "USDT"}, std::nullopt};
    const md::SymbolSubscription told{{"BTC", "USDT"}, md::SubscriptionParams{{"depth", "200"}, {"speed", "100ms"}}};
    struct Row {
        const char* market;
        std::function<std::string(const md::SymbolSubscription&)> topic;
        md::SymbolSubscription request;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"linear", first_book_topic<bybit::linear::ws::public_::client::Client>, btc_usdt, "orderbook.50.BTCUSDT"},
        {"inverse", first_book_topic<bybit::inverse::ws::public_::client::Client>, {{"BTC", "USD"}, std::nullopt},
         "orderbook.1.BTCUSD"},
        {"spot", first_book_topic<bybit::spot::ws::public_::client::Client>, btc_usdt, "orderbook.1.BTCUSDT"},
        {"spot margin", first_book_topic<bybit::spotmargin::ws::public_::client::Client>, btc_usdt,
         "orderbook.1.BTCUSDT"},
        {"spot, told", first_book_topic<bybit::spot::ws::public_::client::Client>, told, "orderbook.200.BTCUSDT"},
        // The unified date pads the day with a blank; Bybit's symbol does not.
        {"option", first_book_topic<bybit::option::ws::public_::client::Client>, {{"ETH", "5JAN24-2000-P"}, std::nullopt},
         "orderbook.25.ETH-5JAN24-2000-P"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.market);
        EXPECT_EQ(row.topic(row.request), row.expected);
    }
}

TEST(BybitStreamMarkets, OptionRequestsNameTheOptionByTheirParameters) {
    using Market = bybit::option::ws::public_::client::Market;
    const auto with = [](std::string type) {
        return md::SubscriptionParams{
            {"option_delivery_date", "1703836800000"}, {"option_price", "40000"}, {"option_type", std::move(type)}};
    };
    struct Row {
        std::optional<md::SubscriptionParams> params;
        const char* quote;
    };
    const Row rows[] = {{with("c"), "29DEC23-40000-C"},  {with("CALL"), "29DEC23-40000-C"},
                        {with("Put"), "29DEC23-40000-P"}, {with("x"), "29DEC23-40000-P"},
                        {std::nullopt, "--"},             {md::SubscriptionParams{{"Option_Type", "call"}}, "--"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.quote);
        // The caller's quote never names the option.
        EXPECT_EQ(Market::instrument({"BTC", "USDT"}, row.params), ent::CurrencyPair("BTC", row.quote));
    }
    EXPECT_EQ(Market::trade_symbol({"BTC", "29DEC23-40000-C"}), "BTC");
}

TEST(BybitStreamMarkets, OptionRecordsNeedTheOptionDetails) {
    ent::market::UnifiedSymbolInfo plain;
    plain.symbol = {"BTC", "USD"};
    vx_core::domain::exchanges::SymbolInfoMap symbols{{"BTC-29DEC23-40000-C", plain}};
    const std::string frame =
        R"({"topic":"orderbook.25.BTC-29DEC23-40000-C","type":"snapshot","ts":1700000000000,)"
        R"("data":{"s":"BTC-29DEC23-40000-C","b":[],"a":[],"u":1,"seq":2}})";
    auto message = vx_core::json::from_str<models::OrderBookMessage>(frame);
    ASSERT_TRUE(message.has_value());
    auto refused = models::into_unified(*message, ent::Exchange::BybitOption, symbols);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message().rfind("invalid option info: ", 0), 0u) << refused.error().message();
    // Another market takes the listed pair as it is.
    auto linear = models::into_unified(*message, ent::Exchange::BybitLinear, symbols);
    ASSERT_TRUE(linear.has_value());
    EXPECT_EQ(linear->symbol, ent::CurrencyPair("BTC", "USD"));

    symbols.at("BTC-29DEC23-40000-C").option_info =
        ent::market::UnifiedOptionInfo{0.5, "USDC", ent::market::OptionType::Put, at(1704441600000)};
    auto named = models::into_unified(*message, ent::Exchange::BybitOption, symbols);
    ASSERT_TRUE(named.has_value()) << named.error().message();
    EXPECT_EQ(named->symbol, ent::CurrencyPair("BTC", "5JAN24-0.5-P"));
}

// The linear market keeps a position without a category (its listener's
// rule); every other market takes only its own category.
class BybitPositionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake().reset();
        fake().route_hosts({"api.bybit.com", "api-testnet.bybit.com", "stream.bybit.com", "stream-testnet.bybit.com"});
    }
    static vx_exchanges::kit::testing::FakeExchange& fake() { return bybit_test::fake_bybit(); }

    std::optional<std::vector<ent::position::UnifiedPosition>> one_push(ent::Exchange exchange, std::string symbol) {
        vx_exchanges::kit::testing::StreamOptions o;
        o.subscription.timeout = std::chrono::seconds(3);
        o.subscription.login_timeout = std::chrono::seconds(3);
        o.cache = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(8);
        auto credentials = ent::ExchangeCredentials::from_exchange_public(
            exchange, ent::Environment::Testnet, std::string(bybit_test::kKey), std::string(bybit_test::kSecret),
            std::nullopt);
        auto client = vx_exchanges::kit::testing::run(vx_exchanges::client::Client::unified_position_listener(
            std::move(credentials), o.client_name, o.subscription, o.reconnect, o.heartbeat, o.cache));
        EXPECT_TRUE(client.has_value());
        if (!client)
            return std::nullopt;
        auto positions = vx_exchanges::kit::testing::run((*client)->listen_unified_positions());
        EXPECT_TRUE(positions.has_value());
        if (!positions)
            return std::nullopt;
        auto record = bybit_streams::BybitStreams<Uncategorised>::position_record({"BTC", "USD"});
        record["symbol"] = symbol;
        record.erase("category");
        auto reply = fake().command({{"cmd", "stream_push"},
                                     {"path", "/v5/private"},
                                     {"topic", "position"},
                                     {"message", boost::json::object{{"id", "p-1"},
                                                                     {"topic", "position"},
                                                                     {"creationTime", bybit_streams::kTs},
                                                                     {"data", boost::json::array{record}}}}});
        EXPECT_EQ(reply.at("reached").as_int64(), 1);
        return vx_exchanges::kit::testing::next(*positions, std::chrono::milliseconds(300));
    }

    struct Uncategorised {
        static constexpr ent::Exchange exchange = ent::Exchange::BybitLinear;
        static constexpr std::string_view public_path = "/v5/public/linear";
        static constexpr std::string_view category = "";
        static constexpr std::string_view other_category = "";
        static constexpr std::string_view unified_depth = "500";
        static std::string book_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
        static std::string trade_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    };
};

// Dropping a unified book stream ends its task; the linear one says so, the
// inverse one goes without a line.
TEST_F(BybitPositionsTest, OnlyTheLinearBookTaskLogsItsConsumerGoing) {
    const struct {
        ent::Exchange exchange;
        ent::CurrencyPair pair;
        bool logs;
    } cases[] = {
        {ent::Exchange::BybitLinear, {"BTC", "USDT"}, true},
        {ent::Exchange::BybitInverse, {"BTC", "USD"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ent::to_string(c.exchange));
        vx_exchanges::kit::testing::StreamOptions o;
        o.subscription.timeout = std::chrono::seconds(3);
        o.cache = std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(8);
        auto credentials = ent::ExchangeCredentials::from_exchange_public(
            c.exchange, ent::Environment::Testnet, std::string(bybit_test::kKey), std::string(bybit_test::kSecret),
            std::nullopt);
        auto client = vx_exchanges::kit::testing::run(vx_exchanges::client::Client::unified_market_data(
            std::move(credentials), o.client_name, o.subscription, o.reconnect, o.heartbeat, o.cache));
        ASSERT_TRUE(client.has_value());
        auto books = vx_exchanges::kit::testing::run((*client)->unified_order_book({md::SymbolSubscription{c.pair, {}}}));
        ASSERT_TRUE(books.has_value());
        vx_core::log::ScopedCapture capture;
        { auto gone = std::move(*books); }
        // The chain winds down to its venue task, which gives its topic back.
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture.sink().contains("Unsubscribing from"); }));
        EXPECT_EQ(capture.sink().contains("mpsc channel closed, closing websocket reader"), c.logs);
    }
}

TEST_F(BybitPositionsTest, OnlyTheLinearMarketKeepsAPositionWithoutACategory) {
    auto linear = one_push(ent::Exchange::BybitLinear, "BTCUSDT");
    ASSERT_TRUE(linear);
    ASSERT_EQ(linear->size(), 1u);
    EXPECT_EQ((*linear)[0].symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_FALSE(one_push(ent::Exchange::BybitInverse, "BTCUSD"));
    EXPECT_FALSE(one_push(ent::Exchange::BybitOption, "BTC-29DEC23-40000-C"));
}

} // namespace
