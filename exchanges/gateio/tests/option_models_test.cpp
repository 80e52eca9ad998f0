#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "gateio/option/rest/models.hpp"

// Gate.io's options records: what reads, what does not, and their unified forms.

namespace {

namespace models = vx_exchanges::gateio::option::rest::models;
namespace ent = vx_core::domain::exchanges::entities;

std::string order_json(std::string_view status_member, std::string_view size, std::string_view tif,
                       std::string_view extra = "") {
    return fmt::format(R"({{"id":7,"user":1,"create_time":1700000000.25,{}"contract":"BTC_USDT-20300628-60000-C",)"
                       R"("size":{},"iceberg":0,"price":"0.5","is_close":false,"is_liq":false,"tif":"{}","left":0,)"
                       R"("fill_price":"0","text":"t-x","tkfr":"0.0003"{}}})",
                       status_member, size, tif, extra);
}

std::string contract_json(std::string_view underlying, std::string_view multiplier, std::string_view expiration) {
    return fmt::format(
        R"({{"is_active":true,"mark_price_round":"0.1","settle_fee_rate":"0","bid1_size":2,"taker_fee_rate":"0",)"
        R"("price_limit_fee_rate":"0","order_price_round":"0.0005","tag":"day","ref_rebate_rate":"0",)"
        R"("name":"BTC_USDT-20300628-60000-C","strike_price":"25,000","ask1_price":1,"ref_discount_rate":"0",)"
        R"("order_price_deviate":"0.5","ask1_size":-2,"mark_price_down":"0","orderbook_id":1,"is_call":false,)"
        R"("last_price":"1","mark_price":"1","underlying":"{}","create_time":0,"settle_limit_fee_rate":"0",)"
        R"("orders_limit":1,"mark_price_up":"2","position_size":0,"order_size_max":100000,"position_limit":1,)"
        R"("multiplier":"{}","order_size_min":1,"trade_size":0,"underlying_price":"1","maker_fee_rate":"0",)"
        R"("expiration_time":{},"trade_id":1,"bid1_price":"0.9","index_price":{{"nested":null}}}})",
        underlying, multiplier, expiration);
}

vx_core::domain::exchanges::SymbolInfoMap symbols(std::string_view multiplier) {
    auto contract = vx_core::json::from_str<models::SymbolInfoResult>(contract_json("BTC_USDT", multiplier, "0"));
    EXPECT_TRUE(contract.has_value()) << contract.error().to_string();
    return {{contract->name, models::into_unified(*contract).value()}};
}

TEST(GateIoOptionOrderRecord, ReadsEitherStatusKeyButNotBoth) {
    auto with_status = vx_core::json::from_str<models::OptionOrder>(order_json(R"("status":"open",)", "-2", "ioc"));
    auto with_order_status =
        vx_core::json::from_str<models::OptionOrder>(order_json(R"("order_status":"open",)", "-2", "ioc"));
    ASSERT_TRUE(with_status.has_value()) << with_status.error().to_string();
    ASSERT_TRUE(with_order_status.has_value());
    EXPECT_EQ(with_status->order_status, "open");
    EXPECT_FALSE(with_status->finish_time.has_value());
    EXPECT_DOUBLE_EQ(with_status->price, 0.5);
    const auto both = vx_core::json::from_str<models::OptionOrder>(
        order_json(R"("status":"open","order_status":"open",)", "-2", "ioc"));
    ASSERT_FALSE(both.has_value());
    EXPECT_NE(both.error().to_string().find("duplicate field `order_status`"), std::string::npos)
        << both.error().to_string();
    // The size is a number, not text.
    EXPECT_FALSE(vx_core::json::from_str<models::OptionOrder>(order_json(R"("status":"open",)", "\"-1\"", "ioc")));
    const auto finished =
        vx_core::json::from_str<models::OptionOrder>(order_json(R"("status":"finished",)", "1", "gtc",
                                                                R"(,"finish_time":"900","finish_as":"filled")"));
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->finish_time, 900.0);
}

TEST(GateIoOptionOrderRecord, ConvertsByTimeInForceAndMultiplier) {
    struct Case {
        std::string size;
        std::string tif;
        std::string multiplier;
        ent::order::OrderSide side;
        ent::order::OrderType::Kind kind;
        double quantity;
    };
    const Case cases[] = {
        {"-2", "ioc", "1", ent::order::OrderSide::Sell, ent::order::OrderType::Kind::Market, 2},
        {"5", "gtc", "0.01", ent::order::OrderSide::Buy, ent::order::OrderType::Kind::Limit, 0.05},
        {"5", "poc", "0.01", ent::order::OrderSide::Buy, ent::order::OrderType::Kind::Limit, 0.05},
        {"-3", "fok", "0.1", ent::order::OrderSide::Sell, ent::order::OrderType::Kind::Market, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + " " + c.tif);
        auto record = vx_core::json::from_str<models::OptionOrder>(order_json(R"("status":"open",)", c.size, c.tif));
        ASSERT_TRUE(record.has_value());
        auto order = models::into_unified(std::move(*record), ent::Exchange::GateIoOption, symbols(c.multiplier));
        ASSERT_TRUE(order.has_value()) << order.error();
        EXPECT_EQ(order->side, c.side);
        EXPECT_EQ(order->order_type->kind(), c.kind);
        EXPECT_EQ(*order->quantity, c.quantity);
        EXPECT_EQ(order->exchange_order_id.value, "7");
        EXPECT_EQ(order->client_order_id.value, "t-x");
        EXPECT_EQ(order->is_reduce_only, false);
    }
    auto unlisted = vx_core::json::from_str<models::OptionOrder>(order_json(R"("status":"open",)", "1", "gtc"));
    auto missing = models::into_unified(std::move(*unlisted), ent::Exchange::GateIoOption, {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "Cannot find symbol info for BTC_USDT-20300628-60000-C in exchange gate_io_option");
    // A close order of size 0 has no side: refused, not guessed.
    auto closing = vx_core::json::from_str<models::OptionOrder>(order_json(R"("status":"open",)", "0", "ioc"));
    EXPECT_FALSE(models::into_unified(std::move(*closing), ent::Exchange::GateIoOption, symbols("1")).has_value());
}

TEST(GateIoOptionContract, ReadsAndConverts) {
    auto contract = vx_core::json::from_str<models::SymbolInfoResult>(contract_json("BTC_USDT", "0.0001", "86400"));
    ASSERT_TRUE(contract.has_value()) << contract.error().to_string();
    EXPECT_DOUBLE_EQ(contract->strike_price, 25000); // "25,000"
    auto info = models::into_unified(*contract);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(info->price_precision, 4);
    EXPECT_EQ(info->quantity_precision, 4);
    EXPECT_DOUBLE_EQ(info->min_qty, 0.0001);
    EXPECT_DOUBLE_EQ(info->max_qty, 10);
    EXPECT_DOUBLE_EQ(info->max_amount, 100000);
    EXPECT_EQ(info->option_info->option_type, ent::market::OptionType::Put);
    EXPECT_EQ(info->option_info->delivery_time.time_since_epoch(), std::chrono::hours(24));
    // What the shared cache keeps reads back equal.
    auto again = vx_core::json::from_str<models::SymbolInfoResult>(vx_core::json::to_string(*contract));
    ASSERT_TRUE(again.has_value()) << again.error().to_string();
    EXPECT_EQ(models::into_unified(*again).value(), *info);

    auto no_separator = vx_core::json::from_str<models::SymbolInfoResult>(contract_json("BTCUSDT", "1", "0"));
    ASSERT_TRUE(no_separator.has_value());
    auto refused = models::into_unified(*no_separator);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Invalid symbol: BTCUSDT");
    auto far = vx_core::json::from_str<models::SymbolInfoResult>(
        contract_json("BTC_USDT", "1", "18446744073709551615"));
    ASSERT_TRUE(far.has_value());
    EXPECT_FALSE(models::into_unified(*far).has_value());

    // A bid size given as text is refused; so is a missing key, the first one named.
    auto text_size = contract_json("BTC_USDT", "1", "0");
    text_size.replace(text_size.find(R"("bid1_size":2)"), 13, R"("bid1_size":"2")");
    EXPECT_FALSE(vx_core::json::from_str<models::SymbolInfoResult>(text_size).has_value());
    auto short_one = contract_json("BTC_USDT", "1", "0");
    short_one.replace(short_one.find(R"("expiration_time":0,"trade_id":1,)"), 33, "");
    const auto missing = vx_core::json::from_str<models::SymbolInfoResult>(short_one);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().to_string().find("missing field `expiration_time`"), std::string::npos)
        << missing.error().to_string();
}

TEST(GateIoOptionPosition, ConvertsWithTheContractsMultiplier) {
    auto contract = vx_core::json::from_str<models::SymbolInfoResult>(contract_json("BTC_USDT", "0.01", "0"));
    ASSERT_TRUE(contract.has_value());
    const std::unordered_map<std::string, models::SymbolInfoResult> contracts{{contract->name, *contract}};
    const auto position_json = [](std::string_view size, std::string_view close_order) {
        return fmt::format(R"({{"contract":"BTC_USDT-20300628-60000-C","underlying":"BTC_USDT","entry_price":100,)"
                           R"("mark_iv":"0.5","mark_price":"1","underlying_price":"1","pending_orders":0,)"
                           R"("realised_pnl":"2","unrealised_pnl":"-1","gamma":"0","delta":"0","vega":"0",)"
                           R"("theta":"0","size":{},"user":1{}}})",
                           size, close_order);
    };
    auto short_one = vx_core::json::from_str<models::Position>(
        position_json("-3", R"(,"close_order":{"id":1,"price":"1.5","is_liq":true})"));
    ASSERT_TRUE(short_one.has_value()) << short_one.error().to_string();
    auto unified = models::into_unified(*short_one, ent::Exchange::GateIoOption, contracts);
    ASSERT_TRUE(unified.has_value()) << unified.error();
    EXPECT_DOUBLE_EQ(unified->quantity, 0.03);
    EXPECT_DOUBLE_EQ(unified->value, 3);
    EXPECT_DOUBLE_EQ(unified->liquidation_price, 1.5);
    EXPECT_DOUBLE_EQ(unified->unrealized_pnl, -1);
    EXPECT_EQ(unified->position_side, ent::position::PositionSide::OneWayShort);

    auto flat = vx_core::json::from_str<models::Position>(position_json("0", R"(,"close_order":null)"));
    ASSERT_TRUE(flat.has_value());
    auto flat_unified = models::into_unified(*flat, ent::Exchange::GateIoOption, contracts);
    ASSERT_TRUE(flat_unified.has_value());
    EXPECT_EQ(flat_unified->position_side, ent::position::PositionSide::OneWayLong);
    EXPECT_DOUBLE_EQ(flat_unified->liquidation_price, 0);
    EXPECT_FALSE(models::into_unified(*flat, ent::Exchange::GateIoOption, {}).has_value());
    EXPECT_FALSE(vx_core::json::from_str<models::Position>(position_json("\"1\"", "")).has_value());
}

TEST(GateIoOptionOrderBook, PricesAreText) {
    EXPECT_TRUE(vx_core::json::from_str<models::OrderBookSnapshot>(
                    R"({"asks":[{"p":"1.5","s":10}],"bids":[],"id":1,"current":1.5,"update":1})")
                    .has_value());
    EXPECT_FALSE(vx_core::json::from_str<models::OrderBookSnapshot>(
                     R"({"asks":[{"p":1.5,"s":10}],"bids":[],"id":1,"current":1.5,"update":1})")
                     .has_value());
}

} // namespace
