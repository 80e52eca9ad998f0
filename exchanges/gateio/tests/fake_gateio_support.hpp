#pragma once

// The Gate.io REST clients against the fake Gate.io of tests/fakes: one
// process per test binary, reset before every test, reached through
// ZORVANE_HOST_OVERRIDES and trusted through SSL_CERT_FILE.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "gateio/common/spot_rest.hpp"
#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/request_table.hpp"
#include "kit/testing/run.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"
#include "vx_core/cache/in_memory_cache.hpp"

namespace gateio_test {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::ExpectedRequest;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;

inline constexpr std::string_view kKey = "test-key";
inline constexpr std::string_view kSecret = "test-secret";

inline FakeExchange& fake_gateio() {
    static FakeExchange fake("gateio");
    return fake;
}

inline void route_gateio() {
    fake_gateio().route_hosts({"api.gateio.ws", "fx-api.gateio.ws", "api-testnet.gateapi.io"});
}

inline vx_exchanges::gateio::rest::RestConfig config_for(vx_core::cache::SharedCache cache,
                                                         ent::Environment environment = ent::Environment::Mainnet) {
    vx_exchanges::gateio::rest::RestConfig c;
    c.cache = std::move(cache);
    c.api_key = std::string(kKey);
    c.api_secret = std::string(kSecret);
    c.environment = environment;
    return c;
}

inline std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> new_cache() {
    return std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
}

// A fixture over the fake: reset and routed before every test, one cache.
class GateIoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gateio().reset();
        route_gateio();
    }

    template <typename C>
    std::unique_ptr<C> build(ent::Environment environment = ent::Environment::Mainnet) {
        auto client = run(C::create(config_for(cache, environment)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::move(*client) : nullptr;
    }

    // The recorded requests to `path`, every recorded one signed as sent.
    std::vector<boost::json::value> sent_to(std::string_view path) {
        std::vector<boost::json::value> out;
        for (const auto& request : fake_gateio().requests()) {
            EXPECT_NE(request.as_object().at("signature_ok"), false) << request;
            if (request.as_object().at("path").as_string() == path)
                out.push_back(request);
        }
        return out;
    }

    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache = new_cache();
};

// What the one-order query of a market tells against the fake, as the order
// stream would: `resting` (a limit order that rests, of `size` once unified)
// placed under a text, asked by that text and by Gate.io's id; the same order
// filled on the fake while nobody listens, asked by its text; a second one
// cancelled, asked by either id; and orders Gate.io does not know, which are
// none.
template <typename C>
void expect_order_states(const C& client, ent::order::OrderRequest resting, const ent::CurrencyPair& symbol,
                         double size) {
    using ent::order::ClientOrderId;
    using ent::order::ExchangeOrderId;
    using ent::order::OrderStatus;
    const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = client;
    const auto state = [&](ent::order::OrderId id) {
        auto answer = run(query.unified_order_state(symbol, std::move(id)));
        EXPECT_TRUE(answer.has_value()) << (answer ? std::string() : vx_core::domain::exchanges::rest_caller::debug_string(answer.error()));
        return answer ? *answer : std::nullopt;
    };
    resting.client_order_id = ClientOrderId("t-state-1");
    auto placed = run(client.unified_create_order(resting));
    ASSERT_TRUE(placed.has_value()) << vx_core::domain::exchanges::rest_caller::debug_string(placed.error());
    const std::string id = placed->exchange_order_id.value;

    auto open = state(ClientOrderId("t-state-1"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, OrderStatus::Created);
    EXPECT_EQ(open->exchange_order_id, id);
    EXPECT_EQ(open->client_order_id, "t-state-1");
    EXPECT_EQ(open->symbol, symbol);
    EXPECT_EQ(open->side, resting.side);
    EXPECT_DOUBLE_EQ(open->size, size);
    EXPECT_DOUBLE_EQ(open->filled_size, 0.0);
    EXPECT_DOUBLE_EQ(open->remain_size, size);
    EXPECT_EQ(open->price, resting.price);
    auto by_id = state(ExchangeOrderId(id));
    ASSERT_TRUE(by_id);
    EXPECT_EQ(*by_id, *open);

    fake_gateio().command({{"cmd", "fill_order"}, {"text", "t-state-1"}});
    auto filled = state(ClientOrderId("t-state-1"));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->status, OrderStatus::Filled);
    EXPECT_EQ(filled->exchange_order_id, id);
    EXPECT_DOUBLE_EQ(filled->filled_size, size);
    EXPECT_DOUBLE_EQ(filled->remain_size, 0.0);
    EXPECT_EQ(filled->price, resting.price);

    resting.client_order_id = ClientOrderId("t-state-2");
    auto second = run(client.unified_create_order(resting));
    ASSERT_TRUE(second.has_value()) << vx_core::domain::exchanges::rest_caller::debug_string(second.error());
    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ExchangeOrderId(second->exchange_order_id.value);
    cancel.currency_pair = resting.currency_pair;
    cancel.extra_params = resting.extra_params;
    ASSERT_TRUE(run(client.unified_cancel_order(cancel)).has_value());
    for (ent::order::OrderId asked : {ent::order::OrderId(ExchangeOrderId(second->exchange_order_id.value)),
                                      ent::order::OrderId(ClientOrderId("t-state-2"))}) {
        auto cancelled = state(asked);
        ASSERT_TRUE(cancelled) << asked;
        EXPECT_EQ(cancelled->status, OrderStatus::Cancelled);
        EXPECT_DOUBLE_EQ(cancelled->filled_size, 0.0);
    }

    EXPECT_FALSE(state(ClientOrderId("t-never-placed")));
    EXPECT_FALSE(state(ExchangeOrderId("999")));
}

} // namespace gateio_test
