// The books' worth of a quantity at a price: the quote coin on linear
// markets, the margin coin on inverse ones.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/engine_test_support.hpp"
#include "zorvane/trader/common/statistics.hpp"
#include "zorvane/trader/common/valuation.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::testing;
using entities::order::ClientOrderId;
using entities::order::ExchangeOrderId;
using entities::order::OrderSide;
using trader::common::Valuation;
using trader::trade::OpenedTrade;

// BTCUSD_PERP: contracts of 100 USD. 2 contracts at 29,900 need
// 200 / 29,900 BTC at leverage 1, not 2 x 29,900.
TEST(Valuation, NotionalAndFee) {
    struct Case {
        const char* name;
        Valuation valuation;
        double quantity;
        double price;
        double notional;
    };
    const std::vector<Case> cases{
        {"linear: quantity x price", Valuation::linear(), 0.01, 30'000.0, 300.0},
        {"COIN-M contracts of 100 USD", Valuation::inverse(100.0), 2.0, 29'900.0, 200.0 / 29'900.0},
        {"USD quantities", Valuation::inverse(1.0), 300.0, 30'000.0, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.valuation.notional(c.quantity, c.price), c.notional);
        EXPECT_DOUBLE_EQ(c.valuation.fee(0.0005, c.quantity, c.price), 0.0005 * c.notional);
    }
    EXPECT_NEAR(Valuation::inverse(100.0).notional(2.0, 29'900.0), 0.00668896, 1e-8);
    EXPECT_TRUE(std::isinf(Valuation::inverse(100.0).notional(2.0, 0.0))) << "no margin check passes a price of 0";
}

TEST(Valuation, ProfitOfAClose) {
    struct Case {
        const char* name;
        Valuation valuation;
        OrderSide side; // of the position
        double quantity;
        double entry;
        double exit;
        double pnl;
    };
    const std::vector<Case> cases{
        {"linear long up", Valuation::linear(), OrderSide::Buy, 0.01, 30'000.0, 31'000.0, 10.0},
        {"linear short up", Valuation::linear(), OrderSide::Sell, 0.01, 30'000.0, 31'000.0, -10.0},
        // 2 x 100 x (1/29,900 - 1/31,000) BTC
        {"inverse long up", Valuation::inverse(100.0), OrderSide::Buy, 2.0, 29'900.0, 31'000.0,
         200.0 * (1.0 / 29'900.0 - 1.0 / 31'000.0)},
        {"inverse long down", Valuation::inverse(100.0), OrderSide::Buy, 2.0, 30'000.0, 29'000.0,
         200.0 * (1.0 / 30'000.0 - 1.0 / 29'000.0)},
        {"inverse short down", Valuation::inverse(1.0), OrderSide::Sell, 3'000.0, 30'000.0, 29'000.0,
         3'000.0 * (1.0 / 29'000.0 - 1.0 / 30'000.0)},
        {"inverse short up", Valuation::inverse(1.0), OrderSide::Sell, 3'000.0, 30'000.0, 31'000.0,
         3'000.0 * (1.0 / 31'000.0 - 1.0 / 30'000.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.valuation.pnl(c.side, c.quantity, c.entry, c.exit), c.pnl);
    }
    // A long's coin profit grows less than the price: 10 % up is 1/11 of the coins put in.
    EXPECT_NEAR(Valuation::inverse(1.0).pnl(OrderSide::Buy, 1'000.0, 1'000.0, 1'100.0), 1.0 / 11.0, 1e-12);
}

TEST(Valuation, EntryOfAPositionOpenedInPieces) {
    const std::vector<OpenedTrade> pieces{{"e1", 1.0, 30'000.0, minute(0), OrderSide::Buy},
                                          {"e1", 3.0, 20'000.0, minute(1), OrderSide::Buy}};
    // Linear books keep the condensed price as given.
    EXPECT_EQ(Valuation::linear().entry_price(pieces, 22'500.0), 22'500.0);
    // Inverse: 4 contracts for 1/30,000 + 3/20,000 of a contract's coin each,
    // so the whole closes at any price with the profit of its pieces.
    const Valuation inverse = Valuation::inverse(100.0);
    const double entry = inverse.entry_price(pieces, 22'500.0);
    EXPECT_DOUBLE_EQ(entry, 4.0 / (1.0 / 30'000.0 + 3.0 / 20'000.0));
    for (const double exit : {18'000.0, 25'000.0, 40'000.0}) {
        const double parts =
            inverse.pnl(OrderSide::Buy, 1.0, 30'000.0, exit) + inverse.pnl(OrderSide::Buy, 3.0, 20'000.0, exit);
        EXPECT_NEAR(inverse.pnl(OrderSide::Buy, 4.0, entry, exit), parts, 1e-15) << exit;
    }
    EXPECT_EQ(inverse.entry_price({pieces[0]}, 30'000.0), 30'000.0);
}

TEST(Valuation, SizesFromAWorthAndFromAQuoteAmount) {
    // Half an equity of 0.5 BTC at 30,000 is 0.25 BTC: 7,500 USD, 75 contracts of 100.
    EXPECT_DOUBLE_EQ(Valuation::inverse(100.0).quantity_worth(0.25, 30'000.0), 75.0);
    EXPECT_DOUBLE_EQ(Valuation::inverse(100.0).quantity_of_quote(1'000.0, 30'000.0), 10.0);
    EXPECT_DOUBLE_EQ(Valuation::inverse(1.0).quantity_of_quote(1'000.0, 30'000.0), 1'000.0);
    EXPECT_DOUBLE_EQ(Valuation::linear().quantity_worth(300.0, 30'000.0), 0.01);
    EXPECT_DOUBLE_EQ(Valuation::linear().quantity_of_quote(300.0, 30'000.0), 0.01);
}

entities::market::UnifiedSymbolInfo info_of(Exchange exchange, std::optional<double> multiplier) {
    entities::market::UnifiedSymbolInfo info;
    info.symbol = CurrencyPair("BTC", "USD");
    info.exchange = exchange;
    info.quanto_multiplier = multiplier;
    return info;
}

// The unit is the symbol information's: the contract size where the
// quantity counts COIN-M contracts, one USD where the connector gives USD
// (OKX's multiplier of 100 is its contracts' worth, already in the quantity).
TEST(Valuation, OfTheRunsMarket) {
    struct Case {
        Exchange exchange;
        std::optional<double> multiplier;
        bool inverse;
        double unit;
    };
    const std::vector<Case> cases{
        {Exchange::BinanceInverse, 100.0, true, 100.0},
        {Exchange::BinanceInverse, 10.0, true, 10.0},
        {Exchange::OkxInverse, 100.0, true, 1.0},
        {Exchange::BybitInverse, std::nullopt, true, 1.0},
        {Exchange::GateIoInverse, 1.0, true, 1.0},
        {Exchange::KucoinInverse, 1.0, true, 1.0},
        {Exchange::ZoomexInverse, std::nullopt, true, 1.0},
        {Exchange::BinanceLinear, 1.0, false, 0.0},
        {Exchange::OkxLinear, 0.01, false, 0.0},
        {Exchange::BybitSpot, std::nullopt, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.exchange));
        const auto valuation = Valuation::of_market(info_of(c.exchange, c.multiplier));
        ASSERT_TRUE(valuation) << valuation.error().message();
        EXPECT_EQ(valuation->is_inverse(), c.inverse);
        EXPECT_EQ(valuation->unit(), c.unit);
    }
    for (const std::optional<double> size : {std::optional<double>(), std::optional<double>(0.0),
                                             std::optional<double>(std::nan(""))}) {
        const auto refused = Valuation::of_market(info_of(Exchange::BinanceInverse, size));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Cannot keep the books of BTC/USD on binance_inverse in its margin coin: "
                                             "its symbol information gives no contract size");
    }
}

// The performance's profit of a closed trade, the fee on the selling leg.
TEST(Valuation, ClosedTradeProfitInTheMarginCoin) {
    const auto closed = [](double quantity, double entry, double exit, OrderSide side) {
        return trader::trade::ClosedTrade{
            "e1", ExchangeOrderId("x"), ClientOrderId("c"), quantity, entry, exit, minute(0), minute(1), side};
    };
    const Valuation coin_m = Valuation::inverse(100.0);
    const double entry_value = 200.0 / 30'000.0;
    const double exit_value = 200.0 / 31'000.0;
    // A long closed (side Sell): the coins the entry was worth less the exit's, and its fee.
    EXPECT_DOUBLE_EQ(trader::common::closed_trade_pnl(closed(2, 30'000, 31'000, OrderSide::Sell), 0.001, coin_m),
                     entry_value - exit_value * 1.001);
    // A short closed (side Buy): the other way round, the fee on the entry.
    EXPECT_DOUBLE_EQ(trader::common::closed_trade_pnl(closed(2, 30'000, 31'000, OrderSide::Buy), 0.001, coin_m),
                     exit_value - entry_value * 1.001);
    EXPECT_NEAR(trader::common::closed_trade_pnl(closed(1, 100, 110, OrderSide::Sell), 0.001), 9.89, 1e-9);
}

} // namespace
