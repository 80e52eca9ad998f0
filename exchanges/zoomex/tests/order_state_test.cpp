#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"
#include "zoomex/tests/fake_zoomex_support.hpp"

// One order's state asked of Zoomex's order list, on both markets, as a
// trader asks it after its order stream was down: open, filled, cancelled,
// unknown, by either id; and the open-order list keeps to open orders, as
// Zoomex lists every status unless told which.

namespace {

using namespace zoomex_test;
namespace order = ent::order;
using vx_core::domain::exchanges::rest_caller::OrderStateQuery;
using vx_core::domain::exchanges::rest_caller::to_string;
using Status = order::OrderStatus;

class ZoomexOrderStateTest : public FakeZoomexTest {
protected:
    // `by_client`: the market sends the order's client id (the inverse
    // placement sends none, so its orders are asked for by Zoomex's id).
    template <typename C>
    void check(const C& client, std::string_view market, ent::CurrencyPair pair, double quantity, bool by_client) {
        const auto* query = dynamic_cast<const OrderStateQuery*>(&client);
        ASSERT_NE(query, nullptr) << "the trader finds the query through the unified client";
        const auto state = [&](order::OrderId id) {
            auto answer = run(query->unified_order_state(pair, std::move(id)));
            EXPECT_TRUE(answer.has_value()) << (answer ? "" : to_string(answer.error()));
            return answer ? *answer : std::nullopt;
        };
        order::OrderRequest request;
        request.currency_pair = pair;
        request.order_type = order::OrderType::limit();
        request.quantity = quantity;
        request.price = 29000;
        request.client_order_id = order::ClientOrderId("state-1");
        auto placed = run(client.unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << to_string(placed.error());
        const std::string exchange_id = placed->exchange_order_id.to_string();
        const auto id_of = [&](const std::string& client_id, const std::string& venue_id) {
            return by_client ? order::OrderId(order::ClientOrderId(client_id))
                             : order::OrderId(order::ExchangeOrderId(venue_id));
        };

        auto open = state(id_of("state-1", exchange_id));
        ASSERT_TRUE(open);
        EXPECT_EQ(open->status, Status::Created);
        EXPECT_EQ(open->exchange_order_id, exchange_id);
        EXPECT_EQ(open->client_order_id, by_client ? "state-1" : "");
        EXPECT_EQ(open->symbol, pair);
        EXPECT_EQ(open->size, quantity);
        EXPECT_EQ(open->remain_size, quantity);
        EXPECT_EQ(open->price, 29000.0);

        fake().command({{"cmd", "fill_order"}, {"market", market}, {"order_id", exchange_id}});
        for (const order::OrderId& id : {id_of("state-1", exchange_id), order::OrderId(order::ExchangeOrderId(exchange_id))}) {
            SCOPED_TRACE(id.to_string());
            auto filled = state(id);
            ASSERT_TRUE(filled);
            EXPECT_EQ(filled->status, Status::Filled);
            EXPECT_EQ(filled->filled_size, quantity);
            EXPECT_EQ(filled->remain_size, 0.0);
        }
        // The filled order is no open order.
        auto listed = run(client.unified_get_open_orders(pair, std::nullopt));
        ASSERT_TRUE(listed.has_value()) << to_string(listed.error());
        EXPECT_TRUE(listed->empty());

        request.client_order_id = order::ClientOrderId("state-2");
        auto second = run(client.unified_create_order(request));
        ASSERT_TRUE(second.has_value()) << to_string(second.error());
        order::CancelOrderRequest cancel;
        cancel.currency_pair = pair;
        cancel.order_id = order::ExchangeOrderId(second->exchange_order_id.to_string());
        ASSERT_TRUE(run(client.unified_cancel_order(cancel)).has_value());
        auto cancelled = state(id_of("state-2", second->exchange_order_id.to_string()));
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(cancelled->status, Status::Cancelled);
        EXPECT_EQ(cancelled->filled_size, 0.0);

        EXPECT_FALSE(state(order::ClientOrderId("never-placed")));
        EXPECT_FALSE(state(order::ExchangeOrderId("z-99999999")));
    }
};

TEST_F(ZoomexOrderStateTest, Linear) {
    auto client = linear();
    ASSERT_TRUE(client);
    check(*client, "usdt", {"BTC", "USDT"}, 0.5, true);
    // Asked by id on the USDT list, which filters by it.
    const auto asked = sent_to("/private/v1/order/list/usdt");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().at("params").at("order_id"), "z-99999999");
}

TEST_F(ZoomexOrderStateTest, Inverse) {
    auto client = inverse();
    ASSERT_TRUE(client);
    check(*client, "inverse", {"BTC", "USD"}, 100, false);
    // The inverse list takes no id: the newest page of every status.
    const auto asked = sent_to("/private/v1/order/list/inverse");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().at("params").at("limit"), "50");
    EXPECT_FALSE(asked.back().at("params").as_object().contains("order_status"));
}

} // namespace
