/*
 * Each client test builds a client through Client::create, lets it talk to the fake exchange, then
 * compares the requests the fake recorded and the unified results with literal expected values.
 * Building a client with an empty cache already sends one exchangeInfo request, so tests that look
 * at later traffic clear the recorded requests first. The fixture's cache is handed to the client
 * and also read or seeded directly by the tests. The record tests leave the client aside: they
 * parse JSON text into the option models and convert it, which pins accepted spellings, missing
 * fields and error texts.
 */
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binance/option/rest/client.hpp"
#include "binance/tests/rest/fake_binance_support.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/log/capture.hpp"

// The Binance options client against the fake exchange: construction and its
// cache entry, the Testnet warning, the option symbol, what each call puts
// on the wire, the checks made before anything is sent, the records and
// their conversions.

namespace {

using namespace binance_test;
using ent::order::OrderSide;
using ent::order::OrderType;
using ent::position::PositionSide;
namespace option_rest = vx_exchanges::binance::option::rest::client;
namespace option_models = vx_exchanges::binance::option::rest::models;
using Params = std::map<std::string, std::string>;

// The test network's entry: USD-M there keeps "testnet.binancefuture.com_symbol_info".
constexpr std::string_view kCacheKey = "testnet.binancefuture.com_eapi_symbol_info";
// 28 June 2024, 08:00 UTC.
constexpr std::string_view kExpiry = "1719561600000";

// These three parameters, joined to the pair's base, name an option: BTC with 1719561600000, 60000
// and "call" gives BTC-240628-60000-C. They are texts even where they hold numbers. The type is an
// argument because how it is spelled is itself under test.
ent::order::ExtraParams call_option(std::string type = "call") {
    return {{"option_delivery_date", std::string(kExpiry)}, {"option_price", "60000"}, {"option_type", type}};
}

// GoogleTest makes a new fixture object for each test, so the cache member starts empty every
// time. The fake exchange is reached by reference and is not owned here, which is why SetUp has to
// put it back to its starting state.
class OptionClientTest : public ::testing::Test {
protected:
    // Both calls must come before a client exists, since creating one may already download the
    // exchange information and leave a recorded request.
    void SetUp() override {
        fake().reset();
        route_binance();
    }

    FakeExchange& fake() { return fake_binance(); }
    boost::json::array requests() { return fake().requests(); }
    // Drops the recorded requests but not the orders the fake holds: the cancel test clears after
    // placing two orders and can still cancel one of them. Call it after building a client, or the
    // build's own download is counted too.
    void clear() { fake().command({{"cmd", "clear_requests"}}); }
    // The namespace is spelled out because this member hides the free function of the same name.
    // Expected maps in the tests hold neither timestamp nor signature, although both go out on
    // signed calls. Pass false for a request that is not signed, such as exchangeInfo.
    Params sent_params(std::string_view path, bool signed_request = true) {
        return binance_test::sent_params(fake(), path, signed_request);
    }

    // Reports a failed build with EXPECT, because ASSERT can't be used in a function that returns
    // a value. The caller then gets a null pointer, so a test has to assert the result before it
    // dereferences it.
    std::unique_ptr<option_rest::Client> client(ent::Environment environment = ent::Environment::Testnet) {
        auto built = run(option_rest::Client::create(config_for(cache, environment)));
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().to_string());
        return built ? std::move(*built) : nullptr;
    }

    // An order that passes the local checks: 0.5 lies within the bounds of 0.01 and 100. Tests
    // change one or two fields of it, so a refusal or a changed parameter can be put down to that
    // field. Since extra_params is always filled here, callers may use -> on it straight away.
    static ent::order::OrderRequest limit_buy(double quantity = 0.5, double price = 1200) {
        auto request = order("BTC", "USDT", OrderType::limit(), OrderSide::Buy, quantity, price);
        request.extra_params = call_option();
        return request;
    }

    // Shared so that the client, through its configuration, and the test look at the same entries.
    // Two clients built in one test also share it, which lets a test see whether their keys
    // collide.
    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache =
        std::make_shared<vx_core::cache::InMemoryCache<std::string, std::string>>(64);
};

// --- construction -----------------------------------------------------------------

// Binance's options REST schema names two servers, eapi.binance.com and the
// test network's testnet.binancefuture.com: each environment has its host
// and its cached record, the latter apart from USD-M's on the same host.
TEST_F(OptionClientTest, EachEnvironmentHasItsHostAndCachedRecord) {
    // Both clients use the one fixture cache, so the second download happens only because each
    // environment looks under its own key. With a common key the second build would find the first
    // one's record and send nothing.
    auto testnet = client(ent::Environment::Testnet);
    auto mainnet = client(ent::Environment::Mainnet);
    ASSERT_TRUE(testnet && mainnet);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u) << "one download per environment";
    for (const auto& request : sent) {
        EXPECT_EQ(path_of(request), "/eapi/v1/exchangeInfo");
        EXPECT_EQ(query_of(request), "") << "no symbol, no timestamp, no signature";
    }
    EXPECT_EQ(run(testnet->base_url()), "testnet.binancefuture.com");
    EXPECT_EQ(run(mainnet->base_url()), "eapi.binance.com");
    // The lookup gives a result that holds an optional: value() unwraps the lookup itself, and
    // has_value() then says whether there is an entry under that key.
    EXPECT_TRUE(cache->get("eapi.binance.com_eapi_symbol_info").value().has_value());
    EXPECT_FALSE(cache->get("testnet.binancefuture.com_symbol_info").value().has_value());
    EXPECT_EQ(testnet->client_id(), "binance-option");
    EXPECT_EQ(testnet->exchange(), ent::Exchange::BinanceOption);
    // The record's own form, not the reply text.
    const auto stored = cache->get(std::string(kCacheKey)).value();
    ASSERT_TRUE(stored.has_value());
    // Binance gives no ids: they are written as 0.
    EXPECT_NE(stored->find(R"("option_symbols":[{"contract_id":0,"expiry_date":1719561600000,"id":0,)"),
              std::string::npos)
        << *stored;
    EXPECT_NE(stored->find(R"("filters":[{"filterType":"PRICE_FILTER","minPrice":"5","maxPrice":"100000",)"),
              std::string::npos);
    // The reply's camel-case list name must not survive, as the record is written with snake-case
    // names. Keys inside a filter, such as filterType and minPrice, keep the exchange's spelling,
    // as the check above shows.
    EXPECT_EQ(stored->find("optionSymbols"), std::string::npos);
    EXPECT_EQ(testnet->symbol_records().size(), 3u);

    // With a pair, the option parameters pick a single record. The map is keyed by the option
    // symbol, while the symbol field inside the record holds the plain pair.
    auto info = run(mainnet->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), call_option()));
    ASSERT_TRUE(info.has_value()) << info.error();
    ASSERT_EQ(info->size(), 1u);
    const auto& btc = info->at("BTC-240628-60000-C");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.quantity_precision, 2);
    EXPECT_EQ(btc.price_precision, 0);
    EXPECT_DOUBLE_EQ(btc.tick_size, 5);
    EXPECT_DOUBLE_EQ(btc.min_qty, 0.01);
    // The amount bounds carry the same numbers as the quantity bounds, 0.01 and 100. They are not
    // a notional value worked out from a price.
    EXPECT_DOUBLE_EQ(btc.min_amount, 0.01);
    EXPECT_DOUBLE_EQ(btc.max_qty, 100);
    EXPECT_DOUBLE_EQ(btc.max_amount, 100);
    EXPECT_FALSE(btc.quanto_multiplier.has_value());
    ASSERT_TRUE(btc.option_info.has_value());
    EXPECT_EQ(btc.option_info->option_type, ent::market::OptionType::Call);
    EXPECT_DOUBLE_EQ(btc.option_info->price, 60000);
    EXPECT_EQ(btc.option_info->settle_coin, "USDT");
    // The option symbol holds only the day, 240628, so comparing milliseconds also pins the hour,
    // 08:00 UTC.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(btc.option_info->delivery_time.time_since_epoch())
                  .count(),
              1719561600000);
    // Without a pair the option parameters filter nothing, and the three records of the listing
    // come back.
    EXPECT_EQ(run(mainnet->unified_symbol_info(std::nullopt, call_option()))->size(), 3u);

    // No parameters name the option BTC---.
    auto unknown = run(mainnet->get_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().to_string(), "Unable to find symbol info for BTC---");
    EXPECT_EQ(requests().size(), 2u) << "answered from the cached records";
}

// Neither environment's client warns of anything: Testnet is Binance's test
// network, not the production hosts.
TEST_F(OptionClientTest, NoClientWarnsThatItTradesOnProduction) {
    // The capture has to exist before the clients are built, because building them is the step
    // whose log output is checked. The Trace filter lets even the quietest records in.
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    ASSERT_TRUE(client(ent::Environment::Mainnet));
    ASSERT_TRUE(client(ent::Environment::Testnet));
    for (const auto& record : capture->records()) {
        // Only records under the client's own log target count, so a warning from another
        // component does not fail the test. Levels grow as they get quieter, so a level greater
        // than Warn means Info or below in severity.
        if (record.target == option_rest::kLogTarget) {
            EXPECT_GT(record.level, vx_core::log::Level::Warn) << record.text;
        }
    }
}

// The planted text is valid JSON but lacks the fields of the record, and the error names the first
// one missed, server_time. The build neither falls back to a download nor replaces the entry, so a
// bad record shows up as an error and does not vanish silently.
TEST_F(OptionClientTest, ACorruptCacheEntryFailsTheBuildWithoutADownload) {
    ASSERT_TRUE(cache->insert(std::string(kCacheKey), R"({"timezone":"UTC"})").has_value());
    auto built = run(option_rest::Client::create(config_for(cache)));
    ASSERT_FALSE(built.has_value());
    EXPECT_NE(built.error().to_string().find("server_time"), std::string::npos) << built.error().to_string();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(cache->get(std::string(kCacheKey)).value(), std::optional<std::string>(R"({"timezone":"UTC"})"));
}

TEST_F(OptionClientTest, TheModuleLevelFetchNamesTheOptionOfAPair) {
    auto built = client();
    ASSERT_TRUE(built);
    clear();
    // The quote "X" is no real coin and makes no difference, since an option symbol takes only the
    // base from the pair. The type is spelled "Call" here and still ends in C. A key is passed in,
    // yet the request goes out unsigned, hence the false in the check below. The call reaches the
    // exchange although building the client has already cached the records.
    auto record =
        run(option_rest::get_symbol_info("eapi.binance.com", built->rest_client(), ent::CurrencyPair("BTC", "X"),
                                         call_option("Call"), vx_exchanges::kit::HmacSha256Key("test-secret")));
    ASSERT_TRUE(record.has_value()) << record.error().to_string();
    EXPECT_EQ(sent_params("/eapi/v1/exchangeInfo", false), (Params{{"symbol", "BTC-240628-60000-C"}}));
}

// --- the option symbol --------------------------------------------------------------

TEST_F(OptionClientTest, TheOptionSymbolOfAPairAndItsParameters) {
    struct Case {
        std::optional<ent::order::ExtraParams> params;
        std::string symbol;
    };
    // The last part is C for the spellings of c and call, P for other text, even "x" or an empty
    // one, and empty when the key is missing. The date is the UTC day: 1719619199999 is the last
    // millisecond of 28 June 2024 and still gives 240628. A missing part leaves its dashes in
    // place, so the result has three dashes in each case. The quote USDT never appears.
    const std::vector<Case> cases{
        {call_option("c"), "BTC-240628-60000-C"},
        {call_option("C"), "BTC-240628-60000-C"},
        {call_option("call"), "BTC-240628-60000-C"},
        {call_option("CALL"), "BTC-240628-60000-C"},
        {call_option("p"), "BTC-240628-60000-P"},
        {call_option("put"), "BTC-240628-60000-P"},
        {call_option("x"), "BTC-240628-60000-P"},
        {call_option(""), "BTC-240628-60000-P"},
        {ent::order::ExtraParams{{"option_delivery_date", "1719619199999"}, {"option_price", "60000"}},
         "BTC-240628-60000-"},
        {ent::order::ExtraParams{}, "BTC---"},
        {std::nullopt, "BTC---"},
        // Not a millisecond count: no date, and the venue finds no such option.
        {ent::order::ExtraParams{{"option_delivery_date", "soon"}, {"option_price", "1"}, {"option_type", "P"}},
         "BTC--1-P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(option_rest::option_symbol(ent::CurrencyPair("BTC", "USDT"), c.params), c.symbol);
    }
}

// --- orders -------------------------------------------------------------------------

TEST_F(OptionClientTest, OrderParametersOnTheWire) {
    auto built = client();
    ASSERT_TRUE(built);
    struct Case {
        std::string name;
        ent::order::OrderRequest request;
        Params sent;
    };
    // The quantity 0.019 is cut to two decimals, not rounded, so 0.01 is sent and not 0.02: an
    // order never grows beyond what was asked. The price 0.1 is below the option's tick of 5 and
    // goes out unchanged. IOC is set to show that post-only overrides it with GTC.
    auto post_only = limit_buy(0.019, 0.1);
    post_only.post_only = true;
    post_only.time_in_force = ent::order::TimeInForce::IOC;
    post_only.client_order_id = ent::order::ClientOrderId{"mine-1"};
    // Apart from its type, this order would pass: the option is listed and 1.5 is within bounds.
    // The stop order below is built the same way, so the refusal must come from the order type and
    // not from an earlier check.
    auto market = limit_buy(1.5);
    market.order_type = OrderType::market();
    market.post_only = true;
    auto stop = limit_buy(2);
    stop.order_type = OrderType::stop_market(ent::order::Direction::Up, 1500);
    stop.side = OrderSide::Sell;
    stop.reduce_only = true;
    // Carries reduce_only together with hedge_mode, so that reduceOnly must be missing from the
    // request. Of the three extra parameters, isMmp and newOrderRespType go out and recvWindow is
    // dropped.
    auto hedged = limit_buy();
    hedged.reduce_only = true;
    hedged.hedge_mode = true;
    hedged.extra_params->insert({{"isMmp", "true"}, {"newOrderRespType", "ACK"}, {"recvWindow", "1"}});
    // Whole maps are compared, so a parameter that should stay at home fails a case just as a
    // missing one does. That covers the option_ keys, which only serve to build the symbol, and in
    // the first case postOnly and reduceOnly, which are left out when not asked for.
    const std::vector<Case> cases{
        {"limit: the RESULT reply asked for", limit_buy(),
         {{"newOrderRespType", "RESULT"}, {"price", "1200"}, {"quantity", "0.5"}, {"side", "BUY"},
          {"symbol", "BTC-240628-60000-C"}, {"timeInForce", "GTC"}, {"type", "LIMIT"}}},
        {"post-only: the postOnly flag with GTC whatever the time in force; the price as given", post_only,
         {{"clientOrderId", "mine-1"}, {"newOrderRespType", "RESULT"}, {"postOnly", "true"}, {"price", "0.1"},
          {"quantity", "0.01"},
          {"side", "BUY"}, {"symbol", "BTC-240628-60000-C"}, {"timeInForce", "GTC"}, {"type", "LIMIT"}}},
        {"hedge mode drops reduceOnly; two extras pass, the caller's reply type replacing ours", hedged,
         {{"isMmp", "true"}, {"newOrderRespType", "ACK"}, {"price", "1200"}, {"quantity", "0.5"}, {"side", "BUY"},
          {"symbol", "BTC-240628-60000-C"}, {"timeInForce", "GTC"}, {"type", "LIMIT"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the previous case's order would still be among the recorded requests. The
        // reply below is ignored, so a case judges the request alone, whether or not the fake
        // takes the order.
        clear();
        (void)run(built->place_order(c.request));
        EXPECT_EQ(sent_params("/eapi/v1/order"), c.sent);
    }
    // Binance options take LIMIT orders only: the other kinds are refused unsent.
    clear();
    for (const auto& refused : {market, stop}) {
        auto placed = run(built->place_order(refused));
        ASSERT_FALSE(placed.has_value());
        EXPECT_EQ(placed.error().to_string(),
                  fmt::format("Binance options take limit orders only, not {}",
                              ent::order::to_string(refused.order_type.kind())));
    }
    EXPECT_TRUE(requests().empty());
    // The parameters in name order, the timestamp among them, the signature last.
    clear();
    ASSERT_TRUE(run(built->place_order(limit_buy())).has_value());
    // Name order here is byte order, in which capitals come before small letters: timeInForce
    // precedes timestamp because "I" sorts before "s". The signature covers the parameters as
    // sent, so it can only be added once the others are fixed.
    EXPECT_EQ(keys_of(requests()[0]), (std::vector<std::string>{"newOrderRespType", "price", "quantity", "side",
                                                                 "symbol", "timeInForce", "timestamp", "type",
                                                                 "signature"}));
}

TEST_F(OptionClientTest, OrdersTheLocalChecksRefuseAreNotSent) {
    auto built = client();
    ASSERT_TRUE(built);
    clear();
    // Without parameters the symbol becomes BTC---, and without the type it becomes
    // BTC-240628-60000-. Neither is a listed option, so both fail the symbol lookup, and the error
    // names the pair and not the option text that was looked up.
    auto bare = limit_buy();
    bare.extra_params.reset();
    auto untyped = limit_buy();
    untyped.extra_params->erase("option_type");
    // The quantity is checked as given, before it is cut to two decimals: 0.009 is reported as
    // 0.009 and not as 0. NaN needs its own case, because each comparison with it is false and a
    // plain "below minimum or above maximum" test would let it through.
    const std::vector<std::pair<ent::order::OrderRequest, std::string>> cases{
        {bare, R"(This currency pair is invalid: CurrencyPair { base: "BTC", quote: "USDT" })"},
        {untyped, R"(This currency pair is invalid: CurrencyPair { base: "BTC", quote: "USDT" })"},
        {limit_buy(0.009), "The quantity is invalid: 0.009, quantity must be within: 0.01 and: 100.0"},
        {limit_buy(100.5), "The quantity is invalid: 100.5, quantity must be within: 0.01 and: 100.0"},
        {limit_buy(std::nan("")), "The quantity is invalid: NaN, quantity must be within: 0.01 and: 100.0"},
    };
    for (const auto& [request, message] : cases) {
        SCOPED_TRACE(message);
        auto refused = run(built->place_order(request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(), message);
    }
    EXPECT_TRUE(requests().empty());
    // Both bounds are inside.
    for (const double quantity : {0.01, 100.0})
        EXPECT_TRUE(run(built->place_order(limit_buy(quantity))).has_value()) << quantity;
}

TEST_F(OptionClientTest, TheAcknowledgementReadsAndIsKeptWithItsKeysInOrder) {
    auto built = client();
    ASSERT_TRUE(built);
    auto request = limit_buy();
    request.client_order_id = ent::order::ClientOrderId{"mine-2"};
    auto placed = run(built->unified_create_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(placed->exchange, ent::Exchange::BinanceOption);
    EXPECT_EQ(placed->client_order_id.value, "mine-2");
    // An id above 2^53 keeps its digits.
    EXPECT_EQ(placed->exchange_order_id.value.substr(0, 13), "4611875134427");
    // The original record is kept as a JSON value, and its text must list the keys in ascending
    // order, so that the same order gives the same text each time.
    const auto text = boost::json::serialize(placed->orig);
    EXPECT_TRUE(vx_exchanges::kit::testing::keys_ascending(text)) << text;
    // These are the record's own spellings and not the wire's: side is "Buy" where the request
    // said BUY, order_type is "Limit" where it said LIMIT, and numbers are kept as texts.
    EXPECT_EQ(placed->orig.at("price"), boost::json::value("1200"));
    EXPECT_EQ(placed->orig.at("quantity"), boost::json::value("0.5"));
    EXPECT_EQ(placed->orig.at("side"), boost::json::value("Buy"));
    EXPECT_EQ(placed->orig.at("order_type"), boost::json::value("Limit"));
    // An exact count makes a field that is added to or dropped from the record show up here. It
    // equals orderId plus the twenty fields of the base text in the strict-table test below.
    EXPECT_EQ(placed->orig.as_object().size(), 21u);

    // A body that is no order record.
    fake().command({{"cmd", "script"},
                    {"path", "/eapi/v1/order"},
                    {"fault", {{"raw", "<html>"}, {"status", 200}}},
                    {"times", 1}});
    // The scripted reply has status 200, so the call can't fail on its HTTP status: the error has
    // to come from reading the body. The script applies once, so later calls get ordinary replies
    // again.
    auto unreadable = run(built->place_order(limit_buy()));
    ASSERT_FALSE(unreadable.has_value());
    // The downcast gives a null pointer when the error is of another type, so it is asserted
    // before it is used.
    const auto* parse_error = unreadable.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(parse_error, nullptr);
    EXPECT_EQ(parse_error->kind(),
              vx_core::domain::exchanges::common::ExchangeErrorKind::ParsingError);
    EXPECT_TRUE(parse_error->message().starts_with("Unable to parse order: ")) << parse_error->message();
}

// Asked for ACK, Binance answers without status, time in force or client
// id: the order reads as accepted, with what the request and the option say.
TEST_F(OptionClientTest, AnAcknowledgementReadsAsTheOrderAccepted) {
    auto built = client();
    ASSERT_TRUE(built);
    auto request = limit_buy();
    request.extra_params->insert({"newOrderRespType", "ACK"});
    // IOC differs from the GTC that a plain limit_buy() sends, so reading IOC back shows that the
    // value was taken from this request and not from a default.
    request.time_in_force = ent::order::TimeInForce::IOC;
    request.client_order_id = ent::order::ClientOrderId{"opt-ack"};
    clear();
    auto placed = run(built->place_order(request));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    EXPECT_EQ(sent_params("/eapi/v1/order").at("newOrderRespType"), "ACK");
    // Asks the fake for the orders it holds, which gives the order id from a source other than the
    // reply under test. Serializing the JSON integer yields its digits without quotes, so the ids
    // compare as text with no loss.
    const auto resting = fake().command({{"cmd", "option_orders"}}).at("orders").as_array();
    ASSERT_EQ(resting.size(), 1u);
    EXPECT_EQ(placed->exchange_order_id.value, boost::json::serialize(resting[0].at("orderId")));
    EXPECT_EQ(placed->client_order_id.value, "opt-ack");
    EXPECT_EQ(placed->symbol, "BTC-240628-60000-C");
    EXPECT_EQ(placed->orig.status, "ACCEPTED");
    EXPECT_EQ(placed->orig.executed_qty, "0");
    EXPECT_EQ(placed->time_in_force, ent::order::TimeInForce::IOC);
    EXPECT_EQ(placed->side, OrderSide::Buy);
    EXPECT_EQ(placed->order_type, OrderType::limit());
    // A missing price or quantity would read as 0 and fail the comparison, so no separate check
    // for presence is needed.
    EXPECT_DOUBLE_EQ(placed->price.value_or(0), 1200);
    EXPECT_DOUBLE_EQ(placed->quantity.value_or(0), 0.5);
    // The option's own facts, from its exchange information.
    EXPECT_EQ(placed->orig.option_side, "CALL");
    EXPECT_EQ(placed->orig.quote_asset, "USDT");
    EXPECT_EQ(placed->orig.quantity_scale, 2u);
}

TEST_F(OptionClientTest, OrderRecordsReadStrictlyByTheirTables) {
    // The inside of an order record without braces, orderId or source, so each case can add its
    // own beginning and end. The price is a text and the quantity a number, since both forms have
    // to be read.
    const std::string base =
        R"("symbol":"BTC-240628-60000-C","price":"100","quantity":1,"executedQty":"0","fee":"0",)"
        R"("side":"BUY","type":"LIMIT","timeInForce":"GTC","reduceOnly":false,"postOnly":false,)"
        R"("createTime":1,"updateTime":2,"status":"ACCEPTED","avgPrice":"0","clientOrderId":"",)"
        R"("priceScale":2,"quantityScale":2,"optionSide":"CALL","quoteAsset":"USDT","mmp":false)";
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value. It passes only if the
    // id is never held as a double or as a signed integer on its way to text.
    auto read = vx_core::json::from_str<option_models::CreateOrderResult>(R"({"orderId":18446744073709551615,)" + base +
                                                                   R"(,"source":"API"})");
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_DOUBLE_EQ(read->price, 100);
    EXPECT_DOUBLE_EQ(read->quantity, 1);
    auto order = option_rest::OptionMarket::to_unified(*read, {});
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->exchange_order_id.value, "18446744073709551615");
    EXPECT_EQ(order->client_order_id.value, "");
    EXPECT_EQ(order->exchange, ent::Exchange::BinanceOption);
    // A reduceOnly of false arrives as a present false and not as an absent value, and in the same
    // way the empty client id above stays an empty text and is no error.
    EXPECT_EQ(order->is_reduce_only, std::optional<bool>(false));

    // The second text of each pair must occur in the error message. The cases are an id given as
    // text, one field given under both its spellings, and a record without mmp. The last is made
    // by cutting base just before its final key, which leaves the fields ahead of it intact.
    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"orderId":"1",)" + base + "}", "expected u64"},
        {R"({"orderId":1,"order_id":1,)" + base + "}", "order_id"},
        {R"({"orderId":1,)" + base.substr(0, base.find(R"(,"mmp")")) + "}", "mmp"},
    };
    for (const auto& [text, field] : refused) {
        SCOPED_TRACE(field);
        auto failed = vx_core::json::from_str<option_models::CreateOrderResult>(text);
        ASSERT_FALSE(failed.has_value());
        EXPECT_NE(failed.error().message().find(field), std::string::npos) << failed.error().message();
    }
    // The cancel's record needs its source; an open order reads the same way.
    EXPECT_FALSE(
        vx_core::json::from_str<option_models::CancelOrderResult>(R"({"orderId":1,)" + base + "}").has_value());
    auto listed = vx_core::json::from_str<std::vector<option_models::GetOrderResult>>(R"([{"orderId":1,)" + base +
                                                                               R"(,"source":"API","createDate":3}])");
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_EQ(listed->at(0).source, "API");
    // The text holds both createTime 1 and createDate 3. The field takes createTime, and the extra
    // key does not make the record unreadable.
    EXPECT_EQ(listed->at(0).create_time, 1u);
}

// --- cancels and open orders ----------------------------------------------------------

TEST_F(OptionClientTest, CancelsOpenOrdersAndTheirFilters) {
    auto built = client();
    ASSERT_TRUE(built);
    // Two orders for the same option, the second with a client id, so that the cancel below has a
    // wrong order it could hit.
    auto first = run(built->place_order(limit_buy()));
    auto request = limit_buy();
    request.client_order_id = ent::order::ClientOrderId{"by-client-id"};
    auto second = run(built->place_order(request));
    ASSERT_TRUE(first && second);

    auto open = run(built->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), call_option()));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ((*open)[0].symbol, std::optional<std::string>("BTC-240628-60000-C"));
    EXPECT_DOUBLE_EQ((*open)[0].quantity.value_or(0), 0.5);

    clear();
    ent::order::CancelOrderRequest cancel;
    cancel.order_id = ent::order::OrderId(ent::order::ClientOrderId{"by-client-id"});
    cancel.currency_pair = ent::CurrencyPair("BTC", "USDT");
    cancel.extra_params = call_option();
    // A stray orderId among the extra parameters must not reach the exchange, where it would stand
    // beside origClientOrderId and name another order. The check on the sent parameters below
    // would show it.
    cancel.extra_params->emplace("orderId", "1");
    auto cancelled = run(built->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    // Matching the second order's exchange id proves that the client id selected the right one of
    // the two.
    EXPECT_EQ(cancelled->exchange_order_id, second->exchange_order_id);
    EXPECT_TRUE(vx_exchanges::kit::testing::keys_ascending(boost::json::serialize(cancelled->orig)));
    EXPECT_EQ(cancelled->orig.at("source"), boost::json::value("API"));
    EXPECT_EQ(sent_params("/eapi/v1/order"),
              (Params{{"origClientOrderId", "by-client-id"}, {"symbol", "BTC-240628-60000-C"}}));

    // The option parameters are still set, but without a pair there is no base to build a symbol
    // from, so the cancel is refused with an error of its own.
    cancel.currency_pair.reset();
    auto no_symbol = run(built->cancel_order(cancel));
    ASSERT_FALSE(no_symbol.has_value());
    EXPECT_EQ(no_symbol.error().to_string(), "Symbol is required!");

    // Binance answers a done cancel-all with {"code": 0, "msg": "success"}.
    clear();
    ent::order::CancelAllOrdersRequest all{ent::CurrencyPair("BTC", "USDT"), call_option()};
    auto done = run(built->unified_cancel_all_orders(all));
    EXPECT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(sent_params("/eapi/v1/allOpenOrders"), (Params{{"symbol", "BTC-240628-60000-C"}}));
    // Asked without a pair, the listing covers the open orders of the account, so an empty answer
    // shows that the first order is gone too.
    EXPECT_TRUE(run(built->get_open_orders(std::nullopt, std::nullopt))->empty());
    // A refusal still fails.
    fake().command({{"cmd", "script"}, {"path", "/eapi/v1/allOpenOrders"}, {"fault", {{"code", -1121}}}});
    // The same request as the one that succeeded, now answered with a nonzero code. Both answers
    // carry a code, so its presence alone can't mean failure: 0 is a success and -1121 is not.
    EXPECT_FALSE(run(built->cancel_all_orders(all)).has_value());

    // The open-order filters: three verbatim, the limit checked; the option
    // keys name the symbol only with a pair.
    struct Case {
        std::string name;
        ent::order::ExtraParams params;
        std::optional<std::string> refusal;
        Params sent;
    };
    // The limit is parsed only to check its range and is then sent as written: "007" reads as 7,
    // which is allowed, and goes out as "007". Other filters are not checked at all, as startTime
    // "x" shows, while orderLinkId and recvWindow are dropped. "-5" fails while being parsed as an
    // unsigned number, before the range check, hence the different message.
    const std::vector<Case> cases{
        {"lowest limit", {{"limit", "1"}}, std::nullopt, {{"limit", "1"}}},
        {"highest limit", {{"limit", "1000"}, {"startTime", "x"}}, std::nullopt, {{"limit", "1000"}, {"startTime", "x"}}},
        {"verbatim",
         {{"limit", "007"}, {"endTime", "9"}, {"orderId", "5"}, {"orderLinkId", "z"}, {"recvWindow", "1"}},
         std::nullopt,
         {{"endTime", "9"}, {"limit", "007"}, {"orderId", "5"}}},
        {"option keys without a pair", call_option(), std::nullopt, {}},
        {"limit 0", {{"limit", "0"}}, "Invalid limit request params input, only 1 to 1000 are valid!", {}},
        {"limit 1001", {{"limit", "1001"}}, "Invalid limit request params input, only 1 to 1000 are valid!", {}},
        {"negative limit", {{"limit", "-5"}},
         R"(Unable to parse limit value: "-5", error: "invalid digit found in string")", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        auto listed = run(built->get_open_orders(std::nullopt, c.params));
        // A refused filter must also leave no request behind, because the limit is checked before
        // anything is sent. An accepted one is judged by its parameters, not by the orders listed.
        if (c.refusal) {
            ASSERT_FALSE(listed.has_value());
            EXPECT_EQ(listed.error().to_string(), *c.refusal);
            EXPECT_TRUE(requests().empty());
        } else {
            EXPECT_EQ(sent_params("/eapi/v1/openOrders"), c.sent);
        }
    }
}

TEST_F(OptionClientTest, AmendmentsAndSnapshotsAreRefusedWithoutARequest) {
    auto built = client();
    ASSERT_TRUE(built);
    clear();
    // An empty request is enough, since the refusal does not depend on its contents.
    auto replaced = run(built->unified_replace_order(ent::order::ReplaceOrderRequest{}));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(replaced.error()),
              "An error occurred while calling the exchange's rest API: BinanceOption does not support replace_order");
    // The pair and parameters name a listed option, so the error can only mean that the call is
    // unsupported, not that the symbol is unknown.
    auto book = run(built->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), call_option()));
    ASSERT_FALSE(book.has_value());
    EXPECT_EQ(vx_core::domain::exchanges::rest_caller::to_string(book.error()),
              "An error occurred while calling the exchange's rest API: BinanceOption does not support "
              "get_order_book_snapshot");
    EXPECT_TRUE(requests().empty());
}

// --- positions and balances -------------------------------------------------------------

TEST_F(OptionClientTest, PositionsReadIntoUnifiedPositions) {
    auto built = client();
    ASSERT_TRUE(built);
    // The default shape of the fake's reply includes a position cost, and the conversion prefers
    // it over the quantity. The second half of the test uses the shape without it.
    fake().command({{"cmd", "set_option_positions"},
                    {"positions",
                     {{{"symbol", "BTC-240628-60000-P"}, {"quantity", "-0.5"}, {"entryPrice", "25"}},
                      {{"symbol", "ETH-240628-3000-C"}, {"quantity", "2"}, {"entryPrice", "100"}}}}});
    clear();
    auto positions = run(built->unified_get_open_positions(std::nullopt, call_option()));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 2u);
    const auto& put = (*positions)[0];
    EXPECT_EQ(put.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(put.position_side, PositionSide::HedgeShort);
    EXPECT_DOUBLE_EQ(put.quantity, 12.5) << "the position's cost, not its quantity";
    // The cost is 0.5 × 25 = 12.5, and it becomes the unified quantity. The value multiplies that
    // by the entry price once more: 12.5 × 25 = 312.5. With a leverage of 1 the initial margin
    // equals the value.
    EXPECT_DOUBLE_EQ(put.value, 312.5);
    EXPECT_DOUBLE_EQ(put.entry_price, 25);
    EXPECT_DOUBLE_EQ(put.initial_margin, 312.5);
    EXPECT_DOUBLE_EQ(put.leverage, 1);
    EXPECT_DOUBLE_EQ(put.liquidation_price, 0);
    EXPECT_EQ(put.margin, std::optional(ent::position::PositionMargin::Cross));
    EXPECT_FALSE(put.cumulative_realized_pnl.has_value());
    EXPECT_DOUBLE_EQ(put.unrealized_pnl, -587.5);
    EXPECT_EQ(put.exchange, ent::Exchange::BinanceOption);
    EXPECT_EQ((*positions)[1].position_side, PositionSide::HedgeLong);
    EXPECT_TRUE(sent_params("/eapi/v1/position").empty()) << "without a pair the option keys are not sent";

    // Binance's current reply gives no cost: the position holds its quantity.
    fake().command({{"cmd", "set_option_positions"},
                    {"shape", "current"},
                    {"positions", {{{"symbol", "BTC-240628-60000-P"}, {"quantity", "-0.5"}, {"entryPrice", "25"}}}}});
    auto current = run(built->unified_get_open_positions(std::nullopt, call_option()));
    ASSERT_TRUE(current.has_value()) << current.error();
    ASSERT_EQ(current->size(), 1u);
    EXPECT_EQ((*current)[0].position_side, PositionSide::HedgeShort);
    // The sign is dropped, since the side already says short, and the value is now 0.5 × 25 =
    // 12.5. The unrealized profit is the same as before, so it does not depend on which number
    // serves as the quantity.
    EXPECT_DOUBLE_EQ((*current)[0].quantity, 0.5);
    EXPECT_DOUBLE_EQ((*current)[0].value, 12.5);
    EXPECT_DOUBLE_EQ((*current)[0].unrealized_pnl, -587.5);

    clear();
    // With a pair, the option parameters do name a symbol, and that symbol is the only filter
    // sent.
    ASSERT_TRUE(run(built->get_open_positions(ent::CurrencyPair("ETH", "USDT"),
                                              ent::order::ExtraParams{{"option_delivery_date", std::string(kExpiry)},
                                                                      {"option_price", "3000"},
                                                                      {"option_type", "C"}})));
    EXPECT_EQ(sent_params("/eapi/v1/position"), (Params{{"symbol", "ETH-240628-3000-C"}}));
}

TEST_F(OptionClientTest, ThePositionSideRule) {
    // The conversion looks the position's symbol up in this map and fails if it is not there. An
    // empty record will do, because the cases check only the side and the quantity.
    const vx_core::domain::exchanges::SymbolInfoMap symbols{{"BTC-240628-60000-C", {}}};
    // Builds a position record in which just the side, quantity and symbol vary. The cost is fixed
    // at -3, so the unified quantity is 3 in each case below, whatever the quantity text says,
    // even for a closed position.
    const auto risk = [](std::string side, std::string quantity, std::string symbol = "BTC-240628-60000-C") {
        return vx_core::json::from_str<option_models::PositionRisk>(
            R"({"entryPrice":"10","symbol":")" + symbol + R"(","side":")" + side + R"(","quantity":")" + quantity +
            R"(","reducibleQty":"0","markValue":"0","ror":"0","unrealizedPNL":"0","markPrice":"0",)"
            R"("strikePrice":"60000","positionCost":"-3","expiryDate":1,"priceScale":2,"quantityScale":2,)"
            R"("optionSide":"CALL","quoteAsset":"USDT","time":1})");
    };
    struct Case {
        std::string side, quantity;
        PositionSide expected;
    };
    // A zero quantity closes the position whatever its side, and "-0" counts as zero because the
    // two compare equal as floating-point numbers. BOTH takes its direction from the sign of the
    // quantity. LONG stays long even at -1, as the named side wins over the sign.
    for (const Case& c : std::vector<Case>{{"LONG", "0", PositionSide::Closed},
                                           {"SHORT", "-0", PositionSide::Closed},
                                           {"BOTH", "-1", PositionSide::OneWayShort},
                                           {"BOTH", "1", PositionSide::OneWayLong},
                                           {"LONG", "-1", PositionSide::HedgeLong}}) {
        SCOPED_TRACE(c.side + " " + c.quantity);
        auto record = risk(c.side, c.quantity);
        ASSERT_TRUE(record.has_value()) << record.error().message();
        auto position = option_models::into_unified(*record, ent::Exchange::BinanceOption, symbols);
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(position->position_side, c.expected);
        EXPECT_DOUBLE_EQ(position->quantity, 3);
    }
    // The text "NaN" is read as a number, so the record itself is accepted. It is neither zero,
    // above zero nor below zero, which leaves BOTH without a direction, and the conversion fails
    // instead of guessing one.
    auto nan = option_models::into_unified(*risk("BOTH", "NaN"), ent::Exchange::BinanceOption, symbols);
    ASSERT_FALSE(nan.has_value());
    EXPECT_EQ(nan.error().to_string(), "Unable to determine position side");
    auto unknown = option_models::into_unified(*risk("LONG", "1", "BTC-1-1-C"), ent::Exchange::BinanceOption, symbols);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().to_string(), "Symbol BTC-1-1-C not found");
    // Numbers must be texts.
    EXPECT_FALSE(vx_core::json::from_str<option_models::PositionRisk>(
                     R"({"entryPrice":10,"symbol":"X","side":"LONG","quantity":"1","reducibleQty":"0",)"
                     R"("markValue":"0","ror":"0","unrealizedPNL":"0","markPrice":"0","strikePrice":"1",)"
                     R"("positionCost":"1","expiryDate":1,"priceScale":2,"quantityScale":2,"optionSide":"CALL",)"
                     R"("quoteAsset":"USDT","time":1})")
                     .has_value());
}

TEST_F(OptionClientTest, BalancesOfTheOptionsAccount) {
    auto built = client();
    ASSERT_TRUE(built);
    clear();
    // Created after the client is built, so what it holds comes from the balance call. The Info
    // filter means that the raw reply must be logged at Info or a more severe level to be found
    // below.
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Info);
    // The coin list names BTC, yet the USDT balance comes back: neither the coins nor the option
    // parameters filter the answer, and the query carries only the timestamp and the signature.
    auto balances = run(built->unified_get_wallet_balance(std::vector<std::string>{"BTC"}, call_option()));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    ASSERT_EQ(balances->size(), 1u);
    EXPECT_EQ((*balances)[0].coin, "USDT");
    EXPECT_DOUBLE_EQ((*balances)[0].wallet_balance, 10000);
    EXPECT_DOUBLE_EQ((*balances)[0].available_balance, 10000);
    // The margin figures are left absent and not set to 0, so a caller can tell "not given" from a
    // real zero.
    EXPECT_FALSE((*balances)[0].initial_margin.has_value());
    EXPECT_FALSE((*balances)[0].margin_balance.has_value());
    EXPECT_EQ((*balances)[0].exchange, ent::Exchange::BinanceOption);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(keys_of(requests()[0]), (std::vector<std::string>{"timestamp", "signature"}));
    EXPECT_FALSE(capture.sink().find("Raw response from [get_account_balance]: ").empty());

    // Unlike an HTML body, this one is valid JSON and has status 200, but it lacks fields that the
    // balance record requires. That too has to surface as a parsing error.
    fake().command({{"cmd", "script"},
                    {"path", "/eapi/v1/marginAccount"},
                    {"fault", {{"raw", R"({"feeTier":0})"}, {"status", 200}}},
                    {"times", 1}});
    auto unreadable = run(built->get_account_balance(std::nullopt, std::nullopt));
    ASSERT_FALSE(unreadable.has_value());
    const auto* parse_error = unreadable.error().downcast<vx_core::domain::exchanges::common::ExchangeError>();
    ASSERT_NE(parse_error, nullptr);
    EXPECT_TRUE(parse_error->message().starts_with("Unable to parse balance: ")) << parse_error->message();
}

// The options user-data stream's key: created and kept alive under the key
// header alone (no signature), and never logged.
TEST_F(OptionClientTest, ListenKeysOfTheOptionsStream) {
    auto built = client();
    ASSERT_TRUE(built);
    clear();
    // Captures at Trace so that a key written at even the quietest level would be found.
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    const std::string_view path = option_rest::OptionMarket::market().listen_key_path;
    auto key = run(built->create_listen_key(path));
    ASSERT_TRUE(key.has_value()) << key.error().to_string();
    ASSERT_TRUE(run(built->keep_alive_listen_key(path, *key)).has_value());
    EXPECT_EQ(path_of(requests()[0]), "/eapi/v1/listenKey");
    EXPECT_EQ(query_of(requests()[0]), "");
    // Guards the check that follows: an empty log would contain no key either and would prove
    // nothing.
    EXPECT_FALSE(capture.sink().records().empty());
    EXPECT_FALSE(capture.sink().contains(*key));
}

// --- the exchange information and depth records --------------------------------------------

TEST_F(OptionClientTest, ExchangeInformationConvertsSymbolBySymbol) {
    // Builds an exchange information reply with one symbol, reads it and converts it, so a failure
    // seen by the caller comes from the conversion. An unreadable text is reported here and turned
    // into an error. The record's own minQty 1, maxQty 2 and strikePrice 600 stay the same while
    // the symbol, side and filters vary.
    const auto with = [](std::string symbol, std::string filters, std::string side = "CALL") {
        const std::string text =
            R"({"timezone":"UTC","serverTime":1,"optionContracts":[],"optionAssets":[],"rateLimits":[],)"
            R"("optionSymbols":[{"contractId":1,"expiryDate":1719561600000,"id":1,"symbol":")" +
            symbol + R"(","side":")" + side +
            R"(","strikePrice":"600","underlying":"BTCUSDT","unit":1,"makerFeeRate":"0","takerFeeRate":"0",)"
            R"("minQty":"1","quoteAsset":"USDT","maxQty":"2","initialMargin":"0","maintenanceMargin":"0",)"
            R"("minInitialMargin":"0","minMaintenanceMargin":"0","priceScale":0,"quantityScale":2,"filters":)" +
            filters + "}]}";
        auto read = vx_core::json::from_str<option_models::SymbolInfoResult>(text);
        EXPECT_TRUE(read.has_value()) << read.error().message();
        return read ? option_models::into_unified(*read) : std::unexpected(vx_core::utils::Error("unread"));
    };
    const std::string both =
        R"([{"filterType":"PRICE_FILTER","minPrice":"5","maxPrice":"100","tickSize":"5"},)"
        R"({"filterType":"LOT_SIZE","minQty":"0.01","maxQty":"100","stepSize":"0.01"}])";
    // The symbol says C and the side says Put: the side decides the option type, whatever its
    // letter case. A fifth part after the type does not stop the symbol from being read.
    auto put = with("BTC-240628-600-C-extra", both, "Put");
    ASSERT_TRUE(put.has_value()) << put.error().to_string();
    const auto& info = put->at("BTC-240628-600-C-extra");
    EXPECT_EQ(info.option_info->option_type, ent::market::OptionType::Put);
    EXPECT_DOUBLE_EQ(info.option_info->price, 600);
    EXPECT_EQ(with("BTC-240628-600-C", both, "call")->at("BTC-240628-600-C").option_info->option_type,
              ent::market::OptionType::Call);

    const std::string price_only = R"([{"filterType":"PRICE_FILTER","minPrice":"5","maxPrice":"100","tickSize":"5"}])";
    // Holds a MARKET_LOT_SIZE beside the LOT_SIZE, so it also shows that a further kind of filter
    // is accepted and does not stand in for the missing price filter.
    const std::string lot_only =
        R"([{"filterType":"LOT_SIZE","minQty":"0.01","maxQty":"100","stepSize":"0.01"},)"
        R"({"filterType":"MARKET_LOT_SIZE","minQty":"0.01","maxQty":"100","stepSize":"0.01"}])";
    // The symbol is split before the filters are looked at, so three parts fail on the symbol even
    // with no filters. The quantity filter is sought before the price filter, so "[]" reports
    // minQty, and the record's own minQty of 1 is no substitute. The strike is parsed from the
    // symbol: "abc" and an empty part fail although strikePrice is a valid 600.
    const std::vector<std::tuple<std::string, std::string, std::string>> refused{
        {"BTC-240628-600", "[]", "Failed to extract option info from symbol BTC-240628-600"},
        {"BTC-240628-600-C", "[]", "Unable to find 'minQty' in SymbolFilters"},
        {"BTC-240628-600-C", price_only, "Unable to find 'minQty' in SymbolFilters"},
        {"BTC-240628-600-C", lot_only, "Unable to find 'minPrice' in SymbolFilters"},
        {"BTC-240628-abc-C", both, "invalid float literal"},
        {"BTC-240628--C", both, "cannot parse float from empty string"},
    };
    for (const auto& [symbol, filters, message] : refused) {
        SCOPED_TRACE(symbol + " " + filters);
        auto failed = with(symbol, filters);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().to_string(), message);
    }

    // Camel-case and snake-case keys name one field; both at once are a duplicate.
    EXPECT_FALSE(vx_core::json::from_str<option_models::SymbolInfoResult>(
                     R"({"timezone":"UTC","serverTime":1,"server_time":1,"optionContracts":[],"optionAssets":[],)"
                     R"("optionSymbols":[],"rateLimits":[]})")
                     .has_value());
    // The same snake-case spelling that the cache stores must be readable again. The contract is
    // given as a plain array, whose values are taken by position: id, base, quote, underlying,
    // settlement asset.
    auto written = vx_core::json::from_str<option_models::SymbolInfoResult>(
        R"({"timezone":"UTC","server_time":1,"option_contracts":[[1,"BTC","USDT","BTCUSDT","USDT"]],)"
        R"("option_assets":[{"id":1,"name":"USDT"}],"option_symbols":[],"rate_limits":[]})");
    ASSERT_TRUE(written.has_value()) << written.error().message();
    // The array form is not kept: a contract is written back as an object with named keys. The
    // exact text is compared, so a change in key names or their order, and with it in what the
    // cache stores, fails here.
    EXPECT_EQ(vx_core::json::to_string(*written),
              R"({"timezone":"UTC","server_time":1,"option_contracts":[{"id":1,"base_asset":"BTC",)"
              R"("quote_asset":"USDT","underlying":"BTCUSDT","settle_asset":"USDT"}],)"
              R"("option_assets":[{"id":1,"name":"USDT"}],"option_symbols":[],"rate_limits":[]})");
}

TEST_F(OptionClientTest, TheDepthRecordTakesEitherKeys) {
    using option_models::OrderBookSnapshot;
    // The update id and transaction time may be missing and then read as 0, so a 0 there can mean
    // "not given".
    auto bare = vx_core::json::from_str<OrderBookSnapshot>(R"({"bids":[],"asks":[["1.5","2"]]})");
    ASSERT_TRUE(bare.has_value()) << bare.error().message();
    EXPECT_EQ(bare->last_update_id, 0u);
    EXPECT_EQ(bare->transaction_time, 0u);
    const auto levels = vx_exchanges::binance::models::unified_levels(bare->asks);
    ASSERT_EQ(levels.size(), 1u);
    // A level is a pair of texts, price first and quantity second: ["1.5","2"] becomes price 1.5
    // and quantity 2.
    EXPECT_EQ(levels[0], (ent::market::Level{1.5, 2, ent::market::LevelAction::Update}));
    auto short_keys = vx_core::json::from_str<OrderBookSnapshot>(R"({"u":7,"T":8,"bids":[],"asks":[]})");
    auto long_keys =
        vx_core::json::from_str<OrderBookSnapshot>(R"({"lastUpdateId":7,"transactionTime":8,"bids":[],"asks":[]})");
    ASSERT_TRUE(short_keys && long_keys);
    EXPECT_EQ(short_keys->last_update_id, long_keys->last_update_id);
    EXPECT_EQ(short_keys->transaction_time, long_keys->transaction_time);
    // One field under both its spellings is a duplicate, levels given as numbers are refused
    // because texts are required, and a missing side of the book is an error, while an empty list
    // is fine.
    for (const std::string_view refused : {R"({"u":7,"lastUpdateId":7,"bids":[],"asks":[]})",
                                           R"({"bids":[[1.5,2]],"asks":[]})", R"({"bids":[]})"})
        EXPECT_FALSE(vx_core::json::from_str<OrderBookSnapshot>(refused).has_value()) << refused;
}

} // namespace
