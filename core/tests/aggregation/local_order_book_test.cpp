#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vx_core/domain/exchanges/aggregation/local_order_book.hpp"

namespace {

using namespace vx_core::domain::exchanges::local_order_book;
using Action = LevelAction;

Level lv(double price, double quantity, Action action = Action::Update) { return Level{price, quantity, action}; }

struct Step {
    Level level;
    bool is_ask = false;
};

struct BookCase {
    std::string name;
    std::uint8_t price_precision;
    std::uint8_t quantity_precision;
    std::vector<Step> steps;
    std::vector<Level> bids;
    std::vector<Level> asks;
};

std::vector<BookCase> cases() {
    return {
        {"prices below the tick share a level", 2, 3,
         {{lv(100.05, 1)}, {lv(100.050001, 2)}, {lv(100.049, 3)}, {lv(100.051, 4)}},
         {lv(100.05, 4)}, {}},
        {"precision 0 rounds to whole prices, halves away from zero", 0, 0,
         {{lv(99.5, 1)}, {lv(100.4, 2)}, {lv(98.49, 3)}},
         {lv(100, 2), lv(98, 3)}, {}},
        {"add accumulates on the scaled quantity", 2, 3,
         {{lv(10, 2, Action::Add), true}, {lv(10, 1.5, Action::Add), true}},
         {}, {lv(10, 3.5, Action::Add)}},
        {"remove takes away", 2, 3,
         {{lv(10, 3.5, Action::Add)}, {lv(10, 1, Action::Remove)}},
         {lv(10, 2.5, Action::Remove)}, {}},
        {"remove of everything deletes the level", 2, 3,
         {{lv(10, 3.5, Action::Add)}, {lv(9, 1)}, {lv(10, 3.5, Action::Remove)}},
         {lv(9, 1)}, {}},
        {"remove of more than stored deletes the level", 2, 3,
         {{lv(10, 2)}, {lv(10, 5, Action::Remove)}},
         {}, {}},
        {"remove on a free price changes nothing", 2, 3,
         {{lv(10, 2)}, {lv(11, 5, Action::Remove)}},
         {lv(10, 2)}, {}},
        {"update replaces", 2, 3,
         {{lv(10, 3), true}, {lv(10, 7), true}},
         {}, {lv(10, 7)}},
        {"update to a negative quantity deletes", 2, 3,
         {{lv(10, 3), true}, {lv(10, -1), true}},
         {}, {}},
        {"zero deletes whatever the action, either sign", 1, 1,
         {{lv(10, 1)}, {lv(11, 1)}, {lv(10, 0, Action::Add)}, {lv(11, -0.0, Action::Remove)}, {lv(12, 0)}},
         {}, {}},
        {"sides are independent and ordered", 1, 1,
         {{lv(99.5, 1)}, {lv(100, 2)}, {lv(101, 3), true}, {lv(100.5, 4), true}},
         {lv(100, 2), lv(99.5, 1)}, {lv(100.5, 4), lv(101, 3)}},
        {"a snapshot level crossing the other side is kept as sent", 0, 0,
         {{lv(100, 1)}, {lv(99, 1), true}},
         {lv(100, 1)}, {lv(99, 1)}},
    };
}

TEST(LocalOrderBook, AppliesLevels) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        LocalOrderBook book(c.price_precision, c.quantity_precision);
        for (const auto& step : c.steps)
            book.update(step.level, step.is_ask);
        EXPECT_EQ(book.bids(), c.bids);
        EXPECT_EQ(book.asks(), c.asks);
    }
}

TEST(LocalOrderBook, BestLevelsAndSpread) {
    LocalOrderBook book(1, 3);
    EXPECT_FALSE(book.best_bid());
    EXPECT_FALSE(book.best_ask());
    EXPECT_FALSE(book.spread());
    book.update(lv(99.5, 1), false);
    book.update(lv(100, 2), false);
    EXPECT_FALSE(book.spread()) << "one side only";
    book.update(lv(100.5, 3), true);
    book.update(lv(101, 4), true);
    EXPECT_EQ(book.best_bid(), lv(100, 2));
    EXPECT_EQ(book.best_ask(), lv(100.5, 3));
    ASSERT_TRUE(book.spread());
    EXPECT_DOUBLE_EQ(*book.spread(), 0.5);

    // A cut keeps the best levels of each side.
    EXPECT_EQ(book.bids(1), std::vector<Level>{lv(100, 2)});
    EXPECT_EQ(book.asks(0), std::vector<Level>{});
    std::vector<double> prices;
    book.visit_asks(5, [&](double price, double) { prices.push_back(price); });
    EXPECT_EQ(prices, (std::vector<double>{100.5, 101}));
}

TEST(LocalOrderBook, ResetKeepsThePrecisions) {
    LocalOrderBook book(2, 3);
    book.update(lv(1.234, 1.0001), false);
    book.update(lv(2, 1), true);
    book.reset();
    EXPECT_TRUE(book.bids().empty());
    EXPECT_TRUE(book.asks().empty());
    book.update(lv(1.234, 1.0001), false);
    EXPECT_EQ(book.bids(), std::vector<Level>{lv(1.23, 1.0)});
}

TEST(LocalOrderBook, ScalingSaturatesAndIgnoresNaN) {
    EXPECT_EQ(scale_value(std::numeric_limits<double>::quiet_NaN(), 100.0), 0);
    EXPECT_EQ(scale_value(1e300, 1.0), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(scale_value(-1e300, 1.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(scale_value(-2.5, 1.0), -3);
    EXPECT_EQ(scale_of(0), 1.0);
    EXPECT_EQ(scale_of(9), 1e9);
    EXPECT_EQ(scale_of(200), scale_of(kMaxPrecision));

    // A level past the integer range stays one level and reads back finite.
    LocalOrderBook book(2, 2);
    book.update(lv(1e300, 1), true);
    book.update(lv(2e300, 1, Action::Add), true);
    ASSERT_EQ(book.ask_count(), 1u);
    EXPECT_TRUE(std::isfinite(book.best_ask()->price));
}

} // namespace
