// The order pool's state machine: (state, update) -> (state, balances, trades).

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_test_support.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/trader/common/order_pool.hpp"
#include "zorvane/trader/local_trader/simulation.hpp"
#include "zorvane/trader/trade/condense.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::ClientOrderId;
using entities::order::ExchangeOrderId;
using entities::order::OrderSide;
using entities::order::OrderStatus;
using entities::order::OrderType;
using Kind = strategy::OrderState::Kind;

// One exchange update in short form, which update() expands to a full message. The filled field is
// cumulative: it is the total filled so far, not the size of the latest piece, so fills of 4, 7
// and 10 describe pieces of 4, 3 and 3.
struct PoolStep {
    std::string client_order_id;
    OrderStatus status;
    OrderType type;
    OrderSide side;
    double size;
    double filled;
    double price;
};

// State shared by the tests below: one trader state, one channel for each kind of trade, and
// helpers to feed updates and count what was published. googletest builds a new fixture for each
// TEST_F, so nothing carries over between tests, but the tests that loop over cases must reset the
// pool themselves.
class OrderPool : public ::testing::Test {
protected:
    // The numbers are round so that expected balances can be worked out by hand. An entry of 2 at
    // 100 is worth 200: the fee is 200 x 0.001 = 0.2 and the margin at leverage 10 is 200 / 10 =
    // 20, so the available balance falls by 20.2 and the wallet by 0.2.
    OrderPool() {
        s.maker_fees = 0.001;
        s.taker_fees = 0.001;
        s.leverage = 10.0;
        s.initial_capital = 10'000.0;
        s.symbol_info = btc_usdt_info(3, 2);
        // Each series starts with a single point dated minute 0, while the market clock stands at
        // minute 1. An update that appended a point instead of changing the last one would
        // therefore show up in the size checks of the state machine test.
        s.wallet_balances = {{10'000.0, minute(0)}};
        s.available_balances = {{10'000.0, minute(0)}};
        s.equities = {{10'000.0, minute(0)}};
        s.drawdowns = {{0.0, minute(0)}};
        s.market.last_price = 100.0;
        s.market.current_time = minute(1);
        // All three client ids lead to the same strategy order "o1", which is how an entry and its
        // exits meet in one pool record. An id left out of this map, such as "stranger", is
        // treated as an unknown order and ignored.
        for (const char* client_id : {"entry", "tp", "sl"})
            s.order_metadata.insert_or_assign(ClientOrderId(client_id), {"o1", ExchangeOrderId("x")});
    }

    // Both timestamps come from the market clock, so a test that needs a later update must move
    // s.market.current_time before it calls this. The remaining size is derived from size and
    // filled and cannot disagree with them. The base-coin fee is not set here; the test that needs
    // one adds it to the returned update.
    UnifiedOrderUpdate update(const PoolStep& step) const {
        UnifiedOrderUpdate u;
        u.symbol = CurrencyPair("BTC", "USDT");
        u.order_type = step.type;
        u.side = step.side;
        u.exchange_order_id = "x-" + step.client_order_id;
        u.order_time = s.market.current_time;
        u.updated_time = s.market.current_time;
        u.size = step.size;
        u.filled_size = step.filled;
        u.remain_size = step.size - step.filled;
        u.price = step.price;
        u.client_order_id = step.client_order_id;
        u.status = step.status;
        u.exchange = Exchange::BybitLinear;
        return u;
    }

    // Runs one update through the pool. It changes s in place and may publish trades on the two
    // channels, so the order of calls matters: each step builds on the state left by the one
    // before.
    Result<void> apply(const PoolStep& step) {
        return trader::common::handle_order_pool_update(s, update(step), opened_tx, closed_tx);
    }

    // Counts by draining: each trade is received and dropped, so a second call counts only what
    // was published since the first. Tests also call it just to throw away the trades of their
    // setup steps.
    std::size_t published_opened() {
        std::size_t n = 0;
        while (opened_rx.try_recv())
            ++n;
        return n;
    }
    std::size_t published_closed() {
        std::size_t n = 0;
        while (closed_rx.try_recv())
            ++n;
        return n;
    }

    // Null while "o1" is not in the pool. The lookup is made anew on each call, so tests call this
    // again after an update rather than keep a pointer into a pool that may have changed.
    const strategy::OrderState* order() const { return s.order_pool.find("o1"); }

    trader::TraderState s;
    // Both ends are kept for the life of the fixture, so published trades have a receiver to wait
    // in until a test counts them. The capacity of 64 is well above the handful of trades a test
    // leaves undrained.
    std::pair<trader::OpenedTradeSender, trader::OpenedTradeReceiver> opened = 
        vx_core::sync::broadcast::channel<trader::trade::OpenedTrade>(64);
    std::pair<trader::ClosedTradeSender, trader::ClosedTradeReceiver> closed =
        vx_core::sync::broadcast::channel<trader::trade::ClosedTrade>(64);
    // These references bind to the two pairs above and must stay declared after them, since
    // members are initialised in declaration order.
    trader::OpenedTradeSender& opened_tx = opened.first;
    trader::OpenedTradeReceiver& opened_rx = opened.second;
    trader::ClosedTradeSender& closed_tx = closed.first;
    trader::ClosedTradeReceiver& closed_rx = closed.second;
};

// Steps that bring the strategy order "o1" to a state.
const PoolStep kEntryCreated{"entry", OrderStatus::Created, OrderType::limit(), kBuy, 2, 0, 100};
const PoolStep kEntryFilled{"entry", OrderStatus::Filled, OrderType::limit(), kBuy, 2, 2, 100};
// The 0.5 is the quantity filled, a quarter of the order's size of 2, and not a ratio.
const PoolStep kEntryHalf{"entry", OrderStatus::PartiallyFilled, OrderType::limit(), kBuy, 2, 0.5, 100};
const PoolStep kTpCreated{"tp", OrderStatus::Created, OrderType::limit(), kSell, 2, 0, 110};
const PoolStep kTpHalf{"tp", OrderStatus::PartiallyFilled, OrderType::limit(), kSell, 2, 0.5, 110};
const PoolStep kTpFilled{"tp", OrderStatus::Filled, OrderType::limit(), kSell, 2, 2, 110};

// Histories that are replayed to reach a starting state. Each is a valid path from an empty pool,
// so every step in it must succeed. They copy the steps above at start-up and so have to come
// after them in this file.
const std::vector<PoolStep> kNone{};
const std::vector<PoolStep> kOpenCreated{kEntryCreated};
const std::vector<PoolStep> kOpenPartiallyFilled{kEntryCreated, kEntryHalf};
const std::vector<PoolStep> kOpenFilled{kEntryCreated, kEntryFilled};
const std::vector<PoolStep> kCloseCreated{kEntryCreated, kEntryFilled, kTpCreated};
const std::vector<PoolStep> kClosePartiallyFilled{kEntryCreated, kEntryFilled, kTpCreated, kTpHalf};
const std::vector<PoolStep> kCloseFilled{kEntryCreated, kEntryFilled, kTpCreated, kTpFilled};

// One row of the transition table: replay the history, apply one update, then compare. The deltas
// and published counts cover that last update alone, while exits is the total on the order
// afterwards, including exits the history recorded.
struct PoolCase {
    const char* name;
    const std::vector<PoolStep>* before;
    PoolStep update;
    std::optional<Kind> after; // none: "o1" is not in the pool
    double wallet_delta;
    double available_delta;
    std::size_t opened_published;
    std::size_t closed_published;
    std::size_t exits; // exit orders recorded after the update
    const char* error; // a part of the error text, or null for success
};

// Expected amounts follow from the price the pool picks. A limit entry of 2 at 100 costs 0.2 in
// fees and 20 in margin. The market entry states 150 but is booked at the last price, 100, so it
// costs the same. An exit reserves no margin, so both balances fall by its fee alone: 2 x 110 x
// 0.001 = 0.22 for the limit take profit, 2 x 100 x 0.001 = 0.2 for the market stop, and 1.5 x 100
// x 0.001 = 0.15 for the smaller one. Fills move no balance here, because the fee was taken at
// creation.
const PoolCase kCases[] = {
    {"new limit entry books fee and margin", &kNone, kEntryCreated, Kind::OpenCreated, -0.2, -20.2, 0, 0, 0, nullptr},
    {"new market entry is priced at the last price",
     &kNone,
     {"entry", OrderStatus::Created, OrderType::market(), kBuy, 2, 0, 150},
     Kind::OpenCreated, -0.2, -20.2, 0, 0, 0, nullptr},
    // Binance spot reports a post-only order as LIMIT_MAKER.
    {"new post-only entry is priced as a limit order",
     &kNone,
     {"entry", OrderStatus::Created, OrderType::limit_maker(), kBuy, 2, 0, 100},
     Kind::OpenCreated, -0.2, -20.2, 0, 0, 0, nullptr},
    {"unknown client order id is ignored",
     &kNone,
     {"stranger", OrderStatus::Created, OrderType::limit(), kBuy, 2, 0, 100},
     std::nullopt, 0, 0, 0, 0, 0, nullptr},
    {"fill of an order never created is ignored", &kNone, kEntryFilled, std::nullopt, 0, 0, 0, 0, 0, nullptr},
    {"stop order types have no price rule",
     &kNone,
     {"entry", OrderStatus::Created, OrderType::stop_market(entities::order::Direction::Down, 90), kBuy, 2, 0, 100},
     std::nullopt, 0, 0, 0, 0, 0, "No price rule"},
    {"second Created of an entry changes nothing", &kOpenCreated, kEntryCreated, Kind::OpenCreated, 0, 0, 0, 0, 0,
     nullptr},
    {"Triggered on an unfilled entry is invalid",
     &kOpenCreated,
     {"entry", OrderStatus::Triggered, OrderType::limit(), kBuy, 2, 0, 100},
     Kind::OpenCreated, 0, 0, 0, 0, 0, "[HANDLE_ORDER_POOL_UPDATE] Invalid order update: UnifiedOrderUpdate {"},
    {"Cancelled never reaches a state", &kOpenCreated,
     {"entry", OrderStatus::Cancelled, OrderType::limit(), kBuy, 2, 0, 100},
     Kind::OpenCreated, 0, 0, 0, 0, 0, "Invalid order update"},
    {"full fill opens the position", &kOpenCreated, kEntryFilled, Kind::OpenFilled, 0, 0, 1, 0, 0, nullptr},
    {"partial fill is a trade as well", &kOpenCreated, kEntryHalf, Kind::OpenPartiallyFilled, 0, 0, 1, 0, 0, nullptr},
    {"PartiallyFilledCancelled counts as a partial fill",
     &kOpenCreated,
     {"entry", OrderStatus::PartiallyFilledCancelled, OrderType::limit(), kBuy, 2, 0.5, 100},
     Kind::OpenPartiallyFilled, 0, 0, 1, 0, 0, nullptr},
    {"fill of nothing changes nothing",
     &kOpenCreated,
     {"entry", OrderStatus::PartiallyFilled, OrderType::limit(), kBuy, 2, 0, 100},
     Kind::OpenCreated, 0, 0, 0, 0, 0, nullptr},
    {"rest of a partly filled entry completes it", &kOpenPartiallyFilled, kEntryFilled, Kind::OpenFilled, 0, 0, 1, 0,
     0, nullptr},
    {"exit created while the entry is partly filled is not recorded",
     &kOpenPartiallyFilled,
     {"tp", OrderStatus::Created, OrderType::limit(), kSell, 0.5, 0, 110},
     Kind::OpenPartiallyFilled, 0, 0, 0, 0, 0, nullptr},
    {"fill of a filled entry is invalid", &kOpenFilled, kEntryFilled, Kind::OpenFilled, 0, 0, 0, 0, 0,
     "Invalid order update"},
    {"exit creation takes its fee", &kOpenFilled, kTpCreated, Kind::CloseCreated, -0.22, -0.22, 0, 0, 1, nullptr},
    {"triggered stop exit is created at the last price",
     &kOpenFilled,
     {"sl", OrderStatus::Triggered, OrderType::market(), kSell, 2, 0, 90},
     Kind::CloseCreated, -0.2, -0.2, 0, 0, 1, nullptr},
    {"exit on the position's own side is refused",
     &kOpenFilled,
     {"tp", OrderStatus::Created, OrderType::limit(), kBuy, 2, 0, 110},
     Kind::OpenFilled, 0, 0, 0, 0, 0, "Opened trade side must be different from the exit trade side"},
    {"exit larger than the position is refused",
     &kOpenFilled,
     {"tp", OrderStatus::Created, OrderType::limit(), kSell, 3, 0, 110},
     Kind::OpenFilled, 0, 0, 0, 0, 0, "Exit trade quantity must not be bigger than the opened trade quantity"},
    {"the same exit seen Triggered after Created is recorded once",
     &kCloseCreated,
     {"tp", OrderStatus::Triggered, OrderType::limit(), kSell, 2, 0, 110},
     Kind::CloseCreated, 0, 0, 0, 0, 1, nullptr},
    {"a second exit is appended",
     &kCloseCreated,
     {"sl", OrderStatus::Created, OrderType::market(), kSell, 2, 0, 90},
     Kind::CloseCreated, -0.2, -0.2, 0, 0, 2, nullptr},
    {"full exit fill closes the position", &kCloseCreated, kTpFilled, Kind::CloseFilled, 0, 0, 0, 1, 1, nullptr},
    {"partial exit fill is a trade as well", &kCloseCreated, kTpHalf, Kind::ClosePartiallyFilled, 0, 0, 0, 1, 1,
     nullptr},
    {"exit created while partly closed is appended",
     &kClosePartiallyFilled,
     {"sl", OrderStatus::Created, OrderType::market(), kSell, 1.5, 0, 90},
     Kind::ClosePartiallyFilled, -0.15, -0.15, 0, 0, 2, nullptr},
    {"rest of a partly closed position closes it", &kClosePartiallyFilled, kTpFilled, Kind::CloseFilled, 0, 0, 0, 1,
     1, nullptr},
    {"Created on a closed order changes nothing", &kCloseFilled, kTpCreated, Kind::CloseFilled, 0, 0, 0, 0, 1,
     nullptr},
    {"fill on a closed order is invalid", &kCloseFilled, kTpFilled, Kind::CloseFilled, 0, 0, 0, 0, 1,
     "Invalid order update"},
    {"Triggered on a closed order is invalid",
     &kCloseFilled,
     {"sl", OrderStatus::Triggered, OrderType::market(), kSell, 2, 0, 90},
     Kind::CloseFilled, 0, 0, 0, 0, 1, "Invalid order update"},
};

TEST_F(OrderPool, StateMachine) {
    for (const PoolCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Pool and trade lists start empty for each row, but the balances run on from row to row.
        // That is why the checks below compare differences and not absolute amounts.
        s.order_pool.clear();
        s.opened_trades.clear();
        s.closed_trades.clear();
        for (const PoolStep& step : *c.before)
            ASSERT_TRUE(apply(step)) << step.client_order_id;
        // Drops the trades published by the history, so that the counts at the end belong to the
        // tested update.
        published_opened();
        published_closed();
        // A full copy, taken before the update, so that a refused update can be shown to leave
        // every part of the pool as it was and not just the order's kind.
        const trader::OrderPool pool_before = s.order_pool;
        const double wallet_before = s.wallet_balances.back().value;
        const double available_before = s.available_balances.back().value;
        const std::size_t opened_before = s.opened_trades.size();
        const std::size_t closed_before = s.closed_trades.size();

        const Result<void> result = apply(c.update);

        // ASSERT is used for the outcome itself because error() is read only on a failed result.
        // The balance and trade checks further down run for refused updates too, so an error must
        // also leave the money untouched.
        if (c.error != nullptr) {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().message().find(c.error), std::string::npos) << result.error().message();
            EXPECT_TRUE(s.order_pool == pool_before);
        } else {
            ASSERT_TRUE(result) << result.error().message();
        }
        // The existence check has to stop the test on failure, since the next lines dereference
        // the pointer.
        if (c.after) {
            ASSERT_NE(order(), nullptr);
            EXPECT_EQ(order()->kind, *c.after) << strategy::kind_name(order()->kind);
            EXPECT_EQ(order()->exit_orders.size(), c.exits);
        } else {
            EXPECT_EQ(order(), nullptr);
        }
        // A tolerance is needed because the running balance gathers rounding errors from the rows
        // before.
        EXPECT_NEAR(s.wallet_balances.back().value - wallet_before, c.wallet_delta, 1e-9);
        EXPECT_NEAR(s.available_balances.back().value - available_before, c.available_delta, 1e-9);
        // Each trade has to appear twice, in the state's own list and on the channel. Both are
        // compared with the same expected count, so a trade that is recorded but not announced, or
        // announced twice, fails here.
        EXPECT_EQ(s.opened_trades.size() - opened_before, c.opened_published);
        EXPECT_EQ(s.closed_trades.size() - closed_before, c.closed_published);
        EXPECT_EQ(published_opened(), c.opened_published);
        EXPECT_EQ(published_closed(), c.closed_published);
        // Balances are changed in place; the pool never adds series points.
        EXPECT_EQ(s.wallet_balances.size(), 1u);
        EXPECT_EQ(s.available_balances.size(), 1u);
    }
}

// A venue may push a stop exit's order filled without a trigger or a New
// before (OKX's market order that fills as the stop places it): the exit
// is created and filled by that one update, where the stop book holds it,
// whether or not a take profit is out already.
TEST_F(OrderPool, AStopExitToldFilledWithoutItsTriggerClosesThePosition) {
    struct Case {
        const char* name;
        const std::vector<PoolStep>* before;
        std::size_t exits;
        double fees; // the stop exit's, at the market (the last price: 2 x 100 x 0.001)
    };
    // The first case starts with no exit, so the fill creates the first one; the second starts
    // with the take profit, so the stop becomes exit number two. In both the fill covers the whole
    // quantity of 2 and closes the position, even though the take profit was not filled.
    for (const Case& c : {Case{"only the stop loss out", &kOpenFilled, 1, 0.2},
                          Case{"a take profit out too", &kCloseCreated, 2, 0.2}}) {
        SCOPED_TRACE(c.name);
        s.order_pool.clear();
        s.stop_orders.clear();
        s.opened_trades.clear();
        s.closed_trades.clear();
        for (const PoolStep& step : *c.before)
            ASSERT_TRUE(apply(step));
        published_closed();
        const Kind kind_before = order()->kind;
        const PoolStep filled{"sl", OrderStatus::Filled, OrderType::market(), kSell, 2, 2, 90};
        // Not in the stop book: no exit of this order, as before.
        if (kind_before == Kind::OpenFilled) {
            // The same update is tried first without an entry in the stop book and must be refused
            // with the order unchanged. This shows that the stop book is what lets it through
            // later. It is skipped in the second case, where the order already has an exit.
            const Result<void> stranger = apply(filled);
            ASSERT_FALSE(stranger);
            EXPECT_NE(stranger.error().message().find("Invalid order update"), std::string::npos);
            EXPECT_EQ(order()->kind, kind_before);
        }

        // The stop is tied to its strategy order by the "id" entry in extra_params, and to the
        // update by its client order id.
        entities::order::OrderRequest stop;
        stop.client_order_id = ClientOrderId("sl");
        stop.extra_params = entities::order::ExtraParams{{"id", "o1"}};
        s.stop_orders[trader::StopKey{90, 90}].emplace_back(ClientOrderId("sl"), stop);
        // Read after the refused attempt, so the difference below holds just the fee of the
        // accepted fill.
        const double wallet_before = s.wallet_balances.back().value;
        ASSERT_TRUE(apply(filled));
        EXPECT_EQ(order()->kind, Kind::CloseFilled);
        EXPECT_EQ(order()->exit_orders.size(), c.exits);
        EXPECT_EQ(published_closed(), 1u);
        ASSERT_EQ(s.closed_trades.size(), 1u);
        EXPECT_DOUBLE_EQ(s.closed_trades.back().quantity, 2.0);
        // Two prices are in play: the trade closes at the update's 90, while the fee is worked out
        // at the last price of 100. A fee taken at 90 would be 0.18 and would fail the wallet
        // check below.
        EXPECT_DOUBLE_EQ(s.closed_trades.back().exit_price, 90.0);
        EXPECT_NEAR(s.wallet_balances.back().value - wallet_before, -c.fees, 1e-9);
    }
}

// A stop exit the venue told triggered is an exit of the pool, with the fee
// its trigger reserved, while the stop book still lists it. Refused at its
// trigger (Binance's REJECTED, Bybit's Rejected), it leaves both: the fee
// comes back and nothing of it is left for a close to cancel. Binance USD-M
// tells its Close-All stop loss triggered with no size of its own.
TEST_F(OrderPool, AStopExitRefusedAtItsTriggerLeavesThePoolAndTheStopBook) {
    struct Case {
        const char* name;
        const std::vector<PoolStep>* before;
        double size; // the triggered stop's, as the venue tells it
        Kind after;
    };
    // The expected kind depends on what else is out. With no other exit, withdrawing the stop
    // brings the order back to OpenFilled; with a take profit still out it stays CloseCreated. The
    // zero size in the second case must still book an exit at the trigger.
    for (const Case& c : {Case{"with its size", &kOpenFilled, 2, Kind::OpenFilled},
                          Case{"a Close-All, without a size", &kOpenFilled, 0, Kind::OpenFilled},
                          Case{"a take profit out too", &kCloseCreated, 2, Kind::CloseCreated}}) {
        SCOPED_TRACE(c.name);
        s.order_pool.clear();
        s.stop_orders.clear();
        s.opened_trades.clear();
        for (const PoolStep& step : *c.before)
            ASSERT_TRUE(apply(step));
        entities::order::OrderRequest stop;
        stop.client_order_id = ClientOrderId("sl");
        stop.order_type = OrderType::stop_market(entities::order::Direction::Down, 90);
        stop.extra_params = entities::order::ExtraParams{{"id", "o1"}};
        s.stop_orders[trader::StopKey{100, 90}].emplace_back(ClientOrderId("sl"), stop);
        // Both balances and the exit count are read before the trigger, so the final checks cover
        // the full round trip: the fee is taken at the trigger and given back at the withdrawal.
        const double wallet = s.wallet_balances.back().value;
        const double available = s.available_balances.back().value;
        const std::size_t exits = order()->exit_orders.size();

        ASSERT_TRUE(apply({"sl", OrderStatus::Triggered, OrderType::market(), kSell, c.size, 0, 90}));
        ASSERT_EQ(order()->exit_orders.size(), exits + 1) << "the trigger booked the exit";
        // The withdrawal reports how much of the exit had been filled, which is nothing here, so
        // the whole reserved fee is returned.
        auto withdrawn = trader::local_trader::withdraw_cancelled(s, ClientOrderId("sl"), "o1",
                                                                  entities::order::OrderId(ClientOrderId("sl")));
        ASSERT_TRUE(withdrawn) << withdrawn.error().message();
        EXPECT_DOUBLE_EQ(withdrawn->filled, 0.0);
        EXPECT_EQ(order()->kind, c.after);
        EXPECT_EQ(order()->exit_orders.size(), exits);
        // The whole map must be empty, so the price key has to go along with its last stop and may
        // not stay behind with an empty list.
        EXPECT_TRUE(s.stop_orders.empty());
        EXPECT_NEAR(s.wallet_balances.back().value, wallet, 1e-9);
        EXPECT_NEAR(s.available_balances.back().value, available, 1e-9);
    }
}

// The logged balance is the one after the booking: 10000 - 0.2 - 20 = 9979.8. The capture has to
// exist before the update is applied to see the line.
TEST_F(OrderPool, NewEntryLogsTheAvailableBalance) {
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(apply(kEntryCreated));
    EXPECT_TRUE(capture->contains("[NEW_OPEN_ORDER] Created a new order in the order pool with id 'o1', paid '0.2' "
                                  "fees and '20' margin, available balance '9979.8'"));
}

// An update for an unknown order counts as success, so the log line is the sole sign that it was
// dropped.
TEST_F(OrderPool, UnknownOrderIsLoggedAsSuch) {
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(apply({"stranger", OrderStatus::Filled, OrderType::limit(), kBuy, 1, 1, 100}));
    EXPECT_TRUE(capture->contains("[HANDLE_ORDER_POOL_UPDATE] Received order update for an unknown or removed order"));
}

// The updates report 4, 7 and 10 filled in total, and the pool must record the differences: 4, 3
// and 3. Each piece takes the price of the update that brought it.
TEST_F(OrderPool, EntryFilledInThreePiecesRecordsEachPiece) {
    ASSERT_TRUE(apply({"entry", OrderStatus::Created, OrderType::limit(), kBuy, 10, 0, 100}));
    s.market.current_time = minute(2);
    ASSERT_TRUE(apply({"entry", OrderStatus::PartiallyFilled, OrderType::limit(), kBuy, 10, 4, 100}));
    EXPECT_EQ(order()->entry_order.created_at, minute(2)); // the remainder waits for a later candle
    s.market.current_time = minute(3);
    ASSERT_TRUE(apply({"entry", OrderStatus::PartiallyFilled, OrderType::limit(), kBuy, 10, 7, 101}));
    // The first partial fill moved created_at from minute 1 to minute 2; the second, at minute 3,
    // leaves it there.
    EXPECT_EQ(order()->entry_order.created_at, minute(2));
    ASSERT_TRUE(apply({"entry", OrderStatus::Filled, OrderType::limit(), kBuy, 10, 10, 102}));

    ASSERT_EQ(order()->kind, Kind::OpenFilled);
    std::vector<double> pieces;
    for (const auto& t : order()->opened_trades)
        pieces.push_back(t.quantity);
    EXPECT_EQ(pieces, (std::vector<double>{4, 3, 3}));
    // The state's list and the order's own list must hold equal trades in the same order.
    EXPECT_EQ(s.opened_trades, order()->opened_trades);
    EXPECT_EQ(published_opened(), 3u);
    const auto condensed = trader::trade::summarize_opened_trades(order()->opened_trades);
    // Two things are checked: that the summary succeeded, and that it holds a trade at all.
    ASSERT_TRUE(condensed && *condensed);
    EXPECT_DOUBLE_EQ((*condensed)->quantity, 10.0);
    // The average is weighted by quantity: (400 + 303 + 306) / 10 = 100.9. A plain mean of the
    // three prices would give 101.
    EXPECT_DOUBLE_EQ((*condensed)->entry_price, (4 * 100.0 + 3 * 101.0 + 3 * 102.0) / 10.0);
}

// The exit side works by differences as well: totals of 3, 6 and 10 give pieces of 3, 3 and 4.
// Each closed trade carries the entry price of the position next to its own exit price, and the
// side of the exit order, not that of the position.
TEST_F(OrderPool, ExitFilledInThreePiecesRecordsEachPiece) {
    for (const PoolStep& step : {PoolStep{"entry", OrderStatus::Created, OrderType::limit(), kBuy, 10, 0, 100},
                             PoolStep{"entry", OrderStatus::Filled, OrderType::limit(), kBuy, 10, 10, 100},
                             PoolStep{"tp", OrderStatus::Created, OrderType::limit(), kSell, 10, 0, 110}})
        ASSERT_TRUE(apply(step));
    published_closed();
    for (double filled : {3.0, 6.0})
        ASSERT_TRUE(apply({"tp", OrderStatus::PartiallyFilled, OrderType::limit(), kSell, 10, filled, 110}));
    EXPECT_EQ(order()->kind, Kind::ClosePartiallyFilled);
    ASSERT_TRUE(apply({"tp", OrderStatus::Filled, OrderType::limit(), kSell, 10, 10, 110}));

    ASSERT_EQ(order()->kind, Kind::CloseFilled);
    std::vector<double> pieces;
    for (const auto& t : s.closed_trades) {
        pieces.push_back(t.quantity);
        EXPECT_EQ(t.entry_price, 100.0);
        EXPECT_EQ(t.exit_price, 110.0);
        EXPECT_EQ(t.side, kSell);
        EXPECT_EQ(t.client_order_id, ClientOrderId("tp"));
    }
    EXPECT_EQ(pieces, (std::vector<double>{3, 3, 4}));
    EXPECT_EQ(published_closed(), 3u);
}

// Sizes such as 0.1 + 0.2 and 0.03 + 0.27 differ from 0.3 in binary floating point. Both the entry
// and the exit must still count as complete, so an exact comparison of filled and size in the pool
// would break this test.
TEST_F(OrderPool, PiecesThatDoNotSumExactlyStillComplete) {
    s.symbol_info = btc_usdt_info(2, 2);
    for (const PoolStep& step : {PoolStep{"entry", OrderStatus::Created, OrderType::limit(), kBuy, 0.3, 0, 100},
                             PoolStep{"entry", OrderStatus::PartiallyFilled, OrderType::limit(), kBuy, 0.3, 0.1, 100},
                             PoolStep{"entry", OrderStatus::Filled, OrderType::limit(), kBuy, 0.3, 0.1 + 0.2, 100},
                             PoolStep{"tp", OrderStatus::Created, OrderType::limit(), kSell, 0.3, 0, 110},
                             PoolStep{"tp", OrderStatus::PartiallyFilled, OrderType::limit(), kSell, 0.3, 0.03, 110}})
        ASSERT_TRUE(apply(step));
    // Guards the premise: if the sum were exact, the last fill would no longer test anything.
    ASSERT_NE(0.03 + 0.27, 0.3); // the float sum is off by one unit in the last place
    ASSERT_TRUE(apply({"tp", OrderStatus::Filled, OrderType::limit(), kSell, 0.3, 0.03 + 0.27, 110}));
    EXPECT_EQ(order()->kind, Kind::CloseFilled);
    ASSERT_EQ(s.closed_trades.size(), 2u);
    EXPECT_NEAR(s.closed_trades[0].quantity + s.closed_trades[1].quantity, 0.3, 1e-12);
}

// A spot buy whose fee the venue takes from the coins bought: the books hold
// what the account holds, the entry completes on the venue's filled size,
// and an exit of what is held closes the position.
TEST_F(OrderPool, EntryFeeInTheBaseCoinIsNotHeld) {
    s.symbol_info = btc_usdt_info(5, 2);
    // Builds the update by hand and skips apply(), since a PoolStep has no place for the fee. The
    // fee is cumulative like the filled size: 0.000004 after 0.004 filled, 0.00001 after 0.01.
    auto entry = [&](OrderStatus status, double filled, std::optional<double> fee) {
        UnifiedOrderUpdate u = update({"entry", status, OrderType::market(), kBuy, 0.01, filled, 100});
        u.base_fee = fee;
        return trader::common::handle_order_pool_update(s, u, opened_tx, closed_tx);
    };
    ASSERT_TRUE(entry(OrderStatus::Created, 0, std::nullopt));
    ASSERT_TRUE(entry(OrderStatus::PartiallyFilled, 0.004, 0.000004));
    ASSERT_TRUE(entry(OrderStatus::PartiallyFilled, 0.004, 0.000004)); // told again: nothing more held
    ASSERT_TRUE(entry(OrderStatus::Filled, 0.01, 0.00001));
    ASSERT_EQ(order()->kind, Kind::OpenFilled);
    std::vector<double> pieces;
    for (const auto& t : order()->opened_trades)
        pieces.push_back(t.quantity);
    ASSERT_EQ(pieces.size(), 2u);
    // What is held is the fill less its share of the fee: 0.004 - 0.000004 = 0.003996, then 0.006
    // - 0.000006 = 0.005994. Together that is 0.00999, the largest exit the position can take. The
    // repeated update adds no third piece.
    EXPECT_NEAR(pieces[0], 0.003996, 1e-12);
    EXPECT_NEAR(pieces[1], 0.005994, 1e-12);
    // Each trade at what its coins held cost: the fee is in the price, once.
    for (const auto& t : order()->opened_trades)
        EXPECT_NEAR(t.entry_price, 100.0 / 0.999, 1e-9);
    // The entry keeps the latest total and does not add up the updates, which would count 0.000004
    // twice and then 0.00001 on top.
    EXPECT_NEAR(order()->entry_order.base_fee, 0.00001, 1e-15);

    // The full fill is more than the account holds.
    EXPECT_FALSE(apply({"tp", OrderStatus::Created, OrderType::market(), kSell, 0.01, 0, 100}));
    // The refused exit of 0.01 left the order as it was, so an exit of exactly the held quantity
    // can follow under the same client id.
    ASSERT_TRUE(apply({"tp", OrderStatus::Created, OrderType::market(), kSell, 0.00999, 0, 100}));
    ASSERT_TRUE(apply({"tp", OrderStatus::Filled, OrderType::market(), kSell, 0.00999, 0.00999, 100}));
    EXPECT_EQ(order()->kind, Kind::CloseFilled);
    ASSERT_EQ(s.closed_trades.size(), 1u);
    EXPECT_NEAR(s.closed_trades[0].quantity, 0.00999, 1e-12);
}

// A market buy stated in the quote coin (Gate.io spot) ends filled with what
// its quote bought, not the quantity asked: the entry is filled with that,
// at once or after a partial fill, and can be closed; a fill short of the
// quantity that has not ended leaves the entry partly filled.
TEST_F(OrderPool, AnEntryThatEndedFilledWithAnotherQuantityIsFilled) {
    s.symbol_info = btc_usdt_info(4, 2);
    const struct {
        const char* name;
        std::vector<PoolStep> fills;
        Kind kind;
        double held;
    } cases[] = {
        {"filled at once", {{"entry", OrderStatus::Filled, OrderType::market(), kBuy, 0.0498, 0.0498, 100.4}},
         Kind::OpenFilled, 0.0498},
        {"filled after a partial fill",
         {{"entry", OrderStatus::PartiallyFilled, OrderType::market(), kBuy, 0.05, 0.02, 100.4},
          {"entry", OrderStatus::Filled, OrderType::market(), kBuy, 0.0498, 0.0498, 100.4}},
         Kind::OpenFilled, 0.0498},
        {"short and still running",
         {{"entry", OrderStatus::PartiallyFilled, OrderType::market(), kBuy, 0.05, 0.0498, 100.4}},
         Kind::OpenPartiallyFilled, 0.0498},
    };
    // Every case asks for 0.05 and gets 0.0498, so the quantity alone cannot tell them apart; the
    // status decides whether the entry is filled or still running. In the second case the pieces
    // are 0.02 and 0.0298, and the held quantity is their sum.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.order_pool.clear();
        ASSERT_TRUE(apply({"entry", OrderStatus::Created, OrderType::market(), kBuy, 0.05, 0, 100}));
        for (const PoolStep& step : c.fills)
            ASSERT_TRUE(apply(step));
        ASSERT_EQ(order()->kind, c.kind);
        const auto held = trader::trade::summarize_opened_trades(order()->opened_trades);
        ASSERT_TRUE(held && *held);
        EXPECT_NEAR((*held)->quantity, c.held, 1e-12);
    }
    // What it holds can be closed.
    s.order_pool.clear();
    // Starts over because the loop ended on an entry that is still partly filled. The exit then
    // asks for the 0.0498 that was bought, not the 0.05 first ordered.
    ASSERT_TRUE(apply({"entry", OrderStatus::Created, OrderType::market(), kBuy, 0.05, 0, 100}));
    ASSERT_TRUE(apply({"entry", OrderStatus::Filled, OrderType::market(), kBuy, 0.0498, 0.0498, 100.4}));
    ASSERT_TRUE(apply({"tp", OrderStatus::Created, OrderType::market(), kSell, 0.0498, 0, 100}));
    ASSERT_TRUE(apply({"tp", OrderStatus::Filled, OrderType::market(), kSell, 0.0498, 0.0498, 100}));
    EXPECT_EQ(order()->kind, Kind::CloseFilled);
}

// The update carries no strategy id, yet the recorded exit must have "o1" in its extra_params,
// since other code paths find the strategy order by that entry.
TEST_F(OrderPool, ExitRecordsTheOrderWithTheStrategyId) {
    for (const PoolStep& step : kCloseCreated)
        ASSERT_TRUE(apply(step));
    const strategy::Order& exit = order()->exit_orders.at(0);
    EXPECT_EQ(exit.params.side, kSell);
    EXPECT_EQ(exit.params.quantity, 2.0);
    EXPECT_EQ(exit.params.price, 110.0);
    EXPECT_EQ(exit.params.client_order_id, ClientOrderId("tp"));
    ASSERT_TRUE(exit.params.extra_params);
    EXPECT_EQ(exit.params.extra_params->at("id"), "o1");
    EXPECT_EQ(exit.created_at, s.market.current_time);
}

// With no wallet point there is nothing to take the fee from. The update must come back as an
// error, and the pool must stay empty, so no order is left behind without its fee and margin
// booked.
TEST_F(OrderPool, EmptySeriesAreReported) {
    s.wallet_balances.clear();
    const auto result = apply(kEntryCreated);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Wallet balance should exist before executing limit orders");
    EXPECT_TRUE(s.order_pool.empty());
}

} // namespace
