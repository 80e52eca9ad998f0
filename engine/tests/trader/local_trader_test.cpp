// The simulated trader: construction, placing and cancelling, and the
// simulated market (fills, slippage, stop triggers, balances).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "support/trader_fixture.hpp"
#include "vx_core/log/capture.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::CancelOrderRequest;
using entities::order::ExchangeOrderId;
using trader::local_trader::LocalTraderParams;
using trader::local_trader::RestClientFactory;
using Kind = strategy::OrderState::Kind;

// A table's case takes its `name` into the test's name.
constexpr auto case_name = [](const auto& param_info) { return std::string(param_info.param.name); };

std::vector<double> fill_prices(const std::vector<UnifiedOrderUpdate>& updates) {
    std::vector<double> out;
    for (const auto& u : updates)
        if (u.status == OrderStatus::Filled || u.status == OrderStatus::PartiallyFilled)
            out.push_back(u.price);
    return out;
}

// ------------------------------------------------------------ construction

RestClientFactory serving(std::shared_ptr<SymbolInfoRestClient> client, std::optional<Exchange>* asked = nullptr) {
    return [client, asked](entities::ExchangeCredentials credentials,
                           vx_core::cache::SharedCache cache) -> Task<Result<trader::SharedRestClient>> {
        if (asked != nullptr)
            *asked = credentials.exchange();
        EXPECT_EQ(credentials.environment(), entities::Environment::Mainnet);
        EXPECT_EQ(credentials.api_key(), "");
        EXPECT_NE(cache, nullptr);
        co_return trader::SharedRestClient(client);
    };
}

TEST(LocalTraderCreate, ReadsTheSymbolInformationOfTheRun) {
    Runner run;
    auto client = std::make_shared<SymbolInfoRestClient>(SymbolInfoMap{{"BTCUSDT", btc_usdt_info(4, 1)}});
    std::optional<Exchange> asked;
    auto created = run(LocalTrader::create(backtest_params(5'000, 3, 0.0006, 0.5), serving(client, &asked)));
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(asked, Exchange::BybitLinear);
    EXPECT_EQ(client->asked_for, CurrencyPair("BTC", "USDT"));

    const trader::TraderState& s = created->state();
    EXPECT_EQ(s.bot_id.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(s.exchange, Exchange::BybitLinear);
    EXPECT_EQ(s.initial_capital, 5'000.0);
    EXPECT_EQ(s.leverage, 3.0);
    EXPECT_EQ(s.slippage, 0.5);
    EXPECT_EQ(s.maker_fees, 0.0006);
    EXPECT_EQ(s.taker_fees, 0.0006);
    EXPECT_EQ(s.symbol_info, btc_usdt_info(4, 1));
    for (const trader::Series* series : {&s.wallet_balances, &s.available_balances, &s.equities}) {
        ASSERT_EQ(series->size(), 1u);
        EXPECT_EQ(series->front().value, 5'000.0);
        EXPECT_EQ(series->front().timestamp, UtcDateTime{});
    }
    EXPECT_EQ(s.drawdowns, (trader::Series{{0.0, UtcDateTime{}}}));
    EXPECT_EQ(s.market.current_time, UtcDateTime{});
}

TEST(LocalTraderCreate, Refusals) {
    Runner run;
    auto missing = std::make_shared<SymbolInfoRestClient>(SymbolInfoMap{{"ETHUSDT", btc_usdt_info()}});
    auto created = run(LocalTrader::create(backtest_params(), serving(missing)));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "Failed to find symbol info for 'BTC/USDT'");

    auto failing = std::make_shared<SymbolInfoRestClient>(
        std::unexpected(UnifiedRestClientError(vx_core::utils::Error("venue down"))));
    created = run(LocalTrader::create(backtest_params(), serving(failing)));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "An error occurred while calling the exchange's rest API: venue down");
    EXPECT_NE(created.error().downcast<UnifiedRestClientError>(), nullptr);

    RestClientFactory no_client = [](entities::ExchangeCredentials,
                                     vx_core::cache::SharedCache) -> Task<Result<trader::SharedRestClient>> {
        co_return fail("This exchange is has no support yet");
    };
    created = run(LocalTrader::create(backtest_params(), no_client));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message(), "This exchange is has no support yet");
}

TEST(LocalTraderCreate, LiveParametersHaveNoSlippage) {
    Runner run;
    strategy::live_strategy::LiveStrategyParams live;
    live.symbol = CurrencyPair("BTC", "USDT");
    live.exchange = Exchange::BybitLinear;
    live.comission = 0.001;
    live.leverage = 10;
    live.initial_capital = 10'000;
    LocalTrader trader(LocalTraderParams(live), btc_usdt_info());
    EXPECT_EQ(trader.state().slippage, 0.0);
    ASSERT_TRUE(run(trader.update(MarketDataUpdate::candle(candle(1, 100, 101, 99, 100)))));
    ASSERT_TRUE(run(trader.place_order(order_request("o", kBuy, 1, OrderType::market(), 100))));
    ASSERT_EQ(trader.state().opened_trades.size(), 1u);
    EXPECT_EQ(trader.state().opened_trades[0].entry_price, 100.0);
}

TEST(LocalTraderState, DefaultStateAndItsText) {
    const trader::TraderState s;
    EXPECT_TRUE(s.bot_id.is_nil());
    EXPECT_EQ(s.exchange, Exchange::BybitLinear);
    EXPECT_EQ(s.symbol_info.symbol, CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(s.symbol_info.quantity_precision, 0);
    EXPECT_TRUE(s.equities.empty());
    EXPECT_FALSE(s.market.candle);
    EXPECT_FALSE(s.current_entry_order);

    const std::string text = trader::debug_string(s);
    EXPECT_TRUE(text.starts_with("TraderState { bot_id: 00000000-0000-0000-0000-000000000000, exchange: BybitLinear, "
                                 "initial_capital: 0.0, "))
        << text;
    std::size_t at = 0;
    for (const char* field :
         {"bot_id:", "exchange:", "initial_capital:", "leverage:", "slippage:", "maker_fees:", "taker_fees:",
          "symbol_info:", "wallet_balances:", "available_balances:", "equities:", "drawdowns:", "opened_trades:",
          "closed_trades:", "market:", "order_metadata:", "order_pool:", "stop_orders:", "current_entry_order:"}) {
        const std::size_t found = text.find(field, at);
        ASSERT_NE(found, std::string::npos) << field;
        at = found;
    }
    EXPECT_TRUE(text.ends_with("current_entry_order: None }")) << text;
}

// ------------------------------------------------------------ market data

using LocalTraderTest = TraderFixture;

TEST_F(LocalTraderTest, UpdateAddsOnePointPerSeriesAndPublishesIt) {
    auto market_updates = run(trader.subscribe_market_update());
    ASSERT_TRUE(market_updates);
    feed(candle(1, 99, 101, 98, 100));
    run.drain();
    for (const trader::Series* series :
         {&s().wallet_balances, &s().available_balances, &s().equities, &s().drawdowns})
        ASSERT_EQ(series->size(), 2u);
    EXPECT_EQ(s().equities.back(), (statistics::ValueWithTime<double>{10'000.0, minute(1)}));
    EXPECT_EQ(s().drawdowns.back().value, 0.0);
    const auto sent = market_updates->try_recv();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->first, (statistics::ValueWithTime<double>{10'000.0, minute(1)}));
    EXPECT_EQ(sent->second, (statistics::ValueWithTime<double>{10'000.0, minute(1)}));
}

TEST_F(LocalTraderTest, CandlesAndTradesMoveTheMarket) {
    feed(candle(1, 99, 101, 98, 100, 7));
    EXPECT_EQ(s().market.last_price, 100.0);
    EXPECT_EQ(s().market.last_volume, 7.0);
    EXPECT_EQ(s().market.current_time, minute(1));
    feed_trade(102, 0.5, 2);
    EXPECT_EQ(s().market.last_price, 102.0);
    EXPECT_EQ(s().market.last_volume, 0.5);
    EXPECT_EQ(s().market.current_time, minute(2));
    ASSERT_TRUE(s().market.candle);
    EXPECT_EQ(s().market.candle->close, 100.0); // the candle stays
}

TEST_F(LocalTraderTest, EquityFollowsTheOpenPosition) {
    feed(candle(1, 100, 100, 100, 100));
    ASSERT_TRUE(market("o", kBuy, 10));
    feed(candle(2, 100, 100, 95, 95));
    // 10 x (95 - 100) unrealised on a wallet of 10000 - 1 fee.
    EXPECT_DOUBLE_EQ(s().equities.back().value, 9'999.0 - 50.0);
    EXPECT_DOUBLE_EQ(s().drawdowns.back().value, 10'000.0 - 9'949.0);
}

// ------------------------------------------------------------ placing

TEST_F(LocalTraderTest, PlacingRefusals) {
    auto placed = market("o", kBuy, 1);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().message(), "No last price available, maybe `place_order` was called before `update`?");

    feed(candle(1, 100, 101, 99, 100));
    OrderRequest no_params = limit_request("o", kBuy, 1, 90);
    no_params.extra_params.reset();
    EXPECT_EQ(place(no_params).error().message(), "`extra_params` must be provided to place_order call");
    OrderRequest no_id = limit_request("o", kBuy, 1, 90);
    no_id.extra_params->erase("id");
    EXPECT_EQ(place(no_id).error().message(), "`id` must be provided to place_order call");
    OrderRequest bad_price = limit_request("o", kBuy, 1, 90);
    bad_price.extra_params->emplace("market_price", "1O1");
    EXPECT_EQ(place(bad_price).error().message(), "invalid float literal");
    OrderRequest maker = order_request("o", kBuy, 1, OrderType::limit_maker(), 90);
    EXPECT_FALSE(place(maker));
    EXPECT_TRUE(s().order_pool.empty());
    EXPECT_TRUE(published().empty());
}

class SlippageTest : public TraderFixture {
protected:
    SlippageTest() : TraderFixture(backtest_params(10'000, 10, 0.001, 2.0)) {}
};

TEST_F(SlippageTest, MarketOrdersFillAtTheLastPriceMovedBySlippage) {
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(market("b", kBuy, 1));
    ASSERT_TRUE(market("s", kSell, 1));
    OrderRequest given = order_request("m", kBuy, 1, OrderType::market(), 100);
    given.extra_params->emplace("market_price", "101");
    ASSERT_TRUE(place(given));
    EXPECT_EQ(fill_prices(published()), (std::vector<double>{102, 98, 101}));
    ASSERT_EQ(s().opened_trades.size(), 3u);
    EXPECT_EQ(s().opened_trades[0].entry_price, 102.0);
}

TEST_F(SlippageTest, AFlatPositionLeavesAvailableEqualToTheWalletAndFeesFollowTheFillPrice) {
    // Margin is reserved at the last price and the fills are 2 % away from it:
    // what comes back is exactly what was reserved, round trip after round trip.
    double expected_wallet = 10'000;
    for (int round = 0; round < 5; ++round) {
        const double price = 100 + 10 * round;
        feed(candle(2 * round + 1, price, price, price, price));
        ASSERT_TRUE(market("long", kBuy, 2));
        feed(candle(2 * round + 2, price + 5, price + 5, price + 5, price + 5));
        ASSERT_TRUE(market("long", kSell, 2));
        ASSERT_EQ(order("long"), nullptr);
        // The fill prices, 2 % off and cut to the price precision.
        const double bought = s().closed_trades.back().entry_price;
        const double sold = s().closed_trades.back().exit_price;
        EXPECT_NEAR(bought, price * 1.02, 0.01);
        EXPECT_NEAR(sold, (price + 5) * 0.98, 0.01);
        expected_wallet += 2 * (sold - bought) - 0.001 * 2 * (bought + sold);
        EXPECT_NEAR(wallet(), expected_wallet, 1e-9) << round;
        EXPECT_NEAR(available(), wallet(), 1e-9) << round;
    }
}

TEST_F(LocalTraderTest, ALimitFilledAtABetterPricePaysTheFeeOfThatPrice) {
    feed(candle(1, 105, 106, 104, 105));
    ASSERT_TRUE(place(limit_request("o", kBuy, 10, 100)));
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1); // reserved at the limit
    feed(candle(2, 95, 96, 94, 95));        // opens below the limit: fills at 95
    ASSERT_EQ(s().opened_trades.size(), 1u);
    EXPECT_EQ(s().opened_trades[0].entry_price, 95.0);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.95);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 0.95 - 100); // the margin stays as reserved
    ASSERT_TRUE(place(limit_request("o", kSell, 10, 97)));
    feed(candle(3, 99, 100, 98, 99)); // opens above the exit's limit: fills at 99
    EXPECT_EQ(order("o"), nullptr);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.95 - 0.99 + 40);
    EXPECT_DOUBLE_EQ(available(), wallet());
}

TEST_F(LocalTraderTest, AReduceOnlyOrderNeverOpensOrGrowsAPosition) {
    feed(candle(1, 100, 100, 100, 100));
    const auto reduce_only = [](OrderRequest r) {
        r.reduce_only = true;
        return r;
    };
    const auto hedged = [](OrderRequest r) {
        r.hedge_mode = true;
        return r;
    };
    struct Case {
        const char* name;
        OrderRequest request;
        std::string refusal;
    };
    ASSERT_TRUE(place(limit_request("resting", kBuy, 1, 90)));
    ASSERT_TRUE(market("long", kBuy, 2));
    const std::vector<Case> refused = {
        {"no order under the id", reduce_only(order_request("new", kSell, 1, OrderType::market(), 100)),
         "Reduce-only Sell order of 1 for 'new' refused: there is no position under this id to reduce"},
        {"entry not filled", reduce_only(limit_request("resting", kSell, 1, 95)),
         "Reduce-only Sell order of 1 for 'resting' refused: its entry has not been filled, there is no position to "
         "reduce"},
        {"side of the position", reduce_only(order_request("long", kBuy, 1, OrderType::market(), 100)),
         "Reduce-only Buy order of 1 for 'long' refused: it is on the side of the position and would increase it"},
        // In hedge mode too: a hedge close is the opposite side, as one way.
        {"hedge mode, side of the position",
         hedged(reduce_only(order_request("long", kBuy, 1, OrderType::market(), 100))),
         "Reduce-only Buy order of 1 for 'long' refused: it is on the side of the position and would increase it"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto before = s().order_pool;
        const double wallet_before = wallet();
        published();
        const auto placed = place(c.request);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error().message(), c.refusal);
        EXPECT_EQ(s().order_pool, before);
        EXPECT_EQ(wallet(), wallet_before);
        EXPECT_TRUE(published().empty());
    }
    // Larger than the position: cut to it, and the position closes without turning short.
    vx_core::log::ScopedCapture capture;
    ASSERT_TRUE(place(reduce_only(order_request("long", kSell, 5, OrderType::market(), 100))));
    EXPECT_TRUE(capture->contains("[REDUCE_ONLY] Cut the reduce-only order for 'long' from 5 to the open quantity 2"));
    EXPECT_EQ(order("long"), nullptr);
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_EQ(s().closed_trades[0].quantity, 2.0);
    EXPECT_EQ(trader.position().short_.quantity, 0.0);
}

class TightEquityTest : public TraderFixture {
protected:
    TightEquityTest() : TraderFixture(backtest_params(1'000, 1, 0.0)) {}
};

TEST_F(TightEquityTest, MarginEqualToEquityPassesAndMoreIsRefused) {
    feed(candle(1, 100, 100, 100, 100));
    vx_core::log::ScopedCapture capture;
    auto refused = market("big", kBuy, 10.5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Not enough equity, margin for order is 1050 but only have 1000");
    EXPECT_TRUE(capture->contains("[FAILED_PLACE_ORDER] Not enough equity, margin for order is 1050 but only have 1000"));
    EXPECT_TRUE(s().order_metadata.empty());

    ASSERT_TRUE(market("all", kBuy, 10));
    EXPECT_EQ(order("all")->kind, Kind::OpenFilled);
    EXPECT_EQ(available(), 0.0);
    // Closing adds to the existing order and is not held to the equity.
    ASSERT_TRUE(market("all", kSell, 10));
    EXPECT_EQ(order("all"), nullptr);
    EXPECT_EQ(available(), 1'000.0);
}

TEST_F(LocalTraderTest, NoSecondEntryOnAnUnfilledOrder) {
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(place(limit_request("o", kBuy, 1, 90)));
    auto refused = market("o", kSell, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Corresponding 'o' order of 'Buy' has not been filled or currently executing, cannot pyramid another "
              "entry order");
    EXPECT_EQ(s().order_metadata.size(), 2u); // the refused request stays registered
}

TEST_F(LocalTraderTest, StopOrdersWaitInTheBookWithoutAnUpdate) {
    feed(candle(1, 100, 101, 99, 100));
    const auto first = place(stop_market_request("o", kSell, 0.123456, 100, 90));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->exchange_order_id.value.empty());
    ASSERT_TRUE(place(stop_market_request("p", kSell, 1, 100, 90)));
    EXPECT_TRUE(published().empty());
    ASSERT_EQ(s().stop_orders.size(), 1u);
    const auto& [key, list] = *s().stop_orders.begin();
    EXPECT_EQ(key, (trader::StopKey{100, 90}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, first->client_order_id);
    EXPECT_EQ(list[0].second.quantity, 0.123);
    EXPECT_TRUE(s().order_metadata.contains(first->client_order_id));
}

TEST_F(LocalTraderTest, QuantityAndPriceAreCutToThePrecision) {
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(place(limit_request("o", kBuy, 0.123456, 90.129)));
    const auto updates = published();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, OrderStatus::Created);
    EXPECT_EQ(updates[0].size, 0.123);
    EXPECT_EQ(updates[0].remain_size, 0.123);
    EXPECT_EQ(updates[0].price, 90.12);
}

// What a cancel's update tells: its status, the order's size, what filled
// before the cancel, what was left, and the order's price.
void expect_cancel(const UnifiedOrderUpdate& u, OrderStatus status, double size, double filled, double price) {
    EXPECT_EQ(u.status, status);
    EXPECT_EQ(u.size, size);
    EXPECT_EQ(u.filled_size, filled);
    EXPECT_EQ(u.remain_size, size - filled);
    EXPECT_EQ(u.price, price);
}

// ------------------------------------------------------------ cancelling

TEST_F(LocalTraderTest, CancelledLimitGivesBackItsReservationAndNeverFills) {
    feed(candle(1, 100, 101, 99, 100));
    const auto placed = place(limit_request("o", kBuy, 1, 90));
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.09);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 0.09 - 9);
    published();

    CancelOrderRequest cancel;
    cancel.order_id = placed->exchange_order_id;
    const auto cancelled = run(trader.cancel_order(cancel));
    ASSERT_TRUE(cancelled) << cancelled.error().message();
    EXPECT_EQ(cancelled->client_order_id, placed->client_order_id);
    const auto updates = published();
    ASSERT_EQ(updates.size(), 1u);
    expect_cancel(updates[0], OrderStatus::Cancelled, 1, 0, 90);
    EXPECT_EQ(updates[0].exchange_order_id, placed->exchange_order_id.value);
    EXPECT_EQ(order("o"), nullptr);
    EXPECT_DOUBLE_EQ(wallet(), 10'000);
    EXPECT_DOUBLE_EQ(available(), 10'000);

    feed(candle(2, 95, 96, 85, 88));
    EXPECT_TRUE(published().empty());
    EXPECT_TRUE(s().opened_trades.empty());
}

TEST_F(LocalTraderTest, CancelRefusals) {
    feed(candle(1, 100, 101, 99, 100));
    CancelOrderRequest unknown;
    unknown.order_id = ClientOrderId("nope");
    EXPECT_EQ(run(trader.cancel_order(unknown)).error().message(),
              "Failed cancelling order: cannot find order with 'Client(ClientOrderId(\"nope\"))'");

    const auto placed = market("o", kBuy, 1);
    ASSERT_TRUE(placed);
    CancelOrderRequest filled;
    filled.order_id = placed->client_order_id;
    EXPECT_EQ(run(trader.cancel_order(filled)).error().message(),
              "Order with Client(ClientOrderId(\"" + placed->client_order_id.value + "\")) has already been filled");
}

TEST_F(LocalTraderTest, CancelledPartFillKeepsWhatFilled) {
    feed(candle(1, 100, 101, 99, 100, 3));
    const auto placed = market("o", kBuy, 5);
    ASSERT_TRUE(placed);
    ASSERT_EQ(order("o")->kind, Kind::OpenPartiallyFilled);
    published();
    CancelOrderRequest cancel;
    cancel.order_id = placed->client_order_id;
    ASSERT_TRUE(run(trader.cancel_order(cancel)));
    // Told as a venue tells it: what filled, what was left, at the order's price.
    const auto told = published();
    ASSERT_EQ(told.size(), 1u);
    expect_cancel(told[0], OrderStatus::PartiallyFilledCancelled, 5, 3, 100);
    ASSERT_EQ(order("o")->kind, Kind::OpenFilled);
    EXPECT_EQ(order("o")->entry_order.params.quantity, 3.0);
    // Fee 0.5 and margin 50 were reserved for 5; two fifths come back.
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.5 + 0.2);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 50.5 + 20.2);
    published();
    feed(candle(2, 100, 101, 99, 100, 10));
    EXPECT_TRUE(fill_prices(published()).empty());
}

// A venue's cancel after a partial fill, told as one update: the fill is
// booked and the rest never trades and gives back its reservation.
TEST_F(LocalTraderTest, ACancelAfterAPartialFillBooksTheFillAndReleasesTheRest) {
    feed(candle(1, 100, 101, 99, 100));
    const auto placed = place(limit_request("o", kBuy, 5, 90));
    ASSERT_TRUE(placed);
    published();
    UnifiedOrderUpdate update;
    update.symbol = CurrencyPair("BTC", "USDT");
    update.order_type = OrderType::limit();
    update.side = kBuy;
    update.client_order_id = placed->client_order_id.value;
    update.exchange_order_id = placed->exchange_order_id.value;
    update.size = 5;
    update.filled_size = 2;
    update.remain_size = 0;
    update.price = 90;
    update.status = OrderStatus::PartiallyFilledCancelled;
    auto handled = run(trader.handle_order_update(trader.order_update_tx(), trader.opened_trade_tx(),
                                                  trader.closed_trade_tx(), update, nullptr));
    ASSERT_TRUE(handled) << handled.error().message();
    ASSERT_NE(order("o"), nullptr);
    EXPECT_EQ(order("o")->kind, Kind::OpenFilled);
    EXPECT_EQ(order("o")->entry_order.params.quantity, 2.0);
    // Fee 0.45 and margin 45 were reserved for 5; three fifths come back.
    EXPECT_NEAR(wallet(), 10'000 - 0.45 + 0.27, 1e-9);
    EXPECT_NEAR(available(), 10'000 - 45.45 + 27.27, 1e-9);
    published();
    feed(candle(2, 95, 96, 85, 88));
    EXPECT_TRUE(fill_prices(published()).empty()) << "the cancelled rest never trades";
}

TEST_F(LocalTraderTest, ACancelledPartlyFilledExitTellsWhatItClosed) {
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(market("o", kBuy, 5));
    const auto tp = place(limit_request("o", kSell, 5, 110));
    ASSERT_TRUE(tp);
    feed(candle(2, 108, 111, 107, 110, 2));
    ASSERT_EQ(order("o")->kind, Kind::ClosePartiallyFilled);
    published();
    CancelOrderRequest cancel;
    cancel.order_id = tp->client_order_id;
    ASSERT_TRUE(run(trader.cancel_order(cancel)));
    const auto told = published();
    ASSERT_EQ(told.size(), 1u);
    expect_cancel(told[0], OrderStatus::PartiallyFilledCancelled, 5, 2, 110);
    EXPECT_EQ(told[0].side, kSell);
    EXPECT_EQ(trader.position().long_.quantity, 3.0);
}

TEST_F(LocalTraderTest, CancelledExitGivesBackItsFee) {
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(market("o", kBuy, 1));
    const auto tp = place(limit_request("o", kSell, 1, 120));
    ASSERT_TRUE(tp);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.1 - 0.12);
    CancelOrderRequest cancel;
    cancel.order_id = tp->client_order_id;
    ASSERT_TRUE(run(trader.cancel_order(cancel)));
    EXPECT_EQ(order("o")->kind, Kind::OpenFilled);
    EXPECT_TRUE(order("o")->exit_orders.empty());
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.1);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 0.1 - 10);
    feed(candle(2, 119, 125, 118, 124));
    EXPECT_EQ(order("o")->kind, Kind::OpenFilled);
}

TEST_F(LocalTraderTest, CancelledStopLeavesTheBook) {
    feed(candle(1, 100, 101, 99, 100));
    const auto stop = place(stop_market_request("o", kBuy, 1, 100, 110));
    ASSERT_TRUE(stop);
    CancelOrderRequest cancel;
    cancel.order_id = stop->client_order_id;
    ASSERT_TRUE(run(trader.cancel_order(cancel)));
    EXPECT_TRUE(s().stop_orders.empty());
    const auto updates = published();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, OrderStatus::Cancelled);
    EXPECT_EQ(updates[0].client_order_id, stop->client_order_id.value);
}

TEST_F(LocalTraderTest, WalletBalance) {
    const auto balances = run(trader.get_wallet_balance(std::nullopt, std::nullopt));
    ASSERT_TRUE(balances);
    ASSERT_EQ(balances->size(), 1u);
    EXPECT_EQ((*balances)[0].coin, "USDT");
    EXPECT_EQ((*balances)[0].wallet_balance, 10'000.0);
    EXPECT_EQ((*balances)[0].available_balance, 10'000.0);
    EXPECT_FALSE((*balances)[0].initial_margin);
    EXPECT_EQ((*balances)[0].exchange, Exchange::BybitLinear);
}

// ------------------------------------------------------------ simulated fills

TEST_F(LocalTraderTest, MarketOrderFillsUpToTheTradedVolume) {
    feed(candle(1, 100, 101, 99, 100, 3));
    ASSERT_TRUE(market("o", kBuy, 5));
    auto updates = published();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].status, OrderStatus::PartiallyFilled);
    EXPECT_EQ(updates[1].filled_size, 3.0);
    EXPECT_EQ(updates[1].remain_size, 2.0);
    feed(candle(2, 100, 101, 99, 100, 2.5));
    updates = published();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, OrderStatus::Filled);
    EXPECT_EQ(updates[0].filled_size, 5.0);
    EXPECT_EQ(updates[0].remain_size, 0.0);
    EXPECT_EQ(order("o")->kind, Kind::OpenFilled);
    EXPECT_EQ(s().opened_trades.size(), 2u); // 3, then 2
}

TEST_F(LocalTraderTest, ZeroVolumeGivesAnEmptyPartialFill) {
    feed(candle(1, 100, 101, 99, 100, 0));
    ASSERT_TRUE(market("o", kBuy, 1));
    const auto updates = published();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].status, OrderStatus::PartiallyFilled);
    EXPECT_EQ(updates[1].filled_size, 0.0);
    EXPECT_EQ(order("o")->kind, Kind::OpenCreated);
    EXPECT_TRUE(s().opened_trades.empty());
}

TEST_F(LocalTraderTest, EveryFillUpdateHasItsOwnExchangeOrderId) {
    feed(candle(1, 100, 101, 99, 100, 1));
    ASSERT_TRUE(market("o", kBuy, 4));
    for (int n = 2; n <= 4; ++n)
        feed(candle(n, 100, 101, 99, 100, 1));
    std::set<std::string> ids;
    std::size_t fills = 0;
    for (const auto& u : published()) {
        if (u.status == OrderStatus::Created)
            continue;
        ++fills;
        ids.insert(u.exchange_order_id);
    }
    EXPECT_EQ(fills, 4u);
    EXPECT_EQ(ids.size(), 4u);
}

struct LimitCase {
    const char* name;
    OrderSide side;
    double limit;
    UnifiedCandle next; // the candle after the one the order was placed in
    std::optional<double> fill_price;
};

TEST_F(LocalTraderTest, LimitOrdersFillInALaterCandleThatReachesThem) {
    const LimitCase cases[] = {
        {"buy inside the range fills at the limit", kBuy, 95, candle(2, 96, 97, 94.5, 96), 95.0},
        {"buy above a candle that gapped down fills at the open", kBuy, 100, candle(2, 96, 97, 95, 96), 96.0},
        {"buy below the range does not fill", kBuy, 95, candle(2, 97, 98, 96, 97), std::nullopt},
        {"sell inside the range fills at the limit", kSell, 105, candle(2, 103, 106, 102, 104), 105.0},
        {"sell below a candle that gapped up fills at the open", kSell, 105, candle(2, 107, 108, 106, 107), 107.0},
        {"sell above the range does not fill", kSell, 105, candle(2, 101, 104, 100, 103), std::nullopt},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTrader fresh(backtest_params(), btc_usdt_info());
        trader::OrderUpdateReceiver fresh_updates = fresh.order_update_tx().subscribe();
        ASSERT_TRUE(run(fresh.update(MarketDataUpdate::candle(candle(1, 100, 106, 94, 100)))));
        // Placed during a candle whose range holds the limit: not filled from that candle.
        ASSERT_TRUE(run(fresh.place_order(limit_request("o", c.side, 1, c.limit))));
        EXPECT_EQ(fresh.state().order_pool.find("o")->kind, Kind::OpenCreated);
        ASSERT_TRUE(run(fresh.update(MarketDataUpdate::candle(c.next))));
        std::vector<UnifiedOrderUpdate> seen;
        while (auto u = fresh_updates.try_recv())
            seen.push_back(*u);
        const auto prices = fill_prices(seen);
        if (c.fill_price)
            EXPECT_EQ(prices, (std::vector<double>{*c.fill_price}));
        else
            EXPECT_TRUE(prices.empty());
    }
}

TEST_F(LocalTraderTest, WithTradesALimitFillsWhenATradeReachesOrCrossesIt) {
    feed_trade(100, 5, 1);
    ASSERT_TRUE(place(limit_request("buy", kBuy, 1, 95)));
    ASSERT_TRUE(place(limit_request("sell", kSell, 1, 105)));
    feed_trade(95.1, 5, 2);
    feed_trade(104.9, 5, 3);
    EXPECT_TRUE(fill_prices(published()).empty());
    feed_trade(94.9, 5, 4);
    EXPECT_EQ(fill_prices(published()), (std::vector<double>{95}));
    feed_trade(105, 5, 5);
    EXPECT_EQ(fill_prices(published()), (std::vector<double>{105}));
}

class StopTest : public TraderFixture {
protected:
    StopTest() : TraderFixture(backtest_params(10'000, 10, 0.001, 1.0)) {}

    // A long position of 1 at 101 (100 plus 1 % slippage) with a stop loss at 90.
    void open_with_stop_loss() {
        feed(candle(1, 100, 101, 99, 100));
        ASSERT_TRUE(market("o", kBuy, 1));
        ASSERT_TRUE(place(stop_market_request("o", kSell, 1, 100, 90)));
        ASSERT_EQ(s().stop_orders.begin()->first, (trader::StopKey{99, 90}));
        published();
    }

    std::optional<double> exit_price() {
        if (s().closed_trades.empty())
            return std::nullopt;
        return s().closed_trades.back().exit_price;
    }
};

TEST_F(StopTest, CandleReachingTheTriggerFillsAtTheTriggerWithSlippage) {
    open_with_stop_loss();
    feed(candle(2, 95, 96, 91, 92));
    EXPECT_FALSE(exit_price());
    vx_core::log::ScopedCapture capture;
    feed(candle(3, 92, 93, 89, 91));
    EXPECT_DOUBLE_EQ(exit_price().value(), 90 * 0.99);
    EXPECT_TRUE(s().stop_orders.empty());
    EXPECT_EQ(order("o"), nullptr);
    EXPECT_TRUE(capture->contains("[COMPLETE_STOP_ORDER] Completed stop orders at entry price 99 and trigger price 90"));
    EXPECT_TRUE(capture->contains("[STOP_ORDER_EXECUTION] Executing stop order OrderRequest"));
    const auto updates = published();
    ASSERT_EQ(updates.size(), 2u); // the converted order's Created, then its fill
    EXPECT_EQ(updates[0].status, OrderStatus::Created);
    EXPECT_EQ(updates[0].order_type, OrderType::market());
    EXPECT_EQ(updates[1].status, OrderStatus::Filled);
}

TEST_F(StopTest, CandleOpeningPastTheTriggerFillsAtTheOpen) {
    open_with_stop_loss();
    feed(candle(2, 88, 89, 85, 86));
    EXPECT_DOUBLE_EQ(exit_price().value(), 88 * 0.99);
}

TEST_F(StopTest, TradeAtOrPastTheTriggerFills) {
    // Trades replace the candle's price but the last candle stays: use a trader fed by trades only.
    LocalTrader by_trades(backtest_params(10'000, 10, 0.001, 1.0), btc_usdt_info());
    ASSERT_TRUE(run(by_trades.update(MarketDataUpdate::trade(100, 5, minute(1)))));
    ASSERT_TRUE(run(by_trades.place_order(order_request("o", kBuy, 1, OrderType::market(), 100))));
    ASSERT_TRUE(run(by_trades.place_order(stop_market_request("o", kSell, 1, 100, 90))));
    ASSERT_TRUE(run(by_trades.update(MarketDataUpdate::trade(90.5, 5, minute(2)))));
    EXPECT_TRUE(by_trades.state().closed_trades.empty());
    ASSERT_TRUE(run(by_trades.update(MarketDataUpdate::trade(89, 5, minute(3)))));
    ASSERT_EQ(by_trades.state().closed_trades.size(), 1u);
    EXPECT_DOUBLE_EQ(by_trades.state().closed_trades[0].exit_price, 90 * 0.99);
}

TEST_F(StopTest, StopLossOfAnUnfilledEntryWaitsForThePosition) {
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(place(limit_request("o", kBuy, 1, 95)));
    ASSERT_TRUE(place(stop_market_request("o", kSell, 1, 100, 90)));
    // The entry fills at the open (91) and the candle also reaches the stop:
    // the stop only starts to count once the position exists.
    feed(candle(2, 91, 92, 89, 90));
    ASSERT_EQ(order("o")->kind, Kind::OpenFilled);
    EXPECT_EQ(s().opened_trades.back().entry_price, 91.0);
    EXPECT_EQ(s().stop_orders.size(), 1u);
    feed(candle(3, 89, 89.5, 85, 86));
    EXPECT_EQ(order("o"), nullptr);
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_DOUBLE_EQ(s().closed_trades[0].exit_price, 89 * 0.99);
    EXPECT_EQ(s().closed_trades[0].side, kSell);
}

// A stop entry has no position under its id: it enters when the market
// reaches its trigger in its own direction, booked like any market entry.
struct StopEntryCase {
    const char* name;
    OrderSide side;
    double trigger;
    UnifiedCandle quiet;   // does not reach the trigger
    UnifiedCandle reaches; // reaches it
    double entry_price;
};

void PrintTo(const StopEntryCase& c, std::ostream* out) { *out << c.name; }

class StopEntryTest : public StopTest, public ::testing::WithParamInterface<StopEntryCase> {};

TEST_P(StopEntryTest, AStopMarketEntryEntersWhenTheMarketReachesItsTrigger) {
    const StopEntryCase& c = GetParam();
    feed(candle(1, 100, 101, 99, 100));
    const auto placed = place(stop_market_request("e", c.side, 1, 100, c.trigger));
    ASSERT_TRUE(placed) << placed.error().message();
    feed(c.quiet);
    EXPECT_TRUE(published().empty());
    EXPECT_EQ(order("e"), nullptr);

    feed(c.reaches);
    const auto updates = published();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].status, OrderStatus::Created);
    EXPECT_EQ(updates[0].order_type, OrderType::market());
    EXPECT_EQ(updates[0].client_order_id, placed->client_order_id.value);
    EXPECT_EQ(updates[1].status, OrderStatus::Filled);
    EXPECT_DOUBLE_EQ(updates[1].price, c.entry_price);
    ASSERT_NE(order("e"), nullptr);
    EXPECT_EQ(order("e")->kind, Kind::OpenFilled);
    ASSERT_EQ(s().opened_trades.size(), 1u);
    EXPECT_EQ(s().opened_trades[0].side, c.side);
    EXPECT_DOUBLE_EQ(s().opened_trades[0].entry_price, c.entry_price);
    EXPECT_TRUE(s().stop_orders.empty());
    // The fee is paid at the fill price (rate 0.001); the margin is reserved.
    EXPECT_NEAR(wallet(), 10'000 - 0.001 * c.entry_price, 1e-9);
    EXPECT_GT(order("e")->entry_order.reserved_margin, 0.0);
    EXPECT_NEAR(available(), wallet() - order("e")->entry_order.reserved_margin, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, StopEntryTest,
    ::testing::Values(
        StopEntryCase{"BuyAboveTheMarket", kBuy, 105, candle(2, 100, 104, 99, 103), candle(3, 103, 106, 102, 105),
                      105 * 1.01},
        StopEntryCase{"SellBelowTheMarket", kSell, 95, candle(2, 100, 101, 96, 97), candle(3, 97, 98, 94, 95),
                      95 * 0.99},
        StopEntryCase{"BuyOnACandleOpeningPastIt", kBuy, 105, candle(2, 100, 104, 99, 103),
                      candle(3, 107, 110, 106, 109), 107 * 1.01}),
    case_name);

TEST_F(StopTest, AStopLimitEntryBecomesALimitEntryAtItsTrigger) {
    feed(candle(1, 100, 101, 99, 100));
    OrderRequest request = order_request("e", kBuy, 1, OrderType::stop_limit(Direction::Up, 105), 106);
    request.extra_params->emplace("stop_price", "105");
    ASSERT_TRUE(place(std::move(request)));
    // Below the trigger its limit would fill: it must wait for the rise.
    feed(candle(2, 100, 104, 98, 103));
    EXPECT_TRUE(published().empty());
    feed(candle(3, 103, 105.5, 102, 105));
    auto updates = published();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, OrderStatus::Created);
    EXPECT_EQ(updates[0].order_type, OrderType::limit());
    EXPECT_EQ(updates[0].price, 106.0);
    EXPECT_EQ(order("e")->kind, Kind::OpenCreated);
    // From the next candle on, a limit buy at 106.
    feed(candle(4, 107, 108, 105.5, 107));
    updates = published();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, OrderStatus::Filled);
    EXPECT_EQ(order("e")->kind, Kind::OpenFilled);
    EXPECT_DOUBLE_EQ(s().opened_trades.at(0).entry_price, 106.0);
}

TEST_F(StopTest, ATriggeredStopEntryTheEquityNoLongerCoversIsRejected) {
    feed(candle(1, 100, 101, 99, 100));
    // 900 at 101 needs 9,090 of margin and fee at leverage 10; at the trigger 150 it needs far more.
    const auto placed = place(stop_market_request("e", kBuy, 900, 100, 150));
    ASSERT_TRUE(placed) << placed.error().message();
    vx_core::log::ScopedCapture capture;
    feed(candle(2, 100, 151, 99, 150));
    const auto updates = published();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].status, OrderStatus::Rejected);
    EXPECT_EQ(updates[0].client_order_id, placed->client_order_id.value);
    EXPECT_TRUE(capture->contains("Not enough equity"));
    EXPECT_EQ(order("e"), nullptr);
    EXPECT_TRUE(s().stop_orders.empty());
    EXPECT_FALSE(s().order_metadata.contains(placed->client_order_id));
    EXPECT_DOUBLE_EQ(wallet(), 10'000);
    EXPECT_DOUBLE_EQ(available(), 10'000);
}

// A triggered stop entry reserves its margin and fee at the price it fills
// at, the one its margin check used, never at the candle's close; closing it
// gives back exactly that margin. Every figure is worked out by hand.
struct StopEntryMarginCase {
    const char* name;
    double capital, leverage, fee_rate, slippage;
    OrderSide side;
    double quantity, trigger;
    UnifiedCandle triggering;
    double fill_price;
    double available; // after the fill
};

void PrintTo(const StopEntryMarginCase& c, std::ostream* out) { *out << c.name; }

class StopEntryMarginTest : public TraderFixture, public ::testing::WithParamInterface<StopEntryMarginCase> {
protected:
    StopEntryMarginTest()
        : TraderFixture(backtest_params(GetParam().capital, GetParam().leverage, GetParam().fee_rate,
                                        GetParam().slippage)) {}
};

TEST_P(StopEntryMarginTest, ReservesAtItsFillPriceAndTheCloseGivesItBack) {
    const StopEntryMarginCase& c = GetParam();
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(place(stop_market_request("e", c.side, c.quantity, 100, c.trigger)));
    feed(c.triggering);
    ASSERT_EQ(fill_prices(published()).size(), 1u);
    ASSERT_NE(order("e"), nullptr);
    ASSERT_EQ(order("e")->kind, Kind::OpenFilled);
    EXPECT_NEAR(s().opened_trades.at(0).entry_price, c.fill_price, 1e-9);
    const double margin = c.quantity * c.fill_price / c.leverage;
    EXPECT_NEAR(order("e")->entry_order.reserved_margin, margin, 1e-9);
    EXPECT_NEAR(wallet(), c.capital - c.fee_rate * c.quantity * c.fill_price, 1e-9);
    EXPECT_NEAR(available(), c.available, 1e-9);
    EXPECT_GE(available(), 0.0);

    const double close = c.triggering.close;
    feed(candle(3, close, close, close, close));
    ASSERT_TRUE(market("e", c.side == kBuy ? kSell : kBuy, c.quantity));
    EXPECT_EQ(order("e"), nullptr);
    EXPECT_NEAR(available(), wallet(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    FillPrices, StopEntryMarginTest,
    ::testing::Values(
        // 9 x 110 = 990 is covered by 1000; at the close 9 x 112 would be 1008.
        StopEntryMarginCase{"CoveredAtTheTriggerNotAtTheClose", 1'000, 1, 0, 0, kBuy, 9, 110,
                            candle(2, 105, 113, 104, 112), 110, 1'000 - 990},
        // 10000 - 0.11 fee - 11 margin.
        StopEntryMarginCase{"FeeAndMarginAtTheTrigger", 10'000, 10, 0.001, 0, kBuy, 1, 110,
                            candle(2, 105, 113, 104, 112), 110, 9'988.89},
        // Opened past the trigger: 8 x 115, where the close is 117.
        StopEntryMarginCase{"GappedPastTheTrigger", 1'000, 1, 0, 0, kBuy, 8, 110, candle(2, 115, 118, 114, 117),
                            115, 1'000 - 920},
        // 110 x 1.01 = 111.1: fee 0.1111, margin 11.11.
        StopEntryMarginCase{"MovedBySlippage", 10'000, 10, 0.001, 1, kBuy, 1, 110, candle(2, 105, 113, 104, 112),
                            111.1, 10'000 - 0.1111 - 11.11},
        // A sell that gapped down: 85 x 0.995 = 84.575, a notional of 845.75
        // at leverage 2 (margin 422.875) and a fee of 0.422875; the close is 82.
        StopEntryMarginCase{"SellGappedDownWithSlippage", 1'000, 2, 0.0005, 0.5, kSell, 10, 90,
                            candle(2, 85, 86, 80, 82), 84.575, 1'000 - 0.422875 - 422.875}),
    case_name);

TEST(StopEntryMarginByTrades, ATradePastTheTriggerReservesAtTheTrigger) {
    // A paper run is fed trades: the entry fills at its trigger, whatever the trade's price.
    Runner run;
    LocalTrader by_trades(backtest_params(1'000, 1, 0, 0), btc_usdt_info());
    ASSERT_TRUE(run(by_trades.update(MarketDataUpdate::trade(100, 50, minute(1)))));
    ASSERT_TRUE(run(by_trades.place_order(stop_market_request("e", kBuy, 9, 100, 110))));
    ASSERT_TRUE(run(by_trades.update(MarketDataUpdate::trade(112, 50, minute(2)))));
    ASSERT_EQ(by_trades.state().opened_trades.size(), 1u);
    EXPECT_DOUBLE_EQ(by_trades.state().opened_trades[0].entry_price, 110);
    EXPECT_DOUBLE_EQ(by_trades.state().available_balances.back().value, 10);
}

// A waiting stop's cancel tells the price its Created update carries once
// triggered: a stop market's trigger (not the price it was placed at), a
// stop limit's limit. Of two like stops, one is cancelled and one triggers.
struct WaitingStopCancelCase {
    const char* name;
    OrderType type;
    double price; // the request's: the last price for a stop market, the limit for a stop limit
    double expected;
};

void PrintTo(const WaitingStopCancelCase& c, std::ostream* out) { *out << c.name; }

class WaitingStopCancelTest : public TraderFixture, public ::testing::WithParamInterface<WaitingStopCancelCase> {};

TEST_P(WaitingStopCancelTest, TellsThePriceItsCreatedUpdateCarries) {
    const WaitingStopCancelCase& c = GetParam();
    feed(candle(1, 100, 101, 99, 100));
    const auto stop = [&](const std::string& id) {
        OrderRequest request = order_request(id, kBuy, 1, c.type, c.price);
        request.extra_params->emplace("stop_price", "110");
        return place(std::move(request));
    };
    const auto cancelled = stop("a");
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(stop("b"));
    CancelOrderRequest cancel;
    cancel.order_id = cancelled->client_order_id;
    ASSERT_TRUE(run(trader.cancel_order(cancel)));
    auto updates = published();
    ASSERT_EQ(updates.size(), 1u);
    expect_cancel(updates[0], OrderStatus::Cancelled, 1, 0, c.expected);

    feed(candle(2, 105, 110.5, 104, 108));
    updates = published();
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates[0].status, OrderStatus::Created);
    EXPECT_EQ(updates[0].price, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WaitingStopCancelTest,
    ::testing::Values(WaitingStopCancelCase{"StopMarket", OrderType::stop_market(Direction::Up, 110), 100, 110},
                      WaitingStopCancelCase{"StopLimit", OrderType::stop_limit(Direction::Up, 110), 111, 111}),
    case_name);

// ------------------------------------------------------------ balances of closing fills

TEST_F(LocalTraderTest, LongRoundTripBooksEachFeeOnceAndTheProfit) {
    feed(candle(1, 100, 100, 100, 100));
    ASSERT_TRUE(market("o", kBuy, 10));
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 100);
    ASSERT_TRUE(place(limit_request("o", kSell, 10, 110)));
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1 - 1.1);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 100 - 1.1);
    feed(candle(2, 105, 111, 104, 110));
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1 - 1.1 + 100);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 1.1 + 100);
    EXPECT_TRUE(s().order_pool.empty());
}

TEST_F(LocalTraderTest, ShortRoundTrip) {
    feed(candle(1, 100, 100, 100, 100));
    ASSERT_TRUE(market("o", kSell, 10));
    ASSERT_TRUE(place(limit_request("o", kBuy, 10, 90)));
    feed(candle(2, 95, 96, 89, 90));
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_EQ(s().closed_trades[0].exit_price, 90.0);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1 - 0.9 + 100);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 0.9 + 100);
}

TEST_F(LocalTraderTest, ExitFilledInPiecesBooksTheSameAsOneFill) {
    feed(candle(1, 100, 100, 100, 100));
    ASSERT_TRUE(market("o", kBuy, 10));
    ASSERT_TRUE(place(limit_request("o", kSell, 10, 110)));
    feed(candle(2, 105, 111, 104, 110, 4));
    EXPECT_EQ(order("o")->kind, Kind::ClosePartiallyFilled);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1 - 1.1 + 40);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 100 - 1.1 + 40 + 40);
    feed(candle(3, 108, 112, 107, 111, 10));
    EXPECT_EQ(order("o"), nullptr);
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1 - 1.1 + 100);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 1.1 + 100);
    ASSERT_EQ(s().closed_trades.size(), 2u);
    EXPECT_EQ(s().closed_trades[0].quantity, 4.0);
    EXPECT_EQ(s().closed_trades[1].quantity, 6.0);
}

TEST_F(LocalTraderTest, SecondExitOfTheSamePassIsSkipped) {
    feed(candle(1, 100, 100, 100, 100));
    ASSERT_TRUE(market("o", kBuy, 1));
    ASSERT_TRUE(place(limit_request("o", kSell, 1, 110)));
    ASSERT_TRUE(place(limit_request("o", kSell, 1, 105)));
    published();
    feed(candle(2, 104, 112, 103, 111));
    ASSERT_EQ(s().closed_trades.size(), 1u);
    EXPECT_EQ(s().closed_trades[0].exit_price, 110.0);
    EXPECT_EQ(fill_prices(published()), (std::vector<double>{110}));
    // Profit of one close, and the unused exit's fee comes back with it.
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 0.1 - 0.11 + 10);
}

TEST_F(LocalTraderTest, RestingExitOfAClosedPositionGivesBackItsFee) {
    feed(candle(1, 100, 100, 100, 100));
    ASSERT_TRUE(market("o", kBuy, 10));
    ASSERT_TRUE(place(limit_request("o", kSell, 10, 120)));
    ASSERT_TRUE(market("o", kSell, 10));
    EXPECT_EQ(order("o"), nullptr);
    // Entry fee 1 and the market exit's fee 1; the take profit's 1.2 is returned.
    EXPECT_DOUBLE_EQ(wallet(), 10'000 - 1 - 1);
    EXPECT_DOUBLE_EQ(available(), 10'000 - 1 - 1);
}

// ------------------------------------------------------------ order updates handed in

TEST_F(LocalTraderTest, OrderUpdatesOfOtherBotsOrUnhandledStatusesAreRefused) {
    feed(candle(1, 100, 101, 99, 100));
    UnifiedOrderUpdate update;
    update.order_type = OrderType::limit();
    update.client_order_id = ClientOrderId::construct(s().bot_id, s().exchange).value;
    update.status = OrderStatus::Cancelled;
    auto handled = run(trader.handle_order_update(trader.order_update_tx(), trader.opened_trade_tx(),
                                                  trader.closed_trade_tx(), update, nullptr));
    ASSERT_FALSE(handled);
    EXPECT_EQ(handled.error().message(),
              "[VERIFY_ORDER_UPDATEE] Received order update with status Cancelled, which can't be handled locally");

    vx_core::log::ScopedCapture capture;
    update.client_order_id = "someone0" + std::string("1700000000000abcdefg");
    update.status = OrderStatus::Created;
    handled = run(trader.handle_order_update(trader.order_update_tx(), trader.opened_trade_tx(),
                                             trader.closed_trade_tx(), update, nullptr));
    ASSERT_FALSE(handled);
    EXPECT_EQ(handled.error().message(), "[VERIFY_ORDER_UPDATEE] Ignoring order update for a different bot");
    EXPECT_TRUE(capture->contains("[VERIFY_ORDER_UPDATE] Ignoring order update for a different bot"));
    EXPECT_TRUE(s().order_pool.empty());
    EXPECT_TRUE(published().empty());
}

// ------------------------------------------------------------ determinism

TEST_F(LocalTraderTest, OrdersExecuteInTheOrderTheyWerePlaced) {
    feed(candle(1, 100, 101, 99, 100));
    for (const char* id : {"zulu", "alpha", "mike", "bravo"})
        ASSERT_TRUE(place(limit_request(id, kBuy, 1, 95)));
    feed(candle(2, 96, 97, 94, 95));
    std::vector<std::string> ids;
    for (const auto& t : s().opened_trades)
        ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zulu", "alpha", "mike", "bravo"}));
}

TEST_F(LocalTraderTest, DebugLoggingDoesNotChangeTheOutcome) {
    // With debug records enabled the pass copies every pending order for its
    // log line; the fills must be the same as without.
    vx_core::log::ScopedCapture capture;
    feed(candle(1, 100, 101, 99, 100));
    ASSERT_TRUE(place(limit_request("a", kBuy, 1, 95)));
    ASSERT_TRUE(place(limit_request("b", kBuy, 1, 80)));
    feed(candle(2, 96, 97, 94, 95));
    ASSERT_EQ(s().opened_trades.size(), 1u);
    EXPECT_EQ(s().opened_trades[0].id, "a");
    EXPECT_EQ(order("b")->kind, Kind::OpenCreated);
    EXPECT_TRUE(capture->contains("[PENDING_ORDERS] [PendingOrder { request: OrderRequest"));
    EXPECT_TRUE(capture->contains("[ORDER_EXECUTION] 'a' OrderRequest"));
    EXPECT_TRUE(capture->contains("[UPDATE] Current Time: 2024-01-02T00:02:00Z"));
    EXPECT_TRUE(capture->contains("[ORDER_POOL] {\"a\": OpenCreated"));
}

} // namespace
