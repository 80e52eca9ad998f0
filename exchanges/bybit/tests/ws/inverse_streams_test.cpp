#include "bybit/inverse/rest/client.hpp"
#include "bybit/tests/ws/bybit_streams.hpp"

// The stream conformance battery for Bybit's inverse futures: contracts
// quoted in USD, records of category "inverse" on the shared private stream.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Inverse {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitInverse;
    static constexpr std::string_view public_path = "/v5/public/inverse";
    static constexpr std::string_view category = "inverse";
    static constexpr std::string_view other_category = "linear";
    static constexpr std::string_view unified_depth = "500";
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USD"}; }
    static std::string book_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    static std::string trade_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
};

using InverseStreams = bybit_streams::BybitStreams<Inverse>;
using InverseStopPushes = vx_exchanges::kit::testing::StreamConformance<InverseStreams>;
namespace order = ent::order;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;

// A stop placed by the inverse client is told on the private "order" stream
// as Bybit tells a conditional order: Untriggered while it waits, then
// Triggered and Filled at the price reached; one cancelled before its
// trigger ends Deactivated. The fake holds nothing at the end.
TEST_F(InverseStopPushes, AStopsPushesFromPlacementToItsEnd) {
    auto rest = run(vx_exchanges::bybit::inverse::rest::client::Client::create(bybit_test::rest_config(cache)));
    ASSERT_TRUE(rest.has_value()) << rest.error().message();
    auto listener = run(InverseStreams::order_listener(credentials(), options()));
    ASSERT_TRUE(listener.has_value()) << to_string(listener.error());
    auto orders = run((*listener)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value()) << to_string(orders.error());

    const auto stop = [](const char* id, order::OrderSide side, double quantity, order::OrderType type) {
        order::OrderRequest request;
        request.currency_pair = Inverse::pair();
        request.side = side;
        request.order_type = type;
        request.quantity = quantity;
        request.price = 29400;
        request.client_order_id = order::ClientOrderId(id);
        return request;
    };
    struct Told {
        order::OrderStatus status;
        double filled;
    };
    const auto expect_told = [&](const char* id, order::OrderSide side, double size, std::vector<Told> told) {
        for (const Told& step : told) {
            auto update = next(*orders);
            ASSERT_TRUE(update) << "nothing told of " << id << " as " << order::debug_string(step.status);
            EXPECT_EQ(update->client_order_id, id);
            EXPECT_EQ(update->status, step.status);
            EXPECT_EQ(update->symbol, Inverse::pair());
            EXPECT_EQ(update->exchange, ent::Exchange::BybitInverse);
            EXPECT_EQ(update->side, side);
            EXPECT_EQ(update->size, size);
            EXPECT_EQ(update->filled_size, step.filled);
            if (step.status == order::OrderStatus::Filled) {
                EXPECT_EQ(update->price, 30520.0);
            }
        }
    };

    ASSERT_TRUE(run((*rest)->place_order(
                        stop("inv-up", order::OrderSide::Buy, 100, order::OrderType::stop_market(order::Direction::Up, 30500))))
                    .has_value());
    expect_told("inv-up", order::OrderSide::Buy, 100, {{order::OrderStatus::Untriggered, 0}});
    InverseStreams::fake().command({{"cmd", "trigger_order"}, {"orderLinkId", "inv-up"}, {"price", "30520"}});
    expect_told("inv-up", order::OrderSide::Buy, 100,
                {{order::OrderStatus::Triggered, 0}, {order::OrderStatus::Filled, 100}});

    ASSERT_TRUE(run((*rest)->place_order(stop("inv-down", order::OrderSide::Sell, 50,
                                              order::OrderType::stop_limit(order::Direction::Down, 29500))))
                    .has_value());
    expect_told("inv-down", order::OrderSide::Sell, 50, {{order::OrderStatus::Untriggered, 0}});
    order::CancelOrderRequest cancel;
    cancel.order_id = order::ClientOrderId("inv-down");
    cancel.currency_pair = Inverse::pair();
    ASSERT_TRUE(run((*rest)->cancel_order(cancel)).has_value());
    expect_told("inv-down", order::OrderSide::Sell, 50, {{order::OrderStatus::Deactivated, 0}});
    EXPECT_FALSE(next(*orders, std::chrono::milliseconds(50))) << "told once each";
    EXPECT_TRUE(InverseStreams::fake().command({{"cmd", "open_orders"}}).at("orders").as_array().empty());
}

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitInverse, StreamConformance, InverseStreams);
} // namespace vx_exchanges::kit::testing
