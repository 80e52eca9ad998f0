#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vx_core/domain/exchanges/entities/order/direction.hpp"
#include "vx_core/domain/exchanges/entities/order/order_side.hpp"
#include "vx_core/domain/exchanges/entities/order/order_status.hpp"
#include "vx_core/domain/exchanges/entities/order/order_type.hpp"
#include "vx_core/domain/exchanges/entities/order/spot_margin_type.hpp"
#include "vx_core/domain/exchanges/entities/order/time_in_force.hpp"
#include "vx_core/domain/exchanges/entities/order/trigger_by_type.hpp"
#include "vx_core/json/json.hpp"

namespace {

using namespace vx_core::domain::exchanges::entities;
using namespace vx_core::domain::exchanges::entities::order;
namespace json = vx_core::json;
using Kind = OrderType::Kind;

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

TEST(OrderStatus, ReaderSpellings) {
    struct Case {
        std::string_view name;
        std::optional<OrderStatus> expected;
    };
    const Case cases[] = {
        {"New", OrderStatus::Created},
        {"live", OrderStatus::Created},
        {"PENDING", OrderStatus::Created},
        {"PENDING_FILL", OrderStatus::Created},
        {"PENDING_NEW", OrderStatus::Rejected},
        {"match", OrderStatus::PartiallyFilled},
        {"partially_filled_canceled", OrderStatus::PartiallyFilledCancelled},
        {"CLOSED", OrderStatus::Filled},
        {"done", OrderStatus::Filled},
        {"EXPIRED", OrderStatus::Cancelled},
        {"canceled", OrderStatus::Cancelled},
        {"update", OrderStatus::Updated},
        {"useless_status", OrderStatus::UselessStatus},
        {"rejected", std::nullopt},
        {"Canceled", std::nullopt},
        {"Live", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order_status_from_name(c.name), c.expected);
        const auto read = json::from_str<OrderStatus>(quoted(c.name));
        EXPECT_EQ(read.has_value(), c.expected.has_value());
    }
    for (std::size_t i = 0; i < 14; ++i) {
        const auto status = static_cast<OrderStatus>(i);
        EXPECT_EQ(json::from_str<OrderStatus>(json::to_string(status)), status);
    }
    const auto bad = json::from_str<OrderStatus>("\"rejected\"");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "unknown variant `rejected`, expected one of `Created`, `PartiallyFilled`, `PartiallyFilledCancelled`, "
              "`Filled`, `Cancelled`, `Untriggered`, `Triggered`, `Deactivated`, `Active`, `Rejected`, `Updated`, "
              "`CancelRejected`, `ReplaceRejected`, `UselessStatus`");
}

TEST(TimeInForce, ReaderSpellings) {
    struct Case {
        std::string_view name;
        std::optional<TimeInForce> expected;
    };
    const Case cases[] = {
        {"GoodTillCancel", TimeInForce::GTC}, {"GOOD_TILL_CANCELED", TimeInForce::GTC},
        {"IMMEDIATE_OR_CANCEL", TimeInForce::IOC}, {"FillOrKill", TimeInForce::FOK},
        {"GTX", TimeInForce::PostOnly},       {"poc", TimeInForce::PostOnly},
        {"postonly", TimeInForce::PostOnly},  {"unknown", TimeInForce::UNKNOWN},
        {"post_only", std::nullopt},          {"FILL_OR_KILL", std::nullopt},
        {"Gtc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(time_in_force_from_name(c.name), c.expected);
    }
    const auto bad = json::from_str<TimeInForce>("\"post_only\"");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "unknown variant `post_only`, expected one of `GTC`, `IOC`, `FOK`, `PostOnly`, `UNKNOWN`");
    EXPECT_EQ(json::to_string(TimeInForce::PostOnly), "\"PostOnly\"");
}

TEST(OrderSideAndDirection, ReadersAndTexts) {
    EXPECT_EQ(order_side_from_name("BUY"), OrderSide::Buy);
    EXPECT_EQ(order_side_from_name("sell"), OrderSide::Sell);
    EXPECT_EQ(order_side_from_name("bUY"), std::nullopt);
    EXPECT_EQ(opposite(OrderSide::Buy), OrderSide::Sell);
    EXPECT_EQ(opposite(Direction::Down), Direction::Up);
    EXPECT_EQ(as_string(Direction::Up), "up");
    EXPECT_EQ(json::to_string(Direction::Down), "\"Down\"");
    EXPECT_FALSE(json::from_str<Direction>("\"up\""));
    EXPECT_EQ(json::from_str<TriggerByType>("\"MarkPrice\""), TriggerByType::MarkPrice);
    EXPECT_FALSE(json::from_str<TriggerByType>("\"markprice\""));
    EXPECT_EQ(json::to_string(TriggerByType::UNKNOWN), "\"UNKNOWN\"");
}

TEST(OrderType, ReaderSpellings) {
    struct Case {
        std::string_view name;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {"MARKET", Kind::Market},          {"limit", Kind::Limit},
        {"STOP_MARKET", Kind::StopMarket}, {"stop_limit", Kind::StopLimit},
        {"post_only", Kind::LimitMaker},   {"LIMIT_MAKER", Kind::LimitMaker},
        {"Block trade-Limit", Kind::BlockTradeLimit}, {"BlockTrade", Kind::BlockTrade},
        {"limit_maker", std::nullopt},     {"BLOCK_TRADE", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order_type_kind_from_name(c.name), c.expected);
    }
}

TEST(OrderType, ToExchangeFormat) {
    const OrderType stop_market = OrderType::stop_market(Direction::Up, 100.0);
    const OrderType stop_limit = OrderType::stop_limit(Direction::Down, 90.0);
    struct Case {
        OrderType type;
        Exchange exchange;
        std::string_view expected;
    };
    const Case cases[] = {
        {stop_limit, Exchange::BinanceLinear, "STOP"},
        {stop_market, Exchange::BinanceLinear, "STOP_MARKET"},
        {OrderType::limit_maker(), Exchange::BinanceLinear, "LIMITMAKER"},
        {OrderType::block_trade_limit(), Exchange::BinanceSpot, "BLOCKTRADELIMIT"},
        {stop_market, Exchange::ZoomexLinear, "Market"},
        {stop_limit, Exchange::ZoomexInverse, "Limit"},
        {stop_market, Exchange::KucoinLinear, "market"},
        {stop_limit, Exchange::KucoinSpot, "limit"},
        {stop_market, Exchange::OkxSpot, "conditional"},
        {stop_limit, Exchange::OkxSpot, "conditional"},
        {OrderType::limit_maker(), Exchange::OkxLinear, "limitmaker"},
        {stop_market, Exchange::ParadigmFutureSpreadDashboard, "STOPMARKET"},
        {stop_limit, Exchange::GateIoSpot, "stoplimit"},
        {stop_limit, Exchange::GateIoLinear, "StopLimit"},
        {OrderType::market(), Exchange::BybitLinear, "Market"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:?} on {}", c.type, c.exchange));
        EXPECT_EQ(to_exchange_format(c.type, c.exchange), c.expected);
    }
}

TEST(OrderVocabulary, SideTimeInForceAndBorrowPerVenue) {
    EXPECT_EQ(to_exchange_format(OrderSide::Buy, Exchange::GateIoSpot), "buy");
    EXPECT_EQ(to_exchange_format(OrderSide::Buy, Exchange::GateIoLinear), "Buy");
    EXPECT_EQ(to_exchange_format(OrderSide::Sell, Exchange::BinanceSpotMargin), "SELL");
    EXPECT_EQ(to_exchange_format(OrderSide::Sell, Exchange::ZoomexInverse), "Sell");

    EXPECT_EQ(to_exchange_format(TimeInForce::PostOnly, Exchange::BinanceLinear), "GTX");
    EXPECT_EQ(to_exchange_format(TimeInForce::PostOnly, Exchange::BinanceOption), "PostOnly");
    EXPECT_EQ(to_exchange_format(TimeInForce::PostOnly, Exchange::BinanceSpotMargin), "PostOnly");
    EXPECT_EQ(to_exchange_format(TimeInForce::PostOnly, Exchange::ParadigmFutureSpreadDashboard),
              "GOOD_TILL_CANCELED");
    EXPECT_EQ(to_exchange_format(TimeInForce::IOC, Exchange::ParadigmFutureSpreadDashboard), "IMMEDIATE_OR_CANCEL");
    EXPECT_EQ(to_exchange_format(TimeInForce::FOK, Exchange::ParadigmFutureSpreadDashboard), "FOK");

    EXPECT_EQ(to_exchange_format(SpotMarginType::AutoRepay, Exchange::BybitSpotMargin), "true");
    EXPECT_EQ(to_exchange_format(SpotMarginType::AutoRepay, Exchange::BybitSpot), "auto_repay");
    EXPECT_EQ(to_exchange_format(SpotMarginType::AutoBorrow, Exchange::BinanceSpotMargin), "AUTO_BORROW");
    EXPECT_EQ(to_exchange_format(SpotMarginType::AutoBorrow, Exchange::OkxSpotMargin), "auto_borrow");
}

TEST(OrderType, EqualityComparesTriggerAsFloat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(OrderType::stop_market(Direction::Up, nan), OrderType::stop_market(Direction::Up, nan));
    EXPECT_EQ(OrderType::stop_market(Direction::Up, 0.0), OrderType::stop_market(Direction::Up, -0.0));
    EXPECT_NE(OrderType::stop_market(Direction::Up, 1.0), OrderType::stop_market(Direction::Down, 1.0));
    EXPECT_NE(OrderType::stop_market(Direction::Up, 1.0), OrderType::stop_limit(Direction::Up, 1.0));
    EXPECT_EQ(OrderType::market(), OrderType::market());
    EXPECT_EQ(fmt::format("{:?}", OrderType::stop_limit(Direction::Down, 100.0)),
              "StopLimit { trigger_direction: Down, trigger_price: 100.0 }");
    EXPECT_EQ(fmt::format("{}", OrderType::stop_limit(Direction::Down, 100.0)), "StopLimit");
}

TEST(OrderType, Json) {
    EXPECT_EQ(json::to_string(OrderType::market()), "\"Market\"");
    const OrderType stop = OrderType::stop_market(Direction::Up, 100.5);
    const std::string text = json::to_string(stop);
    EXPECT_EQ(text, R"({"StopMarket":{"trigger_direction":"Up","trigger_price":100.5}})");
    EXPECT_EQ(json::from_str<OrderType>(text), stop);

    struct Case {
        std::string_view text;
        std::optional<OrderType> expected;
        std::string_view error;
    };
    const Case cases[] = {
        {R"("STOP_LIMIT")", std::nullopt, "invalid type: unit variant, expected struct variant"},
        {R"({"Limit":null})", OrderType::limit(), ""},
        {R"({"StopLimit":["Down",7]})", OrderType::stop_limit(Direction::Down, 7), ""},
        {R"({"stop_market":{"trigger_price":3,"trigger_direction":"Down","x":1}})",
         OrderType::stop_market(Direction::Down, 3), ""},
        {R"({"StopMarket":"Up"})", std::nullopt,
         "invalid type: string \"Up\", expected struct variant OrderType::StopMarket"},
        {R"({"StopMarket":{"trigger_direction":"Up"}})", std::nullopt, "missing field `trigger_price`"},
        {R"("limit_maker")", std::nullopt,
         "unknown variant `limit_maker`, expected one of `Market`, `Limit`, `StopMarket`, `StopLimit`, `LimitMaker`, "
         "`BlockTrade`, `BlockTradeLimit`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = json::from_str<OrderType>(c.text);
        if (c.expected) {
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.expected);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), c.error);
        }
    }
}

} // namespace
