// The tie between a Gate.io futures stop and the order it places once
// triggered, in every order the placement's reply and the two streams may
// tell it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gateio/common/placed_triggers.hpp"
#include "gateio/common/ws/triggered_orders.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace gm = vx_exchanges::gateio::models;
using vx_exchanges::gateio::PlacedTrigger;
using vx_exchanges::gateio::PlacedTriggers;
using vx_exchanges::gateio::PlacementChange;
using vx_exchanges::gateio::ws::TriggeredOrders;
using Status = ent::order::OrderStatus;
using Update = TriggeredOrders::Update;
using Clock = TriggeredOrders::Clock;

constexpr std::uint64_t kTrigger = 9256;
constexpr std::uint64_t kPlaced = 74046511;
const ent::CurrencyPair kBtc{"BTC", "USDT"};
const ent::CurrencyPair kEth{"ETH", "USDT"};

// The trigger order's push and its conversion (no client order id: the tie
// says whose it is).
gm::PriceTriggeredOrder trigger_record(std::string_view status, std::uint64_t trade_id,
                                       std::uint64_t id = kTrigger) {
    gm::PriceTriggeredOrder order;
    order.id = id;
    order.status = status;
    order.finish_as = status == "finished" ? (trade_id != 0 ? "succeeded" : "cancelled") : "";
    order.trade_id = trade_id;
    return order;
}

Update trigger_update(Status status, std::uint64_t id = kTrigger, const ent::CurrencyPair& symbol = kBtc) {
    Update u;
    u.exchange_order_id = std::to_string(id);
    u.status = status;
    u.size = 0.01;
    u.symbol = symbol;
    return u;
}

// A push of the placed order: its own id, no client's text.
Update placed(Status status, double filled, std::uint64_t id = kPlaced, const ent::CurrencyPair& symbol = kBtc) {
    Update u;
    u.exchange_order_id = std::to_string(id);
    u.status = status;
    u.size = 0.01;
    u.filled_size = filled;
    u.price = 29400.0;
    u.symbol = symbol;
    return u;
}

struct Told {
    std::string exchange_order_id, client_order_id;
    Status status;
    double filled;
    bool operator==(const Told&) const = default;
};

void PrintTo(const Told& t, std::ostream* os) {
    *os << "{" << t.exchange_order_id << ", \"" << t.client_order_id << "\", " << t.status << ", " << t.filled << "}";
}

std::vector<Told> told(const std::vector<Update>& updates) {
    std::vector<Told> out;
    for (const auto& u : updates)
        out.push_back({u.exchange_order_id, u.client_order_id, u.status, u.filled_size});
    return out;
}

const std::string kTriggerId = std::to_string(kTrigger);
const std::string kPlacedId = std::to_string(kPlaced);
const Told kWaiting{kTriggerId, "t-stop", Status::Untriggered, 0.0};
const Told kTriggered{kTriggerId, "t-stop", Status::Triggered, 0.0};
const Told kFilled{kTriggerId, "t-stop", Status::Filled, 0.01};

// One listener's tie over a memory of its own, with the REST side that
// places the stop and the memory's news posted to the stream side: held
// until `deliver` (the driver posts them to the listener's executor).
struct Fixture {
    Clock::time_point now = Clock::now();
    PlacedTriggers memory{[this] { return now; }};
    TriggeredOrders tie{memory};
    std::deque<PlacementChange> posted;
    std::shared_ptr<const PlacedTriggers::Watcher> watching =
        memory.watch([this](const PlacementChange& change) { posted.push_back(change); });
    std::optional<PlacedTriggers::Placement> placing;
    std::vector<Update> out;

    void begin(const ent::CurrencyPair& symbol = kBtc) { placing.emplace(memory.begin(symbol)); }
    // A placement under "t-stop" that leaves what it sent, should its reply be lost.
    void begin_named() {
        PlacedTriggers::Unanswered left;
        left.placed.client_order_id.value = "t-stop";
        placing.emplace(memory.begin(kBtc, std::move(left)));
    }
    // The reply named the trigger order, and the placement is over.
    void reply(std::uint64_t id = kTrigger, std::string client = "t-stop") {
        PlacedTrigger trigger;
        trigger.exchange_order_id.value = std::to_string(id);
        trigger.client_order_id.value = std::move(client);
        placing->placed(trigger);
        placing.reset();
    }
    void fail() { placing.reset(); }
    void deliver() {
        while (!posted.empty()) {
            const PlacementChange change = posted.front();
            posted.pop_front();
            take(tie.placement_changed(change));
        }
    }
    void take(std::vector<Update> updates) {
        for (auto& u : updates)
            out.push_back(std::move(u));
    }
    void trigger(std::string_view status, std::uint64_t trade_id, Status as, std::uint64_t id = kTrigger,
                 const ent::CurrencyPair& symbol = kBtc) {
        take(tie.trigger_changed(trigger_record(status, trade_id, id), trigger_update(as, id, symbol)));
    }
    void order(Update update) { take(tie.order_changed(std::move(update), now)); }
    std::vector<Told> told_so_far() {
        auto t = told(out);
        out.clear();
        return t;
    }
};

TEST(GateIoTriggeredOrders, EveryOrderOfReplyAndPushesTellsTheStopOnceInOrder) {
    // The stop waits, fires and fills: its trigger order's two pushes (the
    // first before the second), the placed order's fill and the placement's
    // reply, in every order; the reply's news reaching the stream side at
    // once or only after every push.
    enum Event { Waiting, Fired, Filled, Reply };
    constexpr std::array<const char*, 4> kNames{"waiting", "fired", "filled", "reply"};
    std::array<Event, 4> events{Waiting, Fired, Filled, Reply};
    do {
        if (std::ranges::find(events, Waiting) > std::ranges::find(events, Fired))
            continue; // one channel: Gate.io pushes the steps of a trigger order in order
        for (const bool late : {false, true}) {
            std::string name;
            for (const Event e : events)
                name += std::string(kNames[e]) + " ";
            SCOPED_TRACE(name + (late ? "(reply's news after every push)" : "(reply's news at once)"));
            Fixture f;
            f.begin();
            for (const Event e : events) {
                switch (e) {
                case Waiting: f.trigger("open", 0, Status::Untriggered); break;
                case Fired: f.trigger("finished", kPlaced, Status::Triggered); break;
                case Filled: f.order(placed(Status::Filled, 0.01)); break;
                case Reply: f.reply(); break;
                }
                if (!late)
                    f.deliver();
            }
            f.deliver();
            EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kWaiting, kTriggered, kFilled}));
            // Nothing is left to come later.
            EXPECT_EQ(f.tie.next_expiry(), std::nullopt);
            EXPECT_TRUE(f.tie.expire(f.now + std::chrono::hours(1)).empty());
            f.order(placed(Status::Filled, 0.01));
            EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}))
                << "ended: a later push of that id is no longer the stop's";
        }
    } while (std::ranges::next_permutation(events).found);
}

TEST(GateIoTriggeredOrders, ThePlacedOrderIsToldAsTheStopStepByStep) {
    const Told partly{kTriggerId, "t-stop", Status::PartiallyFilled, 0.004};
    {
        SCOPED_TRACE("the trigger order first");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.trigger("finished", kPlaced, Status::Triggered);
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kTriggered}));
        // Placed, nothing filled: the trigger order told that step.
        f.order(placed(Status::Created, 0.0));
        EXPECT_EQ(f.told_so_far(), std::vector<Told>{});
        f.order(placed(Status::PartiallyFilled, 0.004));
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{partly}));
        f.order(placed(Status::Filled, 0.01));
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kFilled}));
    }
    {
        SCOPED_TRACE("the placed order first, partly filled, then the rest");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.order(placed(Status::PartiallyFilled, 0.004));
        EXPECT_EQ(f.told_so_far(), std::vector<Told>{}) << "held: the waiting stop may have placed it";
        f.trigger("finished", kPlaced, Status::Triggered);
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kTriggered, partly}));
        f.order(placed(Status::Filled, 0.01));
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kFilled}));
    }
}

TEST(GateIoTriggeredOrders, APlacementThatEndsWithoutAReplyPassesItsPushesOnAsNobodysOnce) {
    // The reply was lost and the placement left nothing to claim its
    // trigger order by: what Gate.io pushed of it is nobody's of ours.
    Fixture f;
    f.begin();
    f.trigger("open", 0, Status::Untriggered);
    f.order(placed(Status::Filled, 0.01));
    f.deliver();
    EXPECT_EQ(f.told_so_far(), std::vector<Told>{}) << "held while the placement is under way";
    f.fail();
    f.deliver();
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kTriggerId, "", Status::Untriggered, 0.0},
                                                  {kPlacedId, "", Status::Filled, 0.01}}));
    f.trigger("finished", kPlaced, Status::Triggered);
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kTriggerId, "", Status::Triggered, 0.0}}));
    EXPECT_EQ(f.tie.next_expiry(), std::nullopt);
}

TEST(GateIoTriggeredOrders, APlacementOfUnknownOutcomeHoldsItsPushesUntilItsTriggerOrderIsClaimed) {
    // The reply was lost after Gate.io took the stop, which fired and
    // filled: nothing is told until a question finds the trigger order at
    // Gate.io and claims it, then all of it once, under the stop's ids.
    Fixture f;
    f.begin_named();
    f.trigger("open", 0, Status::Untriggered);
    f.fail();
    f.deliver();
    f.trigger("finished", kPlaced, Status::Triggered);
    f.order(placed(Status::Filled, 0.01));
    EXPECT_EQ(f.told_so_far(), std::vector<Told>{});
    ASSERT_TRUE(f.memory.claim("t-stop", kTrigger));
    f.deliver();
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kWaiting, kTriggered, kFilled}));
    EXPECT_EQ(f.tie.next_expiry(), std::nullopt);
    f.order(placed(Status::Filled, 0.01));
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}));
}

TEST(GateIoTriggeredOrders, APlacementOfUnknownOutcomeNobodyClaimsPassesItsPushesOnOnceForgotten) {
    Fixture f;
    f.begin_named();
    f.fail();
    f.deliver();
    f.trigger("open", 0, Status::Untriggered);
    EXPECT_EQ(f.told_so_far(), std::vector<Told>{});
    EXPECT_EQ(f.tie.next_expiry(), f.now + PlacedTriggers::kLostFor);
    EXPECT_TRUE(f.tie.expire(f.now + PlacedTriggers::kLostFor - std::chrono::seconds(1)).empty());
    f.now += PlacedTriggers::kLostFor;
    EXPECT_EQ(told(f.tie.expire(f.now)), (std::vector<Told>{{kTriggerId, "", Status::Untriggered, 0.0}}));
    EXPECT_EQ(f.tie.next_expiry(), std::nullopt);
    EXPECT_EQ(f.memory.claim("t-stop", kTrigger), std::nullopt);
}

TEST(GateIoTriggeredOrders, APlacementOnAnotherContractHoldsNothing) {
    Fixture f;
    f.begin(kEth);
    f.trigger("open", 0, Status::Untriggered);
    f.order(placed(Status::Filled, 0.01));
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kTriggerId, "", Status::Untriggered, 0.0},
                                                  {kPlacedId, "", Status::Filled, 0.01}}));
}

TEST(GateIoTriggeredOrders, AnOrderOfNoClientWaitsOnlyWhileAStopOfOursMayHavePlacedIt) {
    const Told other{kPlacedId, "", Status::Filled, 0.01};
    {
        SCOPED_TRACE("no trigger order names it: passed on once its wait is over");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.order(placed(Status::Filled, 0.01));
        EXPECT_EQ(f.told_so_far(), std::vector<Told>{});
        EXPECT_EQ(f.tie.next_expiry(), f.now + TriggeredOrders::kOrderWait);
        EXPECT_TRUE(f.tie.expire(f.now + TriggeredOrders::kOrderWait - std::chrono::milliseconds(1)).empty());
        EXPECT_EQ(told(f.tie.expire(f.now + TriggeredOrders::kOrderWait)), (std::vector<Told>{other}));
        EXPECT_TRUE(f.tie.expire(f.now + std::chrono::hours(1)).empty()) << "told once";
        EXPECT_EQ(f.tie.next_expiry(), std::nullopt);
    }
    {
        SCOPED_TRACE("the waiting stop ends unfilled: passed on at once");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.trigger("open", 0, Status::Untriggered);
        f.order(placed(Status::Filled, 0.01));
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kWaiting}));
        f.trigger("finished", 0, Status::Cancelled);
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kTriggerId, "t-stop", Status::Cancelled, 0.0}, other}));
        EXPECT_TRUE(f.tie.expire(f.now + std::chrono::hours(1)).empty());
    }
    {
        SCOPED_TRACE("the waiting stop fired another order: passed on at once");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.order(placed(Status::Filled, 0.01));
        f.trigger("finished", kPlaced + 1, Status::Triggered);
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{kTriggered, other}));
    }
    {
        SCOPED_TRACE("no stop of ours on its contract: passed on at once");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.order(placed(Status::Filled, 0.01, kPlaced, kEth));
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{other}));
        EXPECT_EQ(f.tie.next_expiry(), std::nullopt);
    }
    {
        SCOPED_TRACE("a later push of a held order is held with it, the latest told");
        Fixture f;
        f.begin();
        f.reply();
        f.deliver();
        f.order(placed(Status::PartiallyFilled, 0.004));
        f.now += std::chrono::seconds(1);
        f.order(placed(Status::Filled, 0.01));
        EXPECT_EQ(f.told_so_far(), std::vector<Told>{});
        EXPECT_EQ(f.tie.next_expiry(), f.now - std::chrono::seconds(1) + TriggeredOrders::kOrderWait);
        EXPECT_EQ(told(f.tie.expire(f.now + TriggeredOrders::kOrderWait)), (std::vector<Told>{other}));
    }
}

TEST(GateIoTriggeredOrders, WhatIsNoStopOfOursPassesAsItIs) {
    Fixture f;
    // A trigger order placed in the app (no placement of ours): nothing is tied to it.
    f.trigger("finished", kPlaced, Status::Triggered);
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kTriggerId, "", Status::Triggered, 0.0}}));
    f.order(placed(Status::Filled, 0.01));
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}));
    // An order of a client of ours passes as it is, even while a stop waits.
    f.begin();
    f.reply(kTrigger + 1);
    f.deliver();
    Update own = placed(Status::Filled, 0.01, 1);
    own.client_order_id = "t-own";
    f.order(own);
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{"1", "t-own", Status::Filled, 0.01}}));
    // A stop that ends without an order: told, nothing tied.
    f.trigger("finished", 0, Status::Cancelled, kTrigger + 1);
    EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{std::to_string(kTrigger + 1), "t-stop", Status::Cancelled, 0.0}}));
}

TEST(GateIoTriggeredOrders, WhatTheBoundsDropIsPassedOnNotLost) {
    {
        SCOPED_TRACE("trigger orders of no recorded id");
        Fixture f;
        f.begin();
        for (std::uint64_t i = 0; i <= TriggeredOrders::kUnclaimedKept; ++i)
            f.trigger("open", 0, Status::Untriggered, kTrigger + i);
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kTriggerId, "", Status::Untriggered, 0.0}}));
        f.fail();
        f.deliver();
        EXPECT_EQ(f.told_so_far().size(), TriggeredOrders::kUnclaimedKept);
    }
    {
        SCOPED_TRACE("orders of no client");
        Fixture f;
        f.begin();
        for (std::uint64_t i = 0; i <= TriggeredOrders::kUnclaimedKept; ++i)
            f.order(placed(Status::Filled, 0.01, kPlaced + i));
        EXPECT_EQ(f.told_so_far(), (std::vector<Told>{{kPlacedId, "", Status::Filled, 0.01}}));
        f.fail();
        f.deliver();
        EXPECT_EQ(f.told_so_far().size(), TriggeredOrders::kUnclaimedKept);
    }
}

} // namespace
