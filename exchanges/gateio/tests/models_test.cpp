#include <gtest/gtest.h>

#include <string>

#include "gateio/common/ws/models.hpp"
#include "gateio/spot/rest/models.hpp"

namespace {

namespace spot_models = vx_exchanges::gateio::spot::rest::models;
namespace ent = vx_core::domain::exchanges::entities;

std::string spot_order_json(std::string_view type_member, std::string_view side, std::string_view amount,
                            std::string_view tif, std::string_view pair = "BTC_USDT") {
    return fmt::format(
        R"({{"id":"1","text":"t-x","create_time":"1","update_time":"1","create_time_ms":1,"update_time_ms":1,)"
        R"("currency_pair":"{}","status":"open",{}"account":"cross_margin","side":"{}","iceberg":"0",)"
        R"("amount":{},"price":"25","time_in_force":"{}","left":"0","filled_total":"0","fee":"0",)"
        R"("fee_currency":"BTC","point_fee":"0","gt_fee":"0","gt_discount":false,"rebated_fee":"0",)"
        R"("rebated_fee_currency":"USDT"}})",
        pair, type_member, side, amount, tif);
}

vx_core::domain::exchanges::SymbolInfoMap spot_symbols() {
    spot_models::SymbolInfoResult pair{"BTC_USDT", "BTC", "USDT", "0.2", 0.0001, 3.0, 4, 2, "tradable", 0, 0};
    return {{"BTC_USDT", spot_models::into_unified(pair, ent::Exchange::GateIoSpot)}};
}

TEST(GateIoSpotOrderRecord, ReadsEitherTypeKeyAndConvertsByTimeInForce) {
    struct Case {
        std::string json;
        double quantity;
        ent::order::OrderType::Kind kind;
    };
    const Case cases[] = {
        // An open market buy: its amount is quote, and nothing tells the base yet.
        {spot_order_json(R"("type":"market",)", "buy", "\"100\"", "ioc"), 100, ent::order::OrderType::Kind::Market},
        {spot_order_json(R"("order_type":"market",)", "sell", "3", "ioc"), 3, ent::order::OrderType::Kind::Market},
        {spot_order_json(R"("type":"limit",)", "buy", "\"0.5\"", "poc"), 0.5, ent::order::OrderType::Kind::Limit},
        {spot_order_json(R"("type":"limit",)", "buy", "\"0.5\"", "ioc"), 0.5, ent::order::OrderType::Kind::Market},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto record = vx_core::json::from_str<spot_models::OrderRecord>(c.json);
        ASSERT_TRUE(record.has_value());
        EXPECT_FALSE(record->avg_deal_price.has_value());
        auto order = spot_models::into_unified(std::move(*record), ent::Exchange::GateIoSpot, spot_symbols());
        ASSERT_TRUE(order.has_value()) << order.error();
        EXPECT_DOUBLE_EQ(*order->quantity, c.quantity);
        EXPECT_EQ(order->order_type->kind(), c.kind);
        EXPECT_EQ(order->symbol, "BTC_USDT");
        EXPECT_EQ(order->client_order_id.value, "t-x");
    }
    const auto untyped = vx_core::json::from_str<spot_models::OrderRecord>(spot_order_json("", "buy", "1", "gtc"));
    ASSERT_FALSE(untyped.has_value());
    EXPECT_NE(untyped.error().to_string().find("order_type"), std::string::npos);
}

// An ended market buy is what it bought, at the average it paid; a figure
// that is no quantity fails the record.
TEST(GateIoSpotOrderRecord, AnEndedMarketBuyIsWhatItBought) {
    const auto ended = [](std::string_view filled_amount, std::string_view filled_total,
                          std::string_view average = "") {
        std::string json = spot_order_json(R"("type":"market",)", "buy", "\"100\"", "ioc");
        json.replace(json.find(R"("status":"open")"), 15, R"("status":"closed")");
        json.replace(json.find(R"("price":"25")"), 12, R"("price":"0")");
        json.replace(json.find(R"("filled_total":"0")"), 18,
                     fmt::format(R"("filled_amount":"{}","filled_total":"{}")", filled_amount, filled_total) +
                         (average.empty() ? "" : fmt::format(R"(,"avg_deal_price":"{}")", average)));
        auto record = vx_core::json::from_str<spot_models::OrderRecord>(json);
        EXPECT_TRUE(record.has_value());
        return spot_models::into_unified(std::move(*record), ent::Exchange::GateIoSpot, spot_symbols());
    };
    auto bought = ended("0.004", "99.8");
    ASSERT_TRUE(bought) << bought.error();
    EXPECT_DOUBLE_EQ(*bought->quantity, 0.004);
    EXPECT_DOUBLE_EQ(bought->price.value_or(0), 24950.0);
    // Gate.io's own average is taken as it writes it.
    auto averaged = ended("0.0498", "1498.98", "30100");
    ASSERT_TRUE(averaged) << averaged.error();
    EXPECT_EQ(averaged->price, 30100.0);
    auto nothing = ended("0", "0");
    ASSERT_TRUE(nothing) << nothing.error();
    EXPECT_EQ(*nothing->quantity, 0.0);
    EXPECT_EQ(nothing->price, 0.0);
    const struct {
        const char* amount;
        const char* total;
        const char* average;
    } bad_figures[] = {{"abc", "1", ""}, {"-1", "1", ""}, {"0.1", "x", ""}, {"0.1", "1", "NaN"},
                        {"0.1", "1", "-10"}};
    for (const auto& [amount, total, average] : bad_figures) {
        SCOPED_TRACE(std::string(amount) + " / " + total + " / " + average);
        auto bad = ended(amount, total, average);
        ASSERT_FALSE(bad.has_value());
        EXPECT_NE(bad.error().message().find("is not a quantity"), std::string::npos) << bad.error();
    }
}

TEST(GateIoSpotOrderRecord, UnknownPairFailsTheConversion) {
    auto record = vx_core::json::from_str<spot_models::OrderRecord>(
        spot_order_json(R"("type":"limit",)", "buy", "1", "gtc", "BTC_XYZ"));
    ASSERT_TRUE(record.has_value());
    auto order = spot_models::into_unified(std::move(*record), ent::Exchange::GateIoSpot, spot_symbols());
    ASSERT_FALSE(order.has_value());
    EXPECT_EQ(order.error().message(), "Cannot find symbol info for BTC_XYZ in exchange gate_io_spot");
}

TEST(GateIoCrossMarginAccount, ShortKeysAndBalances) {
    const auto account = vx_core::json::from_str<spot_models::BalanceResultResponse>(
        R"({"locked":false,"balances":{"BTC":{"available":"2","freeze":0.5,"borrowed":"0","equity":"2.5"}},)"
        R"("total":"1","borrowed":"0","interest":"0","risk":"9","total_initial_margin":"1",)"
        R"("total_margin_balance":"2","total_maintenance_margin":"3","total_initial_margin_rate":"0",)"
        R"("total_maintenance_margin_rate":"0","total_available_margin":"4"})");
    ASSERT_TRUE(account.has_value());
    const auto balances = spot_models::into_unified(*account, ent::Exchange::GateIoSpot);
    ASSERT_EQ(balances.size(), 1u);
    EXPECT_DOUBLE_EQ(balances[0].wallet_balance, 2.5);
    EXPECT_DOUBLE_EQ(balances[0].available_balance, 2);
    EXPECT_EQ(balances[0].margin_balance, 4.0);
    const auto no_equity = vx_core::json::from_str<spot_models::BalanceInfoResult>(
        R"({"available":"2","freeze":"0","borrowed":"0"})");
    EXPECT_FALSE(no_equity.has_value());
}

TEST(GateIoOrderBookSnapshot, LevelsArePairs) {
    EXPECT_TRUE(vx_core::json::from_str<spot_models::OrderBookSnapshot>(
        R"({"id":7,"current":1,"update":1,"asks":[["2","1"]],"bids":[["1","1"]]})"));
    EXPECT_FALSE(vx_core::json::from_str<spot_models::OrderBookSnapshot>(
        R"({"id":7,"current":1,"update":1,"asks":[["2"]],"bids":[]})"));
    EXPECT_FALSE(
        vx_core::json::from_str<spot_models::OrderBookSnapshot>(R"({"current":1,"update":1,"asks":[],"bids":[]})"));
}

} // namespace

// Futures and options pushes count contracts; their quantities are the
// contracts times what one holds, counted on decimal texts as the REST
// readers count them (3 contracts of 0.1 are 0.3, not 0.30000000000000004).
TEST(GateIoContractPushSizes, ContractsTimesTheirSizeReadExactly) {
    namespace wsm = vx_exchanges::gateio::ws::models;
    struct Case {
        double multiplier, size, left;
        double quantity, filled, remain;
    };
    const Case cases[] = {
        {0.1, 3, 1, 0.3, 0.2, 0.1},
        {0.0001, -123, -23, 0.0123, 0.01, 0.0023},
        {0.001, 15, 0, 0.015, 0.015, 0.0},
        {1000, 7, 4, 7000, 3000, 4000},
        {1, -300, 0, 300, 300, 0}, // BTC_USD: one USD a contract
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiplier);
        const auto update = wsm::contract_update(ent::order::TimeInForce::GTC, 100, c.size, c.left, c.multiplier, 1,
                                                 "t-1", ent::order::OrderStatus::PartiallyFilled);
        EXPECT_EQ(update.size, c.quantity);
        EXPECT_EQ(update.filled_size, c.filled);
        EXPECT_EQ(update.remain_size, c.remain);
        EXPECT_EQ(update.side, c.size > 0 ? ent::order::OrderSide::Buy : ent::order::OrderSide::Sell);
    }

    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("ADA", "USDT");
    info.quanto_multiplier = 0.1;
    wsm::FuturesPosition position;
    position.contract = "ADA_USDT";
    position.mode = "single";
    position.size = -3;
    const auto held = wsm::into_unified(position, ent::Exchange::GateIoLinear, wsm::Settlement::Usdt,
                                        {{"ADA_USDT", info}});
    ASSERT_TRUE(held.has_value()) << held.error();
    EXPECT_EQ(held->quantity, 0.3);
}
