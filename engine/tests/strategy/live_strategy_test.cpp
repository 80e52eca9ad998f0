// The live strategy: building, its order primitives, order updates on the
// trader it holds, and the commands under the live rules, on the simulated
// trader (a Paper run) and on a scripted trader where a state or a failure
// has to be arranged.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_trader.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/strategy/live_strategy/live_strategy.hpp"
#include "zorvane/strategy/strategy/answer.hpp"
#include "zorvane/trader/local_trader/local_trader.hpp"
#include "zorvane/utils/uuid.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::ClientOrderId;
using entities::order::Direction;
using entities::order::ExchangeOrderId;
using entities::order::OrderRequest;
using entities::order::OrderSide;
using entities::order::OrderStatus;
using entities::order::OrderType;
using strategy::OrderParams;
using strategy::OrderSize;
using strategy::StopParams;
using strategy::live_strategy::LiveStrategy;
using strategy::live_strategy::LiveStrategyParams;
using trader::local_trader::LocalTrader;
using trader::market::MarketDataUpdate;
using Kind = strategy::OrderState::Kind;

// Shared by the strategy and by the simulated trader, which is built from the same parameters. The
// default size is one base unit; a test that needs a percentage passes its own.
LiveStrategyParams live_params(OrderSize order_size = OrderSize::base(1.0)) {
    LiveStrategyParams p;
    p.exchange = Exchange::BybitLinear;
    p.symbol = CurrencyPair("BTC", "USDT");
    p.intervals = {entities::market::Interval::OneMinute};
    p.comission = 0.001;
    p.leverage = 10.0;
    p.order_size = order_size;
    p.candle_length = 10;
    p.initial_capital = 10'000.0;
    return p;
}

// Both overloads fold a result into one string, so a single EXPECT_EQ checks success or the exact
// error text, and a mismatch prints the message instead of a bare false.
std::string text_of(const Result<void>& result) { return result ? std::string("ok") : result.error().message(); }
std::string text_of(const Result<OrderResponse>& result) {
    return result ? std::string("ok") : result.error().message();
}

// ------------------------------------------------------------------ building

TEST(LiveStrategyBuild, CarriesParametersTraderAndNotifierInDeclarationOrder) {
    Runner run;
    const auto p = live_params(OrderSize::percentage(0.25));
    auto notifier = std::make_shared<Notifier>();
    // The setters run here as notification, trader, params, while the debug text below lists
    // state, params, trader, notification. The printed order therefore cannot come from the order
    // of the calls.
    auto built = run(LiveStrategy::builder()
                         .notification(notifier)
                         .trader(std::make_unique<LocalTrader>(p, btc_usdt_info()))
                         .params(p)
                         .build());
    ASSERT_TRUE(built);
    // The state's order size is seeded from the parameters, so 0.25 has to show up in both places.
    EXPECT_EQ(built->state().order_size, OrderSize::percentage(0.25));
    EXPECT_EQ(built->params(), p);
    ASSERT_TRUE(built->notification());
    EXPECT_EQ(built->notification()->get(), notifier.get());
    // The trader is reached through its interface. The pointer form of dynamic_cast yields null
    // instead of throwing, so this proves the concrete type survived the build.
    EXPECT_NE(dynamic_cast<const LocalTrader*>(&built->trader()), nullptr);
    const std::string text = built->debug_string();
    EXPECT_TRUE(text.starts_with("LiveStrategy { state: StrategyState { order_size: Percentage { value: 0.25 } }, "
                                 "params: LiveStrategyParams { exchange: BybitLinear, symbol: CurrencyPair { base: "
                                 "\"BTC\", quote: \"USDT\" }"))
        << text;
    EXPECT_NE(text.find("}, trader: LocalTrader {"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(", notification: Some(Notification) }")) << text;

    // The notifier is optional: a strategy built without one reports an empty optional and prints
    // None.
    auto plain = run(LiveStrategy::builder().params(p).trader(std::make_unique<RecordingTrader>()).build());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->notification());
    EXPECT_TRUE(plain->debug_string().ends_with("trader: RecordingTrader, notification: None }"))
        << plain->debug_string();
    // Nothing to prepare, however often it is asked.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run(plain->init()));
}

// ------------------------------------------------------- on a scripted trader

class LiveOnRecordingTrader : public ::testing::Test {
protected:
    LiveOnRecordingTrader() : strategy(make()) {}

    // Takes the raw pointer before ownership moves into the strategy, so a test can script and
    // inspect the trader afterwards. The pointer is good for as long as the strategy holds that
    // trader. A second call points it at the new trader, whose state starts afresh, so anything a
    // test arranged before is gone.
    LiveStrategy make(LiveStrategyParams p = live_params()) {
        auto owned = std::make_unique<RecordingTrader>();
        trader = owned.get();
        trader::TraderState& s = owned->state_mut();
        s.symbol_info = btc_usdt_info(3, 2);
        // This is the price that market and stop market requests carry, and the divisor when a
        // quote or percentage size is turned into a quantity.
        s.market.last_price = 50.0;
        // The three histories hold different values, so a reader that looks in the wrong one gives
        // a wrong number instead of passing by accident.
        s.equities = {{1'000.0, minute(1)}};
        s.available_balances = {{900.0, minute(1)}};
        s.wallet_balances = {{990.0, minute(1)}};
        return run(LiveStrategy::builder().params(std::move(p)).trader(std::move(owned)).build()).value();
    }

    // Goes through the pointer at each call, so after another make() it reaches the state of the
    // new trader.
    trader::TraderState& s() { return trader->state_mut(); }

    // A strategy order in the pool, its entry registered under "<id>-entry".
    strategy::OrderState& add(const std::string& id, Kind kind, OrderSide side = kBuy, double quantity = 2,
                              double price = 100) {
        // Fills the pool directly and places nothing, so the trader's record of calls stays empty.
        // The current entry is not set either; a test of a reversal does that itself.
        strategy::OrderState st;
        st.kind = kind;
        st.entry_order.params = OrderRequest{};
        st.entry_order.params.currency_pair = CurrencyPair("BTC", "USDT");
        st.entry_order.params.side = side;
        st.entry_order.params.quantity = quantity;
        st.entry_order.params.price = price;
        st.entry_order.params.client_order_id = ClientOrderId(id + "-entry");
        // Any kind past creation gets one opened trade with the full quantity and price of the
        // order. Exits and closes measure a filled entry by its trades, so a test that wants a
        // smaller remainder adds closed trades.
        if (kind != Kind::OpenCreated)
            st.opened_trades = {{id, quantity, price, minute(1), side}};
        // The metadata links a client order id to its owner in the pool. Without this entry the
        // order would count as unknown.
        s().order_metadata.insert_or_assign(ClientOrderId(id + "-entry"), {id, ExchangeOrderId(id + "-x")});
        // Returns the stored state, not the local one, so a test can adjust flags, exits or trades
        // in place.
        return s().order_pool.insert_or_assign(id, std::move(st));
    }

    // Members are initialised in declaration order, and make() uses the runner and writes the
    // trader pointer while the strategy is being initialised. The strategy must stay last:
    // declared earlier, it would use a runner not yet constructed, and the null initialiser would
    // then wipe the pointer.
    Runner run;
    RecordingTrader* trader = nullptr;
    LiveStrategy strategy;
};

TEST_F(LiveOnRecordingTrader, OrderKindsBecomeTheirRequests) {
    // The pair comes from the run's parameters, not from the trader.
    auto p = live_params();
    // The trader's symbol info is still that of BTC/USDT, so a request for ETH/USDC can only have
    // taken its pair from the parameters.
    p.symbol = CurrencyPair("ETH", "USDC");
    strategy = make(p);

    // The market price given here, 100, differs on purpose from the trader's last price, 50. The
    // request must be priced at 50, and the 100 may appear only among the extra parameters.
    OrderParams market = params("m", kSell, 0.123456789);
    market.market_price = 100.0;
    market.hedge = true;
    market.reduce = true;
    OrderParams limit = params("l", kBuy, 2, 45.5);
    limit.market_price = 46.25;
    // A stop with a limit price becomes a stop limit order, and one without becomes a stop market
    // order. The trigger price and its direction travel inside the order type.
    const OrderParams stop_limit = params("sl", kSell, 2, 45.5, StopParams{48.25, Direction::Down});
    const OrderParams stop_market = params("sm", kBuy, 3, std::nullopt, StopParams{52, Direction::Up});

    ASSERT_TRUE(run(strategy.market_order(market)));
    ASSERT_TRUE(run(strategy.limit_order(limit)));
    ASSERT_TRUE(run(strategy.stop_order(stop_limit)));
    s().market.last_price = 51.0; // read when the order is built, not cached
    ASSERT_TRUE(run(strategy.stop_order(stop_market)));
    ASSERT_EQ(trader->placed.size(), 4u);

    const OrderRequest& m = trader->placed[0];
    EXPECT_EQ(m.currency_pair, CurrencyPair("ETH", "USDC"));
    EXPECT_EQ(m.side, kSell);
    EXPECT_EQ(m.order_type, OrderType::market());
    EXPECT_EQ(m.time_in_force, entities::order::TimeInForce::GTC);
    EXPECT_EQ(m.quantity, 0.123456789); // as given: no rounding here
    EXPECT_FALSE(m.client_order_id);
    EXPECT_EQ(m.price, 50.0);
    EXPECT_TRUE(m.reduce_only);
    EXPECT_TRUE(m.hedge_mode);
    EXPECT_FALSE(m.post_only);
    // Numbers become text in their shortest form here, "100" and not "100.0".
    EXPECT_EQ(*m.extra_params, (ExtraParams{{"id", "m"}, {"market_price", "100"}}));

    const OrderRequest& l = trader->placed[1];
    EXPECT_EQ(l.order_type, OrderType::limit());
    EXPECT_EQ(l.price, 45.5);
    EXPECT_FALSE(l.reduce_only);
    EXPECT_FALSE(l.hedge_mode);
    EXPECT_EQ(*l.extra_params, (ExtraParams{{"id", "l"}, {"market_price", "46.25"}}));

    const OrderRequest& st = trader->placed[2];
    EXPECT_EQ(st.order_type, OrderType::stop_limit(Direction::Down, 48.25));
    EXPECT_EQ(st.price, 45.5);
    // No market price was given for this order, so the map holds no such key, rather than an empty
    // or zero one.
    EXPECT_EQ(*st.extra_params, (ExtraParams{{"id", "sl"}, {"stop_price", "48.25"}}));

    const OrderRequest& sm = trader->placed[3];
    EXPECT_EQ(sm.order_type, OrderType::stop_market(Direction::Up, 52));
    // A stop market order has no limit price of its own, so it carries the last price at the time
    // of the call: 51, not the 50 that held for the first order.
    EXPECT_EQ(sm.price, 51.0);
    EXPECT_EQ(sm.quantity, 3.0);
    EXPECT_EQ(*sm.extra_params, (ExtraParams{{"id", "sm"}, {"stop_price", "52"}}));
}

// The plain commands hand the trader's error on word for word. Only the entry and the order update
// handler put their own text in front.
TEST_F(LiveOnRecordingTrader, TraderFailuresPassUpUnchanged) {
    trader->update_error = "`update` was called before `init`";
    EXPECT_EQ(text_of(run(strategy.update(MarketDataUpdate::candle(candle(1, 1, 1, 1, 1))))),
              "`update` was called before `init`");
    // The failed update reached the trader once; it is not tried again.
    EXPECT_EQ(trader->updates, 1);
    trader->refused_ids = {"o"};
    EXPECT_EQ(text_of(run(strategy.order(params("o", kBuy, 1)))), "venue refused the order of 'o'");
}

// Handling an order update depends on the concrete type of the trader, and the recording trader is
// none of the supported types. The update names a registered order, so the failure cannot be put
// down to an unknown id.
TEST_F(LiveOnRecordingTrader, OrderUpdatesNeedAKnownTrader) {
    add("a", Kind::OpenCreated);
    // A full copy, compared as debug text at the end, shows that the refusal left the whole
    // printed state as it was.
    const trader::TraderState before = s();
    UnifiedOrderUpdate update;
    update.client_order_id = "a-entry";
    update.status = OrderStatus::Filled;
    const auto result = run(strategy.handle_order_update(update));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("Failed to handle order update: ")) << result.error().message();
    EXPECT_NE(result.error().message().find("neither a LocalTrader nor an ExchangeTrader"), std::string::npos);
    EXPECT_EQ(trader::debug_string(s()), trader::debug_string(before));
}

// An accepted entry becomes the current one, and later entries are checked against it. Another id
// on the same side is refused by side. The same id is refused on either side, so it never counts
// as a reversal.
TEST_F(LiveOnRecordingTrader, EntryRefusesASecondEntryBySideOrId) {
    ASSERT_EQ(text_of(run(strategy.entry(params("a", kBuy, 1)))), "ok");
    ASSERT_TRUE(s().current_entry_order);
    EXPECT_EQ(s().current_entry_order->id, "a");
    EXPECT_EQ(text_of(run(strategy.entry(params("b", kBuy, 1)))), "Order with side 'Buy' already exists");
    EXPECT_EQ(text_of(run(strategy.entry(params("a", kSell, 1)))), "Order with id 'a' already exists");
    // Both rules apply here, and the id message wins, so the id is checked before the side.
    EXPECT_EQ(text_of(run(strategy.entry(params("a", kBuy, 1)))), "Order with id 'a' already exists");
    // Each refusal comes before any call to the trader, so only the first entry was placed.
    EXPECT_EQ(trader->placed.size(), 1u);
    EXPECT_EQ(s().current_entry_order->id, "a");
}

TEST_F(LiveOnRecordingTrader, FailedEntryIsWrappedAndLoggedThroughLogErr) {
    trader->refused_ids = {"a"};
    // The capture has to exist before the entry is tried, since it holds only what is logged
    // during its lifetime.
    vx_core::log::ScopedCapture capture;
    EXPECT_EQ(text_of(run(strategy.entry(params("a", kBuy, 1)))),
              "Failed entry order a: venue refused the order of 'a'");
    // The current entry is set only once the order was accepted. Had it been set earlier, a retry
    // with the same id would be refused as a duplicate.
    EXPECT_FALSE(s().current_entry_order);
    const auto logged = capture->find("Failed entry order a: venue refused the order of 'a'");
    // The returned error is also logged, exactly once and with the same text. The target is that
    // of the shared logging helper, not of the strategy.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, vx_core::log::Level::Error);
    EXPECT_EQ(logged[0].target, "zorvane::utils");
    EXPECT_EQ(logged[0].text, "Failed entry order a: venue refused the order of 'a'");
    EXPECT_TRUE(capture->contains("[ENTRY_ORDER] Placing entry order: OrderParams { id: \"a\", side: Buy"));
}

// The entry "b" sells while "a" is a filled buy, so this is a reversal. The stop book is filtered
// first, then "a" is closed, then "b" is placed.
TEST_F(LiveOnRecordingTrader, ReversalKeepsOnlyStopsOfOtherKnownOrders) {
    add("a", Kind::OpenFilled, kBuy, 1);
    s().current_entry_order = params("a", kBuy, 1);
    const auto register_to = [&](const std::string& cid, const std::string& owner) {
        s().order_metadata.insert_or_assign(ClientOrderId(cid), {owner, ExchangeOrderId(cid + "-x")});
    };
    // Three stops get an owner and "unknown" gets none. The owner "other" has no entry in the
    // order pool; being named in the metadata is enough to count as known.
    register_to("a-sl", "a");
    register_to("o-sl", "other");
    register_to("o-key", "other");
    // Takes the key in the book and the id inside the request separately, because the filter looks
    // up the owner by the id in the request.
    const auto stop = [](const std::string& key, std::optional<std::string> cid) {
        OrderRequest r;
        r.side = kSell;
        if (cid)
            r.client_order_id = ClientOrderId(*cid);
        return trader::StopOrder{ClientOrderId(key), r};
    };
    // Of these three, "a-sl" goes because it belongs to the entry being reversed, "u" goes because
    // its request id has no metadata, and "o-sl" stays.
    s().stop_orders[{90, 90}] = {stop("a-sl", "a-sl"), stop("o-sl", "o-sl"), stop("u", "unknown")};
    // Registered under its key, but its request names no client order id.
    s().stop_orders[{80, 80}] = {stop("o-key", std::nullopt)};

    vx_core::log::ScopedCapture capture;
    ASSERT_EQ(text_of(run(strategy.entry(params("b", kSell, 1)))), "ok");

    // The bucket at 80 lost its only stop and is gone altogether; an emptied bucket is not left
    // behind under its key.
    ASSERT_EQ(s().stop_orders.size(), 1u);
    const auto& [key, kept] = *s().stop_orders.begin();
    EXPECT_EQ(key, (trader::StopKey{90, 90}));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, ClientOrderId("o-sl"));
    // What the books dropped is cancelled at the venue, before the close goes out.
    std::vector<std::string> withdrawn;
    for (const auto& request : trader->withdrawn)
        withdrawn.push_back(request.order_id.to_string());
    // Follows the order of the book: the bucket at 80 before the one at 90, and within a bucket
    // the order in which the stops were stored.
    EXPECT_EQ(withdrawn, (std::vector<std::string>{"o-key", "a-sl", "u"}));
    EXPECT_EQ(trader->placed_before_withdrawal, 0u);
    // Dropped stops go out as withdrawals, which are recorded apart from cancels. The entry is
    // fully filled and has no exits, so there is nothing to cancel as well.
    EXPECT_TRUE(trader->cancelled.empty());

    EXPECT_TRUE(capture->contains("[EXIT_ORDER] Placing exit order: OrderParams { id: \"a\", side: Sell"));
    // The open entry is closed at market first, then the new entry placed.
    ASSERT_EQ(trader->placed.size(), 2u);
    // The closing order carries the id of the old entry, not of the one that replaces it, so its
    // fill is booked against "a".
    EXPECT_EQ(trader->placed[0].extra_params->at("id"), "a");
    EXPECT_EQ(trader->placed[0].side, kSell);
    EXPECT_EQ(trader->placed[0].order_type, OrderType::market());
    EXPECT_EQ(trader->placed[0].quantity, 1.0);
    EXPECT_EQ(trader->placed[1].extra_params->at("id"), "b");
    ASSERT_TRUE(s().current_entry_order);
    EXPECT_EQ(s().current_entry_order->id, "b");
}

// A flip withdraws what rests of the old entry and its waiting stops in one
// round trip: every cancel is out before any is answered, and the close
// follows their answers, a refused one too. A stop's cancel says it is one:
// a venue that keeps stops apart sends it there at once.
TEST_F(LiveOnRecordingTrader, AFlipSendsItsCancelsTogetherAndClosesOnceAllAreAnswered) {
    // The entry is held and has both kinds of exit, so the flip needs two requests to the venue: a
    // cancel for the resting limit order and a withdrawal for the waiting stop.
    const CurrencyPair pair("BTC", "USDT");
    strategy::OrderState& held = add("a", Kind::CloseCreated, kBuy, 1);
    // The take profit rests as a limit order; the stop loss waits in the stop book.
    held.exit_orders.resize(1);
    held.exit_orders[0].params.client_order_id = ClientOrderId("a-tp");
    held.exit_orders[0].params.currency_pair = pair;
    held.exit_orders[0].params.order_type = OrderType::limit();
    s().current_entry_order = params("a", kBuy, 1);
    // Both exits are registered to "a". That ownership is what makes the filter drop the stop.
    for (const char* cid : {"a-tp", "a-sl"})
        s().order_metadata.insert_or_assign(ClientOrderId(cid), {"a", ExchangeOrderId(std::string(cid) + "-x")});
    OrderRequest stop_loss;
    stop_loss.currency_pair = pair;
    stop_loss.side = kSell;
    stop_loss.order_type = OrderType::stop_market(Direction::Down, 40);
    stop_loss.client_order_id = ClientOrderId("a-sl");
    s().stop_orders[{40, 40}] = {trader::StopOrder{ClientOrderId("a-sl"), stop_loss}};

    // One of the two answers is a refusal, to show that the close waits for an answer and not for
    // a success.
    trader->refused_cancels = {"a-tp"};
    vx_core::log::ScopedCapture capture;
    ASSERT_EQ(text_of(run(strategy.entry(params("b", kSell, 1)))), "ok");

    // A refused cancel is logged by itself, naming the order; the flip goes on.
    const auto failed = capture->find("Failed to cancel order");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, vx_core::log::Level::Error);
    EXPECT_EQ(failed[0].text, "Failed to cancel order a-tp: venue refused the cancel of 'a-tp'");
    const std::vector<std::string>& events = trader->events;
    // Splits the record at the first answer: what stands before it was sent without waiting for
    // any reply.
    const auto first_answer =
        std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("answer "); });
    std::vector<std::string> sent(events.begin(), first_answer);
    // The order in which the two requests leave is not part of the rule, so they are sorted before
    // comparing.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"cancel a-tp", "withdraw a-sl"})) << ::testing::PrintToString(events);
    std::vector<std::string> after(first_answer, events.end());
    // The count is checked first because the partial sort below needs at least two elements.
    ASSERT_EQ(after.size(), 4u) << ::testing::PrintToString(events);
    // Only the two answers are sorted. The placements keep their recorded positions, so the
    // comparison still proves that the close of "a" comes after both answers and before "b".
    std::sort(after.begin(), after.begin() + 2);
    EXPECT_EQ(after, (std::vector<std::string>{"answer a-sl", "answer a-tp", "place a", "place b"}));
    ASSERT_EQ(trader->cancelled.size(), 1u);
    // The take profit is a limit order, so its cancel must not be marked as one for a stop.
    EXPECT_FALSE(trader->cancelled[0].stop_order);
    ASSERT_EQ(trader->withdrawn.size(), 1u);
    EXPECT_TRUE(trader->withdrawn[0].stop_order);
    EXPECT_EQ(trader->withdrawn[0].currency_pair, pair);
    EXPECT_TRUE(s().stop_orders.empty());
    EXPECT_EQ(s().current_entry_order->id, "b");
}

// A stop entry that has not triggered is withdrawn with the stops the books
// drop, together; nothing is closed.
TEST_F(LiveOnRecordingTrader, AFlipOfAWaitingStopEntryWithdrawsItWithTheDroppedStops) {
    const CurrencyPair pair("BTC", "USDT");
    // The trigger at 60 lies above the last price of 50, so this buy is still waiting. It is not
    // in the order pool either: the strategy knows it only as the current entry and through the
    // metadata.
    s().current_entry_order = params("a", kBuy, 1, std::nullopt, StopParams{60, Direction::Up});
    s().order_metadata.insert_or_assign(ClientOrderId("a-entry"), {"a", ExchangeOrderId("a-x")});
    OrderRequest entry_stop;
    entry_stop.currency_pair = pair;
    entry_stop.side = kBuy;
    entry_stop.order_type = OrderType::stop_market(Direction::Up, 60);
    // Copied from the entry's stop, so the two differ only in the client order id. This one has no
    // metadata, which makes the filter drop it.
    OrderRequest unknown = entry_stop;
    unknown.client_order_id = ClientOrderId("u");
    s().stop_orders[{60, 60}] = {trader::StopOrder{ClientOrderId("a-entry"), entry_stop},
                                 trader::StopOrder{ClientOrderId("u"), unknown}};

    ASSERT_EQ(text_of(run(strategy.entry(params("b", kSell, 1)))), "ok");

    const std::vector<std::string>& events = trader->events;
    // Two requests, two answers and one placement. A sixth event would mean that the entry was
    // withdrawn twice or that something was closed.
    ASSERT_EQ(events.size(), 5u) << ::testing::PrintToString(events);
    std::vector<std::string> sent(events.begin(), events.begin() + 2);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"cancel a-entry", "withdraw u"})) << ::testing::PrintToString(events);
    EXPECT_TRUE(events[2].starts_with("answer ") && events[3].starts_with("answer "))
        << ::testing::PrintToString(events);
    EXPECT_EQ(events[4], "place b");
    ASSERT_EQ(trader->cancelled.size(), 1u);
    // The entry goes through the ordinary cancel rather than a withdrawal, yet it rests as a stop,
    // so its cancel has to say so.
    EXPECT_TRUE(trader->cancelled[0].stop_order);
    EXPECT_TRUE(s().stop_orders.empty());
}

// The outer text names the new entry, "b", whose placement was given up, while the cause inside
// names "a", whose close was refused.
TEST_F(LiveOnRecordingTrader, FailedReversalCloseKeepsTheOpenEntry) {
    add("a", Kind::OpenFilled, kBuy, 1);
    s().current_entry_order = params("a", kBuy, 1);
    trader->refused_ids = {"a"};
    vx_core::log::ScopedCapture capture;
    EXPECT_EQ(text_of(run(strategy.entry(params("b", kSell, 1)))),
              "Failed closing order b: venue refused the order of 'a'");
    // The current entry is replaced only after a successful close, so the strategy still names the
    // position it really holds.
    EXPECT_EQ(s().current_entry_order->id, "a");
    const auto logged = capture->find("Failed closing order b");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].target, "zorvane::utils");
    EXPECT_EQ(trader->placed.size(), 1u); // the refused close; no new entry
}

// One exit call places up to two orders, the take profit first and the stop loss second. Both are
// on the side opposite to the entry and both carry the entry's id.
TEST_F(LiveOnRecordingTrader, ExitPlacesAReduceOnlyTakeProfitAndAPlainStopMarket) {
    add("L", Kind::OpenFilled, kBuy, 2, 100);
    add("S", Kind::OpenFilled, kSell, 2, 100);
    ASSERT_EQ(text_of(run(strategy.exit("L", OrderSize::base(2), 110.0, 95.0))), "ok");
    // Half of the short position of 2 gives a quantity of 1 for both of its exits.
    ASSERT_EQ(text_of(run(strategy.exit("S", OrderSize::percentage(0.5), 90.0, 105.0))), "ok");
    ASSERT_EQ(trader->placed.size(), 4u);

    const OrderRequest& tp = trader->placed[0];
    EXPECT_EQ(tp.extra_params->at("id"), "L");
    EXPECT_EQ(tp.side, kSell);
    EXPECT_EQ(tp.order_type, OrderType::limit());
    EXPECT_EQ(tp.price, 110.0);
    EXPECT_EQ(tp.quantity, 2.0);
    EXPECT_TRUE(tp.reduce_only);
    EXPECT_FALSE(tp.hedge_mode);

    const OrderRequest& sl = trader->placed[1];
    EXPECT_EQ(sl.extra_params->at("id"), "L");
    EXPECT_EQ(sl.side, kSell);
    // A long is stopped out when the price falls to 95, so the trigger points down. The short
    // further below is stopped when the price rises to 105, so there it points up.
    EXPECT_EQ(sl.order_type, OrderType::stop_market(Direction::Down, 95));
    EXPECT_EQ(sl.price, 50.0); // the last market price
    EXPECT_FALSE(sl.reduce_only);
    EXPECT_FALSE(sl.hedge_mode);

    // A sell entry: exits buy back; half of the short position.
    EXPECT_EQ(trader->placed[2].side, kBuy);
    EXPECT_EQ(trader->placed[2].quantity, 1.0);
    EXPECT_EQ(trader->placed[3].order_type, OrderType::stop_market(Direction::Up, 105));
    EXPECT_EQ(trader->placed[3].quantity, 1.0);
}

TEST_F(LiveOnRecordingTrader, ExitsOfAHedgeModeEntryAreHedgedAndReduceOnly) {
    // The mode is read from the stored entry order, so setting the flag in the pool is enough to
    // change how its exits are built.
    add("L", Kind::OpenFilled, kBuy, 2, 100).entry_order.params.hedge_mode = true;
    add("S", Kind::OpenFilled, kSell, 2, 100).entry_order.params.hedge_mode = true;
    // Prepared before the entry fills, as in one-way mode.
    add("P", Kind::OpenCreated, kBuy, 2, 100).entry_order.params.hedge_mode = true;
    ASSERT_EQ(text_of(run(strategy.exit("L", OrderSize::base(2), 110.0, 95.0))), "ok");
    ASSERT_EQ(text_of(run(strategy.exit("S", OrderSize::base(2), 90.0, 105.0))), "ok");
    // Without a take profit price only the stop loss is placed, so the three calls give five
    // orders.
    ASSERT_EQ(text_of(run(strategy.exit("P", OrderSize::base(2), std::nullopt, 95.0))), "ok");
    struct Expected {
        const char* id;
        OrderSide side;
        OrderType type;
    };
    // Listed in the order of placement, since the loop pairs the two lists by index.
    const Expected expected[] = {
        {"L", kSell, OrderType::limit()},
        {"L", kSell, OrderType::stop_market(Direction::Down, 95)},
        {"S", kBuy, OrderType::limit()},
        {"S", kBuy, OrderType::stop_market(Direction::Up, 105)},
        {"P", kSell, OrderType::stop_market(Direction::Down, 95)},
    };
    // Must be fatal: with fewer orders than expected, the loop would read past the end of the
    // record.
    ASSERT_EQ(trader->placed.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const OrderRequest& placed = trader->placed[i];
        EXPECT_EQ(placed.extra_params->at("id"), expected[i].id);
        EXPECT_EQ(placed.side, expected[i].side);
        EXPECT_EQ(placed.order_type, expected[i].type);
        EXPECT_TRUE(placed.hedge_mode);
        EXPECT_TRUE(placed.reduce_only);
    }
}

// An exit size is checked against what the entry still holds: the ordered quantity while it is
// unfilled, the opened quantity once filled, and opened minus closed after a partial close.
TEST_F(LiveOnRecordingTrader, ExitMeasuresWhatTheEntryStillHolds) {
    // Unfilled: the entry order's own price and quantity.
    add("P", Kind::OpenCreated, kBuy, 2, 90);
    // Exiting already: still allowed, from the opened trade.
    add("C", Kind::CloseCreated, kBuy, 2, 100).exit_orders = {strategy::Order{}};
    // Partly closed: what is left after the closed trades.
    add("H", Kind::ClosePartiallyFilled, kBuy, 2, 100).closed_trades = {
        {"H", ExchangeOrderId("e"), ClientOrderId("c"), 1.5, 100, 105, minute(1), minute(2), kSell}};
    // A fully closed entry has nothing left to exit, so it is refused whatever the size.
    add("F", Kind::CloseFilled);
    struct Case {
        const char* id;
        OrderSize size;
        std::optional<double> tp;
        std::optional<double> sl;
        const char* outcome;
    };
    // The cases run in turn against one strategy, and orders placed by earlier ones stay recorded.
    // Their order therefore fixes the indexes checked at the end. For "H" the limit is 2 - 1.5 =
    // 0.5, so 1 is refused and 0.5 passes.
    const Case cases[] = {
        {"nope", OrderSize::base(1), std::nullopt, std::nullopt, "Failed to find entry order with id 'nope'"},
        {"P", OrderSize::base(1), 95.0, 91.0, "Stop loss price must be lower than '90' since it is a buy order"},
        {"P", OrderSize::base(2.5), 95.0, std::nullopt,
         "Order size must be less than or equal to the remaining quantity"},
        {"P", OrderSize::base(2), 95.0, 85.0, "ok"},
        {"C", OrderSize::base(2), std::nullopt, 95.0, "ok"},
        {"H", OrderSize::base(1), std::nullopt, std::nullopt,
         "Order size must be less than or equal to the remaining quantity"},
        {"H", OrderSize::base(0.5), std::nullopt, std::nullopt, "ok"},
        {"H", OrderSize::quote(10), 110.0, std::nullopt, "Quote order size as exit is not supported"},
        {"H", OrderSize::base(-1), 110.0, std::nullopt, "Order size must be greater than 0"},
        {"F", OrderSize::base(1), 110.0, std::nullopt,
         "Cannot place exit orders when the entry orders are not filled yet or already exiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + ": " + c.outcome);
        EXPECT_EQ(text_of(run(strategy.exit(c.id, c.size, c.tp, c.sl))), c.outcome);
    }
    // P's take profit before its refused stop loss, P's take profit and stop
    // loss, C's stop loss; H's exit without prices placed nothing.
    ASSERT_EQ(trader->placed.size(), 4u);
    // This order comes from the case that ended in an error: the stop loss at 91 was refused
    // against the entry price of 90 only after the take profit had gone out.
    EXPECT_EQ(trader->placed[0].quantity, 1.0);
    EXPECT_EQ(trader->placed[1].price, 95.0);
    EXPECT_EQ(trader->placed[1].quantity, 2.0);
    EXPECT_EQ(trader->placed[2].order_type, OrderType::stop_market(Direction::Down, 85));
    EXPECT_EQ(trader->placed[3].extra_params->at("id"), "C");
}

// The stop loss of a buy must lie strictly below the entry price; 100 against 100 is refused. An
// error from the exit therefore does not mean that nothing was placed.
TEST_F(LiveOnRecordingTrader, InvalidStopLossFailsAfterTheTakeProfitWasPlaced) {
    add("L", Kind::OpenFilled, kBuy, 2, 100);
    EXPECT_EQ(text_of(run(strategy.exit("L", OrderSize::base(1), 110.0, 100.0))),
              "Stop loss price must be lower than '100' since it is a buy order");
    ASSERT_EQ(trader->placed.size(), 1u);
    EXPECT_EQ(trader->placed[0].order_type, OrderType::limit());
}

// A filled entry needs an opened trade, and a partly closed one needs a closed trade. When the
// list is empty, both commands report it rather than taking the quantity as zero.
TEST_F(LiveOnRecordingTrader, EmptyTradeListsAreReportedAsBrokenInvariants) {
    add("O", Kind::OpenFilled).opened_trades.clear();
    add("Z", Kind::ClosePartiallyFilled).exit_orders = {strategy::Order{}};
    EXPECT_EQ(text_of(run(strategy.exit("O", OrderSize::base(1), 110.0, std::nullopt))), "Opened trades empty");
    EXPECT_EQ(text_of(run(strategy.close("O", OrderSize::base(1)))), "Opened trades empty");
    EXPECT_EQ(text_of(run(strategy.exit("Z", OrderSize::base(1), 110.0, std::nullopt))), "Closed trades empty");
    EXPECT_EQ(text_of(run(strategy.close("Z", OrderSize::base(1)))), "Closed trades empty");
    // Created only now, so that the count below covers close_all alone and not the failures before
    // it.
    vx_core::log::ScopedCapture capture;
    // Closing everything reports success and leaves the failure of "O" to the log. "Z" is partly
    // closed, a kind that close_all passes over.
    EXPECT_EQ(text_of(run(strategy.close_all())), "ok");
    EXPECT_EQ(capture->find("Opened trades empty").size(), 1u);
    EXPECT_TRUE(trader->placed.empty());
}

// Each refusal has a text of its own: an unknown id, an entry not yet filled, one already closed,
// and a quantity of 2.5 against the 2 held. None of them places an order.
TEST_F(LiveOnRecordingTrader, CloseRefusals) {
    add("P", Kind::OpenCreated);
    add("F", Kind::CloseFilled);
    add("L", Kind::OpenFilled, kBuy, 2);
    EXPECT_EQ(text_of(run(strategy.close("nope", OrderSize::base(1)))),
              "Order 'nope' cannot be found in the order pool");
    EXPECT_EQ(text_of(run(strategy.close("P", OrderSize::base(1)))), "Order 'P' has not been filled yet");
    EXPECT_EQ(text_of(run(strategy.close("F", OrderSize::base(1)))), "Order 'F' has already been closed");
    EXPECT_EQ(text_of(run(strategy.close("L", OrderSize::base(2.5)))),
              "Cannot close more than the opened trade quantity");
    EXPECT_TRUE(trader->placed.empty());
}

TEST_F(LiveOnRecordingTrader, CloseByQuoteGoesThroughTheLastPriceAndIsCut) {
    add("L", Kind::OpenFilled, kBuy, 5);
    // Differs from the entry price of 100, at which the same quote size would give a quantity of
    // 1.
    s().market.last_price = 30.0;
    ASSERT_EQ(text_of(run(strategy.close("L", OrderSize::quote(100)))), "ok"); // 3.333...
    ASSERT_EQ(trader->placed.size(), 1u);
    // 100 / 30 = 3.333..., cut to three decimals.
    EXPECT_EQ(trader->placed[0].quantity, 3.333);
    EXPECT_EQ(trader->placed[0].price, 30.0);
}

// The two sides hold different quantities, so each share shows which side it was taken from: 2 x
// 0.5 = 1 and 4 x 0.25 = 1. Swapped sides would give 2 and 0.5.
TEST_F(LiveOnRecordingTrader, ClosePercentageCountsThePositionOfTheEntrysSide) {
    add("L", Kind::OpenFilled, kBuy, 2);
    add("S", Kind::OpenFilled, kSell, 4);
    ASSERT_EQ(text_of(run(strategy.close("L", OrderSize::percentage(0.5)))), "ok");
    ASSERT_EQ(text_of(run(strategy.close("S", OrderSize::percentage(0.25)))), "ok");
    ASSERT_EQ(trader->placed.size(), 2u);
    EXPECT_EQ(trader->placed[0].quantity, 1.0);
    EXPECT_EQ(trader->placed[1].quantity, 1.0);
    EXPECT_EQ(trader->placed[1].side, kBuy);
}

TEST_F(LiveOnRecordingTrader, CloseOfAPartlyClosedEntryCountsOnlyWhatIsLeft) {
    add("H", Kind::ClosePartiallyFilled, kBuy, 2).closed_trades = {
        {"H", ExchangeOrderId("e"), ClientOrderId("c"), 1.5, 100, 105, minute(1), minute(2), kSell}};
    // 2 opened less 1.5 closed leaves 0.5, so 1 is too much although it is below the opened
    // quantity, while exactly 0.5 is accepted.
    EXPECT_EQ(text_of(run(strategy.close("H", OrderSize::base(1)))),
              "Cannot close more than the opened trade quantity");
    ASSERT_EQ(text_of(run(strategy.close("H", OrderSize::base(0.5)))), "ok");
    ASSERT_EQ(trader->placed.size(), 1u);
    EXPECT_EQ(trader->placed[0].quantity, 0.5);
}

// The cancels come before the size check. Even when the close fails because 3 is more than the 2
// held, the entry has had its exits cancelled by the time the error returns.
TEST_F(LiveOnRecordingTrader, CloseCancelsTheExitsEvenWhenTheQuantityIsRefused) {
    strategy::OrderState& st = add("C", Kind::CloseCreated, kBuy, 2);
    st.exit_orders.resize(2);
    st.exit_orders[0].params.client_order_id = ClientOrderId("tp");
    st.exit_orders[1].params.client_order_id = ClientOrderId("sl");
    EXPECT_EQ(text_of(run(strategy.close("C", OrderSize::base(3)))),
              "Cannot close more than the opened trade quantity");
    EXPECT_EQ(trader->cancelled_ids(), (std::vector<std::string>{"tp", "sl"}));
    // Both went out before either was answered.
    EXPECT_EQ(trader->events, (std::vector<std::string>{"cancel tp", "cancel sl", "answer tp", "answer sl"}));
    EXPECT_TRUE(trader->placed.empty());
}

// The two entries differ only in their mode. Both are closed by a market sell; the hedged one is
// marked as hedged and reduce-only, the other carries neither flag.
TEST_F(LiveOnRecordingTrader, CloseSideAndFlagsFollowTheEntrysHedgeMode) {
    add("h", Kind::OpenFilled, kBuy, 1).entry_order.params.hedge_mode = true;
    add("n", Kind::OpenFilled, kBuy, 1);
    ASSERT_EQ(text_of(run(strategy.close("h", OrderSize::base(1)))), "ok");
    ASSERT_EQ(text_of(run(strategy.close("n", OrderSize::base(1)))), "ok");
    ASSERT_EQ(trader->placed.size(), 2u);
    // Hedged: the sell that closes the long, reduce-only, which the venues
    // send as a close of the long position (Binance SELL with LONG).
    const OrderRequest& hedged = trader->placed[0];
    EXPECT_EQ(hedged.side, kSell);
    EXPECT_TRUE(hedged.hedge_mode);
    EXPECT_TRUE(hedged.reduce_only);
    EXPECT_EQ(hedged.order_type, OrderType::market());
    const OrderRequest& plain = trader->placed[1];
    EXPECT_EQ(plain.side, kSell);
    EXPECT_FALSE(plain.hedge_mode);
    EXPECT_FALSE(plain.reduce_only);
    // The filled entries had nothing to cancel; the refusal was ignored.
    EXPECT_TRUE(trader->cancelled_ids().empty());
}

TEST_F(LiveOnRecordingTrader, CloseAllClosesFilledEntriesAndGoesOnPastFailures) {
    // An empty pool is not an error: there is nothing to close and nothing is placed.
    EXPECT_EQ(text_of(run(strategy.close_all())), "ok");
    EXPECT_TRUE(trader->placed.empty());

    // One entry of each kind that matters: the three whose opening has at least partly filled are
    // closed, while the unfilled one and the two already exiting are left alone.
    add("created", Kind::OpenCreated);
    add("partly", Kind::OpenPartiallyFilled, kBuy, 1.23456); // closed as merged, not cut
    add("refused", Kind::OpenFilled, kSell, 1);
    add("filled", Kind::OpenFilled, kSell, 2);
    add("exiting", Kind::CloseCreated).exit_orders = {strategy::Order{}};
    add("half", Kind::ClosePartiallyFilled).closed_trades = {
        {"half", ExchangeOrderId("e"), ClientOrderId("c"), 1, 100, 105, minute(1), minute(2), kSell}};
    trader->refused_ids = {"refused"};
    vx_core::log::ScopedCapture capture;
    EXPECT_EQ(text_of(run(strategy.close_all())), "ok");

    // Sorted so that the test does not depend on the order in which the pool is walked. "refused"
    // is in the list because the trader records an order before refusing it.
    std::vector<std::string> closed;
    for (const OrderRequest& r : trader->placed)
        closed.push_back(r.extra_params->at("id"));
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (std::vector<std::string>{"filled", "partly", "refused"}));
    for (const OrderRequest& r : trader->placed) {
        SCOPED_TRACE(r.extra_params->at("id"));
        EXPECT_EQ(r.order_type, OrderType::market());
        EXPECT_EQ(r.side, r.extra_params->at("id") == "partly" ? kSell : kBuy);
        EXPECT_EQ(r.quantity, r.extra_params->at("id") == "partly" ? 1.23456
                              : r.extra_params->at("id") == "filled" ? 2.0
                                                                     : 1.0);
    }
    // The partly filled entry's rest was cancelled first.
    EXPECT_EQ(trader->cancelled_ids(), (std::vector<std::string>{"partly-entry"}));
    // The result was "ok", so the log is the only place where this failure shows.
    const auto logged = capture->find("venue refused the order of 'refused'");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, vx_core::log::Level::Error);
    EXPECT_EQ(logged[0].target, "zorvane::utils");
}

TEST_F(LiveOnRecordingTrader, ReadersAnswerFromTheNewestPointOrTheUsageMessage) {
    // The size belongs to the parameters given at the build, so a new strategy is needed. This
    // comes first because it also replaces the trader, and points added earlier would be lost with
    // it.
    strategy = make(live_params(OrderSize::percentage(0.5)));
    // A second point in each history separates the newest from the first: with the old equity of
    // 1000 the order size would come out as 10 and not 12.
    s().equities.push_back({1'200.0, minute(2)});
    s().available_balances.push_back({905.0, minute(2)});
    s().wallet_balances.push_back({995.0, minute(2)});
    EXPECT_EQ(strategy.get_current_equity().value(), 1'200.0);
    EXPECT_EQ(strategy.get_current_available_balance().value(), 905.0);
    EXPECT_EQ(strategy.get_current_wallet_balance().value(), 995.0);
    EXPECT_EQ(strategy.get_order_size().value(), 12.0); // 1200 x 0.5 / 50

    // Empty histories stand for a trader that was never initialised. Each reader then answers with
    // an error naming itself, not with zero.
    s().equities.clear();
    s().available_balances.clear();
    s().wallet_balances.clear();
    // The order size needs the equity, yet its error names the order size, the call the user made.
    EXPECT_EQ(strategy.get_order_size().error().message(), "Get order size must be called after `init`");
    EXPECT_EQ(strategy.get_current_equity().error().message(), "Get current equity must be called after `init`");
    EXPECT_EQ(strategy.get_current_available_balance().error().message(),
              "Get current available balance must be called after `init`");
    EXPECT_EQ(strategy.get_current_wallet_balance().error().message(),
              "Get current wallet balance must be called after `init`");
    EXPECT_EQ(strategy.performance().error().message(), "`performance` was called before `init`");
}

// Requests and responses carry errors as plain strings, and the response repeats the id of its
// request so that the asker can match the two.
TEST_F(LiveOnRecordingTrader, CommandErrorsCrossTheRequestProtocolAsTheirTexts) {
    using R = strategy::strategy::StrategyRequest;
    using S = strategy::strategy::StrategyResponse;
    const auto id = utils::new_uuid_v4();
    R exit_request{R::Exit{id, "nope", OrderSize::base(1), std::nullopt, std::nullopt}};
    const S exit_answer = run(strategy::strategy::answer(strategy, std::move(exit_request)));
    EXPECT_EQ(exit_answer.id(), id);
    EXPECT_EQ(std::get<S::Exit>(exit_answer.value).response,
              std::unexpected(std::string("Failed to find entry order with id 'nope'")));

    // An empty update is enough, since this trader's type is refused whatever the update says.
    R update_request{R::HandleOrderUpdate{id, UnifiedOrderUpdate{}}};
    const S update_answer = run(strategy::strategy::answer(strategy, std::move(update_request)));
    const auto& handled = std::get<S::HandleOrderUpdate>(update_answer.value).response;
    ASSERT_FALSE(handled);
    EXPECT_TRUE(handled.error().starts_with("Failed to handle order update: "));
}

// ------------------------------------------------ on the simulated trader

// A Paper run: the live strategy holding the simulated trader, the market at 100.
class PaperLive : public ::testing::Test {
protected:
    // The first candle is fed in the body, once the strategy and the trader inside it exist. It
    // closes at 100, the market price from which the tests start.
    PaperLive() : strategy(make()) { feed(candle(1, 100, 101, 99, 100)); }

    LiveStrategy make() {
        auto owned = std::make_unique<LocalTrader>(live_params(), btc_usdt_info());
        local = owned.get();
        return run(LiveStrategy::builder().params(live_params()).trader(std::move(owned)).build()).value();
    }

    // Returns void because a fatal assertion leaves its function with a plain return. For the same
    // reason the constructor cannot assert directly and calls this instead.
    void feed(const UnifiedCandle& c) { ASSERT_TRUE(run(strategy.update(MarketDataUpdate::candle(c)))); }
    trader::TraderState& s() { return local->state_mut(); }
    // Gives null for an id that is not in the pool, be it never placed or already fully closed.
    const strategy::OrderState* order(const std::string& id) { return s().order_pool.find(id); }

    // The update the venue would send for the resting entry of `id`.
    UnifiedOrderUpdate fill_of(const std::string& id, OrderStatus status, double filled) {
        // The entry must be in the pool before this is called. A function that returns a value
        // cannot use a fatal assertion, so the check only records a failure and the next line
        // reads the entry regardless.
        const strategy::OrderState* st = order(id);
        EXPECT_NE(st, nullptr);
        const OrderRequest& entry = st->entry_order.params;
        UnifiedOrderUpdate u;
        u.symbol = entry.currency_pair;
        u.order_type = entry.order_type;
        u.side = entry.side;
        u.client_order_id = entry.client_order_id->value;
        // The exchange's id is the one the trader stored when the order was placed, so the update
        // matches the order by both ids.
        u.exchange_order_id = s().order_metadata.find(*entry.client_order_id)->second.value;
        u.size = entry.quantity;
        u.filled_size = filled;
        // With a quantity of 1 and 0.4 filled, 0.6 remains.
        u.remain_size = entry.quantity - filled;
        u.price = entry.price;
        u.status = status;
        u.exchange = s().exchange;
        u.updated_time = minute(2);
        return u;
    }

    Runner run;
    LocalTrader* local = nullptr;
    // Declared last for the same reason as in the other fixture: make() uses the runner and sets
    // the trader pointer during this member's initialisation.
    LiveStrategy strategy;
};

TEST_F(PaperLive, UpdatesReachTheSimulatedTrader) {
    // The last price follows the close, 117.5, and not the high of 120. With no position open, the
    // equity stays at the initial capital.
    feed(candle(2, 100, 120, 99, 117.5));
    EXPECT_EQ(s().market.last_price, 117.5);
    EXPECT_EQ(s().equities.back().value, 10'000.0);
}

TEST_F(PaperLive, OrderUpdatesArePublishedOnTheTradersOwnChannels) {
    // Both subscriptions are taken before the order, so what the fill publishes is sure to reach
    // them.
    auto updates = local->order_update_tx().subscribe();
    auto opened = local->opened_trade_tx().subscribe();
    // A buy limit at 90 under a market of 100 rests unfilled, which leaves the fill to the update
    // sent below.
    ASSERT_TRUE(run(strategy.order(params("a", kBuy, 1, 90.0))));
    ASSERT_EQ(order("a")->kind, Kind::OpenCreated);
    // Empties the channel of whatever the placement published, so the next message received must
    // be the one for the fill.
    while (updates.try_recv()) {
    }

    const UnifiedOrderUpdate fill = fill_of("a", OrderStatus::Filled, 1);
    ASSERT_EQ(text_of(run(strategy.handle_order_update(fill))), "ok");
    EXPECT_EQ(order("a")->kind, Kind::OpenFilled);
    // The strategy handed the trader its order-update sender: the update went out.
    const auto published = updates.try_recv();
    ASSERT_TRUE(published);
    EXPECT_EQ(published->client_order_id, fill.client_order_id);
    EXPECT_EQ(published->status, OrderStatus::Filled);
    const auto trade = opened.try_recv();
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->id, "a");
    EXPECT_EQ(trade->quantity, 1.0);
    // The trade opens at the entry's limit price, not at the market price of 100.
    EXPECT_EQ(trade->entry_price, 90.0);
}

// The client order id belongs to no order of this trader. Its refusal comes back without the
// "Failed to handle order update" prefix that an unsupported trader type gets.
TEST_F(PaperLive, OrderUpdateRefusalsOfTheTraderPassUp) {
    UnifiedOrderUpdate foreign;
    foreign.client_order_id = "someone0" + std::string("1700000000000abcdefg");
    EXPECT_EQ(text_of(run(strategy.handle_order_update(foreign))),
              "[VERIFY_ORDER_UPDATEE] Ignoring order update for a different bot");
}

// A resting limit entry blocks a reversal: the close refuses an entry that is not filled, so "b"
// is never placed. A stop entry still waiting for its trigger is withdrawn instead.
TEST_F(PaperLive, ReversalOfAnUnfilledEntryFails) {
    ASSERT_EQ(text_of(run(strategy.entry(params("a", kBuy, 1, 90.0)))), "ok");
    EXPECT_EQ(text_of(run(strategy.entry(params("b", kSell, 1)))),
              "Failed closing order b: Order 'a' has not been filled yet");
    EXPECT_EQ(s().current_entry_order->id, "a");
    EXPECT_EQ(order("a")->kind, Kind::OpenCreated);
    EXPECT_EQ(order("b"), nullptr);
}

TEST_F(PaperLive, ReversalOfAPartlyFilledEntryCannotCloseTheWholeQuantity) {
    ASSERT_EQ(text_of(run(strategy.entry(params("a", kBuy, 1, 90.0)))), "ok");
    // The venue reports 0.4 of the 1 ordered, so the opened trade holds 0.4.
    ASSERT_EQ(text_of(run(strategy.handle_order_update(fill_of("a", OrderStatus::PartiallyFilled, 0.4)))), "ok");
    ASSERT_EQ(order("a")->kind, Kind::OpenPartiallyFilled);
    // A reversal closes the quantity the current entry asked for, 1, which is more than the 0.4
    // opened. The close is refused and "a" stays the current entry.
    EXPECT_EQ(text_of(run(strategy.entry(params("b", kSell, 1)))),
              "Failed closing order b: Cannot close more than the opened trade quantity");
    EXPECT_EQ(s().current_entry_order->id, "a");
}

TEST_F(PaperLive, ReversalClosesTheOpenEntryAndDropsItsStops) {
    auto closed_feed = local->closed_trade_tx().subscribe();
    // Without a price this is a market order, which the simulated trader fills at once.
    ASSERT_EQ(text_of(run(strategy.entry(params("a", kBuy, 1)))), "ok");
    ASSERT_EQ(order("a")->kind, Kind::OpenFilled);
    // The stop at 90 lies below the market, so it waits in the stop book and gives the reversal
    // something to drop.
    ASSERT_EQ(text_of(run(strategy.exit("a", OrderSize::base(1), std::nullopt, 90.0))), "ok");
    ASSERT_EQ(s().stop_orders.size(), 1u);

    // The low of 100 stays above the stop at 90, so the stop cannot trigger. The close of 105
    // becomes the price at which the reversal closes "a".
    feed(candle(2, 100, 106, 100, 105));
    ASSERT_EQ(text_of(run(strategy.entry(params("b", kSell, 2)))), "ok");
    EXPECT_TRUE(s().stop_orders.empty());
    // An entry closed in full leaves the pool; its result survives in the closed trade that was
    // published.
    EXPECT_EQ(order("a"), nullptr);
    const auto closed = closed_feed.try_recv();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->id, "a");
    EXPECT_EQ(closed->exit_price, 105.0);
    ASSERT_NE(order("b"), nullptr);
    EXPECT_EQ(order("b")->opened_trades.at(0).side, kSell);
    EXPECT_EQ(order("b")->opened_trades.at(0).quantity, 2.0);
    // The sell that closed the long of 1 did not count towards the new short, which holds exactly
    // the 2 of "b".
    EXPECT_EQ(strategy.position().short_.quantity, 2.0);
    EXPECT_EQ(strategy.position().long_.quantity, 0.0);
    EXPECT_EQ(s().current_entry_order->id, "b");
}

} // namespace
