#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <boost/json/parse.hpp>

#include "client/client.hpp"
#include "kit/testing/next.hpp"
#include "kit/testing/stream_conformance.hpp"
#include "vx_core/log/capture.hpp"
#include "zoomex/tests/fake_zoomex_support.hpp"

// Zoomex's private channel (wss://stream(-testnet).zoomex.com/v3/private)
// through the stream factories against the fake Zoomex: the login the fake
// checks, the order updates of orders placed through REST, a lost link made
// again with a new login and the subscription, and no secret or signature in
// the logs.

namespace {

using namespace zoomex_test;
using vx_exchanges::client::Client;
using vx_exchanges::kit::testing::next;

constexpr std::string_view kPrivate = "/v3/private";

class ZoomexStreamTest : public FakeZoomexTest {
protected:
    ent::ExchangeCredentials credentials(ent::Exchange exchange) const {
        return ent::ExchangeCredentials::from_exchange_public(exchange, ent::Environment::Testnet, std::string(kKey),
                                                             std::string(kSecret), std::nullopt);
    }

    // Logged-in sessions on the private channel that hold the topic.
    std::size_t holders(std::string_view topic) {
        auto state = fake().command({{"cmd", "stream_state"}});
        std::size_t count = 0;
        for (const auto& session : state.at("sessions").as_array()) {
            const auto& s = session.as_object();
            if (s.at("path").as_string() != kPrivate || !s.at("logged_in").as_bool())
                continue;
            for (const auto& t : s.at("topics").as_array())
                count += t.as_string() == topic ? 1 : 0;
        }
        return count;
    }

    // The login frames the fake received, in order.
    std::vector<boost::json::object> logins() {
        auto state = fake().command({{"cmd", "stream_state"}});
        std::vector<boost::json::object> out;
        for (const auto& frame : state.at("received").as_array()) {
            const auto& f = frame.as_object();
            if (f.at("path").as_string() != kPrivate)
                continue;
            auto parsed = boost::json::parse(f.at("text").as_string());
            if (parsed.is_object() && parsed.as_object().contains("op") && parsed.as_object().at("op") == "auth")
                out.push_back(parsed.as_object());
        }
        return out;
    }

    bool wait_for(const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static ent::order::OrderRequest resting(ent::CurrencyPair pair, double quantity, std::string link) {
        ent::order::OrderRequest request;
        request.currency_pair = std::move(pair);
        request.order_type = ent::order::OrderType::limit();
        request.quantity = quantity;
        request.price = 20000;
        request.client_order_id = ent::order::ClientOrderId(std::move(link));
        return request;
    }
};

TEST_F(ZoomexStreamTest, OrderUpdatesAcrossALostLink) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    const auto options = vx_exchanges::kit::testing::quick_stream_options(cache);
    auto listener = run(Client::unified_order_listener(credentials(ent::Exchange::ZoomexLinear), std::nullopt,
                                                       options.subscription, options.reconnect, options.heartbeat,
                                                       cache));
    ASSERT_TRUE(listener.has_value()) << to_string(listener.error());
    EXPECT_EQ(run((*listener)->base_url()), "wss://stream-testnet.zoomex.com/v3/private");
    EXPECT_EQ((*listener)->client_id(), "zoomex-linear_contract-websocket-private");
    auto updates = run((*listener)->listen_unified_orders({{}}));
    ASSERT_TRUE(updates.has_value()) << to_string(updates.error());
    auto rest = linear(ent::Environment::Testnet);
    ASSERT_TRUE(rest);

    ASSERT_TRUE(run(rest->place_order(resting({"BTC", "USDT"}, 0.002, "zs-1"))).has_value());
    auto first = next(*updates);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->client_order_id, "zs-1");
    EXPECT_EQ(first->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(first->exchange, ent::Exchange::ZoomexLinear);
    EXPECT_EQ(first->size, 0.002);

    fake().command({{"cmd", "stream_drop"}, {"path", std::string(kPrivate)}});
    ASSERT_TRUE(wait_for([&] { return logins().size() == 2 && holders("order") == 1; }))
        << "no new login and subscription after the link was lost";
    ASSERT_TRUE(run(rest->place_order(resting({"BTC", "USDT"}, 0.003, "zs-2"))).has_value());
    auto second = next(*updates);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->client_order_id, "zs-2");

    // Each login is [key, expires, signature]; neither the secret nor a
    // signature reaches a log line.
    for (const auto& login : logins()) {
        const auto& args = login.at("args").as_array();
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[0].as_string(), kKey);
        const std::string signature(args[2].as_string());
        ASSERT_EQ(signature.size(), 64u);
        EXPECT_FALSE(capture.sink().contains(signature));
    }
    EXPECT_FALSE(capture.sink().contains(kSecret));
}

// Inverse positions are pushed in contracts of one USD; other categories'
// rows on the shared channel are left out.
TEST_F(ZoomexStreamTest, InversePositionsStayInTheirCategory) {
    const auto options = vx_exchanges::kit::testing::quick_stream_options(cache);
    auto listener = run(Client::unified_position_listener(credentials(ent::Exchange::ZoomexInverse), std::nullopt,
                                                          options.subscription, options.reconnect, options.heartbeat,
                                                          cache));
    ASSERT_TRUE(listener.has_value()) << to_string(listener.error());
    auto positions = run((*listener)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value()) << positions.error().message();
    auto linear_rest = linear(ent::Environment::Testnet);
    auto inverse_rest = inverse(ent::Environment::Testnet);
    ASSERT_TRUE(linear_rest && inverse_rest);
    ASSERT_TRUE(run(linear_rest->place_order(resting({"BTC", "USDT"}, 0.002, "zp-lin"))).has_value());
    ASSERT_TRUE(fake().command({{"cmd", "fill_order"}, {"orderLinkId", "zp-lin"}}).at("ok").as_bool());
    ASSERT_TRUE(run(inverse_rest->place_order(resting({"BTC", "USD"}, 500, "zp-inv"))).has_value());
    ASSERT_TRUE(fake().command({{"cmd", "fill_order"}, {"orderLinkId", "zp-inv"}}).at("ok").as_bool());
    auto pushed = next(*positions);
    ASSERT_TRUE(pushed);
    ASSERT_EQ(pushed->size(), 1u);
    EXPECT_EQ((*pushed)[0].symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ((*pushed)[0].quantity, 500.0);
    EXPECT_EQ((*pushed)[0].exchange, ent::Exchange::ZoomexInverse);
}

} // namespace
