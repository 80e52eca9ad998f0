#include "binance/tests/ws/binance_streams.hpp"
#include "kit/testing/book_restart.hpp"

// The stream conformance battery for Binance's options streams, and what
// only they have: options named by the underlying and the option
// parameters, trades per underlying, tickers, the options book, and the
// options listen key (refused, renewed, never shown).

#include <algorithm>
#include <chrono>
#include <thread>

#include "binance/option/rest/client.hpp"
#include "binance/option/ws/private/client.hpp"
#include "binance/option/ws/public/client.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace md = vx_core::domain::exchanges::market_data;
using binance_streams::at;
using binance_streams::kTs;
using boost::json::array;
using boost::json::object;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::Push;
using vx_exchanges::kit::testing::run;

constexpr std::string_view kExpiry = "1719561600000"; // 2024-06-28, the fake's options

struct Option {
    static constexpr ent::Exchange exchange = ent::Exchange::BinanceOption;
    static constexpr std::string_view fake_market = "option";
    static constexpr bool futures = true;
    static constexpr bool routed = true;
    // An option is its underlying and "<yymmdd>-<strike>-<C|P>", as unified records name it.
    static ent::CurrencyPair pair() { return {"BTC", "240628-60000-C"}; }
    static ent::CurrencyPair other_pair() { return {"BTC", "240628-60000-P"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

// The option of a pair as callers ask for it: the underlying and parameters.
md::SubscriptionParams option_params(const ent::CurrencyPair& p) {
    const auto strike_at = p.quote.find('-');
    const auto type_at = p.quote.rfind('-');
    return {{"option_delivery_date", std::string(kExpiry)},
            {"option_price", p.quote.substr(strike_at + 1, type_at - strike_at - 1)},
            {"option_type", p.quote.substr(type_at + 1) == "C" ? "call" : "put"}};
}

struct OptionStreams : binance_streams::BinanceStreams<Option> {
    static constexpr bool has_candles = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_tickers = true;
    static constexpr bool has_positions = true;

    static std::optional<md::SubscriptionParams> params(const ent::CurrencyPair& p) { return option_params(p); }
    static std::string symbol(const ent::CurrencyPair& p) { return p.base + "-" + p.quote; }
    static std::string unknown_pair_refusal() { return "symbol NOPE--- is not listed on binance_option"; }
    static std::string candle_refusal() {
        return "Failed to acquire stream reader: Unknown: Candle not supported in this exchange: BinanceOption";
    }

    // An update far past the fake's snapshot: the snapshot comes first, the
    // update is dropped.
    static Push book(const ent::CurrencyPair& p) {
        return public_push(binance_streams::lowered(symbol(p)) + "@depth@100ms",
                           object{{"e", "depth"}, {"E", kTs}, {"T", kTs}, {"s", symbol(p)}, {"u", 37461 + 105},
                                  {"pu", 37461 + 99}, {"b", array{array{"1190", "1"}}}, {"a", array{}}});
    }
    static void expect_book(const ent::market::UnifiedOrderBook& book, const ent::CurrencyPair& p) {
        EXPECT_EQ(book.symbol, p);
        EXPECT_EQ(book.data_type, ent::market::OrderBookDataType::Snapshot);
        EXPECT_EQ(book.last_update_id, 37461u); // the fake's snapshot id
        EXPECT_EQ(book.exchange, exchange);
        ASSERT_FALSE(book.bids.empty());
        ASSERT_FALSE(book.asks.empty());
        EXPECT_LT(book.bids[0].price, book.asks[0].price);
    }

    // Options depth updates right after the fake's snapshot (37461), each
    // with a level that makes no sense.
    static std::vector<Push> senseless_books(const ent::CurrencyPair& p) {
        const auto spoiled = [&](array level) {
            return public_push(binance_streams::lowered(symbol(p)) + "@depth@100ms",
                               object{{"e", "depth"}, {"E", kTs}, {"T", kTs}, {"s", symbol(p)}, {"u", 37461 + 1},
                                      {"pu", 37461}, {"b", array{array{"1190", "1"}, std::move(level)}},
                                      {"a", array{}}});
        };
        return {spoiled(array{"NaN", "1"}), spoiled(array{"1190", "-1"}), spoiled(array{"inf", "1"})};
    }

    // An options depth update without its bids.
    static std::pair<Push, std::string> unreadable_book(const ent::CurrencyPair& p) {
        auto push = book(p);
        push.message.erase("b");
        return {std::move(push), "missing field `bids`"};
    }

    // Trades come per underlying.
    static Push trade(const ent::CurrencyPair& p) {
        return public_push(p.base + "@trade",
                           object{{"e", "trade"}, {"E", kTs + 5}, {"T", kTs}, {"s", symbol(p)}, {"t", "12345"},
                                  {"p", "1200.5"}, {"q", "0.5"}, {"b", "4611781675939004417"},
                                  {"a", "4611781675939004418"}, {"S", "-1"}});
    }
    static void expect_trade(const ent::market::UnifiedPublicTrade& trade, const ent::CurrencyPair& p) {
        EXPECT_EQ(trade.symbol, p);
        EXPECT_EQ(trade.exchange, exchange);
        EXPECT_EQ(trade.id, "12345");
        EXPECT_EQ(trade.side, ent::order::OrderSide::Sell);
        EXPECT_EQ(trade.price, 1200.5);
        EXPECT_EQ(trade.quantity, 0.5);
        EXPECT_EQ(trade.timestamp, at(kTs));
    }

    static Push ticker(const ent::CurrencyPair& p) {
        return public_push(symbol(p) + "@ticker",
                           object{{"e", "24hrTicker"}, {"E", kTs}, {"T", kTs}, {"s", symbol(p)}, {"o", "1000"},
                                  {"h", "1300"}, {"l", "900"}, {"c", "1200"}, {"V", "12"}, {"A", "14400"},
                                  {"P", "0.2"}, {"p", "200"}, {"Q", "0.5"}, {"F", "12"}, {"L", "40"}, {"n", 29},
                                  {"bo", "1190"}, {"ao", "1210"}, {"bq", "3"}, {"aq", "2"}, {"b", "0.51"},
                                  {"a", "0.55"}, {"d", "0.48"}, {"t", "-35.2"}, {"g", "0.00004"}, {"v", "21.6"},
                                  {"vo", "0.53"}, {"mp", "1201"}, {"hl", "5000"}, {"ll", "5"}, {"eep", "0"}});
    }
    static void expect_ticker(const ent::market::UnifiedTicker& ticker, const ent::CurrencyPair& p) {
        EXPECT_EQ(ticker.symbol, p);
        EXPECT_EQ(ticker.exchange, exchange);
        EXPECT_EQ(ticker.timestamp, at(kTs));
        EXPECT_EQ(ticker.delta, 0.48);
        EXPECT_EQ(ticker.mark_iv, 0.53);
        EXPECT_EQ(ticker.bid_iv, 0.51);
    }

    static Push order(const ent::CurrencyPair& p) {
        object o{{"T", kTs},  {"t", kTs + 999}, {"s", symbol(p)}, {"c", "bot-1-entry"}, {"oid", "8886774"},
                 {"p", "1200"}, {"q", "0.5"},    {"stp", 0},        {"r", false},         {"po", false},
                 {"S", "PARTIALLY_FILLED"},      {"e", "0.2"},      {"ec", "240"},        {"f", "0.1"},
                 {"tif", "GTC"}, {"oty", "LIMIT"}, {"fi", array{}}};
        return {user_path(), "ORDER_TRADE_UPDATE",
                object{{"e", "ORDER_TRADE_UPDATE"}, {"E", kTs + 1000}, {"o", array{std::move(o)}}}};
    }
    static void expect_order(const ent::market::UnifiedOrderUpdate& update, const ent::CurrencyPair& p) {
        EXPECT_EQ(update.symbol, p);
        EXPECT_EQ(update.exchange, exchange);
        EXPECT_EQ(update.exchange_order_id, "8886774");
        EXPECT_EQ(update.client_order_id, "bot-1-entry");
        EXPECT_EQ(update.status, ent::order::OrderStatus::PartiallyFilled);
        EXPECT_EQ(update.price, 1200.0);
        EXPECT_EQ(update.size, 0.5);
        EXPECT_EQ(update.filled_size, 0.2);
        EXPECT_NEAR(update.remain_size, 0.3, 1e-12);
        EXPECT_EQ(update.order_time, at(kTs));
        EXPECT_EQ(update.updated_time, at(kTs + 1000));
    }

    // The order above with a field spoiled: a NaN or negative price, an
    // infinite quantity, a fill beyond the order's quantity. (A negative
    // quantity is a sell's on this stream.)
    static std::vector<Push> senseless_orders(const ent::CurrencyPair& p) {
        const auto spoiled = [&](const char* key, const char* value) {
            auto push = order(p);
            push.message["o"].as_array()[0].as_object()[key] = value;
            return push;
        };
        // A fill's price: the order's fills "fi" when listed, else the
        // average of what traded so far ("ec" over "e").
        auto filled_below_zero = order(p);
        filled_below_zero.message["o"].as_array()[0].as_object()["fi"] =
            array{object{{"t", "20"}, {"p", "-1200"}, {"q", "0.2"}, {"T", kTs + 999}, {"m", "TAKER"}, {"f", "0"}}};
        return {spoiled("ec", "NaN"), spoiled("e", "1000000"), std::move(filled_below_zero), spoiled("q", "inf")};
    }

    // The positions that changed, as Binance tells them today: the client
    // reads the positions over REST.
    static Push position(const ent::CurrencyPair& p) {
        fake().command({{"cmd", "set_option_positions"},
                        {"positions", array{object{{"symbol", symbol(p)}, {"quantity", "3"}, {"entryPrice", "1100"}}}}});
        object event{{"e", "BALANCE_POSITION_UPDATE"}, {"E", kTs}, {"T", kTs}, {"m", "ORDER"},
                     {"B", array{object{{"a", "USDT"}, {"b", "9670"}, {"bc", "0"}}}},
                     {"P", array{object{{"s", symbol(p)}, {"c", "3"}, {"p", "3300"}, {"a", "1100"}}}}};
        return {user_path(), "BALANCE_POSITION_UPDATE", std::move(event)};
    }
    static void expect_positions(const std::vector<ent::position::UnifiedPosition>& positions,
                                 const ent::CurrencyPair&) {
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_EQ(positions[0].exchange, exchange);
        EXPECT_EQ(positions[0].entry_price, 1100.0);
        EXPECT_GT(positions[0].quantity, 0.0);
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceOption, StreamConformance, OptionStreams);
} // namespace vx_exchanges::kit::testing

namespace {

using binance_test::fake_binance;
using binance_streams::requests_to;
using PublicClient = vx_exchanges::binance::option::ws::public_::client::Client;
using PrivateClient = vx_exchanges::binance::option::ws::private_::client::Client;

class BinanceOptionStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_binance().reset();
        binance_streams::route_streams();
    }

    template <typename Config>
    Config config() const {
        Config c;
        c.subscription.timeout = std::chrono::seconds(3);
        c.subscription.login_timeout = std::chrono::seconds(3);
        c.reconnect.retry_schedule = [] {
            return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20));
        };
        c.reconnect.max_backoff = std::chrono::milliseconds(100);
        c.cache = cache;
        c.environment = ent::Environment::Testnet;
        if constexpr (requires { c.api_key; }) {
            c.api_key = std::string(binance_test::kKey);
            c.api_secret = std::string(binance_test::kSecret);
        }
        return c;
    }

    // The account's user-data client on the fake.
    std::unique_ptr<PrivateClient> user_data() {
        auto client = run(PrivateClient::create(config<vx_exchanges::binance::ws::PrivateConfig>()));
        EXPECT_TRUE(client.has_value()) << (client ? "" : to_string(client.error()));
        return client ? std::move(*client) : nullptr;
    }

    std::unique_ptr<PublicClient> market_data() {
        auto client = run(PublicClient::create(config<vx_exchanges::binance::ws::PublicConfig>()));
        EXPECT_TRUE(client.has_value()) << (client ? "" : to_string(client.error()));
        return client ? std::move(*client) : nullptr;
    }

    // The topics the fake's options sessions hold.
    std::vector<std::string> topics() {
        std::vector<std::string> out;
        auto state = fake_binance().command({{"cmd", "stream_state"}});
        for (const auto& session : state.at("sessions").as_array())
            if (const auto& path = session.as_object().at("path").as_string();
                path == "/market/ws" || path == "/public/ws")
                for (const auto& t : session.as_object().at("topics").as_array())
                    out.emplace_back(t.as_string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The next depth update of the option's book; `bids`, when given, replace its own.
    boost::json::object depth_push(std::string_view symbol, bool gap = false, const array& bids = {}) {
        boost::json::object command{{"cmd", "depth_push"},
                                    {"market", "option"},
                                    {"symbol", symbol},
                                    {"path", "/public/ws"},
                                    {"topic", binance_streams::lowered(std::string(symbol)) + "@depth@100ms"},
                                    {"gap", gap}};
        if (!bids.empty())
            command["b"] = bids;
        auto reply = fake_binance().command(command);
        EXPECT_EQ(reply.at("reached").as_int64(), 1);
        return reply;
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

md::SubscriptionParams with(md::SubscriptionParams params, std::string key, std::string value) {
    params.insert_or_assign(std::move(key), std::move(value));
    return params;
}

// A limit order of 0.5 at 1200 for the option, under the client id `id`.
ent::order::OrderRequest option_order(const ent::CurrencyPair& option, ent::order::OrderSide side, std::string id) {
    auto request = binance_test::order("BTC", "USDT", ent::order::OrderType::limit(), side, 0.5, 1200);
    const auto params = option_params(option);
    request.extra_params.emplace(params.begin(), params.end());
    request.client_order_id = ent::order::ClientOrderId(std::move(id));
    return request;
}

// Callers name an option by its underlying and the option parameters; the
// stream names follow Binance's: the book in lower case with its speed, the
// ticker as Binance spells the option, trades per underlying.
TEST_F(BinanceOptionStreamsTest, RequestsBecomeTheOptionsStreamNames) {
    auto client = market_data();
    ASSERT_TRUE(client);
    EXPECT_EQ(run(client->base_url()), "wss://fstream.binancefuture.com/market/ws");
    EXPECT_EQ(client->debug_string(), R"(Client { endpoint: "wss://fstream.binancefuture.com/market/ws" })");
    const ent::CurrencyPair btc("BTC", "USDT");
    const auto call = option_params({"BTC", "240628-60000-C"});
    auto books = run(client->unified_order_book({{btc, call}, {btc, with(call, "speed", "500")}}));
    ASSERT_TRUE(books.has_value()) << to_string(books.error());
    // Any letter case of the type; anything but c or call is a put.
    auto puts = run(client->unified_ticker({{btc, with(option_params({"BTC", "240628-60000-P"}), "option_type", "x")}}));
    ASSERT_TRUE(puts.has_value()) << to_string(puts.error());
    auto trades = run(client->unified_trade({{btc, std::nullopt}}));
    ASSERT_TRUE(trades.has_value()) << to_string(trades.error());
    EXPECT_EQ(topics(), (std::vector<std::string>{"BTC-240628-60000-P@ticker", "BTC@trade",
                                                  "btc-240628-60000-c@depth@100ms", "btc-240628-60000-c@depth@500ms"}));

    // An option the venue does not list, and an underlying without options.
    auto missing = run(client->unified_order_book({{btc, with(call, "option_price", "1")}}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(to_string(missing.error()).find("symbol BTC-240628-1-C is not listed on binance_option"),
              std::string::npos);
    auto no_trades = run(client->unified_trade({{ent::CurrencyPair("DOGE", "USDT"), std::nullopt}}));
    ASSERT_FALSE(no_trades.has_value());
    EXPECT_NE(to_string(no_trades.error()).find("no option of DOGE is listed on binance_option"), std::string::npos);

    // No candles, no funding rates; adding candle names subscribes nothing.
    auto candles = run(client->unified_candle({{btc, "1m", call}}));
    ASSERT_FALSE(candles.has_value());
    EXPECT_EQ(to_string(candles.error()),
              "Failed to acquire stream reader: Unknown: Candle not supported in this exchange: BinanceOption");
    auto rates = run(client->unified_funding_rate({{btc, call}}));
    ASSERT_FALSE(rates.has_value());
    EXPECT_EQ(to_string(rates.error()),
              "Unknown error: Unified funding rate is not supported in this exchange : BinanceOption");
    EXPECT_TRUE(run(client->unified_send_candle_subscriptions({{btc, "1m", call}})).has_value());
    EXPECT_EQ(topics().size(), 4u);
}

// The option a request names: the date from epoch milliseconds (UTC), the
// strike as given, C for c or call in any case and P otherwise; missing
// parts stay empty, and a date that is no millisecond count names no option.
TEST(BinanceOptionRequests, OptionPairFromTheParameters) {
    using vx_exchanges::binance::option::ws::public_::client::option_pair;
    const ent::CurrencyPair btc("BTC", "USDT");
    const md::SubscriptionParams call{
        {"option_delivery_date", std::string(kExpiry)}, {"option_price", "60000"}, {"option_type", "Call"}};
    const std::pair<std::optional<md::SubscriptionParams>, std::string> cases[] = {
        {call, "240628-60000-C"},
        {with(call, "option_type", "c"), "240628-60000-C"},
        {with(call, "option_type", "put"), "240628-60000-P"},
        {with(call, "option_type", "P"), "240628-60000-P"},
        {with(call, "option_type", "x"), "240628-60000-P"},
        {md::SubscriptionParams{{"option_delivery_date", std::string(kExpiry)}, {"option_price", "60000"}},
         "240628-60000-"},
        {with(call, "option_delivery_date", "soon"), "-60000-C"},
        {std::nullopt, "--"},
    };
    for (const auto& [params, quote] : cases) {
        SCOPED_TRACE(quote);
        EXPECT_EQ(option_pair(btc, params), ent::CurrencyPair("BTC", quote));
    }
}

// One trade stream of an underlying carries all its options' trades, each
// under its own option; a stream's consumer going gives its names back.
TEST_F(BinanceOptionStreamsTest, TradesOfAnUnderlyingNameTheirOption) {
    auto client = market_data();
    ASSERT_TRUE(client);
    auto trades = run(client->unified_trade({{ent::CurrencyPair("BTC", "USDT"), std::nullopt}}));
    ASSERT_TRUE(trades.has_value());
    for (const auto& option : {ent::CurrencyPair("BTC", "240628-60000-P"), ent::CurrencyPair("BTC", "240628-60000-C")}) {
        auto push = OptionStreams::trade(option);
        fake_binance().command(
            {{"cmd", "stream_push"}, {"path", push.path}, {"topic", push.topic}, {"message", push.message}});
        auto trade = next(*trades);
        ASSERT_TRUE(trade);
        EXPECT_EQ(trade->symbol, option);
    }
    // A trade of an option the client does not know is dropped; the stream goes on.
    auto unknown = OptionStreams::trade(ent::CurrencyPair("BTC", "240628-99000-C"));
    fake_binance().command(
        {{"cmd", "stream_push"}, {"path", unknown.path}, {"topic", unknown.topic}, {"message", unknown.message}});
    EXPECT_FALSE(next(*trades, std::chrono::milliseconds(100)));
    { auto gone = std::move(*trades); }
    EXPECT_TRUE(vx_core::testing::wait_until([&] { return topics().empty(); }));
}

// The book: the snapshot, the updates that continue it, and after a gap a
// fresh snapshot that the following updates continue.
TEST_F(BinanceOptionStreamsTest, BookGapResyncs) {
    auto client = market_data();
    ASSERT_TRUE(client);
    const ent::CurrencyPair option("BTC", "240628-60000-C");
    auto books = run(client->unified_order_book({{ent::CurrencyPair("BTC", "USDT"), option_params(option)}}));
    ASSERT_TRUE(books.has_value());
    using Type = ent::market::OrderBookDataType;
    auto first = depth_push("BTC-240628-60000-C");
    auto snapshot = next(*books);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->data_type, Type::Snapshot);
    EXPECT_EQ(snapshot->symbol, option);
    EXPECT_EQ(snapshot->last_update_id, static_cast<std::uint64_t>(first.at("u").as_int64()));
    for (int i = 0; i < 2; ++i) {
        auto pushed = depth_push("BTC-240628-60000-C");
        auto delta = next(*books);
        ASSERT_TRUE(delta);
        EXPECT_EQ(delta->data_type, Type::Delta);
        EXPECT_EQ(delta->last_update_id, static_cast<std::uint64_t>(pushed.at("pu").as_int64()));
    }
    EXPECT_EQ(requests_to("GET", "/eapi/v1/depth"), 1u);
    depth_push("BTC-240628-60000-C", true);
    auto after_gap = depth_push("BTC-240628-60000-C");
    auto fresh = next(*books);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->data_type, Type::Snapshot);
    EXPECT_EQ(fresh->last_update_id, static_cast<std::uint64_t>(after_gap.at("u").as_int64()));
    EXPECT_EQ(requests_to("GET", "/eapi/v1/depth"), 2u);
    depth_push("BTC-240628-60000-C");
    auto resumed = next(*books);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->data_type, Type::Delta);
    EXPECT_FALSE(next(*books, std::chrono::milliseconds(50)));
}

// An options depth update in step with a level that makes no sense, or one
// that cannot be read, is never applied under the updates after it, and a
// warning names the stream and why.
TEST_F(BinanceOptionStreamsTest, BookUpdateRefusedForItsLevelsResyncs) {
    struct Row {
        const char* what;
        array bids;
        std::string warned;
    };
    const std::vector<Row> rows{
        {"NaN price", array{array{"1200.5", "2"}, array{"NaN", "1"}},
         "Refused an order book update of BTC-240628-60000-C"},
        {"unreadable quantity", array{array{"1200.5", "x"}},
         "Unreadable record on channel btc-240628-60000-c@depth@100ms"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto client = market_data();
        ASSERT_TRUE(client);
        const ent::CurrencyPair option("BTC", "240628-60000-C");
        auto books = run(client->unified_order_book({{ent::CurrencyPair("BTC", "USDT"), option_params(option)}}));
        ASSERT_TRUE(books.has_value());
        vx_core::log::ScopedCapture capture;
        depth_push("BTC-240628-60000-C");
        ASSERT_TRUE(next(*books)); // the snapshot
        const auto bad = depth_push("BTC-240628-60000-C", false, row.bids);
        vx_exchanges::kit::testing::expect_book_starts_again(*books, static_cast<std::uint64_t>(bad.at("u").as_int64()),
                                                             [&] { depth_push("BTC-240628-60000-C"); });
        bool warned = false;
        for (const auto& record : capture->records())
            warned = warned || (record.level == vx_core::log::Level::Warn && record.text.find(row.warned) != std::string::npos);
        EXPECT_TRUE(warned) << "no warning names " << row.warned;
    }
}

// A refused listen-key request fails that attempt with an error (never an
// address made of it) and the next attempt connects; the key never reaches
// a log line, debug text or the base address, through a reconnection too.
TEST_F(BinanceOptionStreamsTest, ListenKeyRefusedOnceThenNeverShown) {
    vx_core::log::ScopedCapture capture;
    fake_binance().command({{"cmd", "script"},
                            {"path", "/eapi/v1/listenKey"},
                            {"fault", {{"code", -1001}, {"status", 400}, {"msg", "Internal error; try again."}}},
                            {"times", 1}});
    auto client = run(PrivateClient::create(config<vx_exchanges::binance::ws::PrivateConfig>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    EXPECT_TRUE(capture.sink().contains("Error while getting listen key: "));
    EXPECT_FALSE(capture.sink().contains("wss://fstream.binancefuture.com/private/ws/Error"));
    const std::string key = binance_streams::listen_key_of("option");
    ASSERT_FALSE(key.empty());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    const auto before = fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    fake_binance().command({{"cmd", "stream_drop"}, {"path", "/private/ws/" + key}});
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64() > before;
    }));
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return requests_to("POST", "/eapi/v1/listenKey") >= 3; }));
    auto push = OptionStreams::order({"BTC", "240628-60000-C"});
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return fake_binance()
                   .command({{"cmd", "stream_push"}, {"path", push.path}, {"topic", push.topic}, {"message", push.message}})
                   .at("reached")
                   .as_int64() == 1;
    }));
    EXPECT_TRUE(next(*orders));
    EXPECT_FALSE(capture.sink().contains(key));
    EXPECT_TRUE(capture.sink().contains("wss://fstream.binancefuture.com/private/ws/<listen key>"));
    EXPECT_EQ((*client)->debug_string().find(key), std::string::npos);
    EXPECT_EQ(run((*client)->base_url()), "wss://fstream.binancefuture.com/private/ws");
    EXPECT_EQ((*client)->client_id(), "binance-option-websocket-private");
}

// The keep-alive renews the options key while the client lives and ends with it.
TEST_F(BinanceOptionStreamsTest, KeepAliveEndsWithTheClient) {
    vx_core::log::ScopedCapture capture;
    auto client = run(PrivateClient::create(config<vx_exchanges::binance::ws::PrivateConfig>(),
                                            std::chrono::milliseconds(30)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return requests_to("POST", "/eapi/v1/listenKey") >= 3; }));
    client->reset();
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture.sink().contains("Listen-key keep-alive ended"); }));
    const auto after = requests_to("POST", "/eapi/v1/listenKey");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(requests_to("POST", "/eapi/v1/listenKey"), after);
}

// Orders placed and cancelled over REST reach the account's listener, as
// the option's pair; a sell carries its side.
TEST_F(BinanceOptionStreamsTest, OrdersPlacedOverRestReachTheListener) {
    auto client = run(PrivateClient::create(config<vx_exchanges::binance::ws::PrivateConfig>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    auto rest = run(vx_exchanges::binance::option::rest::client::Client::create(binance_test::config_for(cache)));
    ASSERT_TRUE(rest.has_value());
    const auto request = option_order({"BTC", "240628-60000-P"}, ent::order::OrderSide::Sell, "opt-7");
    auto placed = run((*rest)->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto update = next(*orders);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "240628-60000-P"));
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(update->size, 0.5);
    EXPECT_EQ(update->price, 1200.0);
    EXPECT_EQ(update->client_order_id, "opt-7");
    EXPECT_EQ(update->exchange, ent::Exchange::BinanceOption);

    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::ClientOrderId("opt-7");
    cancel.currency_pair = request.currency_pair;
    cancel.extra_params = request.extra_params;
    auto cancelled = run((*rest)->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    auto gone = next(*orders);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, ent::order::OrderStatus::Cancelled);
    EXPECT_EQ(gone->exchange_order_id, update->exchange_order_id);
}

// Positions are read over REST after an account update that lists some;
// one listing none asks for nothing.
TEST_F(BinanceOptionStreamsTest, AccountUpdatesWithPositionsReadThemOverRest) {
    auto client = run(PrivateClient::create(config<vx_exchanges::binance::ws::PrivateConfig>()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto positions = run((*client)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    const array none{};
    auto quiet = fake_binance().command(
        {{"cmd", "set_option_positions"}, {"positions", none}, {"api_key", binance_test::kKey}});
    EXPECT_EQ(quiet.at("reached").as_int64(), 1);
    EXPECT_FALSE(next(*positions, std::chrono::milliseconds(150)));
    EXPECT_EQ(requests_to("GET", "/eapi/v1/position"), 0u);

    // A closed position is left out.
    const array held{object{{"symbol", "ETH-240628-3000-C"}, {"quantity", "2"}, {"entryPrice", "150"}},
                     object{{"symbol", "BTC-240628-60000-C"}, {"quantity", "0"}, {"entryPrice", "1000"}}};
    fake_binance().command({{"cmd", "set_option_positions"}, {"positions", held}, {"api_key", binance_test::kKey}});
    auto read = next(*positions);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].exchange, ent::Exchange::BinanceOption);
    EXPECT_EQ((*read)[0].entry_price, 150.0);
    EXPECT_EQ(requests_to("GET", "/eapi/v1/position"), 1u);
}

// Binance's options account events today: ACCOUNT_UPDATE tells the equity
// only and GREEK_UPDATE the greeks, so neither asks for anything; a
// BALANCE_POSITION_UPDATE listing positions has them read over REST, one
// listing none (a deposit) does not, and one that cannot be read is warned
// of. None of them fails or ends the stream.
// https://developers.binance.com/docs/derivatives/options-trading/user-data-streams
TEST_F(BinanceOptionStreamsTest, BalanceAndPositionUpdatesReadThePositionsOverRest) {
    vx_core::log::ScopedCapture capture;
    auto client = user_data();
    ASSERT_TRUE(client);
    auto positions = run(client->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    const auto connections = [] {
        return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    };
    const auto before = connections();
    const auto push = [&](object event) {
        return fake_binance()
            .command({{"cmd", "stream_push"}, {"path", OptionStreams::user_path()}, {"topic", event.at("e")},
                      {"message", event}})
            .at("reached")
            .as_int64();
    };
    const object moved{{"e", "BALANCE_POSITION_UPDATE"}, {"E", kTs}, {"T", kTs}, {"m", "ORDER"},
                       {"B", array{object{{"a", "USDT"}, {"b", "9700"}, {"bc", "0"}}}},
                       {"P", array{object{{"s", "ETH-240628-3000-C"}, {"c", "2"}, {"p", "300"}, {"a", "150"}}}}};
    EXPECT_EQ(push(object{{"e", "ACCOUNT_UPDATE"}, {"E", kTs}, {"T", kTs}, {"eq", "10000.5"}, {"aeq", "10000.5"},
                          {"b", "10000"}, {"m", "0"}, {"u", "0.5"}, {"i", "0"}, {"M", "0"}}),
              1);
    EXPECT_EQ(push(object{{"e", "GREEK_UPDATE"}, {"E", kTs}, {"T", kTs},
                          {"G", array{object{{"u", "BTCUSDT"}, {"d", "0.1"}, {"g", "0"}, {"t", "-1"}, {"v", "2"}}}}}),
              1);
    EXPECT_EQ(push(object{{"e", "BALANCE_POSITION_UPDATE"}, {"E", kTs}, {"m", "DEPOSIT"},
                          {"B", array{object{{"a", "USDT"}, {"b", "10500"}, {"bc", "500"}}}}}),
              1);
    EXPECT_FALSE(next(*positions, std::chrono::milliseconds(150)));
    EXPECT_EQ(requests_to("GET", "/eapi/v1/position"), 0u);
    EXPECT_FALSE(capture.sink().contains("Unreadable record"));

    object spoiled = moved;
    spoiled["P"].as_array()[0].as_object().erase("c");
    EXPECT_EQ(push(spoiled), 1);
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return capture.sink().contains("Unreadable record on channel BALANCE_POSITION_UPDATE");
    }));
    EXPECT_TRUE(capture.sink().contains("missing field `c`"));

    fake_binance().command({{"cmd", "set_option_positions"},
                            {"positions", array{object{{"symbol", "ETH-240628-3000-C"}, {"quantity", "2"},
                                                       {"entryPrice", "150"}}}}});
    EXPECT_EQ(push(moved), 1);
    auto read = next(*positions);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].entry_price, 150.0);
    EXPECT_EQ(requests_to("GET", "/eapi/v1/position"), 1u);
    EXPECT_EQ(connections(), before);
}

// An option order partly filled, then cancelled: the fill's update tells
// what filled at its fill's price, the cancellation the same total at the
// average ("ec" / "e", no fill of its own); the fill moves the position,
// which BALANCE_POSITION_UPDATE tells and the listener reads over REST.
TEST_F(BinanceOptionStreamsTest, AnOrderPartlyFilledThenCancelledTellsItsFill) {
    auto client = user_data();
    ASSERT_TRUE(client);
    auto orders = run(client->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    auto positions = run(client->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    auto rest = run(vx_exchanges::binance::option::rest::client::Client::create(binance_test::config_for(cache)));
    ASSERT_TRUE(rest.has_value());
    const auto request = option_order({"BTC", "240628-60000-C"}, ent::order::OrderSide::Buy, "opt-part");
    ASSERT_TRUE(run((*rest)->unified_create_order(request)).has_value());
    auto created = next(*orders);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, ent::order::OrderStatus::Created);

    fake_binance().command({{"cmd", "fill_order"},
                            {"market", "option"},
                            {"clientOrderId", "opt-part"},
                            {"quantity", "0.2"},
                            {"price", "1190"}});
    auto filled = next(*orders);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_EQ(filled->filled_size, 0.2);
    EXPECT_EQ(filled->price, 1190.0);
    auto held = next(*positions);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ((*held)[0].entry_price, 1190.0);

    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::ClientOrderId("opt-part");
    cancel.currency_pair = request.currency_pair;
    cancel.extra_params = request.extra_params;
    ASSERT_TRUE(run((*rest)->unified_cancel_order(cancel)).has_value());
    auto cancelled = next(*orders);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, ent::order::OrderStatus::Cancelled);
    EXPECT_EQ(cancelled->size, 0.5);
    EXPECT_EQ(cancelled->filled_size, 0.2);
    EXPECT_NEAR(cancelled->remain_size, 0.3, 1e-12);
    EXPECT_EQ(cancelled->price, 1190.0);
}

// Binance's options documentation shows the account's events in the
// envelope of combined streams ({"stream": <listen key>, "data": event}) on
// some pages, bare on others: both read, orders and positions alike.
// https://developers.binance.com/docs/derivatives/options-trading/user-data-streams/Event-Account-data
TEST_F(BinanceOptionStreamsTest, EventsInTheStreamEnvelopeReadAsBareOnes) {
    vx_core::log::ScopedCapture capture;
    auto client = user_data();
    ASSERT_TRUE(client);
    auto positions = run(client->listen_unified_positions());
    auto orders = run(client->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value() && positions.has_value());
    const auto key = binance_streams::listen_key_of("option");
    const auto wrapped = [&](const vx_exchanges::kit::testing::Push& push) {
        return fake_binance()
            .command({{"cmd", "stream_push"},
                      {"path", push.path},
                      {"topic", push.topic},
                      {"message", object{{"stream", key}, {"data", push.message}}}})
            .at("reached")
            .as_int64();
    };
    const ent::CurrencyPair option("BTC", "240628-60000-C");
    EXPECT_EQ(wrapped(OptionStreams::order(option)), 1);
    auto update = next(*orders);
    ASSERT_TRUE(update);
    OptionStreams::expect_order(*update, option);
    EXPECT_EQ(wrapped(OptionStreams::position(option)), 1);
    auto read = next(*positions);
    ASSERT_TRUE(read);
    OptionStreams::expect_positions(*read, option);
    EXPECT_FALSE(capture.sink().contains("Unreadable record"));

    // The envelope names the listen key: a wrapped event that cannot be read
    // is warned of without it.
    auto spoiled = OptionStreams::position(option);
    spoiled.message["P"].as_array()[0].as_object().erase("s");
    EXPECT_EQ(wrapped(spoiled), 1);
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture.sink().contains("missing field `s`"); }));
    EXPECT_FALSE(capture.sink().contains(key));
}

} // namespace

// After "listenKeyExpired" (the options' documented event carries its time
// as text) nothing more comes on that connection: the listener asks for a
// new key, connects again, and an order filled after the expiry is heard.
TEST_F(BinanceOptionStreamsTest, AnExpiredListenKeyIsReplacedAndTheStreamGoesOn) {
    auto client = user_data();
    ASSERT_TRUE(client);
    auto orders = run(client->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    auto rest = run(vx_exchanges::binance::option::rest::client::Client::create(binance_test::config_for(cache)));
    ASSERT_TRUE(rest.has_value());
    const auto request = option_order({"BTC", "240628-60000-C"}, ent::order::OrderSide::Buy, "opt-late");
    ASSERT_TRUE(run((*rest)->unified_create_order(request)).has_value());
    auto created = next(*orders);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, ent::order::OrderStatus::Created);

    const auto connections = fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    ASSERT_EQ(fake_binance().command({{"cmd", "expire_listen_key"}, {"market", "option"}}).at("expired").as_int64(), 1);
    ASSERT_TRUE(vx_core::testing::wait_until([&] {
        return fake_binance().command({{"cmd", "stream_state"}}).at("connections").as_int64() > connections;
    }));
    auto filled_state =
        fake_binance().command({{"cmd", "fill_order"}, {"market", "option"}, {"clientOrderId", "opt-late"}});
    EXPECT_EQ(filled_state.at("reached").as_int64(), 1);
    auto filled = next(*orders);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(filled->client_order_id, "opt-late");
}
