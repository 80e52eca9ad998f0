// The live trader against the fake Bybit over loopback: the account's balance
// and rules at construction, orders through its REST interface, and their
// updates back through one private order stream into the books.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/json/object.hpp>

#include "kit/testing/fake_exchange.hpp"
#include "kit/testing/run.hpp"
#include "support/trader_fixture.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/strategy/live_strategy/live_strategy.hpp"
#include "zorvane/trader/exchange_trader/exchange_trader.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::CancelOrderRequest;
using entities::order::ExchangeOrderId;
using trader::exchange_trader::ExchangeTrader;
using vx_exchanges::kit::testing::FakeExchange;
using vx_exchanges::kit::testing::run;
using Kind = strategy::OrderState::Kind;

FakeExchange& fake_bybit() {
    static FakeExchange fake("bybit");
    return fake;
}

strategy::live_strategy::LiveStrategyParams live_params(double initial_capital) {
    strategy::live_strategy::LiveStrategyParams p;
    p.symbol = CurrencyPair("BTC", "USDT");
    p.exchange = Exchange::BybitLinear;
    p.intervals = {entities::market::Interval::OneMinute};
    p.comission = 0.001;
    p.leverage = 1.0;
    p.initial_capital = initial_capital;
    p.candle_length = 5;
    p.order_size = strategy::OrderSize::base(0.001);
    return p;
}

entities::ExchangeCredentials account() {
    return entities::ExchangeCredentials::from_exchange_public(Exchange::BybitLinear, entities::Environment::Testnet,
                                                               "test-key", "test-secret", std::nullopt);
}

// The next item a relay delivers, within a few seconds.
template <typename T>
std::optional<T> next(vx_core::sync::broadcast::Receiver<T>& receiver) {
    for (int i = 0; i < 400; ++i) {
        if (auto item = receiver.try_recv())
            return std::optional<T>(std::move(*item));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

int requests_to(std::string_view path) {
    int count = 0;
    for (const auto& request : fake_bybit().requests())
        count += request.as_object().at("path").as_string() == path ? 1 : 0;
    return count;
}

class ExchangeTraderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_bybit().reset();
        fake_bybit().route_hosts({"api-testnet.bybit.com", "stream-testnet.bybit.com"});
    }

    std::unique_ptr<ExchangeTrader> make(double initial_capital = 1'000.0) {
        auto made = run(ExchangeTrader::create(account(), std::nullopt, live_params(initial_capital)));
        EXPECT_TRUE(made) << made.error().message();
        if (!made)
            return nullptr;
        (*made)->set_fill_wait(std::chrono::seconds(5));
        const auto priced = run((*made)->update(MarketDataUpdate::trade(30'000.0, 1.0, minute(0))));
        EXPECT_TRUE(priced) << priced.error().message();
        return std::move(*made);
    }

    // A trader whose placements wait for a lost answer, and ask the venue
    // about it, for tenths of a second.
    std::unique_ptr<ExchangeTrader> make_impatient() {
        auto trader = make();
        if (trader)
            trader->set_lost_answer_waits(std::chrono::milliseconds(300), std::chrono::milliseconds(600),
                                          std::chrono::milliseconds(100), std::chrono::milliseconds(100));
        return trader;
    }

    // Hands an update to the trader as the live strategy does.
    static auto handed_to(ExchangeTrader& trader) {
        return [&trader](const UnifiedOrderUpdate& update) {
            (void)run(trader.handle_order_update(std::nullopt, trader.opened_trade_tx(), trader.closed_trade_tx(),
                                                 update, trader.rest()));
        };
    }

    // The updates of the order stream, handed to the trader as the live
    // strategy does, until one of `exchange_order_id` has `status`.
    static std::vector<UnifiedOrderUpdate> follow(ExchangeTrader& trader, trader::OrderUpdateReceiver& updates,
                                                  const std::string& exchange_order_id, OrderStatus status) {
        return follow_with(handed_to(trader), updates, exchange_order_id, status);
    }

    // The same, each update handed to `handle`.
    template <typename Handle>
    static std::vector<UnifiedOrderUpdate> follow_with(Handle handle, trader::OrderUpdateReceiver& updates,
                                                       const std::string& exchange_order_id, OrderStatus status) {
        auto [seen, reached] =
            take_until(handle, updates, std::chrono::steady_clock::now() + std::chrono::seconds(10),
                       [&](const UnifiedOrderUpdate& update) {
                           return update.exchange_order_id == exchange_order_id && update.status == status;
                       });
        if (!reached)
            ADD_FAILURE() << "no " << entities::order::debug_string(status) << " update for " << exchange_order_id;
        return seen;
    }

    // Every update of the order stream for `duration`, handed to the trader.
    static std::vector<UnifiedOrderUpdate> handle_for(ExchangeTrader& trader, trader::OrderUpdateReceiver& updates,
                                                      std::chrono::milliseconds duration) {
        return take_until(handed_to(trader), updates, std::chrono::steady_clock::now() + duration,
                          [](const UnifiedOrderUpdate&) { return false; })
            .first;
    }

    // The updates until one is `last` or `deadline` comes, each handed to
    // `handle`, and whether the last came.
    template <typename Handle, typename Last>
    static std::pair<std::vector<UnifiedOrderUpdate>, bool> take_until(Handle handle,
                                                                       trader::OrderUpdateReceiver& updates,
                                                                       std::chrono::steady_clock::time_point deadline,
                                                                       Last last) {
        std::vector<UnifiedOrderUpdate> seen;
        while (std::chrono::steady_clock::now() < deadline) {
            auto update = updates.try_recv();
            if (!update) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            seen.push_back(*update);
            handle(*update);
            if (last(*update))
                return {std::move(seen), true};
        }
        return {std::move(seen), false};
    }
};

TEST_F(ExchangeTraderTest, InitialCapitalUpToTheAvailableBalance) {
    // The fake account has 9,500 USDT available.
    auto made = run(ExchangeTrader::create(account(), std::nullopt, live_params(9'500.0)));
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ((*made)->state().symbol_info.symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ((*made)->state().exchange, Exchange::BybitLinear);

    auto refused = run(ExchangeTrader::create(account(), std::nullopt, live_params(9'500.01)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Insufficient balance: specified initial capital of 9500.01 but only has 9500 on bybit_linear");
}

TEST_F(ExchangeTraderTest, MarketEntryAndExitMakeARoundTripThroughOneOrderStream) {
    auto trader = make();
    ASSERT_TRUE(trader);
    auto first = run(trader->subscribe_order_update());
    auto second = run(trader->subscribe_order_update());
    ASSERT_TRUE(first && second);
    auto opened = run(trader->subscribe_opened_trades());
    auto closed = run(trader->subscribe_closed_trades());

    auto entry = run(trader->place_order(order_request("e1", OrderSide::Buy, 0.001, OrderType::market(), 0.0)));
    ASSERT_TRUE(entry) << entry.error().message();
    EXPECT_EQ(requests_to("/v5/order/create"), 1);
    follow(*trader, *first, entry->exchange_order_id.value, OrderStatus::Filled);
    const strategy::OrderState* order = trader->state().order_pool.find("e1");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->is(Kind::OpenFilled));
    auto trade = next(*opened);
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->id, "e1");

    auto exit = run(trader->place_order(order_request("e1", OrderSide::Sell, 0.005, OrderType::market(), 0.0)));
    ASSERT_TRUE(exit) << exit.error().message();
    follow(*trader, *first, exit->exchange_order_id.value, OrderStatus::Filled);
    EXPECT_EQ(trader->state().order_pool.find("e1"), nullptr) << "a closed trade leaves the pool";
    double closed_quantity = 0.0;
    while (auto ended = next(*closed)) {
        EXPECT_EQ(ended->id, "e1");
        closed_quantity += ended->quantity;
        if (closed_quantity >= 0.001 - 1e-12)
            break;
    }
    EXPECT_NEAR(closed_quantity, 0.001, 1e-12) << "the exit is capped at the open quantity";

    // One stream for both subscriptions: each update reaches each subscriber once.
    std::vector<std::string> filled;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (auto update = second->try_recv())
        if (update->status == OrderStatus::Filled)
            filled.push_back(update->exchange_order_id);
    EXPECT_EQ(filled, (std::vector<std::string>{entry->exchange_order_id.value, exit->exchange_order_id.value}));
}

// Bybit spot takes a buy's fee from the coins bought: the books hold what
// the account holds, at what it cost (the quote paid per coin held), and
// charge no fee rate on top, so the fee is counted once; the close sells
// what the step allows of it. With a fee of 0.1 % what is held is a multiple
// of the step and the round trip ends flat; with 0.127 % 0.0000003 BTC,
// below the step of 0.000001, stays on the venue and on the books.
TEST_F(ExchangeTraderTest, ASpotRoundTripWhoseFeeIsTakenInTheBaseCoin) {
    struct Case {
        const char* name;
        const char* fee_rate;
        double rate; // the run's, which a sell's fee in the quote is charged at
        double held;
        double sold;
    };
    const std::vector<Case> cases{{"held on the step", "0.001", 0.001, 0.00999, 0.00999},
                                  {"dust below the step", "0.00127", 0.00127, 0.0099873, 0.009987}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bybit().reset();
        fake_bybit().route_hosts({"api-testnet.bybit.com", "stream-testnet.bybit.com"});
        fake_bybit().command({{"cmd", "set_fee_rate"}, {"value", c.fee_rate}});
        const auto coins = [] {
            const auto state = fake_bybit().command({{"cmd", "account_state"}});
            const auto& all = state.at("coins").as_object();
            return std::pair{std::stod(std::string(all.at("USDT").as_string())),
                             std::stod(std::string(all.at("BTC").as_string()))};
        };
        const auto [usdt_before, btc_before] = coins();
        auto params = live_params(1'000.0);
        params.exchange = Exchange::BybitSpot;
        params.comission = c.rate;
        auto made = run(ExchangeTrader::create(
            entities::ExchangeCredentials::from_exchange_public(Exchange::BybitSpot, entities::Environment::Testnet,
                                                                "test-key", "test-secret", std::nullopt),
            std::nullopt, params));
        ASSERT_TRUE(made) << made.error().message();
        auto& trader = **made;
        trader.set_fill_wait(std::chrono::seconds(5));
        ASSERT_TRUE(run(trader.update(MarketDataUpdate::trade(30'000.0, 1.0, minute(0)))));
        auto updates = run(trader.subscribe_order_update());
        ASSERT_TRUE(updates);

        // A spot market buy goes out as its value at the price given.
        auto entry = run(trader.place_order(order_request("e1", OrderSide::Buy, 0.01, OrderType::market(), 30'000.0)));
        ASSERT_TRUE(entry) << entry.error().message();
        follow(trader, *updates, entry->exchange_order_id.value, OrderStatus::Filled);
        const strategy::OrderState* order = trader.state().order_pool.find("e1");
        ASSERT_NE(order, nullptr);
        ASSERT_TRUE(order->is(Kind::OpenFilled));
        EXPECT_NEAR(trader.position().long_.quantity, c.held, 1e-12);
        EXPECT_NEAR(trader.position().long_.avg_price, 300.0 / c.held, 1e-6) << "the quote paid per coin held";
        // No fee in the quote: the wallet is as before, the entry's cost reserved.
        EXPECT_NEAR(trader.state().wallet_balances.back().value, 1'000.0, 1e-9);
        EXPECT_NEAR(trader.state().available_balances.back().value, 700.0, 1e-9);

        // "All of it": more than is held, cut to what the step allows.
        auto exit = run(trader.place_order(order_request("e1", OrderSide::Sell, 0.01, OrderType::market(), 30'000.0)));
        ASSERT_TRUE(exit) << exit.error().message();
        follow(trader, *updates, exit->exchange_order_id.value, OrderStatus::Filled);
        const auto [usdt_after, btc_after] = coins();
        EXPECT_NEAR(btc_after - btc_before, c.held - c.sold, 1e-12) << "what the venue still holds";
        EXPECT_NEAR(trader.position().long_.quantity, c.held - c.sold, 1e-12) << "what the books still hold";
        EXPECT_EQ(trader.state().order_pool.find("e1") == nullptr, c.held == c.sold);

        // The quote the round trip cost, on the venue, in the books and in
        // the trade's profit: the dust's cost stays in the position.
        const double venue = usdt_after - usdt_before;
        const double dust_cost = (c.held - c.sold) * 300.0 / c.held;
        EXPECT_NEAR(trader.state().wallet_balances.back().value - 1'000.0, venue + dust_cost, 1e-9);
        auto performance = trader.performance();
        ASSERT_TRUE(performance) << performance.error().message();
        EXPECT_NEAR(performance->net_profit, venue + dust_cost, 1e-9);
        if (c.held != c.sold) {
            // The dust cannot be sold: nothing more is sent.
            const int sent = requests_to("/v5/order/create");
            auto dust = run(trader.place_order(order_request("e1", OrderSide::Sell, 0.01, OrderType::market(), 30'000.0)));
            ASSERT_FALSE(dust);
            EXPECT_EQ(dust.error().message(),
                      "Cannot close 0.0000003 of 'e1': it is below the quantity step 0.000001 of BTC/USDT on "
                      "bybit_spot (holding 0.0000003)");
            EXPECT_EQ(requests_to("/v5/order/create"), sent);
        }
    }
}

// The caller of a market order finds its fill in the books: the run's own
// copies of the updates, handed over after, change nothing, also once the
// order they tell of has left the books.
TEST_F(ExchangeTraderTest, AMarketOrderReturnsWithItsFillBookedAndTheStreamsCopiesChangeNothing) {
    auto trader = make();
    ASSERT_TRUE(trader);
    auto updates = run(trader->subscribe_order_update());
    ASSERT_TRUE(updates);
    vx_core::log::ScopedCapture capture;

    auto entry = run(trader->place_order(order_request("e1", OrderSide::Buy, 0.001, OrderType::market(), 0.0)));
    ASSERT_TRUE(entry) << entry.error().message();
    const strategy::OrderState* order = trader->state().order_pool.find("e1");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->is(Kind::OpenFilled));
    EXPECT_NEAR(trader->position().long_.quantity, 0.001, 1e-12);
    const std::size_t trades = trader->state().opened_trades.size();
    const double wallet = trader->state().wallet_balances.back().value;
    const double available = trader->state().available_balances.back().value;
    EXPECT_LT(available, wallet - 29.0) << "the margin is held";

    const auto copies = follow(*trader, *updates, entry->exchange_order_id.value, OrderStatus::Filled);
    EXPECT_GE(copies.size(), 2u);
    EXPECT_EQ(trader->state().opened_trades.size(), trades);
    EXPECT_DOUBLE_EQ(trader->state().wallet_balances.back().value, wallet);
    EXPECT_DOUBLE_EQ(trader->state().available_balances.back().value, available);
    EXPECT_TRUE(trader->state().order_pool.find("e1")->is(Kind::OpenFilled));

    auto exit = run(trader->place_order(order_request("e1", OrderSide::Sell, 0.001, OrderType::market(), 0.0)));
    ASSERT_TRUE(exit) << exit.error().message();
    EXPECT_EQ(trader->state().order_pool.find("e1"), nullptr) << "closed and withdrawn before the call returned";
    EXPECT_NEAR(trader->state().available_balances.back().value, trader->state().wallet_balances.back().value, 1e-9);
    const double closed_wallet = trader->state().wallet_balances.back().value;
    follow(*trader, *updates, exit->exchange_order_id.value, OrderStatus::Filled);
    EXPECT_DOUBLE_EQ(trader->state().wallet_balances.back().value, closed_wallet);
    EXPECT_FALSE(capture->contains("unknown or removed order")) << "a copy of a booked update is no stranger";
    EXPECT_FALSE(capture->contains("Invalid order update"));
}

TEST_F(ExchangeTraderTest, AMarketOrderWhoseFillIsNotSeenInTimeIsReportedPlacedAndNeverResent) {
    auto trader = make();
    ASSERT_TRUE(trader);
    ASSERT_TRUE(run(trader->subscribe_order_update()));
    // The venue sends no order push for the next order: its fill never
    // reaches the trader while the stream stays up.
    fake_bybit().command({{"cmd", "order_pushes"}, {"statuses", boost::json::array{}}});
    trader->set_fill_wait(std::chrono::milliseconds(300));
    vx_core::log::ScopedCapture capture;
    auto placed = run(trader->place_order(order_request("m1", OrderSide::Buy, 0.001, OrderType::market(), 0.0)));
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_FALSE(placed->exchange_order_id.value.empty());
    EXPECT_TRUE(capture->contains("was not seen within 300 ms; it was placed"));
    EXPECT_EQ(requests_to("/v5/order/create"), 1);
    ASSERT_NE(trader->state().order_pool.find("m1"), nullptr) << "the order is in the books";
}

// Bybit's body for a server failure (docs/v5/error, 10016), under HTTP 503:
// the venue may or may not have taken the order.
boost::json::object server_failure(bool executed) {
    boost::json::object fault{{"status", 503}, {"retCode", 10016}, {"retMsg", "Internal server error."}};
    if (executed)
        fault["executed"] = true;
    return fault;
}

// The venue's answer to a placement is the server failure (after it took
// the order, where `executed`), and its order query answers that too for
// `seconds`: the placement cannot learn the outcome.
void lose_the_answer(bool executed, double seconds) {
    fake_bybit().command({{"cmd", "script"}, {"path", "/v5/order/create"}, {"fault", server_failure(executed)}});
    boost::json::object query_down = server_failure(false);
    query_down["method"] = "GET";
    fake_bybit().command(
        {{"cmd", "script"}, {"path", "/v5/order/realtime"}, {"fault", query_down}, {"seconds", seconds}});
}

std::vector<OrderStatus> statuses_of(const std::vector<UnifiedOrderUpdate>& seen, const std::string& client_order_id) {
    std::vector<OrderStatus> statuses;
    for (const UnifiedOrderUpdate& update : seen)
        if (update.client_order_id == client_order_id)
            statuses.push_back(update.status);
    return statuses;
}

// A placement answered by a server failure while the venue could not be
// asked either: the call says the outcome is unknown and the order stays in
// the books as waiting, reserving its margin. The venue answers again and
// twice does not know it: the order is told Rejected, leaves the books and
// gives back what it reserved; it was sent once.
TEST_F(ExchangeTraderTest, AnOrderKeptAsWaitingThatTheVenueDoesNotHoldIsWithdrawn) {
    auto trader = make_impatient();
    ASSERT_TRUE(trader);
    auto updates = run(trader->subscribe_order_update());
    ASSERT_TRUE(updates);
    const double wallet = trader->state().wallet_balances.back().value;
    const double available = trader->state().available_balances.back().value;
    lose_the_answer(false, 1.0);

    auto placed = run(trader->place_order(limit_request("w1", OrderSide::Buy, 0.01, 20'000.0)));
    ASSERT_FALSE(placed);
    EXPECT_TRUE(placed.error().message().starts_with("The outcome of order ")) << placed.error().message();
    EXPECT_TRUE(placed.error().message().find("is unknown") != std::string::npos) << placed.error().message();
    ASSERT_NE(trader->state().order_pool.find("w1"), nullptr) << "kept in the books as waiting";
    EXPECT_LT(trader->state().available_balances.back().value, available - 200.0) << "its margin is held";

    const auto seen = follow(*trader, *updates, "", OrderStatus::Rejected);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(statuses_of(seen, seen.back().client_order_id), std::vector<OrderStatus>{OrderStatus::Rejected});
    EXPECT_EQ(trader->state().order_pool.find("w1"), nullptr);
    EXPECT_DOUBLE_EQ(trader->state().wallet_balances.back().value, wallet);
    EXPECT_DOUBLE_EQ(trader->state().available_balances.back().value, available);
    EXPECT_EQ(requests_to("/v5/order/create"), 1) << "never sent again";
    EXPECT_TRUE(fake_bybit().command({{"cmd", "open_orders"}}).at("orders").as_array().empty());
}

// The same, the venue holding the order: its state (New) is told once,
// whether the order stream tells it before the query can (the stream up:
// the venue's word, so the placement returns the order), or the query
// first and the stream's catch-up after (the stream down until after the
// query answers). The books and the venue then hold it.
TEST_F(ExchangeTraderTest, AnOrderKeptAsWaitingThatTheVenueHoldsIsToldOnce) {
    struct Case {
        const char* name;
        double stream_down; // seconds, from before the placement
    };
    const std::vector<Case> cases{{"the stream first", 0.0}, {"the query first", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bybit().reset();
        auto trader = make_impatient();
        ASSERT_TRUE(trader);
        auto updates = run(trader->subscribe_order_update());
        ASSERT_TRUE(updates);
        if (c.stream_down > 0.0)
            fake_bybit().command({{"cmd", "stream_outage"}, {"path", "/v5/private"}, {"seconds", c.stream_down}});
        lose_the_answer(true, 0.8);

        auto placed = run(trader->place_order(limit_request("h1", OrderSide::Buy, 0.01, 20'000.0)));
        if (c.stream_down > 0.0) {
            ASSERT_FALSE(placed);
            EXPECT_TRUE(placed.error().message().starts_with("The outcome of order ")) << placed.error().message();
        } else {
            ASSERT_TRUE(placed) << placed.error().message();
            EXPECT_FALSE(placed->exchange_order_id.value.empty());
        }
        const auto seen = handle_for(*trader, *updates, std::chrono::milliseconds(2'500));
        const auto held = fake_bybit().command({{"cmd", "open_orders"}}).at("orders").as_array();
        ASSERT_EQ(held.size(), 1u) << "the venue took it";
        const std::string client_order_id(held[0].as_object().at("orderLinkId").as_string());
        EXPECT_EQ(statuses_of(seen, client_order_id), std::vector<OrderStatus>{OrderStatus::Created});
        const strategy::OrderState* order = trader->state().order_pool.find("h1");
        ASSERT_NE(order, nullptr);
        EXPECT_TRUE(order->is(Kind::OpenCreated));
        EXPECT_EQ(requests_to("/v5/order/create"), 1) << "never sent again";
    }
}

// The venue's order query lags its matching: it does not know an order for
// `seconds` after it was placed, while the order stands.
void lag_the_query(double seconds) { fake_bybit().command({{"cmd", "query_lag"}, {"seconds", seconds}}); }

// What the venue holds of the orders it was sent, by client order id: its
// order id and status.
std::vector<std::pair<std::string, std::string>> held_by_venue() {
    std::vector<std::pair<std::string, std::string>> held;
    const auto state = fake_bybit().command({{"cmd", "account_state"}});
    for (const auto& order : state.at("orders").as_array())
        held.emplace_back(std::string(order.as_object().at("orderLinkId").as_string()),
                          std::string(order.as_object().at("orderId").as_string()));
    return held;
}

// The stream's word of a limit buy of 0.01 at 20,000 that the venue holds.
UnifiedOrderUpdate venue_word(const std::string& client_order_id, const std::string& exchange_order_id,
                              OrderStatus status, double filled) {
    UnifiedOrderUpdate u;
    u.exchange = Exchange::BybitLinear;
    u.symbol = CurrencyPair("BTC", "USDT");
    u.order_type = OrderType::limit();
    u.side = OrderSide::Buy;
    u.client_order_id = client_order_id;
    u.exchange_order_id = exchange_order_id;
    u.status = status;
    u.size = 0.01;
    u.filled_size = filled;
    u.remain_size = 0.01 - filled;
    u.price = 20'000.0;
    return u;
}

// The stream tells an order while the venue's query does not know it yet:
// the venue holds it, and the placement returns it, booked once and sent
// once, however the query answered.
TEST_F(ExchangeTraderTest, TheStreamsWordOutranksAQueryThatDoesNotKnowTheOrderYet) {
    auto trader = make_impatient();
    ASSERT_TRUE(trader);
    auto updates = run(trader->subscribe_order_update());
    ASSERT_TRUE(updates);
    lag_the_query(5.0);
    fake_bybit().command({{"cmd", "script"}, {"path", "/v5/order/create"}, {"fault", server_failure(true)}});

    auto placed = run(trader->place_order(limit_request("s1", OrderSide::Buy, 0.01, 20'000.0)));
    ASSERT_TRUE(placed) << placed.error().message();
    const auto held = held_by_venue();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(placed->client_order_id.value, held[0].first);
    EXPECT_EQ(placed->exchange_order_id.value, held[0].second);
    const strategy::OrderState* order = trader->state().order_pool.find("s1");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->is(Kind::OpenCreated));
    const auto seen = handle_for(*trader, *updates, std::chrono::milliseconds(800));
    EXPECT_EQ(statuses_of(seen, held[0].first), std::vector<OrderStatus>{OrderStatus::Created});
    EXPECT_EQ(requests_to("/v5/order/create"), 1) << "never sent again";
}

// A placement given up as not placed (the query twice did not know it, the
// stream told nothing meanwhile), which the venue then tells after all: the
// order enters the books once, as the placement would have put it there,
// under its own name or, where the strategy placed that name again, a name
// of its own; an end with nothing filled changes nothing. Nothing is sent.
TEST_F(ExchangeTraderTest, AnOrderGivenUpAsNotPlacedIsBookedWhenTheVenueTellsItLate) {
    struct Case {
        const char* name;
        bool placed_again; // the strategy placed "g1" again after the refusal
        OrderStatus status;
        double filled;
        std::string booked_as; // empty: nothing booked; "late": the name of its own
    };
    const std::vector<Case> cases{
        {"resting", false, OrderStatus::Created, 0.0, "g1"},
        {"filled", false, OrderStatus::Filled, 0.01, "g1"},
        {"filled, its name taken", true, OrderStatus::Filled, 0.01, "late"},
        {"cancelled unfilled", false, OrderStatus::Cancelled, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_bybit().reset();
        auto trader = make_impatient();
        ASSERT_TRUE(trader);
        ASSERT_TRUE(run(trader->subscribe_order_update()));
        const double available = trader->state().available_balances.back().value;
        lag_the_query(30.0);
        fake_bybit().command({{"cmd", "order_pushes"}, {"statuses", boost::json::array{}}});
        fake_bybit().command({{"cmd", "script"}, {"path", "/v5/order/create"}, {"fault", server_failure(true)}});
        vx_core::log::ScopedCapture capture;

        auto placed = run(trader->place_order(limit_request("g1", OrderSide::Buy, 0.01, 20'000.0)));
        ASSERT_FALSE(placed);
        EXPECT_NE(placed.error().message().find("does not hold order"), std::string::npos) << placed.error().message();
        EXPECT_EQ(trader->state().order_pool.find("g1"), nullptr);
        const auto held = held_by_venue();
        ASSERT_EQ(held.size(), 1u) << "the venue holds it all the same";
        const auto [cid, exchange_id] = held[0];
        if (c.placed_again) {
            ASSERT_TRUE(run(trader->place_order(limit_request("g1", OrderSide::Buy, 0.01, 19'000.0))));
        }

        handed_to(*trader)(venue_word(cid, exchange_id, c.status, c.filled));
        const std::string name = c.booked_as == "late" ? "g1 (late " + cid + ")" : c.booked_as;
        if (name.empty()) {
            EXPECT_EQ(trader->state().order_pool.find("g1"), nullptr);
            EXPECT_DOUBLE_EQ(trader->state().available_balances.back().value, available);
            EXPECT_FALSE(capture->contains("after all"));
        } else {
            const strategy::OrderState* order = trader->state().order_pool.find(name);
            ASSERT_NE(order, nullptr);
            EXPECT_TRUE(order->is(c.filled > 0.0 ? Kind::OpenFilled : Kind::OpenCreated));
            EXPECT_TRUE(capture->contains("The venue holds order " + cid + " of 'g1' after all"));
            const trader::OrderMetadataEntry* registered =
                trader->state().order_metadata.find(entities::order::ClientOrderId(cid));
            ASSERT_NE(registered, nullptr);
            EXPECT_EQ(registered->first, name);
            EXPECT_EQ(registered->second.value, exchange_id);
            EXPECT_NEAR(trader->position().long_.quantity, c.filled, 1e-12);
            // A second telling books nothing more.
            const auto opened = trader->state().opened_trades.size();
            handed_to(*trader)(venue_word(cid, exchange_id, c.status, c.filled));
            EXPECT_EQ(trader->state().opened_trades.size(), opened);
        }
        if (c.placed_again) {
            EXPECT_TRUE(trader->state().order_pool.find("g1")->is(Kind::OpenCreated)) << "the second g1 rests";
        }
        EXPECT_EQ(requests_to("/v5/order/create"), c.placed_again ? 2 : 1) << "nothing sent for the late order";
    }
}

TEST_F(ExchangeTraderTest, ACancelledLimitEntryIsWithdrawnAndItsMarginReturned) {
    auto trader = make();
    ASSERT_TRUE(trader);
    auto updates = run(trader->subscribe_order_update());
    ASSERT_TRUE(updates);
    const double available = trader->state().available_balances.back().value;

    auto placed = run(trader->place_order(limit_request("l1", OrderSide::Buy, 0.01, 20'000.0)));
    ASSERT_TRUE(placed) << placed.error().message();
    follow(*trader, *updates, placed->exchange_order_id.value, OrderStatus::Created);
    ASSERT_NE(trader->state().order_pool.find("l1"), nullptr);
    EXPECT_LT(trader->state().available_balances.back().value, available) << "the entry reserves its margin";

    auto cancelled = run(trader->cancel_order(CancelOrderRequest{placed->exchange_order_id, CurrencyPair("BTC", "USDT"), {}}));
    ASSERT_TRUE(cancelled) << cancelled.error().message();
    EXPECT_EQ(cancelled->client_order_id, placed->client_order_id);
    follow(*trader, *updates, placed->exchange_order_id.value, OrderStatus::Cancelled);
    EXPECT_EQ(trader->state().order_pool.find("l1"), nullptr);
    EXPECT_DOUBLE_EQ(trader->state().available_balances.back().value, available);
}

// The trader's own receivers read nothing: once its subscribers have read
// everything, its channels hold nothing for them (they would keep every
// update up to the channels' capacity, and the subscribers would get copies).
TEST_F(ExchangeTraderTest, ItsChannelsHoldNothingOnceItsSubscribersReadEverything) {
    auto trader = make();
    ASSERT_TRUE(trader);
    auto updates = run(trader->subscribe_order_update());
    ASSERT_TRUE(updates);
    for (int round = 0; round < 3; ++round) {
        const std::string id = "h" + std::to_string(round);
        auto placed = run(trader->place_order(limit_request(id, OrderSide::Buy, 0.01, 20'000.0)));
        ASSERT_TRUE(placed) << placed.error().message();
        follow(*trader, *updates, placed->exchange_order_id.value, OrderStatus::Created);
        ASSERT_TRUE(run(trader->cancel_order(
            CancelOrderRequest{placed->exchange_order_id, CurrencyPair("BTC", "USDT"), {}})));
        follow(*trader, *updates, placed->exchange_order_id.value, OrderStatus::Cancelled);
        ASSERT_TRUE(run(trader->update(MarketDataUpdate::trade(30'000.0, 1.0, minute(round + 1)))));
    }
    while (updates->try_recv()) {
    }
    EXPECT_EQ(trader->order_update_tx().held(), 0u);
    EXPECT_EQ(trader->market_update_tx().held(), 0u);
    EXPECT_EQ(trader->opened_trade_tx().held(), 0u);
    EXPECT_EQ(trader->closed_trade_tx().held(), 0u);
}

// An entry that ends short of a whole fill, told in each way a venue tells
// it: the fill is booked once, the rest of what the entry reserved goes back
// once, and the strategy order holds the filled part, which can be closed.
TEST_F(ExchangeTraderTest, AnEntryEndedAfterAPartialFillBooksTheFillAndReleasesTheRest) {
    struct Case {
        const char* name;
        std::vector<StatusFill> told;
        double held; // what the strategy order holds after
    };
    const std::vector<Case> cases{
        {"fill, then cancelled after it", {{OrderStatus::PartiallyFilled, 0.004}, {OrderStatus::PartiallyFilledCancelled, 0.004}}, 0.004},
        {"cancelled after a fill, alone", {{OrderStatus::PartiallyFilledCancelled, 0.004}}, 0.004},
        {"cancelled after a fill, told twice",
         {{OrderStatus::PartiallyFilledCancelled, 0.004}, {OrderStatus::PartiallyFilledCancelled, 0.004}}, 0.004},
        {"a fill, then a cancel telling more", {{OrderStatus::PartiallyFilled, 0.002}, {OrderStatus::Cancelled, 0.004}}, 0.004},
        {"rejected after a fill", {{OrderStatus::Rejected, 0.004}}, 0.004},
        {"rejected with nothing filled", {{OrderStatus::Rejected, 0.0}}, 0.0},
    };
    constexpr double kPrice = 20'000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto trader = make();
        ASSERT_TRUE(trader);
        auto updates = run(trader->subscribe_order_update());
        ASSERT_TRUE(updates);
        const double wallet = trader->state().wallet_balances.back().value;
        const double available = trader->state().available_balances.back().value;

        auto placed = run(trader->place_order(limit_request("l1", OrderSide::Buy, 0.01, kPrice)));
        ASSERT_TRUE(placed) << placed.error().message();
        const auto seen = follow(*trader, *updates, placed->exchange_order_id.value, OrderStatus::Created);
        ASSERT_FALSE(seen.empty());
        for (const StatusFill& told : c.told) {
            UnifiedOrderUpdate update = seen.back();
            update.status = told.status;
            update.filled_size = told.filled;
            update.remain_size = update.size - told.filled;
            auto handled = run(trader->handle_order_update(std::nullopt, trader->opened_trade_tx(),
                                                           trader->closed_trade_tx(), update, trader->rest()));
            ASSERT_TRUE(handled) << handled.error().message();
        }

        // Leverage 1, fee 0.1 % at the limit: the filled part's margin and fee, nothing of the rest.
        const double fee = c.held * kPrice * 0.001;
        EXPECT_NEAR(trader->state().wallet_balances.back().value, wallet - fee, 1e-9);
        EXPECT_NEAR(trader->state().available_balances.back().value, available - c.held * kPrice - fee, 1e-9);
        double opened = 0.0;
        for (const auto& trade : trader->state().opened_trades)
            opened += trade.quantity;
        EXPECT_NEAR(opened, c.held, 1e-12) << "the fill is booked once";
        const strategy::OrderState* order = trader->state().order_pool.find("l1");
        if (c.held == 0.0) {
            EXPECT_EQ(order, nullptr);
            continue;
        }
        ASSERT_NE(order, nullptr);
        EXPECT_TRUE(order->is(Kind::OpenFilled));
        EXPECT_NEAR(order->entry_order.params.quantity, c.held, 1e-12);
        EXPECT_NEAR(trader->position().long_.quantity, c.held, 1e-12);

        // The held part is the position: closing it is no second entry.
        auto close = run(trader->place_order(order_request("l1", OrderSide::Sell, 0.01, OrderType::market(), 0.0)));
        ASSERT_TRUE(close) << close.error().message();
        follow(*trader, *updates, close->exchange_order_id.value, OrderStatus::Filled);
        EXPECT_EQ(trader->state().order_pool.find("l1"), nullptr);
    }
}

// An exit cancelled after a partial fill (told twice): the piece is booked
// as closed once, the fee reserved for the rest comes back, and the rest of
// the position can still be closed, after which the account is flat with
// nothing left reserved.
TEST_F(ExchangeTraderTest, AnExitEndedAfterAPartialFillLeavesTheRestToClose) {
    auto trader = make();
    ASSERT_TRUE(trader);
    auto updates = run(trader->subscribe_order_update());
    ASSERT_TRUE(updates);
    auto entry = run(trader->place_order(order_request("e1", OrderSide::Buy, 0.01, OrderType::market(), 0.0)));
    ASSERT_TRUE(entry) << entry.error().message();
    follow(*trader, *updates, entry->exchange_order_id.value, OrderStatus::Filled);
    const double entry_price = trader->position().long_.avg_price;
    const double wallet = trader->state().wallet_balances.back().value;
    const double available = trader->state().available_balances.back().value;
    const strategy::OrderState* order = trader->state().order_pool.find("e1");
    ASSERT_NE(order, nullptr);
    const double margin = order->entry_order.reserved_margin;

    constexpr double kExit = 40'000.0;
    auto exit = run(trader->place_order(limit_request("e1", OrderSide::Sell, 0.01, kExit)));
    ASSERT_TRUE(exit) << exit.error().message();
    const auto seen = follow(*trader, *updates, exit->exchange_order_id.value, OrderStatus::Created);
    UnifiedOrderUpdate ended = seen.back();
    ended.status = OrderStatus::PartiallyFilledCancelled;
    ended.filled_size = 0.004;
    ended.remain_size = 0.0;
    for (int told = 0; told < 2; ++told) {
        auto handled = run(trader->handle_order_update(std::nullopt, trader->opened_trade_tx(),
                                                       trader->closed_trade_tx(), ended, trader->rest()));
        ASSERT_TRUE(handled) << handled.error().message();
    }
    ASSERT_EQ(trader->state().closed_trades.size(), 1u);
    EXPECT_NEAR(trader->state().closed_trades[0].quantity, 0.004, 1e-12);
    EXPECT_NEAR(trader->position().long_.quantity, 0.006, 1e-12);
    // The piece pays its own fee and books its profit and share of the margin; the rest's fee is back.
    const double profit = 0.004 * (kExit - entry_price);
    const double fee = 0.004 * kExit * 0.001;
    EXPECT_NEAR(trader->state().wallet_balances.back().value, wallet + profit - fee, 1e-9);
    EXPECT_NEAR(trader->state().available_balances.back().value, available + profit - fee + margin * 0.4, 1e-9);

    auto rest = run(trader->place_order(order_request("e1", OrderSide::Sell, 0.01, OrderType::market(), 0.0)));
    ASSERT_TRUE(rest) << rest.error().message();
    follow(*trader, *updates, rest->exchange_order_id.value, OrderStatus::Filled);
    EXPECT_EQ(trader->state().order_pool.find("e1"), nullptr);
    EXPECT_NEAR(trader->state().available_balances.back().value, trader->state().wallet_balances.back().value, 1e-9)
        << "flat: nothing is left reserved";
}

TEST_F(ExchangeTraderTest, AStopTheExchangeRefusesNeverEntersTheStopBook) {
    auto trader = make();
    ASSERT_TRUE(trader);
    fake_bybit().command({{"cmd", "script"},
                          {"path", "/v5/order/create"},
                          {"fault", {{"retCode", 10001}, {"retMsg", "params error"}}}});
    auto refused = run(trader->place_order(stop_market_request("s1", OrderSide::Sell, 0.001, 30'000.0, 29'000.0)));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(trader->state().stop_orders.empty());
    EXPECT_TRUE(trader->state().order_metadata.empty());

    auto accepted = run(trader->place_order(stop_market_request("s2", OrderSide::Sell, 0.001, 30'000.0, 29'000.0)));
    ASSERT_TRUE(accepted) << accepted.error().message();
    EXPECT_EQ(trader->state().stop_orders.size(), 1u);
}

// An exit's stop loss that Bybit ends without a fill: deactivated before its
// trigger (cancelled in the app), or triggered and refused (Triggered, then
// Rejected). The trigger books it as an exit of the position, with the fee
// it reserves; either end leaves the pool and the stop book alike, gives
// back what it reserved, and leaves nothing of it for a close to cancel.
TEST_F(ExchangeTraderTest, AStopLossTheVenueEndsUnfilledLeavesThePoolAndTheStopBook) {
    struct Case {
        const char* status; // as the fake ends it
        std::vector<OrderStatus> told;
    };
    const std::vector<Case> cases{
        {"Deactivated", {OrderStatus::Untriggered, OrderStatus::Deactivated}},
        {"Rejected", {OrderStatus::Untriggered, OrderStatus::Triggered, OrderStatus::Rejected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto trader = make();
        ASSERT_TRUE(trader);
        auto updates = run(trader->subscribe_order_update());
        ASSERT_TRUE(updates);
        auto entry = run(trader->place_order(order_request("e1", OrderSide::Buy, 0.001, OrderType::market(), 0.0)));
        ASSERT_TRUE(entry) << entry.error().message();
        follow(*trader, *updates, entry->exchange_order_id.value, OrderStatus::Filled);
        const double wallet = trader->state().wallet_balances.back().value;
        const double available = trader->state().available_balances.back().value;

        auto stop = run(trader->place_order(stop_market_request("e1", OrderSide::Sell, 0.001, 30'000.0, 29'000.0)));
        ASSERT_TRUE(stop) << stop.error().message();
        follow(*trader, *updates, stop->exchange_order_id.value, OrderStatus::Untriggered);
        fake_bybit().command({{"cmd", "end_conditional"},
                              {"orderLinkId", stop->client_order_id.value},
                              {"status", c.status}});
        const auto seen = follow(*trader, *updates, stop->exchange_order_id.value, c.told.back());
        std::vector<OrderStatus> told;
        for (const UnifiedOrderUpdate& update : seen)
            if (update.exchange_order_id == stop->exchange_order_id.value)
                told.push_back(update.status);
        EXPECT_EQ(told, std::vector<OrderStatus>(c.told.begin() + 1, c.told.end()));

        const strategy::OrderState* order = trader->state().order_pool.find("e1");
        ASSERT_NE(order, nullptr);
        EXPECT_TRUE(order->is(Kind::OpenFilled)) << "the position has no exit left";
        EXPECT_TRUE(order->exit_orders.empty());
        EXPECT_TRUE(trader->state().stop_orders.empty());
        EXPECT_NEAR(trader->state().wallet_balances.back().value, wallet, 1e-9) << "the trigger's fee is back";
        EXPECT_NEAR(trader->state().available_balances.back().value, available, 1e-9);
        EXPECT_NEAR(trader->position().long_.quantity, 0.001, 1e-12);
    }
}

TEST_F(ExchangeTraderTest, TheLiveStrategyHandsTheExchangesUpdatesToItsExchangeTrader) {
    auto made = make();
    ASSERT_TRUE(made);
    ExchangeTrader& trader = *made;
    auto updates = run(trader.subscribe_order_update());
    auto opened = run(trader.subscribe_opened_trades());
    ASSERT_TRUE(updates && opened);
    strategy::live_strategy::LiveStrategy strategy(live_params(1'000.0), std::nullopt, std::move(made));

    strategy::OrderParams entry_params;
    entry_params.id = "e1";
    entry_params.side = OrderSide::Buy;
    entry_params.quantity = 0.002;
    auto entry = run(strategy.entry(entry_params));
    ASSERT_TRUE(entry) << entry.error().message();
    const auto seen = follow_with(
        [&](const UnifiedOrderUpdate& update) {
            auto handled = run(strategy.handle_order_update(update));
            EXPECT_TRUE(handled) << handled.error().message();
        },
        *updates, entry->exchange_order_id.value, OrderStatus::Filled);
    ASSERT_EQ(seen.size(), 3u) << "New, PartiallyFilled, Filled";
    const strategy::OrderState* order = trader.state().order_pool.find("e1");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(order->is(Kind::OpenFilled));
    double bought = 0.0;
    while (auto trade = next(*opened)) {
        bought += trade->quantity;
        if (bought >= 0.002 - 1e-12)
            break;
    }
    EXPECT_NEAR(bought, 0.002, 1e-12);
    // The handling publishes nothing on the order channel: the exchange's
    // updates are its only ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(updates->try_recv());
}

TEST_F(ExchangeTraderTest, UpdatesOfAnotherBotOnTheAccountLeaveTheBooksAlone) {
    auto mine = make();
    auto other = make();
    ASSERT_TRUE(mine && other);
    auto updates = run(mine->subscribe_order_update());
    ASSERT_TRUE(updates);
    auto placed = run(other->place_order(limit_request("x1", OrderSide::Buy, 0.001, 20'000.0)));
    ASSERT_TRUE(placed) << placed.error().message();

    const auto seen = follow(*mine, *updates, placed->exchange_order_id.value, OrderStatus::Created);
    ASSERT_FALSE(seen.empty());
    auto handled = run(mine->handle_order_update(std::nullopt, mine->opened_trade_tx(), mine->closed_trade_tx(),
                                                 seen.back(), mine->rest()));
    ASSERT_FALSE(handled);
    EXPECT_EQ(handled.error().message(), "[VERIFY_ORDER_UPDATEE] Ignoring order update for a different bot");
    EXPECT_TRUE(mine->state().order_pool.empty());
    EXPECT_EQ(mine->state().available_balances.back().value, 1'000.0);
}

TEST_F(ExchangeTraderTest, QueriesPassTheAccountsAnswers) {
    auto trader = make();
    ASSERT_TRUE(trader);
    // No account type: the market's own (Bybit's unified account).
    auto balances = run(trader->get_wallet_balance(std::vector<std::string>{"USDT"}, std::nullopt));
    ASSERT_TRUE(balances) << balances.error().message();
    ASSERT_FALSE(balances->empty());
    EXPECT_EQ(balances->front().coin, "USDT");

    ASSERT_TRUE(run(trader->place_order(limit_request("q1", OrderSide::Buy, 0.001, 20'000.0))));
    auto open = run(trader->get_open_orders(CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open) << open.error().message();
    EXPECT_EQ(open->size(), 1u);
    ASSERT_TRUE(run(trader->cancel_all_orders(entities::order::CancelAllOrdersRequest{CurrencyPair("BTC", "USDT"), {}})));
    open = run(trader->get_open_orders(CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->empty());

    auto unknown = run(trader->cancel_order(CancelOrderRequest{ExchangeOrderId("nope"), CurrencyPair("BTC", "USDT"), {}}));
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message().starts_with("Failed cancelling order: cannot find order with"));
}

} // namespace

namespace {

using boost::json::array;
using boost::json::object;

// Sends a private push of `topic` to the account's sessions; how many got it.
std::int64_t push_private(const std::string& topic, array data) {
    object message{{"id", "c1f0"}, {"topic", topic}, {"creationTime", 1'700'000'000'000}, {"data", std::move(data)}};
    auto reply = fake_bybit().command(
        {{"cmd", "stream_push"}, {"path", "/v5/private"}, {"topic", topic}, {"message", std::move(message)}});
    return reply.contains("reached") ? reply.at("reached").to_number<std::int64_t>() : 0;
}

template <typename T>
std::optional<T> next_list(vx_core::sync::mpsc::Receiver<T>& receiver, const std::string& topic, array data) {
    for (int i = 0; i < 400; ++i) {
        // Sent again until the subscription is in place on the fake.
        if (i % 20 == 0)
            push_private(topic, data);
        if (auto item = receiver.try_recv())
            return std::optional<T>(std::move(*item));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

object coin(const std::string& name, const std::string& wallet) {
    return object{{"coin", name},          {"equity", wallet},          {"usdValue", wallet},
                  {"walletBalance", wallet}, {"borrowAmount", "0"},       {"availableToBorrow", ""},
                  {"availableToWithdraw", wallet}, {"accruedInterest", "0"}, {"totalOrderIM", "0"},
                  {"totalPositionIM", "0"}, {"totalPositionMM", "0"},  {"unrealisedPnl", "0"},
                  {"cumRealisedPnl", "0"},  {"bonus", "0"}};
}

// A coin-margined account's books are in BTC: Bybit's inverse quantities
// are USD (contracts of one USD), so 2,000 at 29,900 needs 2,000 / 29,900
// BTC of margin at leverage 1, where a linear count would ask 59,800,000 of
// a capital of 0.5. Fees are the rate of the coins a fill is worth, profits
// the coins the position's USD buy at entry less those at exit, and the
// equity and what a market update tells move with the price the same way.
TEST_F(ExchangeTraderTest, ACoinMarginedRoundTripIsBookedInTheMarginCoin) {
    struct Case {
        const char* name;
        OrderSide side; // of the entry
        double quantity;
        double entry;
        std::vector<double> entry_fills; // cumulative
        double marked;                   // a market price while open
        double exit;
        std::vector<double> exit_fills; // cumulative
    };
    const std::vector<Case> cases{
        {"long, filled in pieces both ways", OrderSide::Buy, 2'000.0, 29'900.0, {1'000.0, 2'000.0}, 30'500.0,
         31'000.0, {500.0, 2'000.0}},
        {"short, closed at a loss", OrderSide::Sell, 3'000.0, 30'000.0, {3'000.0}, 30'400.0, 30'600.0,
         {1'000.0, 3'000.0}},
    };
    constexpr double kCapital = 0.5; // the fake account holds 0.5 BTC
    constexpr double kRate = 0.001;
    const entities::ExchangeCredentials inverse = entities::ExchangeCredentials::from_exchange_public(
        Exchange::BybitInverse, entities::Environment::Testnet, "test-key", "test-secret", std::nullopt);
    auto params = live_params(kCapital);
    params.symbol = CurrencyPair("BTC", "USD");
    params.exchange = Exchange::BybitInverse;
    const auto request = [](const char* id, OrderSide side, double quantity, double price) {
        OrderRequest r = limit_request(id, side, quantity, price);
        r.currency_pair = CurrencyPair("BTC", "USD");
        return r;
    };
    const auto coins = [](double quantity, double price) { return quantity / price; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = run(ExchangeTrader::create(inverse, std::nullopt, params));
        ASSERT_TRUE(made) << made.error().message();
        ExchangeTrader& trader = **made;
        EXPECT_TRUE(trader.state().valuation.is_inverse());
        (void)run(trader.update(MarketDataUpdate::trade(30'000.0, 1.0, minute(0))));
        auto updates = run(trader.subscribe_order_update());
        auto marks = run(trader.subscribe_market_update());
        ASSERT_TRUE(updates && marks);
        const auto tell = [&](UnifiedOrderUpdate update, double filled, OrderStatus status) {
            update.status = status;
            update.filled_size = filled;
            update.remain_size = update.size - filled;
            auto handled = run(trader.handle_order_update(std::nullopt, trader.opened_trade_tx(),
                                                          trader.closed_trade_tx(), update, trader.rest()));
            ASSERT_TRUE(handled) << handled.error().message();
        };
        const auto fill_in_pieces = [&](const OrderResponse& placed, const std::vector<double>& fills,
                                        const auto& after_first) {
            const auto seen = follow(trader, *updates, placed.exchange_order_id.value, OrderStatus::Created);
            ASSERT_FALSE(seen.empty());
            for (std::size_t i = 0; i < fills.size(); ++i) {
                const bool last = i + 1 == fills.size();
                tell(seen.back(), fills[i], last ? OrderStatus::Filled : OrderStatus::PartiallyFilled);
                if (i == 0)
                    after_first(fills[i]);
            }
        };
        const double wallet = [&] { return trader.state().wallet_balances.back().value; }();
        EXPECT_EQ(wallet, kCapital);

        auto entry = run(trader.place_order(request("e1", c.side, c.quantity, c.entry)));
        ASSERT_TRUE(entry) << entry.error().message();
        const double margin = coins(c.quantity, c.entry);
        const double entry_fee = kRate * margin;
        EXPECT_NEAR(trader.state().available_balances.back().value, kCapital - margin - entry_fee, 1e-15);
        fill_in_pieces(*entry, c.entry_fills, [](double) {});
        EXPECT_NEAR(trader.state().wallet_balances.back().value, kCapital - entry_fee, 1e-15);

        // The open position's worth moves with the price.
        const OrderSide entry_side = c.side;
        const OrderSide exit_side = entry_side == OrderSide::Buy ? OrderSide::Sell : OrderSide::Buy;
        const double sign = entry_side == OrderSide::Buy ? 1.0 : -1.0;
        const auto profit = [&](double quantity, double price) {
            return sign * quantity * (1.0 / c.entry - 1.0 / price);
        };
        ASSERT_TRUE(run(trader.update(MarketDataUpdate::trade(c.marked, 1.0, minute(1)))));
        const double open_equity = kCapital - entry_fee + profit(c.quantity, c.marked);
        EXPECT_NEAR(trader.state().equities.back().value, open_equity, 1e-15);
        std::optional<trader::market::MarketUpdate> told;
        while (auto mark = next(*marks))
            told = *mark;
        ASSERT_TRUE(told);
        EXPECT_NEAR(told->first.value, open_equity, 1e-15) << "the equity the strategy is told";
        EXPECT_NEAR(told->second.value, kCapital - entry_fee - margin, 1e-15);

        auto exit = run(trader.place_order(request("e1", exit_side, c.quantity, c.exit)));
        ASSERT_TRUE(exit) << exit.error().message();
        const double exit_fee = kRate * coins(c.quantity, c.exit);
        fill_in_pieces(*exit, c.exit_fills, [&](double piece) {
            // A piece closed books its own profit and gives its share of the margin back.
            const double booked = kCapital - entry_fee - exit_fee + profit(piece, c.exit);
            EXPECT_NEAR(trader.state().wallet_balances.back().value, booked, 1e-15);
            EXPECT_NEAR(trader.state().available_balances.back().value,
                        booked - margin * (c.quantity - piece) / c.quantity, 1e-15);
        });
        const double flat = kCapital - entry_fee - exit_fee + profit(c.quantity, c.exit);
        EXPECT_NEAR(trader.state().wallet_balances.back().value, flat, 1e-15);
        EXPECT_NEAR(trader.state().available_balances.back().value, flat, 1e-15);
        EXPECT_EQ(trader.state().order_pool.find("e1"), nullptr);
        const auto performance = trader.performance();
        ASSERT_TRUE(performance);
        EXPECT_NEAR(performance->final_balance, flat, 1e-15);
        EXPECT_NEAR(performance->net_profit,
                    sign * (coins(c.quantity, c.entry) - coins(c.quantity, c.exit)) -
                        kRate * coins(c.quantity, entry_side == OrderSide::Buy ? c.exit : c.entry),
                    1e-15);
    }
}

TEST_F(ExchangeTraderTest, PositionAndWalletStreamsOfTheAccount) {
    auto trader = make();
    ASSERT_TRUE(trader);
    vx_core::log::ScopedCapture capture;

    auto wallet = run(trader->subscribe_wallet_update());
    ASSERT_TRUE(wallet) << wallet.error().message();
    EXPECT_TRUE(capture->contains("Subscribed to bybit_linear (testnet)'s private wallet updates"));
    array account{object{{"accountType", "UNIFIED"}, {"accountIMRate", "0"}, {"accountMMRate", "0"},
                         {"totalEquity", "10100"}, {"totalWalletBalance", "10100"}, {"totalMarginBalance", "10100"},
                         {"totalAvailableBalance", "9600"}, {"totalPerpUPL", "0"}, {"totalInitialMargin", "500"},
                         {"totalMaintenanceMargin", "25"}, {"coin", array{coin("USDT", "10000")}}}};
    auto balances = next_list(*wallet, "wallet", account);
    ASSERT_TRUE(balances);
    ASSERT_EQ(balances->size(), 1u);
    EXPECT_EQ(balances->front().coin, "USDT");
    EXPECT_EQ(balances->front().wallet_balance, 10'000.0);

    auto positions = run(trader->subscribe_position_update());
    ASSERT_TRUE(positions) << positions.error().message();
    EXPECT_TRUE(capture->contains("Subscribed to bybit_linear (testnet)'s private position updates"));
    array position{object{{"positionIdx", 0}, {"tradeMode", 0}, {"riskId", 1}, {"riskLimitValue", "2000000"},
                          {"symbol", "BTCUSDT"}, {"side", "Buy"}, {"size", "0.01"}, {"entryPrice", "65000"},
                          {"markPrice", "65100"}, {"leverage", "10"}, {"positionValue", "650"},
                          {"positionBalance", "65"}, {"autoAddMargin", 0}, {"positionIM", "65"},
                          {"positionMM", "3.5"}, {"takeProfit", "0"}, {"stopLoss", "0"}, {"trailingStop", "0"},
                          {"unrealisedPnl", "1"}, {"cumRealisedPnl", "-0.5"}, {"createdTime", "1700000000000"},
                          {"updatedTime", "1700000001000"}, {"tpslMode", "Full"}, {"liqPrice", "59000"},
                          {"bustPrice", ""}, {"category", "linear"}, {"positionStatus", "Normal"}}};
    auto listed = next_list(*positions, "position", position);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(listed->front().quantity, 0.01);
    EXPECT_FALSE(capture->contains("test-secret"));
}

} // namespace
