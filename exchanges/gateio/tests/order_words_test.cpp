#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>

#include "gateio/common/order_words.hpp"
#include "gateio/common/ws/models.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/option/ws/private/models.hpp"
#include "gateio/spot/rest/client.hpp"
#include "gateio/tests/fake_gateio_support.hpp"

// The words Gate.io may add to its orders and positions (a time in force, an
// end, a position mode): one we do not know reads as the closest unified
// meaning, and the other records of the same reply or push are never lost.

namespace {

using namespace gateio_test;
namespace gm = vx_exchanges::gateio::models;
namespace wsm = vx_exchanges::gateio::ws::models;
namespace orest = vx_exchanges::gateio::option::rest::models;
namespace opriv = vx_exchanges::gateio::option::ws::private_::models;
using LinearClient = vx_exchanges::gateio::linear::rest::client::Client;
using SpotClient = vx_exchanges::gateio::spot::rest::client::Client;
using OptionRestClient = vx_exchanges::gateio::option::rest::client::Client;
using TIF = ent::order::TimeInForce;
using ent::order::OrderStatus;

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Gate.io's four words and what they mean; anything else, its other
// spellings included, is a word we do not know. Not a name at all fails.
TEST(GateIoOrderWords, TimeInForceWords) {
    const struct {
        const char* json;
        std::optional<TIF> tif; // nullopt: the record fails
    } cases[] = {{R"("gtc")", TIF::GTC},     {R"("ioc")", TIF::IOC},     {R"("poc")", TIF::PostOnly},
                 {R"("fok")", TIF::FOK},     {R"("rpi")", TIF::UNKNOWN}, {R"("GTC")", TIF::UNKNOWN},
                 {R"("")", TIF::UNKNOWN},    {"3", std::nullopt},        {"null", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string record =
            std::string(R"({"id":"1","text":"t-a","create_time_ms":"1","update_time_ms":"1","event":"put",)"
                        R"("currency_pair":"BTC_USDT","type":"limit","side":"buy","amount":"1","price":"2",)"
                        R"("time_in_force":)") + c.json + R"(,"left":"1"})";
        auto read = vx_core::json::from_str<wsm::SpotOrder>(record);
        ASSERT_EQ(read.has_value(), c.tif.has_value()) << (read ? "" : read.error().to_string());
        if (read) {
            EXPECT_EQ(read->time_in_force, *c.tif);
        }
    }
}

// An order of a time in force we do not know rests when it has a price:
// Gate.io's market orders carry a price of 0.
TEST(GateIoOrderWords, AnUnknownTimeInForceRestsWhenPriced) {
    EXPECT_TRUE(gm::rests(TIF::GTC, 0));
    EXPECT_TRUE(gm::rests(TIF::PostOnly, 10));
    EXPECT_FALSE(gm::rests(TIF::IOC, 10));
    EXPECT_FALSE(gm::rests(TIF::FOK, 10));
    EXPECT_TRUE(gm::rests(TIF::UNKNOWN, 25000));
    EXPECT_FALSE(gm::rests(TIF::UNKNOWN, 0));
}

// Every end Gate.io documents for futures and options orders, the waiting
// words, and a word it adds later: ended unless the order's status says it
// waits, then Filled with nothing left and Cancelled with something left.
TEST(GateIoOrderWords, FinishAsGivesTheStatus) {
    const struct {
        const char* finish_as;
        const char* status;
        double left; // of a size of 10
        OrderStatus expected;
    } cases[] = {
        {"filled", "finished", 0, OrderStatus::Filled},
        {"auto_deleveraged", "finished", 0, OrderStatus::Filled},
        {"cancelled", "finished", 10, OrderStatus::Cancelled},
        {"cancelled", "finished", 4, OrderStatus::Cancelled},
        {"liquidated", "finished", 10, OrderStatus::Cancelled},
        {"ioc", "finished", 3, OrderStatus::Cancelled},
        {"reduce_only", "finished", 10, OrderStatus::Cancelled},
        {"position_closed", "finished", 10, OrderStatus::Cancelled},
        {"reduce_out", "finished", 10, OrderStatus::Cancelled},
        {"stp", "finished", 10, OrderStatus::Cancelled},
        {"poc", "finished", 10, OrderStatus::Cancelled},
        {"mmp_cancelled", "finished", 10, OrderStatus::Cancelled},
        {"_new", "open", 10, OrderStatus::Created},
        {"_update", "open", 4, OrderStatus::PartiallyFilled},
        {"open", "open", 10, OrderStatus::Created},
        {"open", "open", 4, OrderStatus::PartiallyFilled},
        {"OPEN", "", 0, OrderStatus::PartiallyFilled},
        {"FILLED", "", 0, OrderStatus::Filled},
        // Words Gate.io may add.
        {"price_protected", "finished", 0, OrderStatus::Filled},
        {"price_protected", "finished", 4, OrderStatus::Cancelled},
        {"price_protected", "finished", 10, OrderStatus::Cancelled},
        {"price_protected", "open", 10, OrderStatus::Created},
        {"price_protected", "open", 4, OrderStatus::PartiallyFilled},
        {"price_protected", "", 10, OrderStatus::Cancelled},
        {"", "", 0, OrderStatus::Filled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.finish_as) + " / " + c.status + " left " + std::to_string(c.left));
        EXPECT_EQ(gm::finish_status(c.finish_as, c.status, 10, c.left), c.expected);
        EXPECT_EQ(gm::finish_status(c.finish_as, c.status, -10, -c.left), c.expected); // a sell
    }
}

// A spot order's status comes from the push's event and what is left, so
// every end Gate.io documents for spot orders, and any it adds, is taken.
TEST(GateIoOrderWords, SpotEndsAreTakenWhateverTheirWord) {
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTC_USDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    for (const char* finish_as : {"open", "filled", "cancelled", "liquidate_cancelled", "depth_not_enough",
                                  "trader_not_enough", "small", "ioc", "poc", "fok", "stp", "unknown", "a_new_end"}) {
        for (const auto& [left, status] :
             {std::pair{"0", OrderStatus::Filled}, std::pair{"0.4", OrderStatus::Cancelled}}) {
            SCOPED_TRACE(std::string(finish_as) + " left " + left);
            const std::string push =
                std::string(R"({"time":1,"time_ms":1,"channel":"spot.orders","event":"update","result":[)"
                            R"({"id":"1","text":"t-a","create_time_ms":"1","update_time_ms":"2","event":"finish",)"
                            R"("currency_pair":"BTC_USDT","type":"limit","side":"buy","amount":"1","price":"2",)"
                            R"("time_in_force":"gtc","left":")") + left + R"(","finish_as":")" + finish_as + R"("}]})";
            auto message = vx_core::json::from_str<wsm::SpotOrderMessage>(push);
            ASSERT_TRUE(message) << message.error().to_string();
            ASSERT_TRUE(message->data && message->data->size() == 1);
            auto update = wsm::into_unified(message->data->front(), ent::Exchange::GateIoSpot, symbols);
            ASSERT_TRUE(update) << update.error();
            EXPECT_EQ(update->status, status);
        }
    }
}

TEST(GateIoOrderWords, PositionModes) {
    using Side = ent::position::PositionSide;
    const struct {
        const char* mode;
        double size;
        Side side;
    } cases[] = {{"single", 3, Side::OneWayLong},       {"single", -3, Side::OneWayShort},
                 {"single", 0, Side::OneWayLong},       {"dual_long", -3, Side::HedgeLong},
                 {"dual_short", 3, Side::HedgeShort},   {"hedge", 3, Side::HedgeLong},
                 {"hedge", -3, Side::HedgeShort},       {"split", -3, Side::OneWayShort},
                 {"split", 3, Side::OneWayLong},        {"", 0, Side::OneWayLong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.size));
        EXPECT_EQ(gm::position_side(c.mode, c.size), c.side);
    }
}

// Pushes of futures and options orders: an unknown time in force and an
// unknown end in one frame with a known order; both orders arrive.
TEST(GateIoOrderWords, PushesKeepEveryOrder) {
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    symbols["BTC_USDT"].symbol = ent::CurrencyPair("BTC", "USDT");
    symbols["BTC_USDT"].quanto_multiplier = 0.0001;
    const std::string known =
        R"({"contract":"BTC_USDT","create_time_ms":1700000000000,"fill_price":0,"finish_as":"_new",)"
        R"("finish_time_ms":1700000000001,"id":1,"is_reduce_only":false,"left":"10","price":25000,"size":"10",)"
        R"("status":"open","text":"t-a","tif":"gtc"})";
    const std::string unknown =
        replaced(replaced(replaced(replaced(replaced(known, R"("id":1)", R"("id":2)"), R"("tif":"gtc")", R"("tif":"rpi")"),
                                   R"("finish_as":"_new")", R"("finish_as":"price_protected")"),
                          R"("status":"open")", R"("status":"finished")"),
                 R"("left":"10")", R"("left":"0.5")");
    auto message = vx_core::json::from_str<wsm::FuturesOrderMessage>(
        R"({"time":1,"time_ms":1,"channel":"futures.orders","event":"update","result":[)" + known + "," + unknown + "]}");
    ASSERT_TRUE(message) << message.error().to_string();
    ASSERT_TRUE(message->data && message->data->size() == 2);
    auto first = wsm::into_unified(message->data->at(0), ent::Exchange::GateIoLinear, wsm::Settlement::Usdt, symbols);
    auto second = wsm::into_unified(message->data->at(1), ent::Exchange::GateIoLinear, wsm::Settlement::Usdt, symbols);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, OrderStatus::Created);
    EXPECT_EQ(second->status, OrderStatus::Cancelled);
    EXPECT_EQ(second->time_in_force, TIF::UNKNOWN);
    EXPECT_EQ(second->order_type, ent::order::OrderType::limit()); // priced
    EXPECT_DOUBLE_EQ(second->filled_size, 9.5 * 0.0001);
    EXPECT_DOUBLE_EQ(second->remain_size, 0.5 * 0.0001);

    vx_core::domain::exchanges::SymbolInfoMap options;
    options["BTC_USDT-20300628-60000-C"].quanto_multiplier = 0.01;
    const std::string option =
        R"({"contract":"BTC_USDT-20300628-60000-C","create_time":1700000000,"fill_price":0,)"
        R"("finish_as":"price_protected","id":3,"is_reduce_only":false,"left":0,"price":"0","size":-4,)"
        R"("status":"finished","text":"t-b","tif":"rpi","time_ms":1700000000001})";
    auto report = vx_core::json::from_str<opriv::OrderMessage>(
        R"({"time":1,"channel":"options.orders","event":"update","result":[)" + option + "]}");
    ASSERT_TRUE(report) << report.error().to_string();
    ASSERT_TRUE(report->data && report->data->size() == 1);
    auto unified = opriv::into_unified(report->data->front(), ent::Exchange::GateIoOption, options);
    ASSERT_TRUE(unified) << unified.error();
    EXPECT_EQ(unified->status, OrderStatus::Filled);
    EXPECT_EQ(unified->time_in_force, TIF::UNKNOWN);
    EXPECT_EQ(unified->order_type, ent::order::OrderType::market()); // price 0
    EXPECT_EQ(unified->side, ent::order::OrderSide::Sell);
}

// --- against the fake -----------------------------------------------------------

class GateIoOrderWordsTest : public GateIoClientTest {
protected:
    void reply(std::string_view path, std::string body) {
        fake_gateio().command(
            {{"cmd", "script"}, {"path", std::string(path)}, {"fault", boost::json::object{{"raw", std::move(body)}}}});
    }
};

// Gate.io's documented futures order, its words replaced.
std::string futures_order(std::string_view id, std::string_view tif, std::string_view finish_as,
                          std::string_view status, std::string_view left) {
    return std::string(R"({"id":)") + std::string(id) +
           R"(,"user":100000,"contract":"BTC_USDT","create_time":1546569968,"size":"6024","iceberg":0,"left":")" +
           std::string(left) + R"(","price":"3765","fill_price":"3765","mkfr":"-0.00025","tkfr":"0.00075","tif":")" +
           std::string(tif) + R"(","refu":0,"is_reduce_only":false,"is_close":false,"is_liq":false,)"
           R"("text":"t-my-custom-id","status":")" + std::string(status) + R"(","finish_time":1514764900,)"
           R"("finish_as":")" + std::string(finish_as) + R"(","stp_id":0,"stp_act":"-","amend_text":"-"})";
}

TEST_F(GateIoOrderWordsTest, FuturesRepliesKeepEveryOrder) {
    auto linear = build<LinearClient>();
    ASSERT_TRUE(linear);
    reply("/api/v4/futures/usdt/orders", "[" + futures_order("1", "gtc", "_new", "open", "6024") + "," +
                                             futures_order("2", "rpi", "_new", "open", "6000") + "]");
    auto open = run(linear->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ(open->at(0).time_in_force, TIF::GTC);
    EXPECT_EQ(open->at(1).time_in_force, TIF::UNKNOWN);
    EXPECT_EQ(open->at(1).order_type, ent::order::OrderType::limit());
    EXPECT_DOUBLE_EQ(open->at(1).quantity.value_or(0), 6024 * 0.0001);

    // An order that ended in a way Gate.io added since: finished all the same.
    const vx_core::domain::exchanges::rest_caller::OrderStateQuery& query = *linear;
    for (const auto& [left, status] : {std::pair{"0", OrderStatus::Filled}, std::pair{"24", OrderStatus::Cancelled}}) {
        SCOPED_TRACE(left);
        reply("/api/v4/futures/usdt/orders/7", futures_order("7", "fok", "price_protected", "finished", left));
        auto state = run(query.unified_order_state(ent::CurrencyPair("BTC", "USDT"), ent::order::ExchangeOrderId("7")));
        ASSERT_TRUE(state.has_value()) << vx_core::domain::exchanges::rest_caller::debug_string(state.error());
        ASSERT_TRUE(state->has_value());
        EXPECT_EQ((*state)->status, status);
        EXPECT_EQ((*state)->time_in_force, TIF::FOK);
    }

    // A position mode Gate.io adds does not fail the other positions.
    const std::string position =
        R"({"user":10000,"contract":"BTC_USDT","size":"-9440","leverage":"0","risk_limit":"100","leverage_max":"100",)"
        R"("maintenance_rate":"0.005","value":"3568.62","margin":"4.431548146258","entry_price":"3779.55",)"
        R"("liq_price":"99999999","mark_price":"3780.32","unrealised_pnl":"-0.000507486844",)"
        R"("realised_pnl":"0.045543982432","history_pnl":"0","last_close_pnl":"0","realised_point":"0",)"
        R"("history_point":"0","mode":"single","update_time":1684994406,"cross_leverage_limit":"0"})";
    reply("/api/v4/futures/usdt/positions",
          "[" + position + "," + replaced(position, R"("mode":"single")", R"("mode":"split")") + "]");
    auto positions = run(linear->unified_get_open_positions(std::nullopt, std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 2u);
    EXPECT_EQ(positions->at(0).position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_EQ(positions->at(1).position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_DOUBLE_EQ(positions->at(1).quantity, 9440 * 0.0001);
}

TEST_F(GateIoOrderWordsTest, SpotAndOptionsRepliesKeepEveryOrder) {
    auto spot = build<SpotClient>();
    auto options = build<OptionRestClient>();
    ASSERT_TRUE(spot && options);
    const std::string order =
        R"({"id":"1852454420","text":"t-abc123","amend_text":"-","create_time":"1710488334",)"
        R"("update_time":"1710488334","create_time_ms":1710488334073,"update_time_ms":1710488334074,)"
        R"("status":"open","currency_pair":"BTC_USDT","type":"limit","account":"unified","side":"buy",)"
        R"("amount":"0.001","price":"65000","time_in_force":"gtc","iceberg":"0","left":"0.001",)"
        R"("filled_amount":"0","fill_price":"0","filled_total":"0","fee":"0","fee_currency":"BTC",)"
        R"("point_fee":"0","gt_fee":"0","gt_maker_fee":"0","gt_taker_fee":"0","gt_discount":false,)"
        R"("rebated_fee":"0","rebated_fee_currency":"USDT","finish_as":"open"})";
    reply("/api/v4/spot/orders",
          "[" + order + "," + replaced(order, R"("time_in_force":"gtc")", R"("time_in_force":"rpi")") + "]");
    auto open = run(spot->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ(open->at(0).time_in_force, TIF::GTC);
    EXPECT_EQ(open->at(1).time_in_force, TIF::UNKNOWN);
    EXPECT_EQ(open->at(1).order_type, ent::order::OrderType::limit());

    const std::string option =
        R"({"id":2,"create_time":1700000000.5,"contract":"BTC_USDT-20300628-60000-C","size":3,"iceberg":0,)"
        R"("price":"125","is_close":false,"is_liq":false,"is_reduce_only":false,"tif":"gtc","left":3,)"
        R"("fill_price":"0","text":"t-c","status":"open","finish_as":"_new"})";
    reply("/api/v4/options/orders", "[" + option + "," + replaced(option, R"("tif":"gtc")", R"("tif":"rpi")") + "]");
    auto options_open = run(options->unified_get_open_orders(
        ent::CurrencyPair("BTC", "USDT"),
        ent::order::ExtraParams{{"option_delivery_date", "1908864000000"}, {"option_price", "60000"},
                                {"option_type", "call"}}));
    ASSERT_TRUE(options_open.has_value()) << options_open.error();
    ASSERT_EQ(options_open->size(), 2u);
    EXPECT_EQ(options_open->at(1).time_in_force, TIF::UNKNOWN);
}

} // namespace
