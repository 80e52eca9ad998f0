// Gate.io's options public stream: its records as Gate.io writes them, their
// unified forms, and against the fake Gate.io the order book that starts
// from the REST book and follows the pushes, trades, tickers and refusals.

#include <chrono>
#include <string>
#include <thread>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "gateio/option/ws/private/client.hpp"
#include "gateio/option/ws/public/client.hpp"
#include "gateio/tests/ws/gateio_streams.hpp"
#include "kit/testing/book_restart.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace md = vx_core::domain::exchanges::market_data;
namespace option_ws = vx_exchanges::gateio::option::ws::public_::client;
namespace public_models = vx_exchanges::gateio::option::ws::public_::models;
using gateio_test::fake_gateio;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;

// The fake lists this call (expiring 2030-06-28 08:00 UTC) and its put.
constexpr std::string_view kContract = "BTC_USDT-20300628-60000-C";
constexpr std::string_view kPutContract = "BTC_USDT-20300628-60000-P";
const ent::CurrencyPair kUnified{"BTC", "USDT-20300628-60000-C"};

md::SubscriptionParams option_params(std::string type = "call") {
    return {{"option_delivery_date", "1908864000000"}, {"option_price", "60000"}, {"option_type", std::move(type)}};
}

vx_core::domain::exchanges::SymbolInfoMap symbols(std::optional<double> strike = 60000.0) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USDT");
    if (strike) {
        ent::market::UnifiedOptionInfo option;
        option.price = *strike;
        option.option_type = ent::market::OptionType::Call;
        option.delivery_time = *vx_core::utils::time::get_datetime_from_millis(1711699200000); // 2024-03-29 08:00
        info.option_info = option;
    }
    info.exchange = ent::Exchange::GateIoOption;
    return {{std::string(kContract), info}};
}

// --- records and conversions ---------------------------------------------------

constexpr std::string_view kTicker =
    R"({"name":"BTC_USDT-20300628-60000-C","last_price":"125","mark_price":"126","index_price":%INDEX%,)"
    R"("position_size":10,"bid1_size":5,"ask1_size":-5,"bid1_price":"124","ask1_price":"127","vega":"2.5",)"
    R"("theta":"-1.5",%RHO%"gamma":"0.0001","delta":"0.45","mark_iv":"0.61","bid_iv":"0.6","ask_iv":"0.62",)"
    R"("leverage":"12.5"})";

std::string ticker_frame(std::string index, std::string rho, std::string_view last = R"("125")") {
    std::string data(kTicker);
    data.replace(data.find("%INDEX%"), 7, index);
    data.replace(data.find("%RHO%"), 5, rho);
    data.replace(data.find(R"("last_price":"125")"), 18, std::string(R"("last_price":)") + std::string(last));
    return R"({"time":1700000000,"time_ms":1700000000123,"channel":"options.contract_tickers","event":"update","result":)" +
           data + "}";
}

std::string book_frame(std::string_view levels) {
    return std::string(R"({"time":1,"time_ms":1,"channel":"options.order_book_update","event":"update","result":)") +
           R"({"t":1700000000000,"e":"order_book_update","E":1700000000,"s":"BTC_USDT-20300628-60000-C","U":5,"u":7,)" +
           std::string(levels) + "}}";
}

std::string trade_frame(std::string_view times) {
    return std::string(R"({"time":1,"time_ms":1,"channel":"options.trades","event":"update","result":[{"size":-3,)") +
           R"("id":42,)" + std::string(times) +
           R"("price":125.5,"contract":"BTC_USDT-20300628-60000-C","underlying":"BTC_USDT"}]})";
}

TEST(GateIoOptionRecords, ReadAsGateIoWritesThemAndNothingLooser) {
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    const std::vector<Case> tickers{
        {"index null, rho blank", ticker_frame("null", R"("rho":"",)"), true},
        {"index with thousands commas", ticker_frame(R"("1,000.5")", R"("rho":0.1,)"), true},
        {"index as a number", ticker_frame("30000", R"("rho":null,)"), true},
        {"rho missing", ticker_frame("null", ""), false},
        {"a price as a bare number", ticker_frame("null", R"("rho":"",)", "125"), false},
    };
    for (const auto& c : tickers)
        EXPECT_EQ(vx_core::json::from_str<public_models::TickerMessage>(c.text).has_value(), c.reads) << c.what;

    const std::vector<Case> books{
        {"levels as Gate.io writes them", book_frame(R"("b":[{"p":"124.5","s":3}],"a":[])"), true},
        {"a fractional size", book_frame(R"("b":[{"p":"124.5","s":1.5}],"a":[])"), false},
        {"a negative size", book_frame(R"("b":[{"p":"124.5","s":-1}],"a":[])"), false},
        {"a price as a number", book_frame(R"("b":[{"p":10,"s":1}],"a":[])"), false},
    };
    for (const auto& c : books)
        EXPECT_EQ(vx_core::json::from_str<public_models::BookMessage>(c.text).has_value(), c.reads) << c.what;

    const std::vector<Case> trades{
        {"snake-case times", trade_frame(R"("create_time":1700000000,"create_time_ms":1700000000500,)"), true},
        {"camel-case times", trade_frame(R"("createTime":1700000000,"createTimeMs":1700000000500,)"), true},
        {"both keys of one field",
         trade_frame(R"("create_time":1,"createTime":1,"create_time_ms":1700000000500,)"), false},
    };
    for (const auto& c : trades)
        EXPECT_EQ(vx_core::json::from_str<public_models::TradeMessage>(c.text).has_value(), c.reads) << c.what;
}

TEST(GateIoOptionConversions, TheOptionSymbolCarriesExpiryStrikeAndKind) {
    struct Case {
        std::optional<double> strike;
        std::string quote;
    };
    for (const auto& c : {Case{60000.0, "USDT-20240329-60000-C"}, Case{0.5, "USDT-20240329-0.5-C"},
                          Case{1250.5, "USDT-20240329-1250.5-C"}, Case{std::nullopt, "USDT"}}) {
        auto pair = public_models::option_symbol(std::string(kContract), symbols(c.strike));
        ASSERT_TRUE(pair);
        EXPECT_EQ(*pair, ent::CurrencyPair("BTC", c.quote));
    }
    auto unknown = public_models::option_symbol("ETH_USDT-20240329-3000-P", symbols());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "cannot find symbol info for symbol: ETH_USDT-20240329-3000-P");
}

TEST(GateIoOptionConversions, RecordsBecomeUnifiedRecords) {
    const auto info = symbols();
    auto book = vx_core::json::from_str<public_models::BookMessage>(book_frame(R"("b":[{"p":"124.5","s":3}],"a":[])"));
    ASSERT_TRUE(book);
    auto unified = public_models::into_unified(*book, info);
    ASSERT_TRUE(unified) << unified.error().message();
    EXPECT_EQ(unified->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(unified->last_update_id, 7u);
    ASSERT_EQ(unified->bids.size(), 1u);
    EXPECT_EQ(unified->bids[0].quantity, 3.0);
    EXPECT_TRUE(unified->asks.empty());
    EXPECT_EQ(unified->exchange, ent::Exchange::GateIoOption);

    book->event = "subscribe";
    auto refused = public_models::into_unified(*book, info);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid data type: subscribe");
    book->data.symbol = "ETH_USDT-20240329-3000-P"; // the symbol is looked up first
    EXPECT_EQ(public_models::into_unified(*book, info).error().message(),
              "cannot find symbol info for symbol: ETH_USDT-20240329-3000-P");

    auto trades = vx_core::json::from_str<public_models::TradeMessage>(
        trade_frame(R"("create_time":1700000000,"create_time_ms":1700000000500,)"));
    ASSERT_TRUE(trades);
    auto trade = public_models::into_unified(trades->data.front(), info);
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(trade->quantity, -3.0); // the sign stays with the quantity
    EXPECT_EQ(trade->id, "42");
    EXPECT_EQ(trade->timestamp, *vx_core::utils::time::get_datetime_from_millis(1700000000500));
    trades->data.front().size = 0;
    EXPECT_EQ(public_models::into_unified(trades->data.front(), info)->side, ent::order::OrderSide::Buy);

    auto ticker = vx_core::json::from_str<public_models::TickerMessage>(ticker_frame("null", R"("rho":"",)"));
    ASSERT_TRUE(ticker);
    auto unified_ticker = public_models::into_unified(*ticker, info);
    ASSERT_TRUE(unified_ticker);
    EXPECT_EQ(unified_ticker->timestamp, *vx_core::utils::time::get_datetime_from_millis(1700000000000));
    EXPECT_EQ(unified_ticker->delta, 0.45);
    EXPECT_EQ(unified_ticker->vega, 2.5);
    EXPECT_EQ(unified_ticker->theta, -1.5);
    EXPECT_EQ(unified_ticker->mark_iv, 0.61);
    EXPECT_EQ(unified_ticker->ask_iv, 0.62);
}

TEST(GateIoOptionRequests, PairsNameTheOptionAndTheRestBookBecomesARecord) {
    auto named = option_ws::option_pair({"BTC", "USDT"}, option_params("Call"));
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, kUnified);
    EXPECT_EQ(*option_ws::option_pair({"BTC", "USDT"}, option_params("x")), ent::CurrencyPair("BTC", "USDT-20300628-60000-P"));
    EXPECT_EQ(*option_ws::option_pair({"BTC", "USDT"}, std::nullopt), ent::CurrencyPair("BTC", "USDT---"));
    EXPECT_FALSE(option_ws::option_pair({"BTC", "USDT"}, md::SubscriptionParams{{"option_delivery_date", "soon"}}));

    public_models::BookMessage update;
    update.time = 1700000000;
    update.channel = "options.order_book_update";
    update.event = "update";
    update.data.symbol = std::string(kContract);
    vx_exchanges::gateio::option::rest::models::OrderBookSnapshot book;
    book.asks = {{126.0, 10}};
    book.bids = {{124.0, 20}, {123.0, 21}};
    book.id = 100;
    book.update = 12.9;
    const auto record = option_ws::snapshot_message(book, update);
    EXPECT_EQ(record.event, "all"); // a whole book, whatever the update was
    EXPECT_EQ(record.time, update.time);
    EXPECT_EQ(record.data.symbol, kContract);
    EXPECT_EQ(record.data.first_update_id, 0u);
    EXPECT_EQ(record.data.last_update_id, 100u);
    EXPECT_EQ(record.data.t, 12900u); // seconds with a fraction, in whole milliseconds
    ASSERT_EQ(record.data.b.size(), 2u);
    EXPECT_EQ(record.data.b[1].p, 123.0);
    EXPECT_EQ(record.data.b[1].s, 21u);
    book.update = -1;
    EXPECT_EQ(option_ws::snapshot_message(book, update).data.t, 0u);
}

// --- against the fake -------------------------------------------------------------

class GateIoOptionStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_gateio().reset();
        gateio_streams::route_streams();
        option_ws::Config c;
        c.subscription.timeout = std::chrono::seconds(3);
        c.subscription.login_timeout = std::chrono::seconds(3);
        c.cache = gateio_test::new_cache();
        c.environment = ent::Environment::Mainnet;
        auto built = run(option_ws::Client::create(std::move(c)));
        ASSERT_TRUE(built.has_value()) << to_string(built.error());
        client = std::move(*built);
    }

    static void set_book_id(std::string_view contract, std::int64_t id) {
        fake_gateio().command({{"cmd", "option_book_id"}, {"contract", contract}, {"id", id}});
    }

    // One order-book push of the contract covering the ids first..last;
    // `bids` replace its one bid.
    static std::int64_t push_update(std::string_view contract, std::uint64_t first, std::uint64_t last,
                                    boost::json::array bids = {}) {
        if (bids.empty())
            bids.push_back(boost::json::object{{"p", "124.5"}, {"s", last}});
        boost::json::object result{{"t", 1700000000000},
                                   {"e", "order_book_update"},
                                   {"E", 1700000000},
                                   {"s", contract},
                                   {"U", first},
                                   {"u", last},
                                   {"b", std::move(bids)},
                                   {"a", boost::json::array{}}};
        auto reply = fake_gateio().command(
            {{"cmd", "stream_push"},
             {"path", "/v4/ws"},
             {"topic", "options.order_book_update." + std::string(contract)},
             {"message", {{"time", 1700000000}, {"time_ms", 1700000000000}, {"channel", "options.order_book_update"},
                          {"event", "update"}, {"result", result}}}});
        return reply.at("reached").as_int64();
    }

    static std::vector<boost::json::object> book_requests() {
        std::vector<boost::json::object> out;
        const auto requests = fake_gateio().requests();
        for (const auto& r : requests)
            if (r.as_object().at("path").as_string() == "/api/v4/options/order_book")
                out.push_back(r.as_object());
        return out;
    }

    md::StreamReceiver<ent::market::UnifiedOrderBook> books(std::string type = "call") {
        auto opened = run(client->unified_order_book({md::SymbolSubscription{{"BTC", "USDT"}, option_params(type)}}));
        EXPECT_TRUE(opened.has_value());
        return std::move(*opened);
    }

    std::unique_ptr<option_ws::Client> client;
};

TEST_F(GateIoOptionStreamsTest, TheBookStartsFromTheRestBookAndDropsWhatItCovers) {
    set_book_id(kContract, 100);
    auto stream = books();
    ASSERT_EQ(push_update(kContract, 95, 100), 1); // causes the download; covered by it
    ASSERT_EQ(push_update(kContract, 99, 100), 1); // not newer than the snapshot
    ASSERT_EQ(push_update(kContract, 101, 103), 1);
    ASSERT_EQ(push_update(kContract, 104, 104), 1);

    auto snapshot = next(stream);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->data_type, ent::market::OrderBookDataType::Snapshot);
    EXPECT_EQ(snapshot->last_update_id, 100u);
    EXPECT_EQ(snapshot->symbol, kUnified);
    ASSERT_EQ(snapshot->bids.size(), 3u);
    EXPECT_EQ(snapshot->bids[0].price, 124.0); // the fake's book around the mark price 125
    EXPECT_EQ(snapshot->bids[0].quantity, 20.0);
    for (const std::uint64_t expected : {103u, 104u}) {
        auto update = next(stream);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->data_type, ent::market::OrderBookDataType::Delta);
        EXPECT_EQ(update->last_update_id, expected);
    }
    EXPECT_FALSE(next(stream, std::chrono::milliseconds(200)));

    const auto asked = book_requests();
    ASSERT_EQ(asked.size(), 1u);
    const auto& params = asked[0].at("params").as_object();
    EXPECT_EQ(params.at("contract").as_string(), kContract);
    EXPECT_EQ(params.at("limit").as_string(), "50");
    EXPECT_EQ(params.at("with_id").as_string(), "true");
}

TEST_F(GateIoOptionStreamsTest, AGapResyncsFromANewRestBook) {
    vx_core::log::ScopedCapture capture;
    set_book_id(kContract, 100);
    auto stream = books();
    push_update(kContract, 101, 101);
    ASSERT_TRUE(next(stream)); // the snapshot
    ASSERT_TRUE(next(stream)); // 101
    set_book_id(kContract, 200);
    push_update(kContract, 150, 151); // 102..149 never came: dropped
    push_update(kContract, 200, 201); // starts again from book 200
    auto again = next(stream);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data_type, ent::market::OrderBookDataType::Snapshot);
    EXPECT_EQ(again->last_update_id, 200u);
    auto after = next(stream);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->last_update_id, 201u);
    EXPECT_EQ(book_requests().size(), 2u);
    EXPECT_TRUE(capture.sink().contains("resyncing from a new snapshot"));
}

TEST_F(GateIoOptionStreamsTest, AFailedRestBookIsLoggedAndTheNextUpdateTriesAgain) {
    vx_core::log::ScopedCapture capture;
    set_book_id(kContract, 100);
    fake_gateio().command({{"cmd", "script"},
                           {"path", "/api/v4/options/order_book"},
                           {"fault", {{"label", "SERVER_ERROR"}, {"status", 500}}}});
    auto stream = books();
    push_update(kContract, 99, 100);
    EXPECT_FALSE(next(stream, std::chrono::milliseconds(300)));
    EXPECT_TRUE(capture.sink().contains("Failed to get the order book snapshot of " + std::string(kContract)));
    push_update(kContract, 101, 102);
    auto snapshot = next(stream);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->last_update_id, 100u);
    auto update = next(stream);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->last_update_id, 102u);
}

// A push in step with a level that makes no sense, or one that cannot be
// read, is never applied under the pushes after it (a new REST book is
// asked for at once for a senseless level; for an unreadable one, when the
// next push shows the gap), and a warning names the stream and why. The
// fake's REST book holds every push sent before it is asked for, as
// Gate.io's does.
TEST_F(GateIoOptionStreamsTest, APushRefusedForItsLevelsResyncsFromANewRestBook) {
    using boost::json::array;
    using boost::json::object;
    struct Row {
        const char* what;
        array bids;
        std::string warned;
    };
    const std::vector<Row> rows{
        {"NaN price beside a sane level", array{object{{"p", "124.5"}, {"s", 2}}, object{{"p", "NaN"}, {"s", 1}}},
         "Refused an order book update of " + std::string(kContract) + " (ids 3..4): bids[1].price NaN is not a "
                                                                       "finite number above 0; resyncing"},
        {"negative price", array{object{{"p", "-124.5"}, {"s", 1}}}, "bids[0].price -124.5 is not a finite number"},
        {"unreadable size", array{object{{"p", "124.5"}, {"s", -1}}},
         "Unreadable record on channel options.order_book_update." + std::string(kContract)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        vx_core::log::ScopedCapture capture;
        auto stream = books();
        // Each push covers the next two ids.
        std::uint64_t id = 0;
        const auto push_next = [&](array bids = {}) {
            set_book_id(kContract, static_cast<std::int64_t>(id) + 2);
            ASSERT_EQ(push_update(kContract, id + 1, id + 2, std::move(bids)), 1);
            id += 2;
        };
        push_next(); // ids 1..2, covered by the REST book it asks for
        auto snapshot = next(stream);
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(snapshot->last_update_id, 2u);
        push_next(row.bids); // ids 3..4, in step
        vx_exchanges::kit::testing::expect_book_starts_again(stream, 4, [&] { push_next(); });
        bool warned = false;
        for (const auto& record : capture->records())
            warned = warned || (record.level == vx_core::log::Level::Warn && record.text.find(row.warned) != std::string::npos);
        EXPECT_TRUE(warned) << "no warning names " << row.warned;
    }
}

TEST_F(GateIoOptionStreamsTest, ContractsOfOneStreamKeepTheirOwnCounters) {
    set_book_id(kContract, 100);
    set_book_id(kPutContract, 5);
    auto stream = run(client->unified_order_book({md::SymbolSubscription{{"BTC", "USDT"}, option_params("call")},
                                                 md::SymbolSubscription{{"BTC", "USDT"}, option_params("put")}}));
    ASSERT_TRUE(stream);
    push_update(kContract, 101, 101);
    push_update(kPutContract, 6, 6); // judged by its own book (5), not by the call's (101)
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    while (auto item = next(*stream, std::chrono::milliseconds(500)))
        seen.emplace_back(item->symbol.quote, *item->last_update_id);
    const std::vector<std::pair<std::string, std::uint64_t>> expected{{"USDT-20300628-60000-C", 100},
                                                                      {"USDT-20300628-60000-C", 101},
                                                                      {"USDT-20300628-60000-P", 5},
                                                                      {"USDT-20300628-60000-P", 6}};
    EXPECT_EQ(seen, expected);
}

TEST_F(GateIoOptionStreamsTest, DroppingTheBookUnsubscribesItsContract) {
    auto stream = books();
    auto other = books("put");
    const std::string topic = "options.order_book_update." + std::string(kContract);
    { auto gone = std::move(stream); }
    const auto holders = [](const std::string& t) {
        std::size_t n = 0;
        const auto state = fake_gateio().command({{"cmd", "stream_state"}});
        for (const auto& session : state.at("sessions").as_array())
            for (const auto& held : session.at("topics").as_array())
                n += held.as_string() == t ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return holders(topic) == 0; }));
    EXPECT_EQ(holders("options.order_book_update." + std::string(kPutContract)), 1u);
    bool named = false;
    const auto state = fake_gateio().command({{"cmd", "stream_state"}});
    for (const auto& r : state.at("received").as_array()) {
        const std::string text(r.at("text").as_string());
        if (text.find(R"("event":"unsubscribe")") == std::string::npos)
            continue;
        // Never an empty payload: Gate.io would drop every contract of the channel.
        EXPECT_NE(text.find(R"("payload":[")"), std::string::npos) << text;
        named = named || text.find(std::string(R"("payload":[")") + std::string(kContract)) != std::string::npos;
    }
    EXPECT_TRUE(named);
}

TEST_F(GateIoOptionStreamsTest, TradesAndTickersArriveAsUnifiedRecords) {
    auto trades = run(client->unified_trade({md::SymbolSubscription{{"BTC", "USDT"}, option_params()}}));
    auto tickers = run(client->unified_ticker({md::SubscriptionEntry{ent::CurrencyPair("BTC", "USDT"), option_params()}}));
    ASSERT_TRUE(trades && tickers);
    auto reply = fake_gateio().command(
        {{"cmd", "stream_push"},
         {"path", "/v4/ws"},
         {"topic", "options.trades." + std::string(kContract)},
         {"message", boost::json::parse(trade_frame(R"("create_time":1700000000,"create_time_ms":1700000000500,)"))}});
    ASSERT_EQ(reply.at("reached").as_int64(), 1);
    auto trade = next(*trades);
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->symbol, kUnified);
    EXPECT_EQ(trade->quantity, -3.0);

    reply = fake_gateio().command({{"cmd", "stream_push"},
                                   {"path", "/v4/ws"},
                                   {"topic", "options.contract_tickers." + std::string(kContract)},
                                   {"message", boost::json::parse(ticker_frame("null", R"("rho":"",)"))}});
    ASSERT_EQ(reply.at("reached").as_int64(), 1);
    auto ticker = next(*tickers);
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->symbol, kUnified);
    EXPECT_EQ(ticker->delta, 0.45);
}

TEST_F(GateIoOptionStreamsTest, WhatTheStreamDoesNotServeIsRefused) {
    auto candles = run(client->unified_candle({md::CandleSubscription{{"BTC", "USDT"}, "1m", option_params()}}));
    ASSERT_FALSE(candles);
    EXPECT_NE(to_string(candles.error()).find("Candle not supported in this exchange: GateIoOption"), std::string::npos)
        << to_string(candles.error());
    auto rates = run(client->unified_funding_rate({}));
    ASSERT_FALSE(rates);
    EXPECT_NE(to_string(rates.error()).find("Unified funding rate is not supported in this exchange : GateIoOption"),
              std::string::npos);
    auto all = run(client->unified_ticker({md::SubscriptionEntry{std::nullopt, std::nullopt}}));
    ASSERT_FALSE(all);
    EXPECT_NE(to_string(all.error()).find("subscribed per contract"), std::string::npos);
    auto bad_date = run(client->unified_trade(
        {md::SymbolSubscription{{"BTC", "USDT"}, md::SubscriptionParams{{"option_delivery_date", "soon"}}}}));
    ASSERT_FALSE(bad_date);
    EXPECT_NE(to_string(bad_date.error()).find("option_delivery_date"), std::string::npos);
}

// The factories build the options market data and the order and position
// listeners (one options private client), and refuse the wallet listener.
TEST(GateIoOptionFactories, MarketDataAndListenersAreBuiltAndTheWalletIsRefused) {
    fake_gateio().reset();
    gateio_streams::route_streams();
    using vx_exchanges::client::Client;
    using Stream = Client::Stream;
    using PrivateClient = vx_exchanges::gateio::option::ws::private_::client::Client;
    EXPECT_TRUE(Client::serves(Stream::MarketData, ent::Exchange::GateIoOption));
    EXPECT_TRUE(Client::serves(Stream::OrderListener, ent::Exchange::GateIoOption));
    EXPECT_TRUE(Client::serves(Stream::PositionListener, ent::Exchange::GateIoOption));
    EXPECT_FALSE(Client::serves(Stream::WalletListener, ent::Exchange::GateIoOption));
    const auto credentials = ent::ExchangeCredentials::from_exchange_public(
        ent::Exchange::GateIoOption, ent::Environment::Mainnet, std::string(gateio_test::kKey),
        std::string(gateio_test::kSecret), std::nullopt);
    vx_core::client::ws::models::SubscriptionOptions subscription;
    subscription.timeout = std::chrono::seconds(3);
    auto built = run(Client::unified_market_data(credentials, std::nullopt, subscription, {}, std::nullopt,
                                                 gateio_test::new_cache()));
    ASSERT_TRUE(built.has_value()) << to_string(built.error());
    EXPECT_EQ((*built)->exchange(), ent::Exchange::GateIoOption);
    EXPECT_EQ((*built)->client_id(), "gateio-option-websocket-public");
    auto trades = run((*built)->unified_trade({md::SymbolSubscription{{"BTC", "USDT"}, option_params()}}));
    EXPECT_TRUE(trades.has_value());
    auto orders = run(Client::unified_order_listener(credentials, std::nullopt, subscription, {}, std::nullopt,
                                                     gateio_test::new_cache()));
    ASSERT_TRUE(orders.has_value()) << to_string(orders.error());
    EXPECT_NE(dynamic_cast<const PrivateClient*>(orders->get()), nullptr);
    EXPECT_EQ((*orders)->client_id(), "gateio-option-websocket-private");
    auto positions = run(Client::unified_position_listener(credentials, std::string("mine"), subscription, {},
                                                           std::nullopt, gateio_test::new_cache()));
    ASSERT_TRUE(positions.has_value()) << to_string(positions.error());
    EXPECT_NE(dynamic_cast<const PrivateClient*>(positions->get()), nullptr);
    auto wallet = run(Client::unified_wallet_listener(credentials, std::nullopt, subscription, {}, std::nullopt,
                                                      gateio_test::new_cache()));
    ASSERT_FALSE(wallet.has_value());
    EXPECT_EQ(to_string(wallet.error()), "Unknown: This exchange is has no support yet");
}

} // namespace
