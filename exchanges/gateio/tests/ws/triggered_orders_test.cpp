// The tie between a Gate.io futures stop and the order it places once
// triggered, in every order the two streams may tell it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateio/common/ws/triggered_orders.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace gm = vx_exchanges::gateio::models;
using vx_exchanges::gateio::ws::TriggeredOrders;
using Status = ent::order::OrderStatus;
using Update = TriggeredOrders::Update;

constexpr std::uint64_t kTrigger = 9256;
constexpr std::uint64_t kPlaced = 74046511;

// The trigger order's push and its conversion under the stop's ids.
gm::PriceTriggeredOrder trigger_record(std::string_view status, std::uint64_t trade_id) {
    gm::PriceTriggeredOrder order;
    order.id = kTrigger;
    order.status = status;
    order.finish_as = status == "finished" ? (trade_id != 0 ? "succeeded" : "cancelled") : "";
    order.trade_id = trade_id;
    return order;
}

Update trigger_update(Status status, std::string client = "t-stop") {
    Update u;
    u.exchange_order_id = std::to_string(kTrigger);
    u.client_order_id = std::move(client);
    u.status = status;
    u.size = 0.01;
    return u;
}

// A push of the placed order: its own id, no client's text.
Update placed(Status status, double filled, std::uint64_t id = kPlaced) {
    Update u;
    u.exchange_order_id = std::to_string(id);
    u.status = status;
    u.size = 0.01;
    u.filled_size = filled;
    u.price = 29400.0;
    return u;
}

struct Told {
    std::string exchange_order_id, client_order_id;
    Status status;
    double filled;
    bool operator==(const Told&) const = default;
};

std::vector<Told> told(const std::vector<Update>& updates) {
    std::vector<Told> out;
    for (const auto& u : updates)
        out.push_back({u.exchange_order_id, u.client_order_id, u.status, u.filled_size});
    return out;
}

const std::string kTriggerId = std::to_string(kTrigger);
const std::string kPlacedId = std::to_string(kPlaced);

TEST(GateIoTriggeredOrders, ThePlacedOrderIsToldAsTheStopWhicheverPushComesFirst) {
    const Told triggered{kTriggerId, "t-stop", Status::Triggered, 0.0};
    const Told filled{kTriggerId, "t-stop", Status::Filled, 0.01};
    {
        SCOPED_TRACE("the trigger order first");
        TriggeredOrders tie;
        EXPECT_EQ(told(tie.trigger_changed(trigger_record("finished", kPlaced), trigger_update(Status::Triggered))),
                  (std::vector<Told>{triggered}));
        // Placed, nothing filled: the trigger order told that step.
        EXPECT_EQ(told(tie.order_changed(placed(Status::Created, 0.0))), std::vector<Told>{});
        EXPECT_EQ(told(tie.order_changed(placed(Status::PartiallyFilled, 0.004))),
                  (std::vector<Told>{{kTriggerId, "t-stop", Status::PartiallyFilled, 0.004}}));
        EXPECT_EQ(told(tie.order_changed(placed(Status::Filled, 0.01))), (std::vector<Told>{filled}));
        // Ended: a later push of that id is no longer the stop's.
        EXPECT_EQ(told(tie.order_changed(placed(Status::Filled, 0.01))),
                  (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}));
    }
    {
        SCOPED_TRACE("the placed order first");
        TriggeredOrders tie;
        // Passed on as it is (no client's: nobody books it), and held.
        EXPECT_EQ(told(tie.order_changed(placed(Status::Filled, 0.01))),
                  (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}));
        EXPECT_EQ(told(tie.trigger_changed(trigger_record("finished", kPlaced), trigger_update(Status::Triggered))),
                  (std::vector<Told>{triggered, filled}));
        // Told once: the held push is gone, and the ended order is not tied any more.
        EXPECT_EQ(told(tie.trigger_changed(trigger_record("finished", kPlaced), trigger_update(Status::Triggered))),
                  (std::vector<Told>{triggered}));
    }
    {
        SCOPED_TRACE("the placed order first, partly filled, then the rest");
        TriggeredOrders tie;
        (void)tie.order_changed(placed(Status::PartiallyFilled, 0.004));
        EXPECT_EQ(told(tie.trigger_changed(trigger_record("finished", kPlaced), trigger_update(Status::Triggered))),
                  (std::vector<Told>{triggered, {kTriggerId, "t-stop", Status::PartiallyFilled, 0.004}}));
        EXPECT_EQ(told(tie.order_changed(placed(Status::Filled, 0.01))), (std::vector<Told>{filled}));
    }
}

TEST(GateIoTriggeredOrders, WhatIsNoStopOfOursPassesAsItIs) {
    TriggeredOrders tie;
    // A trigger order placed in the app (no client order id): nothing is tied to it.
    EXPECT_EQ(told(tie.trigger_changed(trigger_record("finished", kPlaced), trigger_update(Status::Triggered, ""))),
              (std::vector<Told>{{kTriggerId, "", Status::Triggered, 0.0}}));
    EXPECT_EQ(told(tie.order_changed(placed(Status::Filled, 0.01))),
              (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}));
    // A stop that ends without an order: told, nothing tied.
    EXPECT_EQ(told(tie.trigger_changed(trigger_record("finished", 0), trigger_update(Status::Cancelled))),
              (std::vector<Told>{{kTriggerId, "t-stop", Status::Cancelled, 0.0}}));
    // An order of a client of ours passes as it is.
    Update own = placed(Status::Filled, 0.01, 1);
    own.client_order_id = "t-own";
    EXPECT_EQ(told(tie.order_changed(own)), (std::vector<Told>{{"1", "t-own", Status::Filled, 0.01}}));
    // Another order's push is not taken for the placed one.
    TriggeredOrders other;
    (void)other.trigger_changed(trigger_record("finished", kPlaced), trigger_update(Status::Triggered));
    EXPECT_EQ(told(other.order_changed(placed(Status::Filled, 0.01, kPlaced + 1))),
              (std::vector<Told>{{std::to_string(kPlaced + 1), "", Status::Filled, 0.01}}));
}

} // namespace
