#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kit/order_values.hpp"

namespace {

namespace order = vx_core::domain::exchanges::entities::order;
using order::Direction;
using order::OrderType;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Placing and amending share the check: each case runs as both requests.
TEST(OrderValues, APriceOrTriggerThatIsNotFiniteIsRefused) {
    struct Case {
        const char* name;
        OrderType type;
        double price;
        std::string refusal; // empty: accepted
    };
    const std::vector<Case> cases{
        {"a limit order", OrderType::limit(), 29000.5, ""},
        {"a market order's zero price", OrderType::market(), 0.0, ""},
        {"a spread's negative price", OrderType::limit(), -3.5, ""},
        {"a NaN price", OrderType::limit(), kNaN, "Invalid `price` NaN: an order's price must be a finite number"},
        {"an infinite price", OrderType::limit(), kInf, "Invalid `price` inf: an order's price must be a finite number"},
        {"a market order's price below any bound", OrderType::market(), -kInf,
         "Invalid `price` -inf: an order's price must be a finite number"},
        {"a stop-market trigger", OrderType::stop_market(Direction::Up, 30000.0), 0.0, ""},
        {"a NaN trigger", OrderType::stop_market(Direction::Down, kNaN), 0.0,
         "Invalid `trigger_price` NaN: an order's trigger price must be a finite number"},
        {"an infinite stop-limit trigger", OrderType::stop_limit(Direction::Up, kInf), 100.0,
         "Invalid `trigger_price` inf: an order's trigger price must be a finite number"},
        {"the price before the trigger", OrderType::stop_limit(Direction::Up, kNaN), kNaN,
         "Invalid `price` NaN: an order's price must be a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order::OrderRequest placed;
        placed.order_type = c.type;
        placed.price = c.price;
        placed.quantity = 1.0;
        order::ReplaceOrderRequest amended;
        amended.order_type = c.type;
        amended.price = c.price;
        amended.quantity = 1.0;
        for (const auto& refused : {vx_exchanges::kit::order_value_error(placed),
                                    vx_exchanges::kit::order_value_error(amended)}) {
            if (c.refusal.empty()) {
                EXPECT_FALSE(refused.has_value()) << refused->message();
            } else {
                ASSERT_TRUE(refused.has_value());
                EXPECT_EQ(refused->message(), c.refusal);
            }
        }
    }
}

// An amendment that keeps the order's type has no trigger of its own to check.
TEST(OrderValues, AnAmendmentWithoutATypeChecksItsPriceAlone) {
    order::ReplaceOrderRequest amended;
    amended.price = 100.0;
    EXPECT_FALSE(vx_exchanges::kit::order_value_error(amended).has_value());
    amended.price = kNaN;
    ASSERT_TRUE(vx_exchanges::kit::order_value_error(amended).has_value());
}

} // namespace
