// What an inverse follower sends for each kind of leader request, and that a
// plain follower sends the leader's request unchanged.

#include <gtest/gtest.h>

#include "server/following.hpp"
#include "zorvane/utils/uuid.hpp"

namespace zorvane::server::detail {
namespace {

using strategy::OrderParams;
using strategy::StopParams;
using strategy::strategy::StrategyRequest;
using vx_core::domain::exchanges::entities::order::Direction;
using vx_core::domain::exchanges::entities::order::OrderSide;

OrderParams order(OrderSide side, std::optional<double> limit, std::optional<StopParams> stop) {
    OrderParams params;
    params.id = "o1";
    params.side = side;
    params.quantity = 0.25;
    params.limit = limit;
    params.stop = stop;
    params.reduce = true;
    params.market_price = 99.5;
    return params;
}

struct Case {
    const char* name;
    OrderParams leader;
    OrderParams follower;
};

TEST(FollowerCopy, AnInverseFollowerFlipsTheSideAndExchangesLimitAndStop) {
    const Case cases[] = {
        {"market sell -> market buy", order(OrderSide::Sell, std::nullopt, std::nullopt),
         order(OrderSide::Buy, std::nullopt, std::nullopt)},
        {"limit buy 100 -> stop sell at 100 rising", order(OrderSide::Buy, 100.0, std::nullopt),
         order(OrderSide::Sell, std::nullopt, StopParams{100.0, Direction::Up})},
        {"limit sell 100 -> stop buy at 100 falling", order(OrderSide::Sell, 100.0, std::nullopt),
         order(OrderSide::Buy, std::nullopt, StopParams{100.0, Direction::Down})},
        {"stop-market sell at 90 -> limit buy 90", order(OrderSide::Sell, std::nullopt, StopParams{90.0, Direction::Down}),
         order(OrderSide::Buy, 90.0, std::nullopt)},
        {"stop-limit buy 101 at 100 rising -> sell 100 at 101 falling",
         order(OrderSide::Buy, 101.0, StopParams{100.0, Direction::Up}),
         order(OrderSide::Sell, 100.0, StopParams{101.0, Direction::Down})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = utils::new_uuid_v4();
        for (const bool as_entry : {true, false}) {
            StrategyRequest request = as_entry ? StrategyRequest{StrategyRequest::Entry{id, c.leader}}
                                               : StrategyRequest{StrategyRequest::Order{id, c.leader}};
            const auto copy = follower_copy(request, true);
            EXPECT_EQ(copy.id(), id);
            const auto& params = as_entry ? std::get<StrategyRequest::Entry>(copy.value).params
                                          : std::get<StrategyRequest::Order>(copy.value).params;
            EXPECT_EQ(params, c.follower);
            // A plain follower copies the leader exactly.
            const auto plain = follower_copy(request, false);
            EXPECT_EQ(as_entry ? std::get<StrategyRequest::Entry>(plain.value).params
                               : std::get<StrategyRequest::Order>(plain.value).params,
                      c.leader);
        }
    }
}

TEST(FollowerCopy, AnInverseFollowersExitExchangesTakeProfitAndStopLoss) {
    StrategyRequest request{StrategyRequest::Exit{utils::new_uuid_v4(), "e1", strategy::OrderSize::base(0.5), 120.0,
                                                  std::nullopt}};
    const auto copy = std::get<StrategyRequest::Exit>(follower_copy(request, true).value);
    EXPECT_EQ(copy.order_id, "e1");
    EXPECT_EQ(copy.size, strategy::OrderSize::base(0.5));
    EXPECT_EQ(copy.tp, std::nullopt);
    EXPECT_EQ(copy.sl, 120.0);
    const auto plain = std::get<StrategyRequest::Exit>(follower_copy(request, false).value);
    EXPECT_EQ(plain.tp, 120.0);
    EXPECT_EQ(plain.sl, std::nullopt);
}

TEST(FollowerCopy, OtherRequestsAreCopiedUnchanged) {
    StrategyRequest request{StrategyRequest::Close{utils::new_uuid_v4(), "e1", strategy::OrderSize::quote(10.0)}};
    const auto copy = std::get<StrategyRequest::Close>(follower_copy(request, true).value);
    EXPECT_EQ(copy.order_id, "e1");
    EXPECT_EQ(copy.order_size, strategy::OrderSize::quote(10.0));
}

} // namespace
} // namespace zorvane::server::detail
