// The order-progress guard and the reconciliation after a reconnection: pure
// functions of the updates told and the venue's answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "support/engine_test_support.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/trader/exchange_trader/order_progress.hpp"
#include "zorvane/trader/exchange_trader/reconciliation.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::market::UnifiedOrderUpdate;
using entities::order::ClientOrderId;
using entities::order::OrderStatus;
using trader::exchange_trader::HeldOrder;
using trader::exchange_trader::OrderAnswer;
using trader::exchange_trader::OrderProgress;
using trader::exchange_trader::reconcile;

// The exchange id is always "x-" plus the client id, as in held(), so an update and a held order
// built from the same client id name the same order to the guard. The remaining size is derived,
// not passed: 0.004 filled of the default 0.01 leaves 0.006.
UnifiedOrderUpdate update(std::string cid, OrderStatus status, double filled, double size = 0.01) {
    UnifiedOrderUpdate u;
    u.symbol = CurrencyPair("BTC", "USDT");
    u.client_order_id = std::move(cid);
    // Reads the member and not cid, which was moved from on the line above.
    u.exchange_order_id = "x-" + u.client_order_id;
    u.status = status;
    u.size = size;
    u.filled_size = filled;
    u.remain_size = size - filled;
    u.price = 30000.0;
    return u;
}

// Takes cid by value and copies it twice, for the client id and the exchange id. The "x-" prefix
// has to stay the same as in update(), or accepted orders and their updates would no longer match
// by exchange id.
HeldOrder held(std::string cid, OrderStatus status, double filled) {
    return HeldOrder{cid, "x-" + cid, CurrencyPair("BTC", "USDT"), status, filled};
}

// One update and the verdict expected for it: admitted is what the guard should return, not
// something handed to it.
struct Told {
    OrderStatus status;
    double filled;
    bool admitted;
};

// The steps of one case go to a single guard in turn, so each verdict depends on the steps before
// it.
struct ProgressCase {
    const char* name;
    std::vector<Told> steps;
};

TEST(OrderProgress, AnOrderOnlyMovesForward) {
    const std::vector<ProgressCase> cases = {
        {"the usual life", {{OrderStatus::Created, 0, true}, {OrderStatus::PartiallyFilled, 0.005, true},
                            {OrderStatus::Filled, 0.01, true}}},
        {"New after Filled", {{OrderStatus::Filled, 0.01, true}, {OrderStatus::Created, 0, false}}},
        {"a partial fill after Filled", {{OrderStatus::Filled, 0.01, true},
                                         {OrderStatus::PartiallyFilled, 0.005, false}}},
        {"fills told out of order", {{OrderStatus::PartiallyFilled, 0.008, true},
                                     {OrderStatus::PartiallyFilled, 0.004, false},
                                     {OrderStatus::Filled, 0.01, true}}},
        {"the same fill twice", {{OrderStatus::PartiallyFilled, 0.005, true},
                                 {OrderStatus::PartiallyFilled, 0.005, false}}},
        {"Filled twice", {{OrderStatus::Filled, 0.01, true}, {OrderStatus::Filled, 0.01, false}}},
        {"New twice changes nothing and passes", {{OrderStatus::Created, 0, true}, {OrderStatus::Created, 0, true}}},
        {"anything after a cancel", {{OrderStatus::Cancelled, 0, true}, {OrderStatus::Filled, 0.01, false}}},
        {"a stop's life", {{OrderStatus::Untriggered, 0, true}, {OrderStatus::Triggered, 0, true},
                           {OrderStatus::Created, 0, true}, {OrderStatus::Filled, 0.01, true}}},
        {"an amendment says nothing of progress", {{OrderStatus::PartiallyFilled, 0.005, true},
                                                   {OrderStatus::Updated, 0.005, true},
                                                   {OrderStatus::Created, 0.005, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new guard for each case, since the cases share the id c1: the Filled that ends the
        // first one would otherwise make the guard refuse the updates of the next.
        OrderProgress progress;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Added to the case name in a failure message, so that the failing step of the table
            // can be found by its index.
            SCOPED_TRACE(i);
            EXPECT_EQ(progress.admit(update("c1", c.steps[i].status, c.steps[i].filled)), c.steps[i].admitted);
        }
    }
}

TEST(OrderProgress, AStepBackIsLoggedAtDebugLevel) {
    // Set up before the guard is used, so that the line logged by the refused update falls within
    // the capture.
    vx_core::log::ScopedCapture capture;
    OrderProgress progress;
    ASSERT_TRUE(progress.admit(update("c1", OrderStatus::Filled, 0.01)));
    ASSERT_FALSE(progress.admit(update("c1", OrderStatus::Created, 0)));
    const auto lines = capture->find("Dropped the Created update of order c1");
    // Exactly one line: the refused Created logs it, the admitted Filled does not. A fatal check,
    // because the next line reads the first element.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, vx_core::log::Level::Debug);
}

// Acceptance records the order without counting as an update told. The two guards below get the
// same acceptance on either side of the stream's Filled, because the REST answer and the stream
// can arrive in either order.
TEST(OrderProgress, AnAcceptedOrderLetsItsNewPassButKeepsAFillToldBeforeIt) {
    OrderProgress accepted_first;
    accepted_first.accepted(held("c1", OrderStatus::Created, 0));
    // The acceptance already holds Created with nothing filled, yet the stream's first Created has
    // to pass, or the strategy would miss it.
    EXPECT_TRUE(accepted_first.admit(update("c1", OrderStatus::Created, 0)));
    EXPECT_TRUE(accepted_first.admit(update("c1", OrderStatus::Filled, 0.01)));

    // The stream's Filled came before the REST answer was seen.
    OrderProgress filled_first;
    EXPECT_TRUE(filled_first.admit(update("c1", OrderStatus::Filled, 0.01)));
    // The late acceptance says Created, but must not overwrite the Filled already told. If it did,
    // the Created below would be admitted and the finished order would be listed as open again.
    filled_first.accepted(held("c1", OrderStatus::Created, 0));
    EXPECT_FALSE(filled_first.admit(update("c1", OrderStatus::Created, 0)));
    EXPECT_TRUE(filled_first.open_orders([](const std::string&) { return true; }).empty());
}

// The venue's answer about an order passes where it tells the order's state
// for the first time (after the acceptance alone, or a step further), and
// not where the stream told that state already.
TEST(OrderProgress, AnAnswerRepeatingWhatWasToldIsNoNews) {
    // One order's story in three parts: the acceptance, at most one push from the stream, then the
    // venue's answer, whose admitted flag is the verdict under test.
    struct Case {
        const char* name;
        OrderStatus accepted;
        std::optional<Told> pushed; // the stream's, after the acceptance
        Told answer;
    };
    const std::vector<Case> cases = {
        {"nothing told but the acceptance", OrderStatus::Created, std::nullopt, {OrderStatus::Created, 0, true}},
        {"New told", OrderStatus::Created, Told{OrderStatus::Created, 0, true}, {OrderStatus::Created, 0, false}},
        {"New told, the answer filled", OrderStatus::Created, Told{OrderStatus::Created, 0, true},
         {OrderStatus::Filled, 0.01, true}},
        {"a fill told, the answer the same", OrderStatus::Created, Told{OrderStatus::PartiallyFilled, 0.005, true},
         {OrderStatus::PartiallyFilled, 0.005, false}},
        {"a stop waiting told", OrderStatus::Untriggered, Told{OrderStatus::Untriggered, 0, true},
         {OrderStatus::Untriggered, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderProgress progress;
        progress.accepted(held("c1", c.accepted, 0));
        // Without a push the guard knows the acceptance alone, which is the case where an answer
        // of Created is still news.
        if (c.pushed) {
            // Fatal, because the verdict on the answer means nothing if the push before it was not
            // taken as planned.
            ASSERT_EQ(progress.admit(update("c1", c.pushed->status, c.pushed->filled)), c.pushed->admitted);
        }
        // admit_answer is stricter than admit about a repeated state. After a pushed Created,
        // another pushed Created would pass, but an answer of Created is refused. An answer that
        // goes further, such as Filled with 0.01, passes.
        EXPECT_EQ(progress.admit_answer(update("c1", c.answer.status, c.answer.filled)), c.answer.admitted);
    }
}

// Once the venue's answer told a state, the stream's push of that same state
// is no news (each status reaches the strategy once, whichever told it
// first); a step further is, and so is a push before any answer.
TEST(OrderProgress, TheStreamRepeatingTheVenuesAnswerIsNoNews) {
    // The mirror of the test above: here the answer comes first and the stream's pushes follow,
    // each with its own verdict.
    struct Case {
        const char* name;
        OrderStatus accepted;
        Told answer;
        std::vector<Told> pushes;
    };
    const std::vector<Case> cases = {
        {"a resting order's New", OrderStatus::Created, {OrderStatus::Created, 0, true},
         {{OrderStatus::Created, 0, false}, {OrderStatus::Filled, 0.01, true}}},
        {"a waiting stop", OrderStatus::Untriggered, {OrderStatus::Untriggered, 0, true},
         {{OrderStatus::Untriggered, 0, false}, {OrderStatus::Triggered, 0, true}}},
        {"a partial fill", OrderStatus::Created, {OrderStatus::PartiallyFilled, 0.004, true},
         {{OrderStatus::Created, 0, false}, {OrderStatus::PartiallyFilled, 0.004, false},
          {OrderStatus::PartiallyFilled, 0.008, true}}},
        {"the push further than the answer", OrderStatus::Created, {OrderStatus::Created, 0, true},
         {{OrderStatus::PartiallyFilled, 0.005, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderProgress progress;
        progress.accepted(held("c1", c.accepted, 0));
        // The answer is recorded as told, which changes how the pushes below are judged. A Created
        // pushed after a Created answer is refused, whereas a Created pushed twice by the stream
        // passes.
        ASSERT_EQ(progress.admit_answer(update("c1", c.answer.status, c.answer.filled)), c.answer.admitted);
        for (std::size_t i = 0; i < c.pushes.size(); ++i) {
            SCOPED_TRACE(i);
            // In the partial fill case the answer told 0.004. A pushed Created is then a step
            // back, a push of 0.004 a repeat, and a push of 0.008 is news because the filled size
            // grew.
            EXPECT_EQ(progress.admit(update("c1", c.pushes[i].status, c.pushes[i].filled)), c.pushes[i].admitted);
        }
    }
}

// What the stream told of an order, by its client order id, is the venue's
// word that it holds it: none for an order only accepted, the latest state
// once told, also for an order known by its exchange id.
TEST(OrderProgress, TellsWhatTheUpdatesToldOfAClientOrderId) {
    const auto bot = boost::uuids::string_generator()("6f1c2a4e-0000-4000-8000-00000000abcd");
    // The guard gets the bot's id, the same one the client order id below is constructed from, so
    // it can tell the bot's own ids from others such as "by-hand".
    OrderProgress progress(bot);
    const std::string ours = ClientOrderId::construct(bot, Exchange::BybitLinear).value;
    progress.accepted(held(ours, OrderStatus::Created, 0));
    // An acceptance comes from placing the order, not from an update, so told() has nothing to
    // give yet, although the guard already holds the order.
    EXPECT_FALSE(progress.told(ours)) << "accepted only";
    ASSERT_TRUE(progress.admit(update(ours, OrderStatus::PartiallyFilled, 0.004)));
    const auto told = progress.told(ours);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->status, OrderStatus::PartiallyFilled);
    EXPECT_EQ(told->exchange_order_id, "x-" + ours);

    // This id was not constructed from the bot's id, so the order is known by its exchange id.
    // told() must still find it when asked by the client order id.
    ASSERT_TRUE(progress.admit(update("by-hand", OrderStatus::Created, 0)));
    ASSERT_TRUE(progress.told("by-hand"));
    EXPECT_EQ(progress.told("by-hand")->exchange_order_id, "x-by-hand");
    EXPECT_FALSE(progress.told("never-told"));
    EXPECT_FALSE(progress.told(""));
}

// An order the trader ended itself (the venue twice did not know it) is
// forgotten, so that the venue's later word is news; its end is forgotten
// too, and does not take the reopened order with it when ends are cleared.
TEST(OrderProgress, AReopenedOrderTakesTheVenuesLaterWord) {
    // Two remembered ends are few enough that the three orders ended further down go past the
    // bound and force the guard to clear the oldest.
    OrderProgress progress(/*keep_ended=*/2);
    ASSERT_TRUE(progress.admit(update("c1", OrderStatus::Rejected, 0)));
    EXPECT_FALSE(progress.admit(update("c1", OrderStatus::Filled, 0.01))) << "after its end";
    // reopen() takes the guard's own key for the order, so it is made with key_of() from both ids.
    // The exchange id must be the one update() gave, "x-c1".
    progress.reopen(progress.key_of("c1", "x-c1"));
    EXPECT_TRUE(progress.admit(update("c1", OrderStatus::Created, 0)));
    EXPECT_TRUE(progress.admit(update("c1", OrderStatus::PartiallyFilled, 0.004)));
    // Three ends against a bound of two. Had the end of c1 stayed in the list it would be the
    // oldest, and clearing it would drop the reopened order too.
    for (const char* other : {"o1", "o2", "o3"})
        ASSERT_TRUE(progress.admit(update(other, OrderStatus::Filled, 0.01)));
    // This count is what proves that c1 was kept: the Filled admitted below would also pass for an
    // order the guard had forgotten.
    EXPECT_EQ(progress.open_orders([](const std::string&) { return true; }).size(), 1u) << "c1 still open";
    EXPECT_TRUE(progress.admit(update("c1", OrderStatus::Filled, 0.01)));
}

// An end short of a whole fill (cancelled, cancelled after a partial fill,
// rejected, deactivated) that tells fills no update told before (the fill's
// own update lost) comes as the partial fill first, then itself, so the fill
// is booked before the rest is given back; one whose fills were told, or
// that tells none, is itself alone.
TEST(OrderProgress, AnEndTellingAnUntoldFillComesAfterThatFill) {
    using Step = zorvane::testing::StatusFill;
    // The updates in before are admitted first and set what was told. The field cancelled is the
    // update then advanced, which in some cases is a rejection, a deactivation or a whole fill.
    // The list in applied is what must come out, in order.
    struct Case {
        const char* name;
        std::vector<Step> before;
        Step cancelled;
        std::vector<Step> applied;
    };
    const std::vector<Case> cases = {
        {"the fill told before", {{OrderStatus::Created, 0}, {OrderStatus::PartiallyFilled, 0.004}},
         {OrderStatus::Cancelled, 0.004}, {{OrderStatus::Cancelled, 0.004}}},
        {"the fill never told", {{OrderStatus::Created, 0}}, {OrderStatus::Cancelled, 0.004},
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Cancelled, 0.004}}},
        {"more filled than told", {{OrderStatus::PartiallyFilled, 0.002}}, {OrderStatus::Cancelled, 0.004},
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Cancelled, 0.004}}},
        {"an order never told of", {}, {OrderStatus::Cancelled, 0.004},
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Cancelled, 0.004}}},
        {"nothing filled", {{OrderStatus::Created, 0}}, {OrderStatus::Cancelled, 0}, {{OrderStatus::Cancelled, 0}}},
        {"after the end", {{OrderStatus::Cancelled, 0}}, {OrderStatus::Cancelled, 0.004}, {}},
        {"a fill is itself", {{OrderStatus::Created, 0}}, {OrderStatus::Filled, 0.01}, {{OrderStatus::Filled, 0.01}}},
        {"cancelled after a fill told before", {{OrderStatus::Created, 0}, {OrderStatus::PartiallyFilled, 0.004}},
         {OrderStatus::PartiallyFilledCancelled, 0.004}, {{OrderStatus::PartiallyFilledCancelled, 0.004}}},
        {"cancelled after a fill never told", {{OrderStatus::Created, 0}},
         {OrderStatus::PartiallyFilledCancelled, 0.004},
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::PartiallyFilledCancelled, 0.004}}},
        {"rejected after a fill never told", {{OrderStatus::Created, 0}}, {OrderStatus::Rejected, 0.004},
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Rejected, 0.004}}},
        {"deactivated after more filled than told", {{OrderStatus::PartiallyFilled, 0.002}},
         {OrderStatus::Deactivated, 0.004},
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Deactivated, 0.004}}},
        {"rejected with nothing filled", {{OrderStatus::Created, 0}}, {OrderStatus::Rejected, 0},
         {{OrderStatus::Rejected, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderProgress progress;
        for (const auto& step : c.before)
            ASSERT_TRUE(progress.admit(update("c1", step.status, step.filled)));
        // advance() returns the updates to apply where admit() returns a yes or no. With 0.002
        // told and a cancel at 0.004, it gives a partial fill of 0.004 and then the cancel. The
        // partial fill carries the total filled so far, not the 0.002 missed. An empty result
        // means the update was refused.
        const auto applied = progress.advance(update("c1", c.cancelled.status, c.cancelled.filled));
        // Fatal, because the loop indexes both lists with the same i.
        ASSERT_EQ(applied.size(), c.applied.size());
        for (std::size_t i = 0; i < applied.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(applied[i].status, c.applied[i].status);
            EXPECT_EQ(applied[i].filled_size, c.applied[i].filled);
            // The inserted partial fill needs a remaining size that fits its fill, here 0.01 -
            // 0.004 = 0.006. The tolerance allows for rounding in the subtraction.
            EXPECT_NEAR(applied[i].remain_size, 0.01 - c.applied[i].filled, 1e-12);
            // The inserted fill takes its price from the update that ended the order, since no
            // update of its own exists to take it from.
            EXPECT_EQ(applied[i].price, 30000.0);
        }
        // Told again, the cancellation changes nothing.
        EXPECT_TRUE(progress.advance(update("c1", c.cancelled.status, c.cancelled.filled)).empty());
    }
}

// Of three accepted orders one has ended and one belongs to another caller, so each of the two
// conditions removes one and mine-1 is left.
TEST(OrderProgress, OpenOrdersAreTheOnesNotEndedAndOfTheCaller) {
    OrderProgress progress;
    progress.accepted(held("mine-1", OrderStatus::Created, 0));
    progress.accepted(held("mine-2", OrderStatus::Created, 0));
    progress.accepted(held("other-1", OrderStatus::Created, 0));
    ASSERT_TRUE(progress.admit(update("mine-2", OrderStatus::Filled, 0.01)));
    ASSERT_TRUE(progress.admit(update("mine-1", OrderStatus::PartiallyFilled, 0.004)));
    // The guard does not know whose order is whose: the caller says so with a predicate on the
    // client order id, here by prefix.
    const auto open = progress.open_orders([](const std::string& cid) { return cid.starts_with("mine-"); });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].client_order_id, "mine-1");
    EXPECT_EQ(open[0].status, OrderStatus::PartiallyFilled);
    // The fill comes from the update admitted after the acceptance, which had recorded 0.
    EXPECT_DOUBLE_EQ(open[0].filled, 0.004);
}

// Orders not placed with an id of ours may share one client order id (the
// source Gate.io gives as their "text": "web", "app", "api" or "-"): each is
// known by the exchange's id, while the bot's own ids know theirs.
TEST(OrderProgress, OrdersSharingAClientIdNotOursAreKnownByTheExchangesId) {
    const auto bot = boost::uuids::string_generator()("0b6e2a1c-3f7d-4e52-9a41-7c5d8e9f0a12");
    const std::string mine = ClientOrderId::construct(bot, entities::Exchange::GateIoSpot).value;
    // A second id constructed from the same bot must differ from the first: the cases below end
    // this order while the first stays open.
    const std::string also_mine = ClientOrderId::construct(bot, entities::Exchange::GateIoSpot).value;
    // Carries the exchange id apart from the client id, since the cases need several orders under
    // one client id, and one order whose exchange id is learnt late.
    struct Step {
        std::string cid;
        std::string xid;
        Told told;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> open; // the exchange ids of the orders left open
    };
    // An order first told without an exchange id takes the id of a later update under the same
    // client id: "web" becomes 401, and 402 is then a second order. This holds only while the
    // first is open. After "app" ended without an exchange id, 501 starts afresh, or its Created
    // would be refused as coming after a Filled.
    const std::vector<Case> cases = {
        {"two placed on the web, one fills, the other's later push is told",
         {{"web", "101", {OrderStatus::Created, 0, true}},
          {"web", "102", {OrderStatus::Created, 0, true}},
          {"web", "101", {OrderStatus::Filled, 0.01, true}},
          {"web", "102", {OrderStatus::PartiallyFilled, 0.004, true}},
          {"web", "101", {OrderStatus::Created, 0, false}}, // the ended one's late push
          {"web", "102", {OrderStatus::PartiallyFilled, 0.004, false}}},
         {"102"}},
        {"two with the text \"-\", one cancelled, the other fills",
         {{"-", "201", {OrderStatus::Cancelled, 0, true}},
          {"-", "202", {OrderStatus::Created, 0, true}},
          {"-", "202", {OrderStatus::Filled, 0.01, true}},
          {"-", "201", {OrderStatus::Filled, 0.01, false}}},
         {}},
        {"the bot's own ids know their orders, whatever their exchange ids",
         {{mine, "", {OrderStatus::Created, 0, true}},
          {mine, "301", {OrderStatus::PartiallyFilled, 0.004, true}},
          {also_mine, "302", {OrderStatus::Filled, 0.01, true}},
          {mine, "301", {OrderStatus::PartiallyFilled, 0.004, false}},
          {also_mine, "302", {OrderStatus::Created, 0, false}}},
         {"301"}},
        {"told first without an exchange id, later with it",
         {{"web", "", {OrderStatus::Created, 0, true}},
          {"web", "401", {OrderStatus::PartiallyFilled, 0.004, true}},
          {"web", "401", {OrderStatus::PartiallyFilled, 0.004, false}},
          {"web", "402", {OrderStatus::Created, 0, true}}},
         {"401", "402"}},
        {"an ended order told without an exchange id is not a later one's",
         {{"app", "", {OrderStatus::Filled, 0.01, true}},
          {"app", "501", {OrderStatus::Created, 0, true}}},
         {"501"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderProgress progress(bot);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            UnifiedOrderUpdate u = update(step.cid, step.told.status, step.told.filled);
            // Replaces the id update() derives from the client id, which would be "x-web" for each
            // order placed as "web" and so make them one.
            u.exchange_order_id = step.xid;
            EXPECT_EQ(progress.admit(u), step.told.admitted);
        }
        std::vector<std::string> open;
        // The predicate takes the whole held order here, not just its client id, because a shared
        // client id such as "web" cannot tell the orders apart.
        for (const HeldOrder& order : progress.open_orders([](const HeldOrder&) { return true; }))
            open.push_back(order.exchange_order_id);
        // Sorted so that the comparison does not depend on the order in which the guard lists
        // them. The expected ids are written in ascending order.
        std::ranges::sort(open);
        EXPECT_EQ(open, c.open);
    }
}

// Here the two orders sharing "web" are known from their acceptance and not from a first update,
// so the acceptance has to file them under their exchange ids too. Otherwise the second would
// replace the first, and the Filled of 601 would end the order 602 as well.
TEST(OrderProgress, AHandPlacedOrderAcceptedByItsExchangeIdTakesItsUpdates) {
    const auto bot = boost::uuids::string_generator()("0b6e2a1c-3f7d-4e52-9a41-7c5d8e9f0a12");
    OrderProgress progress(bot);
    progress.accepted(HeldOrder{"web", "601", CurrencyPair("BTC", "USDT"), OrderStatus::Created, 0.0});
    progress.accepted(HeldOrder{"web", "602", CurrencyPair("BTC", "USDT"), OrderStatus::Created, 0.0});
    UnifiedOrderUpdate filled = update("web", OrderStatus::Filled, 0.01);
    filled.exchange_order_id = "601";
    EXPECT_TRUE(progress.admit(filled));
    UnifiedOrderUpdate other = update("web", OrderStatus::PartiallyFilled, 0.004);
    other.exchange_order_id = "602";
    EXPECT_TRUE(progress.admit(other));
    const auto open = progress.open_orders([](const HeldOrder&) { return true; });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].exchange_order_id, "602");
    EXPECT_DOUBLE_EQ(open[0].filled, 0.004);
}

// The status and cumulative filled size of one update a reconciliation should produce.
struct Expected {
    OrderStatus status;
    double filled;
};

// One held order and the venue's answer about it. An empty unreconciled means the order must not
// be reported as such. It is not the same as an empty updates, since an order that missed nothing
// has neither.
struct ReconcileCase {
    const char* name;
    HeldOrder order;
    OrderAnswer answer;
    std::vector<Expected> updates;
    std::optional<std::string> unreconciled; // part of the reason
};

// An answer has three shapes: an update when the venue knows the order, an empty optional when it
// does not, and an error text when it could not be asked. This builds the first, wrapped in an
// optional explicitly. The cases below write out the other two.
OrderAnswer venue(OrderStatus status, double filled) { return std::optional(update("c1", status, filled)); }

// The updates of order c1, in turn, as `expected` has them.
void expect_steps(const std::vector<UnifiedOrderUpdate>& updates, const std::vector<Expected>& expected) {
    // Stops the loop from reading past the shorter list. A fatal failure leaves this helper only,
    // and the calling test goes on.
    ASSERT_EQ(updates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(updates[i].status, expected[i].status);
        EXPECT_DOUBLE_EQ(updates[i].filled_size, expected[i].filled);
        EXPECT_EQ(updates[i].client_order_id, "c1");
    }
}

// Ended orders are kept for late pushes only: the most recent ones, for a
// while; open orders however many others end after them.
std::chrono::steady_clock::time_point g_now{};
// Given to the guard as its clock, so that a test moves time by changing g_now instead of waiting.
// The variable is shared, so each test that uses it sets it before its first update.
std::chrono::steady_clock::time_point fake_now() { return g_now; }

TEST(OrderProgress, ForgetsTheOldestEndedOrdersPastItsBoundButNoOpenOne) {
    // Room for three ended orders. The hour is never reached, since the clock stands still during
    // the test, so what is forgotten here is forgotten by count alone.
    OrderProgress progress(3, std::chrono::hours(1), &fake_now);
    g_now = std::chrono::steady_clock::time_point(std::chrono::seconds(1));
    ASSERT_TRUE(progress.admit(update("open", OrderStatus::PartiallyFilled, 0.004)));
    ASSERT_TRUE(progress.admit(update("e1", OrderStatus::Created, 0)));
    ASSERT_TRUE(progress.admit(update("e1", OrderStatus::Filled, 0.01)));
    ASSERT_TRUE(progress.admit(update("e2", OrderStatus::Cancelled, 0))); // first told as ended
    ASSERT_TRUE(progress.admit(update("e3", OrderStatus::Filled, 0.01)));
    // One open order and three ended ones. The open one does not count towards the bound of three.
    EXPECT_EQ(progress.size(), 4u);
    // The three ends are remembered: their late pushes are refused.
    EXPECT_FALSE(progress.admit(update("e1", OrderStatus::Created, 0)));
    EXPECT_FALSE(progress.admit(update("e2", OrderStatus::Filled, 0.01)));
    // A fourth end forgets the oldest, e1, and only it.
    ASSERT_TRUE(progress.admit(update("e4", OrderStatus::Rejected, 0)));
    // Still four: e4 came in and e1 went out.
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_FALSE(progress.admit(update("e2", OrderStatus::Created, 0)));
    EXPECT_FALSE(progress.admit(update("e3", OrderStatus::Created, 0)));
    EXPECT_FALSE(progress.admit(update("e4", OrderStatus::Created, 0)));
    // Admitting a Created for e1 shows that its Filled is gone. From here the guard holds e1 as an
    // open order, which is why it is the one listed at the end.
    EXPECT_TRUE(progress.admit(update("e1", OrderStatus::Created, 0))); // as if told for the first time
    // The open order kept its progress through all of it.
    EXPECT_FALSE(progress.admit(update("open", OrderStatus::PartiallyFilled, 0.004)));
    EXPECT_TRUE(progress.admit(update("open", OrderStatus::Filled, 0.01)));
    const auto open = progress.open_orders([](const std::string&) { return true; });
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].client_order_id, "e1");
}

// The bound of 100 is out of reach, so only age can make the guard forget an order here.
TEST(OrderProgress, ForgetsEndsPastTheirTimeAtTheNextEnd) {
    OrderProgress progress(100, std::chrono::minutes(60), &fake_now);
    g_now = std::chrono::steady_clock::time_point(std::chrono::minutes(1));
    ASSERT_TRUE(progress.admit(update("old", OrderStatus::Filled, 0.01)));
    g_now += std::chrono::minutes(30);
    ASSERT_TRUE(progress.admit(update("newer", OrderStatus::Cancelled, 0)));
    g_now += std::chrono::minutes(31); // "old" ended 61 minutes ago, "newer" 31
    EXPECT_EQ(progress.size(), 2u);    // nothing is forgotten until an order ends
    // Age alone does not bring a late push back in: "old" is past its hour but is still
    // remembered, because no order has ended since.
    EXPECT_FALSE(progress.admit(update("old", OrderStatus::Filled, 0.01)));
    ASSERT_TRUE(progress.admit(update("latest", OrderStatus::Filled, 0.01)));
    // The end of "latest" triggers the clearing: "old", at 61 minutes, is dropped and "newer", at
    // 31, is kept, which leaves "newer" and "latest".
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(progress.admit(update("old", OrderStatus::Filled, 0.01))); // forgotten, told again
    // Still refused, so neither the clearing nor the second end of "old" took the younger end with
    // it.
    EXPECT_FALSE(progress.admit(update("newer", OrderStatus::Created, 0)));
}

// A strategy reads one status for an order cancelled after part of it
// filled, whichever way its venue ends it.
TEST(OrderProgress, APartlyFilledCancelIsToldAsPartiallyFilledCancelled) {
    // The status told depends on the venue's status and the filled size together: Cancelled with
    // 0.004 filled changes, Cancelled with 0 does not. A rejection keeps its own status even after
    // a fill.
    const struct {
        const char* name;
        OrderStatus venue;
        double filled;
        OrderStatus told;
    } cases[] = {
        {"cancelled after a fill", OrderStatus::Cancelled, 0.004, OrderStatus::PartiallyFilledCancelled},
        {"cancelled with nothing filled", OrderStatus::Cancelled, 0, OrderStatus::Cancelled},
        {"already told so", OrderStatus::PartiallyFilledCancelled, 0.004, OrderStatus::PartiallyFilledCancelled},
        {"rejected after a fill", OrderStatus::Rejected, 0.004, OrderStatus::Rejected},
        {"filled", OrderStatus::Filled, 0.01, OrderStatus::Filled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto told = trader::exchange_trader::as_told_to_strategy(update("c1", c.venue, c.filled));
        EXPECT_EQ(told.status, c.told);
        // Only the status is translated. The filled size must come through unchanged, as it is
        // what tells the strategy how much was traded.
        EXPECT_EQ(told.filled_size, c.filled);
    }
}

TEST(Reconciliation, EachHeldOrderGetsWhatItMissedInOrder) {
    // Missed steps are given with the venue's cumulative fill, not the difference: 0.004 held and
    // Filled at 0.01 gives one Filled of 0.01. A cancel at 0.004 gets a partial fill before it
    // only if that fill was not held already. A stop's Triggered step carries the 0.01 of the
    // final answer. A venue that says 0.002 where 0.006 is held yields no update, only a reason.
    const std::vector<ReconcileCase> cases = {
        {"filled while the stream was down", held("c1", OrderStatus::Created, 0), venue(OrderStatus::Filled, 0.01),
         {{OrderStatus::Filled, 0.01}}, {}},
        {"partly filled, then filled", held("c1", OrderStatus::PartiallyFilled, 0.004),
         venue(OrderStatus::Filled, 0.01), {{OrderStatus::Filled, 0.01}}, {}},
        {"more filled, still open", held("c1", OrderStatus::Created, 0), venue(OrderStatus::PartiallyFilled, 0.006),
         {{OrderStatus::PartiallyFilled, 0.006}}, {}},
        {"cancelled", held("c1", OrderStatus::Created, 0), venue(OrderStatus::Cancelled, 0),
         {{OrderStatus::Cancelled, 0}}, {}},
        {"filled in part, then cancelled", held("c1", OrderStatus::Created, 0), venue(OrderStatus::Cancelled, 0.004),
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Cancelled, 0.004}}, {}},
        {"a cancel after the fills told", held("c1", OrderStatus::PartiallyFilled, 0.004),
         venue(OrderStatus::Cancelled, 0.004), {{OrderStatus::Cancelled, 0.004}}, {}},
        {"a stop that triggered and filled", held("c1", OrderStatus::Untriggered, 0), venue(OrderStatus::Filled, 0.01),
         {{OrderStatus::Triggered, 0.01}, {OrderStatus::Filled, 0.01}}, {}},
        {"nothing missed", held("c1", OrderStatus::Created, 0), venue(OrderStatus::Created, 0), {}, {}},
        {"nothing missed of a partial fill", held("c1", OrderStatus::PartiallyFilled, 0.004),
         venue(OrderStatus::PartiallyFilled, 0.004), {}, {}},
        {"unknown to the venue", held("c1", OrderStatus::Created, 0), std::optional<UnifiedOrderUpdate>(), {},
         "does not know the order"},
        {"the venue could not be asked", held("c1", OrderStatus::Created, 0),
         std::unexpected(std::string("HTTP 503")), {}, "HTTP 503"},
        {"the venue is behind what was told", held("c1", OrderStatus::PartiallyFilled, 0.006),
         venue(OrderStatus::PartiallyFilled, 0.002), {}, "behind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HeldOrder> orders{c.order};
        // Answers belong to orders by position, so the two lists are built with the same length
        // and order.
        const std::vector<OrderAnswer> answers{c.answer};
        const auto result = reconcile(orders, answers);
        expect_steps(result.updates, c.updates);
        if (c.unreconciled) {
            ASSERT_EQ(result.unreconciled.size(), 1u);
            EXPECT_EQ(result.unreconciled[0].order_id, "c1");
            // Looks for a part of the reason, so the rest of the message may change without
            // breaking the test.
            EXPECT_NE(result.unreconciled[0].reason.find(*c.unreconciled), std::string::npos)
                << result.unreconciled[0].reason;
        } else {
            // An order whose answer matches what is held, with no updates to give, is reconciled
            // and must not show up as a problem.
            EXPECT_TRUE(result.unreconciled.empty());
        }
    }
}

// An order given up as not placed that the venue, asked after a
// reconnection, holds after all: the steps its stream would have told.
TEST(Reconciliation, AnOrderGivenUpThatTheVenueHoldsGetsTheStepsItsStreamWouldHaveTold) {
    // The stop flag says whether the order was placed as a stop, which decides if the waiting and
    // triggering steps come first. An update with Filled does not show this by itself.
    const struct {
        const char* name;
        bool stop;
        OrderStatus venue;
        double filled;
        std::vector<Expected> steps;
    } cases[] = {
        {"filled", false, OrderStatus::Filled, 0.01, {{OrderStatus::Filled, 0.01}}},
        {"resting", false, OrderStatus::Created, 0, {{OrderStatus::Created, 0}}},
        {"partly filled", false, OrderStatus::PartiallyFilled, 0.004, {{OrderStatus::PartiallyFilled, 0.004}}},
        {"cancelled after a fill", false, OrderStatus::Cancelled, 0.004,
         {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::Cancelled, 0.004}}},
        {"cancelled with nothing filled", false, OrderStatus::Cancelled, 0, {}},
        {"rejected", false, OrderStatus::Rejected, 0, {}},
        {"a stop waiting", true, OrderStatus::Untriggered, 0, {{OrderStatus::Untriggered, 0}}},
        {"a stop triggered and filled", true, OrderStatus::Filled, 0.01,
         {{OrderStatus::Untriggered, 0}, {OrderStatus::Triggered, 0.01}, {OrderStatus::Filled, 0.01}}},
        {"a stop triggered, its order resting", true, OrderStatus::Created, 0,
         {{OrderStatus::Untriggered, 0}, {OrderStatus::Triggered, 0}, {OrderStatus::Created, 0}}},
        {"a stop told triggered", true, OrderStatus::Triggered, 0,
         {{OrderStatus::Untriggered, 0}, {OrderStatus::Triggered, 0}}},
        {"a stop cancelled unfilled", true, OrderStatus::Cancelled, 0, {}},
        {"a status that tells nothing of progress", false, OrderStatus::Updated, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result starts from nothing told. A stop found Filled at 0.01 gives Untriggered with
        // 0, then Triggered and Filled, both with 0.01. An end with nothing filled gives no steps
        // at all, while a cancel after 0.004 gives the fill and then the cancel.
        const auto steps = trader::exchange_trader::given_up_steps(update("c1", c.venue, c.filled), c.stop);
        expect_steps(steps, c.steps);
        // Each passes the guard of an order it has never heard of, in turn.
        OrderProgress progress;
        // The order of the steps matters, since the guard refuses a step back. A Triggered that
        // already carries 0.01 must not make the Filled of the same size look like a repeat.
        for (const auto& step : steps)
            EXPECT_TRUE(progress.admit(step)) << debug_string(step.status);
    }
}

// Joins the two halves: the guard lists its open orders, reconcile() works out what they missed,
// and the guard then judges those updates like any others. reconcile() does not get the guard, so
// nothing counts as told until the updates are admitted.
TEST(Reconciliation, TheMissedUpdatesPassTheGuardOnceAndTheStreamsLateCopyDoesNot) {
    OrderProgress progress;
    progress.accepted(held("c1", OrderStatus::Created, 0));
    // Holds c1 alone, as accepted, so the single answer below lines up with it by position.
    const auto open = progress.open_orders([](const std::string&) { return true; });
    const std::vector<OrderAnswer> answers{venue(OrderStatus::Cancelled, 0.004)};
    const auto result = reconcile(open, answers);
    // The cancel at 0.004 against nothing filled gives two updates, the partial fill and then the
    // cancel. Admitted the other way round, the fill would come after the end and be refused.
    ASSERT_EQ(result.updates.size(), 2u);
    for (const auto& u : result.updates)
        EXPECT_TRUE(progress.admit(u));
    // The stream, back, tells the fill late.
    EXPECT_FALSE(progress.admit(update("c1", OrderStatus::PartiallyFilled, 0.004)));
    // The reconciled cancel ended the order in the guard as a pushed one would, so a later
    // reconnection would not ask about it again.
    EXPECT_TRUE(progress.open_orders([](const std::string&) { return true; }).empty());
}

} // namespace
