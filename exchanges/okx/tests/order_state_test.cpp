#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/spotmargin/rest/client.hpp"
#include "okx/tests/fake_okx_support.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"

// The state of one order, as a trader asks it after its order stream was
// down: every market's client answers from OKX's order details (open and
// ended orders, by either id) read as the order stream reads its push, and
// "none" for an order OKX does not know.

namespace {

using namespace okx_test;
using vx_core::domain::exchanges::rest_caller::OrderStateQuery;
using vx_core::domain::exchanges::rest_caller::UnifiedRestClient;
using OrderStatus = ent::order::OrderStatus;

class OkxOrderState : public FakeOkxTest {};

// One market: its client, a resting limit order and the size the order
// stream would report for it.
struct MarketCase {
    std::string name;
    std::function<std::unique_ptr<UnifiedRestClient>(vx_exchanges::okx::rest::RestConfig)> make;
    ent::order::OrderRequest resting;
    double reported_size;
    // The pair the order's updates carry.
    ent::CurrencyPair updates_pair;
    // A spot or margin buy pays the fake's 0.1 % in the coin it bought.
    std::optional<double> base_fee = std::nullopt;
};

template <typename C>
std::function<std::unique_ptr<UnifiedRestClient>(vx_exchanges::okx::rest::RestConfig)> maker() {
    return [](vx_exchanges::okx::rest::RestConfig config) -> std::unique_ptr<UnifiedRestClient> {
        auto client = run(C::create(std::move(config)));
        EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().debug_string());
        return client ? std::unique_ptr<UnifiedRestClient>(std::move(*client)) : nullptr;
    };
}

std::vector<MarketCase> markets() {
    namespace okx = vx_exchanges::okx;
    return {
        {"spot", maker<okx::spot::rest::client::Client>(), limit_order({"BTC", "USDT"}, 0.01, 20000), 0.01,
         {"BTC", "USDT"}, 0.00001},
        {"spot margin", maker<okx::spotmargin::rest::client::Client>(), limit_order({"ETH", "USDT"}, 0.5, 1500), 0.5,
         {"ETH", "USDT"}, 0.0005},
        // Five contracts of 0.1 ETH.
        {"linear", maker<okx::linear::rest::client::Client>(), limit_order({"ETH", "USDT"}, 0.5, 1500), 0.5,
         {"ETH", "USDT"}},
        // Five contracts of 100 USD, in USD as the order was placed.
        {"inverse", maker<okx::inverse::rest::client::Client>(), limit_order({"BTC", "USD"}, 500, 20000), 500,
         {"BTC", "USD"}},
        // Five contracts of 0.01 BTC; updates carry the option's own pair.
        {"option", maker<okx::option::rest::client::Client>(), limit_order({"BTC", "USD"}, 0.05, 0.01, btc_call()),
         0.05, {"BTC", "USD-240329-50000-C"}},
    };
}

// Open, filled, cancelled and unknown, asked by either id, on every market.
TEST_F(OkxOrderState, EveryMarketTellsAnOrderAsItsStreamWould) {
    for (const MarketCase& market : markets()) {
        SCOPED_TRACE(market.name);
        fake().reset();
        auto client = market.make(config());
        ASSERT_TRUE(client);
        const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
        ASSERT_NE(query, nullptr) << "the client cannot be asked for one order";

        auto resting = market.resting;
        resting.client_order_id = ent::order::ClientOrderId("state1");
        auto placed = run(client->unified_create_order(resting));
        ASSERT_TRUE(placed.has_value()) << placed.error();
        const ent::order::OrderId by_client(ent::order::ClientOrderId("state1"));
        const ent::order::OrderId by_exchange(ent::order::ExchangeOrderId(placed->exchange_order_id.value));

        for (const auto& id : {by_client, by_exchange}) {
            SCOPED_TRACE(id.to_string());
            auto open = run(query->unified_order_state(market.updates_pair, id));
            ASSERT_TRUE(open.has_value()) << open.error();
            ASSERT_TRUE(open->has_value());
            EXPECT_EQ((*open)->status, OrderStatus::Created);
            EXPECT_EQ((*open)->client_order_id, "state1");
            EXPECT_EQ((*open)->exchange_order_id, placed->exchange_order_id.value);
            EXPECT_EQ((*open)->symbol, market.updates_pair);
            EXPECT_DOUBLE_EQ((*open)->size, market.reported_size);
            EXPECT_EQ((*open)->filled_size, 0.0);
            EXPECT_EQ((*open)->exchange, client->exchange());
        }
        // Filled while nobody listened: OKX still tells it.
        fake().command({{"cmd", "fill_order"}, {"clOrdId", "state1"}});
        auto filled = run(query->unified_order_state(market.updates_pair, by_client));
        ASSERT_TRUE(filled.has_value()) << filled.error();
        ASSERT_TRUE(filled->has_value());
        EXPECT_EQ((*filled)->status, OrderStatus::Filled);
        EXPECT_DOUBLE_EQ((*filled)->filled_size, market.reported_size);
        EXPECT_EQ((*filled)->price, resting.price);
        ASSERT_EQ((*filled)->base_fee.has_value(), market.base_fee.has_value());
        if (market.base_fee) {
            EXPECT_NEAR(*(*filled)->base_fee, *market.base_fee, 1e-15);
        }

        auto second = market.resting;
        second.client_order_id = ent::order::ClientOrderId("state2");
        ASSERT_TRUE(run(client->unified_create_order(second)).has_value());
        ent::order::CancelOrderRequest cancel;
        cancel.order_id = ent::order::OrderId(ent::order::ClientOrderId("state2"));
        cancel.currency_pair = second.currency_pair;
        cancel.extra_params = second.extra_params;
        ASSERT_TRUE(run(client->unified_cancel_order(cancel)).has_value());
        auto cancelled = run(query->unified_order_state(market.updates_pair, cancel.order_id));
        ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
        ASSERT_TRUE(cancelled->has_value());
        EXPECT_EQ((*cancelled)->status, OrderStatus::Cancelled);

        for (const auto& unknown : {ent::order::OrderId(ent::order::ClientOrderId("nobody1")),
                                    ent::order::OrderId(ent::order::ExchangeOrderId("123"))}) {
            auto none = run(query->unified_order_state(market.updates_pair, unknown));
            ASSERT_TRUE(none.has_value()) << none.error();
            EXPECT_FALSE(none->has_value());
        }
    }
}

// What the state query sends: the order details by the id the trader holds,
// signed, then (for an order OKX does not hold) the algo order details.
TEST_F(OkxOrderState, AsksTheOrderDetailsThenTheAlgoOrders) {
    auto client = run(vx_exchanges::okx::linear::rest::client::Client::create(config()));
    ASSERT_TRUE(client.has_value());
    clear_requests();
    auto none = run((*client)->unified_order_state({"ETH", "USDT"},
                                                   ent::order::OrderId(ent::order::ClientOrderId("nobody1"))));
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_FALSE(none->has_value());
    const auto details = signed_requests_to("/api/v5/trade/order");
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].as_object().at("method"), "GET");
    EXPECT_EQ(details[0].as_object().at("params").as_object().at("instId"), "ETH-USDT-SWAP");
    EXPECT_EQ(details[0].as_object().at("params").as_object().at("clOrdId"), "nobody1");
    const auto algo = signed_requests_to("/api/v5/trade/order-algo");
    ASSERT_EQ(algo.size(), 1u);
    EXPECT_EQ(algo[0].as_object().at("params").as_object().at("algoClOrdId"), "nobody1");

    // Any other refusal is the query's error, never "unknown".
    script("/api/v5/trade/order", {{"code", "50026"}, {"msg", "System error"}});
    auto failed = run((*client)->unified_order_state({"ETH", "USDT"},
                                                     ent::order::OrderId(ent::order::ClientOrderId("x1"))));
    ASSERT_FALSE(failed.has_value());
    using vx_core::domain::exchanges::rest_caller::debug_string;
    EXPECT_NE(debug_string(failed.error()).find("System error"), std::string::npos) << debug_string(failed.error());
}

} // namespace
