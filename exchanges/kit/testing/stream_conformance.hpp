#pragma once

// The conformance battery of a stream connector: what every (exchange,
// market) must do through the stream factories, against its fake exchange.
// A connector's tests instantiate it with a traits struct:
//
//   struct LinearStreams {
//       static constexpr ent::Exchange exchange = ent::Exchange::BybitLinear;
//       static FakeExchange& fake();
//       static void route();                          // host overrides and trust
//       static ent::ExchangeCredentials credentials(std::string key, std::string secret, ent::Environment);
//       static std::string_view key();                // the account's known key
//       static std::string_view secret();             // the account's known secret
//       static ent::CurrencyPair pair();              // two pairs the fake lists
//       static ent::CurrencyPair other_pair();
//       static ent::CurrencyPair unknown_pair();      // one the fake does not list, and its refusal text
//       static std::string unknown_pair_refusal();
//       static std::string login_refusal();           // the venue's text for an unknown key
//       static std::string demo_refusal();            // the factory's text for the Demo environment
//       // The factories (Client::unified_market_data and the listeners).
//       static auto market_data(ent::ExchangeCredentials, Options);
//       static auto order_listener(ent::ExchangeCredentials, Options);   // likewise position, wallet
//       // What the fake pushes for a kind, and what the unified record must hold.
//       static Push book(const ent::CurrencyPair&);  static void expect_book(const UnifiedOrderBook&, pair);
//       ...trade, candle, funding_rate, order, position, wallet
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, StreamConformance, LinearStreams);
//
// Markets differ in what they serve; a traits struct may declare
//   static constexpr bool has_candles, has_funding_rates, has_positions, has_wallet;  // true unless declared
//   static constexpr bool has_tickers;                                                // false unless declared
//   static std::optional<SubscriptionParams> params(pair);   // what a request for the pair carries
//   static ent::CurrencyPair unified(pair);                   // the pair unified records carry
//   static std::string position_refusal(), wallet_refusal();  // the factory's text where absent
//   static std::string candle_refusal();                     // where candles are absent, the venue's text
//   static Push ticker(pair); static void expect_ticker(const UnifiedTicker&, pair);
//   static std::pair<std::string, std::string> wire_neutral_param();  // a parameter the topic does not carry
//   static ent::Environment environment();                    // where the streams run (Testnet unless declared)
//   static ent::Environment refused_environment();            // one the venue lacks (Demo unless declared)
//   static constexpr bool wallet_polled;                      // the wallet polls REST: nothing is pushed
//   static constexpr bool login_at_construction;   // the listener's construction logs in (a connection token), so
//                                                  // a refused key fails the factory (false unless declared)
//   static constexpr bool account_events_unasked;  // account events come without a subscription (false unless declared)
// A venue that serves every environment declares no demo_refusal().
//
// The fake must take the commands stream_push, stream_drop, stream_refuse
// and stream_state of tests/fakes/harness.py's StreamHub.

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/next.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/cache/in_memory_cache.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/domain/exchanges/market_data/subscription.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace vx_exchanges::kit::testing {

// One frame for the fake to push: on which endpoint, to the holders of
// which topic.
struct Push {
    std::string path;
    std::string topic;
    boost::json::object message;
};

// The stream settings the battery builds with: short waits, quick reconnects.
struct StreamOptions {
    std::optional<std::string> client_name;
    vx_core::client::ws::models::SubscriptionOptions subscription;
    vx_core::client::ws::models::ReconnectOptions reconnect;
    std::optional<vx_core::client::ws::models::HeartbeatOptions> heartbeat;
    vx_core::cache::SharedCache cache;
};

// The batteries' settings: three seconds for a subscription or a login,
// reconnections after 20 ms, at most 100 ms apart.
inline StreamOptions quick_stream_options(vx_core::cache::SharedCache cache) {
    StreamOptions o;
    o.subscription.timeout = std::chrono::seconds(3);
    o.subscription.login_timeout = std::chrono::seconds(3);
    o.reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20)); };
    o.reconnect.max_backoff = std::chrono::milliseconds(100);
    o.cache = std::move(cache);
    return o;
}

namespace detail {

template <typename T>
constexpr bool candles() {
    if constexpr (requires { T::has_candles; })
        return T::has_candles;
    return true;
}
template <typename T>
constexpr bool funding_rates() {
    if constexpr (requires { T::has_funding_rates; })
        return T::has_funding_rates;
    return true;
}
template <typename T>
constexpr bool tickers() {
    if constexpr (requires { T::has_tickers; })
        return T::has_tickers;
    return false;
}
template <typename T>
std::string candle_refusal() {
    if constexpr (requires { T::candle_refusal(); })
        return T::candle_refusal();
    return "Do not support candle in this exchange";
}
template <typename T>
constexpr bool positions() {
    if constexpr (requires { T::has_positions; })
        return T::has_positions;
    return true;
}
template <typename T>
vx_core::domain::exchanges::entities::Environment refused_environment() {
    if constexpr (requires { T::refused_environment(); })
        return T::refused_environment();
    return vx_core::domain::exchanges::entities::Environment::Demo;
}
template <typename T>
constexpr bool login_at_construction() {
    if constexpr (requires { T::login_at_construction; })
        return T::login_at_construction;
    return false;
}
template <typename T>
constexpr bool account_events_unasked() {
    if constexpr (requires { T::account_events_unasked; })
        return T::account_events_unasked;
    return false;
}
template <typename T>
constexpr bool wallet() {
    if constexpr (requires { T::has_wallet; })
        return T::has_wallet;
    return true;
}
template <typename T>
constexpr bool wallet_polled() {
    if constexpr (requires { T::wallet_polled; })
        return T::wallet_polled;
    return false;
}
template <typename T>
vx_core::domain::exchanges::entities::Environment environment() {
    if constexpr (requires { T::environment(); })
        return T::environment();
    return vx_core::domain::exchanges::entities::Environment::Testnet;
}

} // namespace detail

template <typename Traits>
class StreamConformance : public ::testing::Test {
protected:
    void SetUp() override {
        Traits::fake().reset();
        Traits::route();
    }

    StreamOptions options() const { return quick_stream_options(cache); }

    auto credentials(vx_core::domain::exchanges::entities::Environment environment =
                         detail::environment<Traits>(),
                     std::string key = std::string(Traits::key()),
                     std::string secret = std::string(Traits::secret())) const {
        return Traits::credentials(std::move(key), std::move(secret), environment);
    }

    // The fake's sessions on `path` that hold `topic` now.
    std::size_t holders(std::string_view path, std::string_view topic) {
        auto state = Traits::fake().command({{"cmd", "stream_state"}});
        std::size_t count = 0;
        for (const auto& session : state.at("sessions").as_array()) {
            const auto& s = session.as_object();
            if (s.at("path").as_string() != path)
                continue;
            for (const auto& t : s.at("topics").as_array())
                count += t.as_string() == topic ? 1 : 0;
        }
        return count;
    }

    // A request for the pair, with what the market needs to name it.
    static vx_core::domain::exchanges::market_data::SymbolSubscription request(
        const vx_core::domain::exchanges::entities::CurrencyPair& pair) {
        if constexpr (requires { Traits::params(pair); })
            return {pair, Traits::params(pair)};
        else
            return {pair, std::nullopt};
    }
    // The pair the unified records of a request carry.
    static vx_core::domain::exchanges::entities::CurrencyPair unified(
        const vx_core::domain::exchanges::entities::CurrencyPair& pair) {
        if constexpr (requires { Traits::unified(pair); })
            return Traits::unified(pair);
        else
            return pair;
    }

    std::size_t connections() {
        return static_cast<std::size_t>(Traits::fake().command({{"cmd", "stream_state"}}).at("connections").as_int64());
    }

    // Pushes until some session holds the topic (a subscription confirmed
    // by the fake is held before its answer goes out).
    void push(const Push& p, int count = 1) {
        auto reply = Traits::fake().command(
            {{"cmd", "stream_push"}, {"path", p.path}, {"topic", p.topic}, {"message", p.message}, {"count", count}});
        EXPECT_GT(reply.at("reached").as_int64(), 0) << "nobody holds " << p.topic;
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

TYPED_TEST_SUITE_P(StreamConformance);

// Each public stream yields unified records with the values of the pushed
// frame; a stream the market lacks is refused at once.
TYPED_TEST_P(StreamConformance, PublicStreamsYieldUnifiedRecords) {
    auto built = run(TypeParam::market_data(this->credentials(), this->options()));
    ASSERT_TRUE(built.has_value()) << to_string(built.error());
    auto& client = *built;
    EXPECT_EQ(client->exchange(), TypeParam::exchange);
    const auto pair = TypeParam::pair();
    using vx_core::domain::exchanges::market_data::CandleSubscription;
    using vx_core::domain::exchanges::market_data::SubscriptionEntry;
    using vx_core::domain::exchanges::market_data::SymbolSubscription;
    const auto request = this->request(pair);

    auto books = run(client->unified_order_book({request}));
    ASSERT_TRUE(books.has_value()) << to_string(books.error());
    this->push(TypeParam::book(pair));
    auto book = next(*books);
    ASSERT_TRUE(book);
    TypeParam::expect_book(*book, pair);

    auto trades = run(client->unified_trade({request}));
    ASSERT_TRUE(trades.has_value()) << to_string(trades.error());
    this->push(TypeParam::trade(pair));
    auto trade = next(*trades);
    ASSERT_TRUE(trade);
    TypeParam::expect_trade(*trade, pair);

    auto candles = run(client->unified_candle({CandleSubscription{pair, "1m", request.params}}));
    if constexpr (detail::candles<TypeParam>()) {
        ASSERT_TRUE(candles.has_value()) << to_string(candles.error());
        this->push(TypeParam::candle(pair));
        auto candle = next(*candles);
        ASSERT_TRUE(candle);
        TypeParam::expect_candle(*candle, pair);
    } else {
        ASSERT_FALSE(candles.has_value());
        EXPECT_NE(to_string(candles.error()).find(detail::candle_refusal<TypeParam>()), std::string::npos)
            << to_string(candles.error());
    }

    auto rates = run(client->unified_funding_rate({SubscriptionEntry{pair, request.params}}));
    if constexpr (detail::funding_rates<TypeParam>()) {
        ASSERT_TRUE(rates.has_value()) << to_string(rates.error());
        this->push(TypeParam::funding_rate(pair));
        auto rate = next(*rates);
        ASSERT_TRUE(rate);
        TypeParam::expect_funding_rate(*rate, pair);
    } else {
        ASSERT_FALSE(rates.has_value());
        EXPECT_NE(to_string(rates.error()).find("Unified funding rate is not supported in this exchange"),
                  std::string::npos)
            << to_string(rates.error());
    }

    auto tickers = run(client->unified_ticker({SubscriptionEntry{pair, request.params}}));
    if constexpr (detail::tickers<TypeParam>()) {
        ASSERT_TRUE(tickers.has_value()) << to_string(tickers.error());
        this->push(TypeParam::ticker(pair));
        auto ticker = next(*tickers);
        ASSERT_TRUE(ticker);
        TypeParam::expect_ticker(*ticker, pair);
    } else {
        ASSERT_FALSE(tickers.has_value());
        EXPECT_NE(to_string(tickers.error()).find("Unified ticker is not supported in this exchange"),
                  std::string::npos)
            << to_string(tickers.error());
    }
}

// Two symbols on one client: each stream gets only its own topic's frames.
TYPED_TEST_P(StreamConformance, TwoSymbolsOnOneClientDoNotCross) {
    auto built = run(TypeParam::market_data(this->credentials(), this->options()));
    ASSERT_TRUE(built.has_value()) << to_string(built.error());
    auto& client = *built;
    using vx_core::domain::exchanges::market_data::SymbolSubscription;
    const auto first = TypeParam::pair();
    const auto second = TypeParam::other_pair();
    auto first_books = run(client->unified_order_book({this->request(first)}));
    auto second_books = run(client->unified_order_book({this->request(second)}));
    ASSERT_TRUE(first_books && second_books);
    this->push(TypeParam::book(second));
    this->push(TypeParam::book(first));
    auto got_first = next(*first_books);
    auto got_second = next(*second_books);
    ASSERT_TRUE(got_first && got_second);
    EXPECT_EQ(got_first->symbol, this->unified(first));
    EXPECT_EQ(got_second->symbol, this->unified(second));
    // Nothing else is waiting on either stream.
    EXPECT_FALSE(next(*first_books, std::chrono::milliseconds(50)));
    EXPECT_FALSE(next(*second_books, std::chrono::milliseconds(50)));
}

// Login accepted: each private listener yields unified records.
TYPED_TEST_P(StreamConformance, PrivateListenersYieldUnifiedRecords) {
    auto orders_client = run(TypeParam::order_listener(this->credentials(), this->options()));
    ASSERT_TRUE(orders_client.has_value()) << to_string(orders_client.error());
    auto orders = run((*orders_client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
    this->push(TypeParam::order(TypeParam::pair()));
    auto order = next(*orders);
    ASSERT_TRUE(order);
    TypeParam::expect_order(*order, TypeParam::pair());

    auto positions_client = run(TypeParam::position_listener(this->credentials(), this->options()));
    if constexpr (detail::positions<TypeParam>()) {
        ASSERT_TRUE(positions_client.has_value()) << to_string(positions_client.error());
        auto positions = run((*positions_client)->listen_unified_positions());
        ASSERT_TRUE(positions.has_value()) << positions.error().message();
        this->push(TypeParam::position(TypeParam::pair()));
        auto position = next(*positions);
        ASSERT_TRUE(position);
        TypeParam::expect_positions(*position, TypeParam::pair());
    } else {
        ASSERT_FALSE(positions_client.has_value());
        EXPECT_EQ(to_string(positions_client.error()), TypeParam::position_refusal());
    }

    auto wallet_client = run(TypeParam::wallet_listener(this->credentials(), this->options()));
    if constexpr (detail::wallet<TypeParam>()) {
        ASSERT_TRUE(wallet_client.has_value()) << to_string(wallet_client.error());
        auto wallet = run((*wallet_client)->listen_unified_wallet());
        ASSERT_TRUE(wallet.has_value()) << wallet.error().message();
        if constexpr (!detail::wallet_polled<TypeParam>())
            this->push(TypeParam::wallet());
        auto balances = next(*wallet);
        ASSERT_TRUE(balances);
        TypeParam::expect_wallet(*balances);
    } else {
        ASSERT_FALSE(wallet_client.has_value());
        EXPECT_EQ(to_string(wallet_client.error()), TypeParam::wallet_refusal());
    }
}

// A push whose numbers make no sense (a NaN or negative price, a filled
// quantity beyond the order's, a NaN book level) never reaches the consumer
// and is logged as a warning; the sane push after it arrives as usual. A
// market declares its bad pushes as senseless_orders(pair) and
// senseless_books(pair), and may declare unreadable_book(pair): a book
// message its reader refuses, with the reading error's text.
TYPED_TEST_P(StreamConformance, SenselessPushesChangeNothing) {
    constexpr bool orders_declared = requires { TypeParam::senseless_orders(TypeParam::pair()); };
    constexpr bool books_declared = requires { TypeParam::senseless_books(TypeParam::pair()); };
    if constexpr (!orders_declared && !books_declared) {
        GTEST_SKIP() << "the market declares no senseless pushes";
    } else {
        const auto pair = TypeParam::pair();
        const auto warned = [](const vx_core::log::CaptureSink& sink) {
            std::size_t count = 0;
            for (const auto& record : sink.records())
                count += record.level == vx_core::log::Level::Warn ? 1 : 0;
            return count;
        };
        if constexpr (orders_declared) {
            auto client = run(TypeParam::order_listener(this->credentials(), this->options()));
            ASSERT_TRUE(client.has_value()) << to_string(client.error());
            auto orders = run((*client)->listen_unified_orders({{}}));
            ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
            // The warnings are rate-limited per stream: the first is written.
            vx_core::log::ScopedCapture logs;
            for (const auto& bad : TypeParam::senseless_orders(pair)) {
                SCOPED_TRACE(boost::json::serialize(bad.message));
                this->push(bad);
                this->push(TypeParam::order(pair));
                auto order = next(*orders);
                ASSERT_TRUE(order);
                TypeParam::expect_order(*order, pair);
            }
            // A bad push let through with nothing spoiled that the order
            // carries would pass each read above, one order behind.
            EXPECT_FALSE(next(*orders, std::chrono::milliseconds(300))) << "a senseless push reached the consumer";
            EXPECT_GE(warned(logs.sink()), 1u);
        }
        if constexpr (books_declared) {
            // A book message the reader cannot read at all is a warning that
            // names its channel and the reading error, never a silent drop.
            // (On a client of its own: each stream limits its own warnings.)
            if constexpr (requires { TypeParam::unreadable_book(pair); }) {
                auto own = run(TypeParam::market_data(this->credentials(), this->options()));
                ASSERT_TRUE(own.has_value()) << to_string(own.error());
                auto own_books = run((*own)->unified_order_book({this->request(pair)}));
                ASSERT_TRUE(own_books.has_value()) << to_string(own_books.error());
                vx_core::log::ScopedCapture unreadable_logs;
                const auto bad = TypeParam::unreadable_book(pair);
                this->push(bad.first);
                this->push(TypeParam::book(pair));
                auto book = next(*own_books);
                ASSERT_TRUE(book);
                bool named = false;
                for (const auto& record : unreadable_logs->records())
                    named = named || (record.level == vx_core::log::Level::Warn &&
                                      record.text.find(bad.first.topic) != std::string::npos &&
                                      record.text.find(bad.second) != std::string::npos);
                EXPECT_TRUE(named) << "no warning names " << bad.first.topic << " and " << bad.second;
            }
            auto built = run(TypeParam::market_data(this->credentials(), this->options()));
            ASSERT_TRUE(built.has_value()) << to_string(built.error());
            auto books = run((*built)->unified_order_book({this->request(pair)}));
            ASSERT_TRUE(books.has_value()) << to_string(books.error());
            vx_core::log::ScopedCapture logs;
            for (const auto& bad : TypeParam::senseless_books(pair)) {
                SCOPED_TRACE(boost::json::serialize(bad.message));
                this->push(bad);
                this->push(TypeParam::book(pair));
                auto book = next(*books);
                ASSERT_TRUE(book);
                TypeParam::expect_book(*book, pair);
            }
            EXPECT_GE(warned(logs.sink()), 1u);
        }
    }
}

// Callers such as the exchange trader keep only the receivers: a client
// released after handing out its streams keeps their connection (and what
// keeps it logged in) for as long as they are read.
TYPED_TEST_P(StreamConformance, StreamsOutliveTheirClient) {
    const auto pair = TypeParam::pair();
    std::optional<vx_core::sync::mpsc::Receiver<vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate>> orders;
    {
        auto client = run(TypeParam::order_listener(this->credentials(), this->options()));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto opened = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(opened.has_value()) << to_string(opened.error());
        orders.emplace(std::move(*opened));
    }
    auto trades = [&] {
        auto client = run(TypeParam::market_data(this->credentials(), this->options()));
        EXPECT_TRUE(client.has_value()) << to_string(client.error());
        auto opened = run((*client)->unified_trade({this->request(pair)}));
        EXPECT_TRUE(opened.has_value()) << to_string(opened.error());
        return std::move(*opened);
    }();
    // Time for a released client's connection to close, were it closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    this->push(TypeParam::order(pair));
    auto order = next(*orders);
    ASSERT_TRUE(order) << "the order stream ended with its client";
    TypeParam::expect_order(*order, pair);
    this->push(TypeParam::trade(pair));
    auto trade = next(trades);
    ASSERT_TRUE(trade) << "the trade stream ended with its client";
    TypeParam::expect_trade(*trade, pair);
}

// A login the venue refuses (a key it does not know) fails the listener
// with the venue's text; the secret is neither in that text nor in the log.
TYPED_TEST_P(StreamConformance, RefusedLoginFailsTheListenerWithTheVenuesText) {
    using vx_core::domain::exchanges::entities::Environment;
    vx_core::log::ScopedCapture capture;
    const std::string wrong = "not-the-secret-5b1d";
    auto client = run(TypeParam::order_listener(this->credentials(detail::environment<TypeParam>(), "unknown-key-77", wrong),
                                                this->options()));
    std::string text;
    if constexpr (detail::login_at_construction<TypeParam>()) {
        ASSERT_FALSE(client.has_value());
        text = to_string(client.error());
    } else {
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_FALSE(orders.has_value());
        text = to_string(orders.error());
    }
    EXPECT_NE(text.find(TypeParam::login_refusal()), std::string::npos) << text;
    EXPECT_EQ(text.find(wrong), std::string::npos);
    EXPECT_FALSE(capture.sink().contains(wrong));
}

// Dropping one of two listeners of a topic keeps the topic for the other;
// the last one going unsubscribes it. (A venue task logs a line containing
// "Unsubscribing from" when it gives its topics back.)
TYPED_TEST_P(StreamConformance, DroppingOneOfTwoListenersKeepsTheTopic) {
    auto client = run(TypeParam::order_listener(this->credentials(), this->options()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto kept = run((*client)->listen_unified_orders({{}}));
    auto dropped = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(kept && dropped);
    const auto order = TypeParam::order(TypeParam::pair());
    EXPECT_EQ(this->holders(order.path, order.topic), 1u); // subscribed once
    vx_core::log::ScopedCapture capture;
    { auto gone = std::move(*dropped); }
    // The dropped chain winds down (its venue task gives its topic back);
    // the topic stays on the link for the other.
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return capture.sink().contains("Unsubscribing from"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(this->holders(order.path, order.topic), 1u);
    this->push(order);
    EXPECT_TRUE(next(*kept));
    { auto gone = std::move(*kept); }
    if constexpr (detail::account_events_unasked<TypeParam>()) {
        // Nothing to unsubscribe on the link: the last stream winds down too.
        EXPECT_TRUE(
            vx_core::testing::wait_until([&] { return capture.sink().find("Unsubscribing from").size() >= 2; }));
    } else {
        EXPECT_TRUE(vx_core::testing::wait_until([&] { return this->holders(order.path, order.topic) == 0; }));
    }
}

// Two requests that differ only in a parameter the wire topic does not carry
// share the one subscription: both streams get the frames, and the topic goes
// when the last of them does.
TYPED_TEST_P(StreamConformance, RequestsOfOneWireTopicShareIt) {
    if constexpr (!requires { TypeParam::wire_neutral_param(); }) {
        GTEST_SKIP() << "the market declares no parameter outside its topics";
    } else {
        auto built = run(TypeParam::market_data(this->credentials(), this->options()));
        ASSERT_TRUE(built.has_value()) << to_string(built.error());
        auto plain = this->request(TypeParam::pair());
        auto noted = plain;
        if (!noted.params)
            noted.params.emplace();
        noted.params->insert(TypeParam::wire_neutral_param());
        auto first = run((*built)->unified_order_book({plain}));
        ASSERT_TRUE(first.has_value()) << to_string(first.error());
        auto second = run((*built)->unified_order_book({noted}));
        ASSERT_TRUE(second.has_value()) << to_string(second.error());
        const auto book = TypeParam::book(TypeParam::pair());
        EXPECT_EQ(this->holders(book.path, book.topic), 1u);
        this->push(book);
        EXPECT_TRUE(next(*first));
        EXPECT_TRUE(next(*second));
        { auto gone = std::move(*first); }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(this->holders(book.path, book.topic), 1u);
        { auto gone = std::move(*second); }
        EXPECT_TRUE(vx_core::testing::wait_until([&] { return this->holders(book.path, book.topic) == 0; }));
    }
}

// A dropped socket, or a close frame the venue sends (1001 "going away", on
// maintenance): the client reconnects, logs in again, subscribes again, and
// the stream goes on.
TYPED_TEST_P(StreamConformance, DroppedSocketLogsInAndResubscribes) {
    const std::vector<boost::json::object> faults{
        {{"cmd", "stream_drop"}},
        {{"cmd", "stream_close"}, {"code", 1001}, {"reason", "going away"}}};
    for (auto fault : faults) {
        SCOPED_TRACE(boost::json::serialize(fault));
        vx_core::log::ScopedCapture capture;
        auto client = run(TypeParam::order_listener(this->credentials(), this->options()));
        ASSERT_TRUE(client.has_value()) << to_string(client.error());
        auto orders = run((*client)->listen_unified_orders({{}}));
        ASSERT_TRUE(orders.has_value());
        // Asked once the listener exists: a venue may name the stream's
        // address after the account (a listen key).
        const auto order = TypeParam::order(TypeParam::pair());
        fault["path"] = order.path;
        ASSERT_TRUE(vx_core::testing::wait_until([&] { return this->holders(order.path, order.topic) == 1; }));
        const auto before = this->connections();
        TypeParam::fake().command(fault);
        ASSERT_TRUE(vx_core::testing::wait_until(
            [&] { return this->connections() > before && this->holders(order.path, order.topic) == 1; }));
        this->push(order);
        auto update = next(*orders);
        ASSERT_TRUE(update);
        TypeParam::expect_order(*update, TypeParam::pair());
        // The login frame went out twice and was never logged.
        EXPECT_FALSE(capture.sink().contains(TypeParam::secret()));
        EXPECT_FALSE(capture.sink().contains(std::string("[\"") + std::string(TypeParam::key()) + "\","));
    }
}

// A refused subscription fails with the venue's text at once.
TYPED_TEST_P(StreamConformance, RefusedSubscriptionFailsWithTheVenuesText) {
    auto built = run(TypeParam::market_data(this->credentials(), this->options()));
    ASSERT_TRUE(built.has_value()) << to_string(built.error());
    const auto book = TypeParam::book(TypeParam::pair());
    TypeParam::fake().command({{"cmd", "stream_refuse"}, {"topic", book.topic}, {"ret_msg", "error:refused for the test"}});
    using vx_core::domain::exchanges::market_data::SymbolSubscription;
    const auto started = std::chrono::steady_clock::now();
    auto books = run((*built)->unified_order_book({this->request(TypeParam::pair())}));
    ASSERT_FALSE(books.has_value());
    EXPECT_NE(to_string(books.error()).find("error:refused for the test"), std::string::npos)
        << to_string(books.error());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)); // not the time limit
}

// A pair the venue does not list: its subscription is refused with the
// venue's text, and the client's other streams go on.
TYPED_TEST_P(StreamConformance, UnknownPairIsRefusedWithTheVenuesText) {
    auto built = run(TypeParam::market_data(this->credentials(), this->options()));
    ASSERT_TRUE(built.has_value()) << to_string(built.error());
    using vx_core::domain::exchanges::market_data::SymbolSubscription;
    auto books = run((*built)->unified_order_book({this->request(TypeParam::pair())}));
    ASSERT_TRUE(books.has_value());
    auto unknown = run((*built)->unified_order_book({SymbolSubscription{TypeParam::unknown_pair(), std::nullopt}}));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_NE(to_string(unknown.error()).find(TypeParam::unknown_pair_refusal()), std::string::npos)
        << to_string(unknown.error());
    this->push(TypeParam::book(TypeParam::pair()));
    EXPECT_TRUE(next(*books));
}

// The factories' refusals: an environment the venue lacks (the pairs
// without a connector are the factory tests' rows).
TYPED_TEST_P(StreamConformance, FactoriesAnswerTheirTexts) {
    using vx_core::domain::exchanges::entities::Environment;
    if constexpr (!requires { TypeParam::demo_refusal(); }) {
        GTEST_SKIP() << "the venue serves every environment";
    } else {
        const auto before = this->connections();
        auto demo = run(TypeParam::order_listener(this->credentials(detail::refused_environment<TypeParam>()), this->options()));
        ASSERT_FALSE(demo.has_value());
        EXPECT_EQ(to_string(demo.error()), TypeParam::demo_refusal());
        auto demo_public = run(TypeParam::market_data(this->credentials(detail::refused_environment<TypeParam>()), this->options()));
        ASSERT_FALSE(demo_public.has_value());
        EXPECT_EQ(to_string(demo_public.error()), TypeParam::demo_refusal());
        EXPECT_EQ(this->connections(), before);
    }
}

// A stream whose handshake the venue refuses at start fails with a text that
// names its address, path included, and the venue's status and body; nothing
// the venue handed out for the address (a listen key, a token) is in that
// text or in the log.
TYPED_TEST_P(StreamConformance, RefusedHandshakeAtStartNamesTheStreamAndTheAnswer) {
    const auto pair = TypeParam::pair();
    struct Case {
        const char* label;
        std::string path;
        bool listener;
    };
    const Case cases[] = {{"public stream", TypeParam::book(pair).path, false},
                          {"order listener", TypeParam::order(pair).path, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vx_core::log::ScopedCapture capture;
        TypeParam::fake().command({{"cmd", "stream_accept"}});
        TypeParam::fake().command({{"cmd", "stream_refuse_handshake"},
                                   {"path", c.path},
                                   {"status", 403},
                                   {"body", "refused {} for the test"}});
        std::string text;
        if (c.listener) {
            auto client = run(TypeParam::order_listener(this->credentials(), this->options()));
            if (!client) {
                text = to_string(client.error());
            } else {
                auto orders = run((*client)->listen_unified_orders({{}}));
                ASSERT_FALSE(orders.has_value());
                text = to_string(orders.error());
            }
        } else {
            auto client = run(TypeParam::market_data(this->credentials(), this->options()));
            if (!client) {
                text = to_string(client.error());
            } else {
                auto books = run((*client)->unified_order_book({this->request(pair)}));
                ASSERT_FALSE(books.has_value());
                text = to_string(books.error());
            }
        }
        EXPECT_NE(text.find("HTTP 403 Forbidden: refused {} for the test"), std::string::npos) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        const auto refused = TypeParam::fake().command({{"cmd", "stream_refused_handshakes"}}).at("refused").as_array();
        ASSERT_FALSE(refused.empty());
        for (const auto& upgrade : refused) {
            const std::string path(upgrade.at("path").as_string());
            const std::string query(upgrade.at("query").as_string());
            // What the venue may have handed out: the path beyond the refused
            // one (a listen key) and the query's values (a token), unless too
            // short to be either (a market's path word would match by chance).
            std::vector<std::string> handed_out;
            const auto keep = [&](std::string piece) {
                if (piece.size() >= 8)
                    handed_out.push_back(std::move(piece));
            };
            std::string beyond = path.substr(std::min(path.size(), c.path.size()));
            if (beyond.starts_with('/'))
                beyond.erase(0, 1);
            keep(beyond);
            for (std::size_t from = 0; from < query.size();) {
                const auto end = std::min(query.find('&', from), query.size());
                const auto equals = query.find('=', from);
                if (equals < end)
                    keep(query.substr(equals + 1, end - equals - 1));
                from = end + 1;
            }
            for (const auto& secret : handed_out) {
                EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
                EXPECT_FALSE(capture.sink().contains(secret)) << secret;
            }
        }
    }
    TypeParam::fake().command({{"cmd", "stream_accept"}});
}

REGISTER_TYPED_TEST_SUITE_P(StreamConformance, PublicStreamsYieldUnifiedRecords, TwoSymbolsOnOneClientDoNotCross,
                            PrivateListenersYieldUnifiedRecords, RefusedLoginFailsTheListenerWithTheVenuesText,
                            DroppingOneOfTwoListenersKeepsTheTopic, RequestsOfOneWireTopicShareIt,
                            DroppedSocketLogsInAndResubscribes,
                            RefusedSubscriptionFailsWithTheVenuesText, UnknownPairIsRefusedWithTheVenuesText,
                            FactoriesAnswerTheirTexts, StreamsOutliveTheirClient, SenselessPushesChangeNothing,
                            RefusedHandshakeAtStartNamesTheStreamAndTheAnswer);

} // namespace vx_exchanges::kit::testing
