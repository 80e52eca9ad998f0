#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/linear/rest/client.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"
#include "vx_core/domain/exchanges/rest_caller/order_state_query.hpp"

// One order's state asked of KuCoin's REST interface, on every market, as a
// trader asks it after its order stream was down: an open order, one filled
// meanwhile, one cancelled, one KuCoin does not know; by either id.

namespace {

using namespace kucoin_test;
namespace order = ent::order;
using vx_core::domain::exchanges::rest_caller::OrderStateQuery;
using vx_core::domain::exchanges::rest_caller::to_string;
using Status = order::OrderStatus;

class KucoinOrderStateTest : public KucoinVenueTest {
protected:
    FakeExchange& fake() override { return *venue; }

    // Places `request` (client id `cid`), then checks what KuCoin tells of
    // it open, partly filled (`part` in KuCoin's units, `part_size` as the
    // stream tells it), filled (by either id), of a second order cancelled,
    // and of ids it does not know. `size` is the order's size as the stream
    // tells it.
    template <typename C>
    void check(FakeExchange& host, order::OrderRequest request, double size, ent::Exchange exchange,
               boost::json::value part, double part_size) {
        venue = &host;
        host.reset();
        auto client = build<C>();
        ASSERT_TRUE(client);
        const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
        ASSERT_NE(query, nullptr) << "the trader finds the query through the unified client";
        const ent::CurrencyPair pair = request.currency_pair;
        const auto state = [&](order::OrderId id) {
            auto answer = run(query->unified_order_state(pair, std::move(id)));
            EXPECT_TRUE(answer.has_value()) << (answer ? "" : to_string(answer.error()));
            return answer ? *answer : std::nullopt;
        };

        request.client_order_id = order::ClientOrderId("state-1");
        auto placed = run(client->unified_create_order(request));
        ASSERT_TRUE(placed.has_value()) << to_string(placed.error());
        const std::string exchange_id = placed->exchange_order_id.to_string();

        auto open = state(order::ClientOrderId("state-1"));
        ASSERT_TRUE(open);
        EXPECT_EQ(open->status, Status::Created);
        EXPECT_EQ(open->exchange_order_id, exchange_id);
        EXPECT_EQ(open->client_order_id, "state-1");
        EXPECT_EQ(open->symbol, pair);
        EXPECT_EQ(open->exchange, exchange);
        EXPECT_NEAR(open->size, size, 1e-12);
        EXPECT_EQ(open->filled_size, 0.0);
        EXPECT_NEAR(open->remain_size, size, 1e-12);
        EXPECT_EQ(open->price, 29000.0);
        EXPECT_EQ(open->order_type, order::OrderType::limit());

        host.command({{"cmd", "fill_order"}, {"clientOid", "state-1"}, {"size", part}});
        auto partly = state(order::ExchangeOrderId(exchange_id));
        ASSERT_TRUE(partly);
        EXPECT_EQ(partly->status, Status::PartiallyFilled);
        EXPECT_NEAR(partly->filled_size, part_size, 1e-12);
        EXPECT_NEAR(partly->remain_size, size - part_size, 1e-12);

        host.command({{"cmd", "fill_order"}, {"clientOid", "state-1"}});
        for (const order::OrderId& id : {order::OrderId(order::ClientOrderId("state-1")),
                                         order::OrderId(order::ExchangeOrderId(exchange_id))}) {
            SCOPED_TRACE(id.to_string());
            auto filled = state(id);
            ASSERT_TRUE(filled);
            EXPECT_EQ(filled->status, Status::Filled);
            EXPECT_EQ(filled->exchange_order_id, exchange_id);
            EXPECT_NEAR(filled->filled_size, size, 1e-12);
            EXPECT_EQ(filled->remain_size, 0.0);
            EXPECT_EQ(filled->price, 29000.0);
        }

        request.client_order_id = order::ClientOrderId("state-2");
        auto second = run(client->unified_create_order(request));
        ASSERT_TRUE(second.has_value()) << to_string(second.error());
        order::CancelOrderRequest cancel;
        cancel.currency_pair = pair;
        cancel.order_id = order::ExchangeOrderId(second->exchange_order_id.to_string());
        ASSERT_TRUE(run(client->unified_cancel_order(cancel)).has_value());
        auto cancelled = state(order::ClientOrderId("state-2"));
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(cancelled->status, Status::Cancelled);
        EXPECT_EQ(cancelled->filled_size, 0.0);

        EXPECT_FALSE(state(order::ClientOrderId("never-placed")));
        EXPECT_FALSE(state(order::ExchangeOrderId("6720ecd9ec71f40007477999")));
    }

    // A limit buy at 29,000 (futures orders with their leverage).
    static order::OrderRequest limit_order(ent::CurrencyPair pair, double quantity, bool futures) {
        auto request = limit_buy(std::move(pair), quantity, 29000);
        if (futures)
            request.extra_params = order::ExtraParams{{"leverage", "5"}};
        return request;
    }

    FakeExchange* venue = &fake_spot();
};

TEST_F(KucoinOrderStateTest, Spot) {
    check<vx_exchanges::kucoin::spot::rest::client::Client>(fake_spot(), limit_order({"BTC", "USDT"}, 0.01, false),
                                                            0.01, ent::Exchange::KucoinSpot, "0.004", 0.004);
}

TEST_F(KucoinOrderStateTest, SpotMargin) {
    check<vx_exchanges::kucoin::spotmargin::rest::client::Client>(
        fake_spot(), limit_order({"BTC", "USDT"}, 0.01, false), 0.01, ent::Exchange::KucoinSpotMargin, "0.004", 0.004);
}

TEST_F(KucoinOrderStateTest, Linear) {
    // 10 lots of 0.001 BTC, 4 of them filled first.
    check<vx_exchanges::kucoin::linear::rest::client::Client>(fake_futures(), limit_order({"BTC", "USDT"}, 0.01, true),
                                                              0.01, ent::Exchange::KucoinLinear, 4, 0.004);
}

TEST_F(KucoinOrderStateTest, Inverse) {
    // Sized in contracts of one USD.
    check<vx_exchanges::kucoin::inverse::rest::client::Client>(fake_futures(), limit_order({"BTC", "USD"}, 10, true),
                                                               10, ent::Exchange::KucoinInverse, 4, 4);
}

// A market order is over when the placement answers: KuCoin gives its fills'
// average as its price, and answers a done order by its client id too (the
// spot client asks its high-frequency family, with the pair).
TEST_F(KucoinOrderStateTest, MarketOrdersEndedAtOnce) {
    struct Case {
        const char* name;
        FakeExchange* host;
        bool futures;
        double price; // the fake's fill price
    };
    for (const Case& c : {Case{"spot", &fake_spot(), false, 30000.0}, Case{"linear", &fake_futures(), true, 30000.0}}) {
        SCOPED_TRACE(c.name);
        venue = c.host;
        c.host->reset();
        auto request = limit_order({"BTC", "USDT"}, 0.01, c.futures);
        request.order_type = order::OrderType::market();
        request.client_order_id = order::ClientOrderId("market-1");
        std::optional<order::OrderStatus> status;
        double filled = 0.0;
        double price = 0.0;
        const auto ask = [&](const auto& client) {
            ASSERT_TRUE(client);
            ASSERT_TRUE(run(client->unified_create_order(request)).has_value());
            const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
            ASSERT_NE(query, nullptr);
            auto answer = run(query->unified_order_state(request.currency_pair, order::ClientOrderId("market-1")));
            ASSERT_TRUE(answer.has_value()) << to_string(answer.error());
            ASSERT_TRUE(*answer);
            status = (*answer)->status;
            filled = (*answer)->filled_size;
            price = (*answer)->price;
        };
        if (c.futures)
            ask(build<vx_exchanges::kucoin::linear::rest::client::Client>());
        else
            ask(build<vx_exchanges::kucoin::spot::rest::client::Client>());
        EXPECT_EQ(status, Status::Filled);
        EXPECT_NEAR(filled, 0.01, 1e-12);
        EXPECT_EQ(price, c.price);
        if (!c.futures) {
            const auto asked = signed_requests_to("/api/v1/hf/orders/client-order/market-1");
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked.back().at("params").at("symbol"), "BTC-USDT");
        }
    }
}

// A spot stop order waits apart from the order families (placed in KuCoin's
// app, or by another process): a client order id they do not know is asked
// of the stop orders, with the pair, and found waiting with its trigger. A
// limit stop rising to its trigger and a market stop falling to it; an id
// no stop carries is still none.
TEST_F(KucoinOrderStateTest, SpotStopOrdersByClientOid) {
    venue = &fake_spot();
    fake_spot().reset();
    auto client = build<vx_exchanges::kucoin::spot::rest::client::Client>();
    ASSERT_TRUE(client);
    const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
    ASSERT_NE(query, nullptr);
    struct Case {
        const char* client_oid;
        boost::json::object order;
        order::OrderType type;
        double size;
        double price;
    };
    const Case cases[] = {
        {"stop-entry",
         {{"symbol", "BTC-USDT"}, {"side", "buy"}, {"type", "limit"}, {"size", "0.01"}, {"price", "31000"},
          {"stop", "entry"}, {"stopPrice", "30500"}, {"clientOid", "stop-entry"}},
         order::OrderType::stop_limit(order::Direction::Up, 30500), 0.01, 31000},
        {"stop-loss",
         {{"symbol", "BTC-USDT"}, {"side", "sell"}, {"type", "market"}, {"size", "0.02"}, {"stop", "loss"},
          {"stopPrice", "25000"}, {"clientOid", "stop-loss"}},
         order::OrderType::stop_market(order::Direction::Down, 25000), 0.02, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client_oid);
        const auto placed = fake_spot().command({{"cmd", "add_stop_order"}, {"order", c.order}});
        ASSERT_TRUE(placed.contains("id")) << placed;
        auto answer = run(query->unified_order_state({"BTC", "USDT"}, order::ClientOrderId(c.client_oid)));
        ASSERT_TRUE(answer.has_value()) << to_string(answer.error());
        ASSERT_TRUE(*answer) << "a stop placed under the client order id is not found";
        EXPECT_EQ((*answer)->status, Status::Untriggered);
        EXPECT_EQ((*answer)->client_order_id, c.client_oid);
        EXPECT_EQ((*answer)->exchange_order_id, placed.at("id").as_string());
        EXPECT_EQ((*answer)->order_type, c.type);
        EXPECT_EQ((*answer)->symbol, ent::CurrencyPair("BTC", "USDT"));
        EXPECT_EQ((*answer)->size, c.size);
        EXPECT_EQ((*answer)->remain_size, c.size);
        EXPECT_EQ((*answer)->filled_size, 0.0);
        EXPECT_EQ((*answer)->price, c.price);
        const auto asked = signed_requests_to("/api/v1/stop-order/queryOrderByClientOid");
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().at("params").at("clientOid"), c.client_oid);
        EXPECT_EQ(asked.back().at("params").at("symbol"), "BTC-USDT");
    }
    auto unknown = run(query->unified_order_state({"BTC", "USDT"}, order::ClientOrderId("never-a-stop")));
    ASSERT_TRUE(unknown.has_value()) << to_string(unknown.error());
    EXPECT_FALSE(*unknown);
}

// A refusal that is not about the order stays an error: the trader must not
// take it for an order KuCoin does not know.
TEST_F(KucoinOrderStateTest, OtherRefusalsAreErrors) {
    venue = &fake_futures();
    fake_futures().reset();
    auto client = build<vx_exchanges::kucoin::linear::rest::client::Client>();
    ASSERT_TRUE(client);
    script("/api/v1/orders/byClientOid", {{"status", 400}, {"code", "400100"}, {"msg", "clientOid is invalid"}});
    const auto* query = dynamic_cast<const OrderStateQuery*>(client.get());
    ASSERT_NE(query, nullptr);
    auto answer = run(query->unified_order_state({"BTC", "USDT"}, order::ClientOrderId("c1")));
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(to_string(answer.error()).find("clientOid is invalid"), std::string::npos) << to_string(answer.error());
}

} // namespace
