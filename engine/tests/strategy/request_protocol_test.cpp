// The strategy request protocol and its answering.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/engine_test_support.hpp"
#include "zorvane/strategy/backtest_strategy/backtest_strategy.hpp"
#include "zorvane/strategy/strategy/answer.hpp"
#include "zorvane/utils/uuid.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using strategy::OrderParams;
using strategy::OrderSize;
using strategy::backtest_strategy::BacktestStrategy;
using strategy::strategy::StrategyRequest;
using strategy::strategy::StrategyResponse;
using trader::local_trader::LocalTrader;
using trader::market::MarketDataUpdate;
using R = StrategyRequest;
using S = StrategyResponse;

class RequestProtocol : public ::testing::Test {
protected:
    RequestProtocol() : strategy(make()) {}

    BacktestStrategy make() {
        auto trader = std::make_unique<LocalTrader>(backtest_params(), btc_usdt_info());
        return run(BacktestStrategy::builder().params(backtest_params()).trader(std::move(trader)).build()).value();
    }

    StrategyResponse answer(StrategyRequest request) {
        return run(strategy::strategy::answer(strategy, std::move(request)));
    }

    Runner run;
    BacktestStrategy strategy;
};

std::vector<StrategyRequest> one_of_each(const boost::uuids::uuid& id) {
    OrderParams p;
    p.id = "o";
    p.quantity = 1;
    return {
        {R::Update{id, MarketDataUpdate::candle(candle(1, 100, 101, 99, 100))}},
        {R::HandleOrderUpdate{id, UnifiedOrderUpdate{}}},
        {R::Entry{id, p}},
        {R::Exit{id, "o", OrderSize::base(1), std::nullopt, std::nullopt}},
        {R::Order{id, p}},
        {R::Cancel{id, "o"}},
        {R::Close{id, "o", OrderSize::base(1)}},
        {R::CloseAll{id}},
        {R::GetOrderSize{id}},
        {R::GetCurrentEquity{id}},
        {R::GetCurrentAvailableBalance{id}},
        {R::GetCurrentWalletBalance{id}},
        {R::Position{id}},
        {R::Performance{id}},
    };
}

TEST_F(RequestProtocol, EveryRequestIsAnsweredUnderItsIdByTheSameVariant) {
    const auto id = utils::new_uuid_v4();
    const auto requests = one_of_each(id);
    ASSERT_EQ(requests.size(), std::variant_size_v<R::Variant>);
    for (const StrategyRequest& request : requests) {
        SCOPED_TRACE(debug_string(request));
        EXPECT_EQ(request.id(), id);
        const StrategyResponse response = answer(request);
        EXPECT_EQ(response.id(), id);
        EXPECT_EQ(response.value.index(), request.value.index());
    }
}

TEST_F(RequestProtocol, FailuresTravelAsText) {
    const auto id = utils::new_uuid_v4();
    const StrategyResponse response = answer({R::Cancel{id, "nope"}});
    const auto* cancel = std::get_if<S::Cancel>(&response.value);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->id, id);
    ASSERT_FALSE(cancel->response);
    EXPECT_EQ(cancel->response.error(), "Order 'nope' cannot be found in the order pool");

    strategy.trader_mut().state_mut().equities.clear();
    const StrategyResponse equity = answer({R::GetCurrentEquity{id}});
    EXPECT_EQ(std::get<S::GetCurrentEquity>(equity.value).response.error(),
              "Get current equity must be called after `init`");
}

TEST_F(RequestProtocol, ValuesTravelWhole) {
    ASSERT_TRUE(std::get<S::Update>(answer({R::Update{{}, MarketDataUpdate::candle(candle(1, 100, 101, 99, 100))}})
                                        .value)
                    .response);
    OrderParams p;
    p.id = "o";
    p.side = entities::order::OrderSide::Buy;
    p.quantity = 2;
    const auto entry = std::get<S::Entry>(answer({R::Entry{{}, p}}).value);
    ASSERT_TRUE(entry.response) << entry.response.error();
    EXPECT_FALSE(entry.response->client_order_id.value.empty());
    EXPECT_EQ(std::get<S::GetCurrentWalletBalance>(answer({R::GetCurrentWalletBalance{}}).value).response.value(),
              10'000.0 - 0.2);
    EXPECT_EQ(std::get<S::Position>(answer({R::Position{}}).value).response.long_.quantity, 2.0);
    EXPECT_EQ(std::get<S::Performance>(answer({R::Performance{}}).value).response->opened_trades.size(), 1u);
}

TEST(RequestText, VariantNameThenFields) {
    const auto id = utils::new_uuid_v4();
    const std::string text = utils::uuid_text(id);
    EXPECT_EQ(debug_string(StrategyRequest{R::CloseAll{id}}), "CloseAll { id: " + text + " }");
    // An exit without prices carries both as absent, not as zero.
    const StrategyRequest exit{R::Exit{id, "o", OrderSize::base(1), std::nullopt, std::nullopt}};
    EXPECT_FALSE(std::get<R::Exit>(exit.value).tp);
    EXPECT_FALSE(std::get<R::Exit>(exit.value).sl);
    EXPECT_EQ(debug_string(exit),
              "Exit { id: " + text + ", order_id: \"o\", size: Base { value: 1.0 }, tp: None, sl: None }");
    EXPECT_EQ(debug_string(StrategyResponse{S::Close{{id, std::unexpected(std::string("no"))}}}),
              "Close { id: " + text + ", response: Err(\"no\") }");
    EXPECT_EQ(debug_string(StrategyResponse{S::CloseAll{{id, {}}}}), "CloseAll { id: " + text + ", response: Ok(()) }");
}

} // namespace
