// The numbers a push must carry to be taken: every rule, the field named
// in the refusal, and the rate limit of the warnings.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/sane_push.hpp"
#include "vx_core/log/capture.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::senseless;
using vx_exchanges::kit::take_push;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ent::market::UnifiedOrderUpdate order() {
    ent::market::UnifiedOrderUpdate o;
    o.exchange_order_id = "1321003749386327552";
    o.client_order_id = "strategy-7";
    o.size = 0.01;
    o.filled_size = 0.01;
    o.remain_size = 0.0;
    o.price = 30000.0;
    o.exchange = ent::Exchange::BybitLinear;
    return o;
}

TEST(SanePush, OrderUpdates) {
    struct Row {
        const char* name;
        void (*spoil)(ent::market::UnifiedOrderUpdate&);
        const char* field; // "" when taken
        const char* reason;
    };
    const std::vector<Row> rows{
        {"a sane fill", [](auto&) {}, "", ""},
        {"nothing filled yet", [](auto& o) { o.filled_size = 0; o.remain_size = 0.01; }, "", ""},
        {"a market order without a size", [](auto& o) { o.size = 0; o.price = 0; }, "", ""},
        {"filled within rounding", [](auto& o) { o.filled_size = 0.1 + 0.2; o.size = 0.3; }, "", ""},
        {"NaN average price", [](auto& o) { o.price = kNaN; }, "price", "NaN is not a finite number"},
        {"infinite price", [](auto& o) { o.price = kInf; }, "price", "inf is not a finite number"},
        {"negative price", [](auto& o) { o.price = -1; }, "price", "-1 is negative"},
        {"NaN size", [](auto& o) { o.size = kNaN; }, "size", "NaN is not a finite number"},
        {"negative filled", [](auto& o) { o.filled_size = -0.01; }, "filled_size", "-0.01 is negative"},
        {"infinite remaining", [](auto& o) { o.remain_size = -kInf; }, "remain_size", "-inf is not a finite number"},
        {"filled beyond the order", [](auto& o) { o.filled_size = 1000000; }, "filled_size",
         "1000000 exceeds the order's size 0.01"},
        {"a fee in the base coin", [](auto& o) { o.base_fee = 0.00001; }, "", ""},
        {"the whole fill as fee", [](auto& o) { o.base_fee = 0.01; }, "", ""},
        {"NaN fee", [](auto& o) { o.base_fee = kNaN; }, "base_fee", "NaN is not a finite number"},
        {"negative fee", [](auto& o) { o.base_fee = -0.00001; }, "base_fee", "-1e-05 is negative"},
        {"fee beyond the fill", [](auto& o) { o.base_fee = 0.02; }, "base_fee", "0.02 exceeds the filled size 0.01"},
        {"a fee before any fill", [](auto& o) { o.filled_size = 0; o.remain_size = 0.01; o.base_fee = 0.00001; },
         "base_fee", "1e-05 exceeds the filled size 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto o = order();
        row.spoil(o);
        const auto found = senseless(o);
        if (*row.field == '\0') {
            EXPECT_FALSE(found.has_value()) << found->field << " " << found->reason;
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->field, row.field);
        EXPECT_EQ(found->reason, row.reason);
    }
}

// A spread trades at the difference of its legs' prices, which is 0 or
// below when the nearer leg is the dearer.
TEST(SanePush, SpreadPricesMayBeZeroOrNegativeButFinite) {
    auto o = order();
    o.exchange = ent::Exchange::ParadigmFutureSpreadDashboard;
    for (const double price : {-12.5, 0.0, 3.5}) {
        o.price = price;
        EXPECT_FALSE(senseless(o).has_value()) << price;
    }
    o.price = kNaN;
    ASSERT_TRUE(senseless(o).has_value());
    EXPECT_EQ(senseless(o)->field, "price");
    o.price = -2.0;
    o.filled_size = -0.01;
    ASSERT_TRUE(senseless(o).has_value());
    EXPECT_EQ(senseless(o)->field, "filled_size");

    struct Row {
        double price;
        double size;
        const char* field; // "" when taken
        const char* reason;
    };
    const std::vector<Row> rows{
        {-12.5, 1.0, "", ""},
        {0.0, 1.0, "", ""},
        {-kInf, 1.0, "asks[1].price", "-inf is not a finite number"},
        {kNaN, 1.0, "asks[1].price", "NaN is not a finite number"},
        {-12.5, -1.0, "asks[1].size", "-1 is not a finite number of at least 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        ent::market::UnifiedOrderBook book;
        book.exchange = ent::Exchange::ParadigmFutureSpreadDashboard;
        book.bids = {{-20.0, 1.0, ent::market::LevelAction::Update}};
        book.asks = {{-15.0, 1.0, ent::market::LevelAction::Update}, {row.price, row.size, ent::market::LevelAction::Update}};
        const auto found = senseless(book);
        EXPECT_EQ(found ? found->field : std::string(), row.field);
        EXPECT_EQ(found ? found->reason : std::string(), row.reason);
        // The same book on any other market refuses a price at or below 0.
        book.exchange = ent::Exchange::BybitLinear;
        EXPECT_TRUE(senseless(book).has_value());
    }
}

TEST(SanePush, PositionsKeepTheirSignButNotNonsense) {
    ent::position::UnifiedPosition short_position;
    short_position.quantity = -0.5; // a venue that signs its sizes
    short_position.value = -15000;
    short_position.entry_price = 30000;
    short_position.unrealized_pnl = -12.5;
    EXPECT_FALSE(senseless(short_position).has_value());

    auto spoiled = short_position;
    spoiled.quantity = kNaN;
    ASSERT_TRUE(senseless(spoiled).has_value());
    EXPECT_EQ(senseless(spoiled)->field, "quantity");
    spoiled = short_position;
    spoiled.entry_price = -3;
    EXPECT_EQ(senseless(spoiled)->field, "entry_price");
    spoiled = short_position;
    spoiled.cumulative_realized_pnl = kInf;
    EXPECT_EQ(senseless(spoiled)->field, "cumulative_realized_pnl");
    spoiled = short_position;
    spoiled.liquidation_price = kNaN;
    EXPECT_EQ(senseless(spoiled)->field, "liquidation_price");
}

TEST(SanePush, BalancesMayBeInDebtButFinite) {
    ent::balance::UnifiedBalance usdt;
    usdt.coin = "USDT";
    usdt.wallet_balance = -20;
    usdt.available_balance = 0;
    EXPECT_FALSE(senseless(usdt).has_value());
    usdt.available_balance = kNaN;
    ASSERT_TRUE(senseless(usdt).has_value());
    EXPECT_EQ(senseless(usdt)->field, "available_balance");
    usdt.available_balance = 0;
    usdt.margin_balance = kInf;
    EXPECT_EQ(senseless(usdt)->field, "margin_balance");
}

TEST(SanePush, BookLevels) {
    struct Row {
        double price;
        double size;
        const char* field; // "" when taken
    };
    const std::vector<Row> rows{
        {65000.5, 1.0, ""}, {65000.5, 0.0, ""},  {1e-8, 1e9, ""},      {kNaN, 1.0, "bids[1].price"},
        {kInf, 1.0, "bids[1].price"}, {0.0, 1.0, "bids[1].price"}, {-1.0, 1.0, "bids[1].price"},
        {65000.5, -1.0, "bids[1].size"}, {65000.5, kNaN, "bids[1].size"}, {65000.5, kInf, "bids[1].size"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        ent::market::UnifiedOrderBook book;
        book.bids = {{65001.0, 1.0, ent::market::LevelAction::Update}, {row.price, row.size, ent::market::LevelAction::Update}};
        book.asks = {{65002.0, 1.0, ent::market::LevelAction::Update}};
        EXPECT_EQ(vx_exchanges::kit::sane_level(row.price, row.size), *row.field == '\0');
        const auto found = senseless(book);
        EXPECT_EQ(found ? found->field : std::string(), row.field);
        std::swap(book.bids, book.asks);
        const auto on_asks = senseless(book);
        EXPECT_EQ(on_asks.has_value(), *row.field != '\0');
    }
}

TEST(SanePush, RefusalsAreWarningsNamingTheRecordAndFieldAndAreRateLimited) {
    vx_core::log::ScopedCapture logs;
    vx_core::log::RateLimited warnings(vx_core::log::Level::Warn, vx_exchanges::kit::kPushTarget);
    auto bad = order();
    bad.price = kNaN;
    EXPECT_TRUE(take_push(warnings, "bybit-linear", order()));
    EXPECT_FALSE(take_push(warnings, "bybit-linear", bad));
    EXPECT_FALSE(take_push(warnings, "bybit-linear", bad));
    const auto refused = logs->find("Refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, vx_core::log::Level::Warn);
    EXPECT_NE(refused[0].text.find("[bybit-linear]"), std::string::npos) << refused[0].text;
    EXPECT_NE(refused[0].text.find("order 1321003749386327552"), std::string::npos) << refused[0].text;
    EXPECT_NE(refused[0].text.find("price NaN is not a finite number"), std::string::npos) << refused[0].text;

    // A list is refused whole.
    ent::position::UnifiedPosition sane;
    sane.quantity = 1;
    auto senseless_one = sane;
    senseless_one.entry_price = kNaN;
    vx_core::log::RateLimited position_warnings(vx_core::log::Level::Warn, vx_exchanges::kit::kPushTarget);
    EXPECT_TRUE(take_push(position_warnings, "s", std::vector<ent::position::UnifiedPosition>{sane, sane}));
    EXPECT_FALSE(take_push(position_warnings, "s", std::vector<ent::position::UnifiedPosition>{sane, senseless_one}));
    EXPECT_EQ(logs->find("position push").size(), 1u);
}

} // namespace
