#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "market_collector/grpc/protos.hpp"

namespace {

using namespace market_collector::grpc::protos;
namespace registry = vxapi_management::registry;

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(CollectorProtos, EncodingFollowsTheWireFormat) {
    services::Candle candle;
    EXPECT_TRUE(encode(candle).empty());
    auto empty = decode<services::Candle>({});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->has_start_time() || empty->has_end_time());

    candle.set_is_closed(true);
    EXPECT_EQ(encode(candle), bytes({88, 1}));
    services::Candle open;
    open.set_open(1.5);
    EXPECT_EQ(encode(open), bytes({25, 0, 0, 0, 0, 0, 0, 248, 63}));
    open.set_open(-0.0);
    EXPECT_TRUE(encode(open).empty()) << "negative zero is the default";
    open.set_open(std::nan(""));
    EXPECT_EQ(encode(open).size(), 9u);

    services::Level level;
    level.set_action(static_cast<services::LevelAction>(-1));
    const auto encoded = encode(level);
    ASSERT_EQ(encoded.size(), 11u);
    EXPECT_EQ(encoded[0], 24);
    EXPECT_EQ(decode<services::Level>(encoded)->action(), -1);

    // Unknown field 13 is skipped; a known field with the wrong wire type fails, naming it.
    EXPECT_TRUE(decode<services::Candle>(bytes({104, 1, 88, 1})));
    const auto wrong = decode<services::Candle>(bytes({24, 1}));
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().message().find("Candle.open"), std::string::npos) << wrong.error().message();
    EXPECT_FALSE(decode<services::Trade>(bytes({10, 5, 'a'}))) << "truncated";
}

TEST(CollectorProtos, JsonForm) {
    struct Case {
        std::string name;
        std::function<std::string()> write;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"trade without a timestamp: every field, null Timestamp, enum numbers",
         [] {
             services::Trade trade;
             trade.set_id("t1");
             trade.set_exchange(services::EXCHANGE_BYBIT_LINEAR);
             trade.set_type(services::ORDER_TYPE_LIMIT);
             return *to_json(trade);
         },
         R"({"id":"t1","price":0,"quantity":0,"side":0,"type":2,"base":"","quote":"","exchange":5,"timestamp":null})"},
        {"candle with times in milliseconds, counts as integers",
         [] {
             services::Candle candle;
             candle.mutable_start_time()->set_seconds(1'700'000'000);
             candle.mutable_end_time()->set_seconds(1'700'000'059);
             candle.mutable_end_time()->set_nanos(999'000'000);
             candle.set_trade_count(5);
             candle.set_exchange(static_cast<services::Exchange>(40));
             return *to_json(candle);
         },
         R"({"start_time":"2023-11-14T22:13:20Z","end_time":"2023-11-14T22:14:19.999Z","open":0,"high":0,"low":0,)"
         R"("close":0,"volume":0,"trade_count":5,"base":"","quote":"","is_closed":false,"exchange":40})"},
        {"nanoseconds normalised, six and nine digits",
         [] {
             services::OrderBook book;
             book.mutable_last_update_time()->set_seconds(1);
             book.mutable_last_update_time()->set_nanos(-1000);
             book.add_bids()->set_price(2.5);
             return *to_json(book);
         },
         R"({"base":"","quote":"","last_update_time":"1970-01-01T00:00:00.999999Z","last_update_id":0,)"
         R"("bids":[{"price":2.5,"quantity":0,"action":0}],"asks":[],"type":0,"exchange":0})"},
        {"nested subscription entries and maps",
         [] {
             services::CandleSubscription record;
             auto* entry = record.add_exchanges();
             entry->set_exchange(services::EXCHANGE_OKX_SPOT);
             entry->set_interval("1m");
             (*entry->mutable_params())["k"] = "v";
             return *to_json(record);
         },
         R"({"exchanges":[{"exchange":9,"base":"","quote":"","interval":"1m","params":{"k":"v"}}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), c.expected);
    }
}

TEST(CollectorProtos, JsonReading) {
    struct Case {
        std::string name;
        std::string text;
        std::string error; // empty: reads
    };
    const std::string trade_rest = R"("price":1,"quantity":2,"side":1,"type":2,"base":"B","quote":"Q","exchange":5)";
    const std::vector<Case> cases = {
        {"missing timestamp is absent", R"({"id":"x",)" + trade_rest + "}", ""},
        {"null timestamp is absent", R"({"id":"x",)" + trade_rest + R"(,"timestamp":null})", ""},
        {"timestamp with an offset", R"({"id":"x",)" + trade_rest + R"(,"timestamp":"2024-01-01T02:00:00.5+02:00"})", ""},
        {"missing id", "{" + trade_rest + "}", "missing field `id`"},
        {"camel-case key is not the field", R"({"Id":"x",)" + trade_rest + "}", "missing field `id`"},
        {"key twice", R"({"id":"x","id":"y",)" + trade_rest + "}", "duplicate field `id`"},
        {"unparsable timestamp", R"({"id":"x",)" + trade_rest + R"(,"timestamp":"yesterday"})",
         "Failed to parse yesterday as datetime: "},
        {"enum as its name", R"({"id":"x","price":1,"quantity":2,"side":"Buy","type":2,"base":"B","quote":"Q","exchange":5})",
         "invalid type: string"},
        {"enum beyond 32 bits", R"({"id":"x","price":1,"quantity":2,"side":4294967296,"type":2,"base":"B","quote":"Q","exchange":5})",
         "expected i32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto trade = from_json<services::Trade>(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(trade) << trade.error().message();
            EXPECT_EQ(trade->price(), 1);
            EXPECT_EQ(trade->type(), services::ORDER_TYPE_LIMIT);
        } else {
            ASSERT_FALSE(trade);
            EXPECT_NE(trade.error().message().find(c.error), std::string::npos) << trade.error().message();
        }
    }
    auto offset = from_json<services::Trade>(R"({"id":"x",)" + trade_rest + R"(,"timestamp":"2024-01-01T02:00:00.5+02:00"})");
    EXPECT_EQ(offset->timestamp().seconds(), 1'704'067'200);
    EXPECT_EQ(offset->timestamp().nanos(), 500'000'000);

    auto level = from_json<services::Level>(R"({"price":1.5,"quantity":2,"action":"Add"})");
    EXPECT_FALSE(level);
    auto depth = from_json<services::OrderBookSubscription>(R"({"exchanges":[{"exchange":1,"base":"","quote":"","depth":-1,"speed":0}]})");
    EXPECT_FALSE(depth);
}

TEST(CollectorProtos, TextFormNamesEnumValues) {
    services::Level level;
    level.set_price(1.5);
    level.set_action(services::LEVEL_ACTION_ADD);
    EXPECT_EQ(debug_string(level), "Level { price: 1.5, quantity: 0, action: Add }");
    services::AggregatedOrderBook book;
    auto* entry = book.add_order_books();
    entry->set_exchange(services::EXCHANGE_GATEIO_SPOT_MARGIN);
    entry->set_depth(3);
    EXPECT_EQ(debug_string(book), "AggregatedOrderBook { order_books: [OrderBook { best_bid: 0, bids: [], best_ask: 0, "
                                  "asks: [], spread: 0, depth: 3, exchange: GateioSpotMargin }] }");
    services::Trade trade;
    trade.set_exchange(static_cast<services::Exchange>(40));
    trade.set_type(services::ORDER_TYPE_STOP_MARKET);
    const auto text = debug_string(trade);
    EXPECT_NE(text.find("type: StopMarket"), std::string::npos) << text;
    EXPECT_NE(text.find("exchange: 40"), std::string::npos) << text;
    EXPECT_NE(text.find("timestamp: None"), std::string::npos) << text;
}

TEST(CollectorProtos, TheNineTopLevelMessagesAreRegisteredForAny) {
    const std::vector<std::string> names = {"Candle", "Trade", "OrderBook", "AggregatedOrderBook", "Level",
                                            "CandleSubscription", "OrderBookSubscription", "TradeSubscription",
                                            "AggregatedOrderBookSubscription"};
    const auto urls = registered_type_urls();
    ASSERT_EQ(urls.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(urls[i], "type.googleapis.com/vx.market_collector.services." + names[i]);
        EXPECT_NE(registry::find_decoder(urls[i]), nullptr);
        EXPECT_EQ(registry::find_reader(urls[i]).result, registry::ReaderLookup::Result::Found);
    }
    EXPECT_EQ(registry::find_decoder("type.googleapis.com/vx.market_collector.services.CandleSubscription.Exchange"),
              nullptr)
        << "nested messages have no identity";
    EXPECT_EQ(make_registered(services::CandleSubscription::Exchange()), nullptr);

    // An Any round trip: bytes in, the message's JSON with "@type" first, and back.
    services::Candle candle;
    candle.set_close(105);
    candle.set_base("BTC");
    google::protobuf::Any any;
    any.set_type_url(std::string(urls[0]));
    const auto encoded = encode(candle);
    any.set_value(std::string(encoded.begin(), encoded.end()));
    auto unpacked = registry::unpack_any(any);
    ASSERT_TRUE(unpacked) << unpacked.error().message();
    EXPECT_EQ((*unpacked)->proto_name(), "Candle");
    EXPECT_EQ((*unpacked)->proto_package(), "vx.market_collector.services");
    EXPECT_EQ((*unpacked)->debug_string().substr(0, 9), "Candle { ");
    vxapi_management::JsonWriter writer;
    ASSERT_TRUE(registry::write_any_json(any, writer));
    const std::string json = std::move(writer).take();
    EXPECT_EQ(json.substr(0, 72), R"({"@type":"type.googleapis.com/vx.market_collector.services.Candle","star)");
    EXPECT_NE(json.find(R"("close":105)"), std::string::npos);
    auto parsed = vxapi_management::parse_json(json);
    ASSERT_TRUE(parsed);
    auto back = registry::read_any_json(*parsed);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->value(), any.value());
}

} // namespace
