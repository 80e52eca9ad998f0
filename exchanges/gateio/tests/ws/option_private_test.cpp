// Gate.io's options private stream: its records as Gate.io writes them,
// their unified forms, the signed requests naming a contract, and against
// the fake Gate.io the orders and positions that REST orders cause, the
// contracts each listener follows, and the signed frames kept out of logs.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "gateio/common/ws/message_builder.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/option/ws/private/client.hpp"
#include "gateio/tests/ws/gateio_streams.hpp"
#include "vx_core/log/capture.hpp"
#include "vx_core/testing/wait_until.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace gws = vx_exchanges::gateio::ws;
namespace private_models = vx_exchanges::gateio::option::ws::private_::models;
using OptionClient = vx_exchanges::gateio::option::ws::private_::client::Client;
using gateio_test::fake_gateio;
using gateio_test::kKey;
using gateio_test::kSecret;
using vx_exchanges::kit::testing::next;
using vx_exchanges::kit::testing::run;

// The fake lists this call and this put, both of 0.01 BTC a contract.
constexpr std::string_view kCall = "BTC_USDT-20300628-60000-C";
constexpr std::string_view kPut = "BTC_USDT-20300628-60000-P";
// The name is cut at its "_": "BTC" becomes the base and all the rest, expiry, strike and side
// included, becomes the quote. The conversions below are checked against these two pairs.
const ent::CurrencyPair kCallPair{"BTC", "USDT-20300628-60000-C"};
const ent::CurrencyPair kPutPair{"BTC", "USDT-20300628-60000-P"};

// One order record as JSON text. The signs carry the side: size -300 with left -100 is a sell of
// 300 contracts, 200 of them filled and 100 still waiting. The expected sizes in the conversion
// tests follow from these numbers.
std::string report(std::string_view changes = "") {
    std::string text = R"({"contract":"BTC_USDT-20300628-60000-C","create_time":1700000000,"fill_price":0,
        "finish_as":"_new","iceberg":0,"id":106,"is_close":false,"is_liq":false,"is_reduce_only":false,
        "left":-100,"mkfr":0.0004,"price":15000,"refr":0,"refu":0,"size":-300,"status":"open","text":"t-mine",
        "tif":"gtc","tkfr":0.0004,"underlying":"BTC_USDT","user":"9xxx","time":1700000001,
        "time_ms":1700000001500)";
    // The changes go in just before the closing brace, so they must open with a comma, as in
    // `,"time_in_force":"gtc"`. They add fields; a field already in the text is altered through
    // with() instead.
    text += changes;
    return text + "}";
}

// The text with its first `from` written as `to`.
std::string with(std::string text, std::string_view from, std::string_view to) {
    // If `from` is not in the text, find gives npos and replace throws std::out_of_range. A case
    // whose pattern no longer matches report() therefore fails loudly instead of testing an
    // unaltered record.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The records are raw JSON pasted in without quotes, so a caller can pass a list, an object or
// null. The key is a parameter because the reader accepts the list under "result" or under "data".
std::string orders_frame(const std::string& records, std::string_view key = "result") {
    return R"({"time":1700000001,"channel":"options.orders","event":"update",")" + std::string(key) + "\":" + records +
           "}";
}

// --- records ------------------------------------------------------------------

TEST(GateIoOptionPrivateRecords, ReadAsGateIoWritesThem) {
    struct Case {
        const char* name;
        std::string text;
        // When this is false the text must be refused and `records` is not looked at, which is why
        // those cases leave it as {}.
        bool readable;
        std::optional<std::size_t> records; // none: the list is absent
    };
    // Two spellings of one field are refused even when they agree: "result" with "data", and "tif"
    // with "time_in_force". A null list and a missing one both read as absent, while [] reads as a
    // list of 0 records.
    const std::vector<Case> cases{
        {"a push under result", orders_frame("[" + report() + "]"), true, 1},
        {"under data", orders_frame("[" + report() + "]", "data"), true, 1},
        {"an empty list", orders_frame("[]"), true, 0},
        {"a null result", orders_frame("null"), true, std::nullopt},
        {"no list at all", R"({"time":1,"channel":"options.orders","event":"subscribe","error":null})", true,
         std::nullopt},
        {"both keys", R"({"time":1,"channel":"options.orders","event":"update","result":[],"data":[]})", false, {}},
        {"a list that is an object", orders_frame("{}"), false, {}},
        {"an error object", R"({"time":1,"channel":"c","event":"e","error":{"code":4}})", false, {}},
        {"tif and time_in_force both", orders_frame("[" + report(R"(,"time_in_force":"gtc")") + "]"), false, {}},
        // A word Gate.io adds later reads as unknown; the push is kept.
        {"an unknown time in force", orders_frame("[" + with(report(), R"("tif":"gtc")", R"("tif":"day")") + "]"),
         true, 1},
        {"a missing id", orders_frame("[" + with(report(), R"("id":106,)", "") + "]"), false, {}},
        {"text after the object", orders_frame("[" + report() + "]") + " x", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = vx_core::json::from_str<private_models::OrderMessage>(c.text);
        // An assertion here ends the whole test, so cases after the first mismatch do not run. The
        // reader's own error is printed when a text that should read does not.
        ASSERT_EQ(read.has_value(), c.readable) << (read ? "" : read.error().to_string());
        if (!c.readable)
            continue;
        // Absence is compared before the size, since the size may be asked for only when there is
        // a list.
        ASSERT_EQ(read->data.has_value(), c.records.has_value());
        if (c.records) {
            EXPECT_EQ(read->data->size(), *c.records);
        }
    }
}

// Gate.io documents prices as text and shows them as numbers: both read.
TEST(GateIoOptionPrivateRecords, PricesComeAsNumbersOrText) {
    // The text price has a fraction that the number in report() lacks, so 15000.5 can only come
    // from the replaced field.
    auto read = vx_core::json::from_str<private_models::OrderMessage>(
        orders_frame("[" + with(report(), R"("price":15000)", R"("price":"15000.5")") + "]"));
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read->data->front().price, 15000.5);
    // The word "gtc" arrives under the short key "tif" and fills time_in_force.
    EXPECT_EQ(read->data->front().time_in_force, ent::order::TimeInForce::GTC);
}

// --- conversions ----------------------------------------------------------------

vx_core::domain::exchanges::SymbolInfoMap order_symbols(std::optional<double> multiplier) {
    // The entry is keyed by the contract's name but its symbol is the plain BTC/USDT pair. An
    // update whose symbol equals kCallPair must therefore take it from the contract's name and not
    // from this entry.
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USDT");
    info.quanto_multiplier = multiplier;
    return {{std::string(kCall), info}};
}

// The failure is recorded with EXPECT because ASSERT needs a function returning void. On failure
// the caller gets a default report and goes on, with the test already marked as failed.
private_models::ExecutionReport read_report() {
    auto read = vx_core::json::from_str<private_models::ExecutionReport>(report());
    EXPECT_TRUE(read.has_value()) << read.error().to_string();
    return read ? *read : private_models::ExecutionReport{};
}

TEST(GateIoOptionPrivateConversions, OrdersTakeStatusSideAndSizesFromTheReport) {
    auto base = read_report();
    const auto symbols = order_symbols(0.01);

    // The report goes in with the table of symbols because sizes arrive in contracts and need the
    // multiplier to become BTC.
    auto update = private_models::into_unified(base, ent::Exchange::GateIoOption, symbols);
    ASSERT_TRUE(update.has_value()) << update.error().message();
    EXPECT_EQ(update->symbol, kCallPair);
    EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
    // The sign goes to the side and the multiplier scales the rest: 300 x 0.01 = 3 in all, (300 -
    // 100) x 0.01 = 2 filled and 100 x 0.01 = 1 remaining.
    EXPECT_DOUBLE_EQ(update->size, 3.0);
    EXPECT_DOUBLE_EQ(update->filled_size, 2.0);
    EXPECT_DOUBLE_EQ(update->remain_size, 1.0);
    EXPECT_EQ(update->exchange_order_id, "106");
    EXPECT_EQ(update->client_order_id, "t-mine");
    EXPECT_EQ(update->price, 15000.0);
    // The record holds no order type; it is told from the time in force, and "gtc" gives a limit
    // order.
    EXPECT_EQ(update->order_type, ent::order::OrderType::limit());
    // The word "_new" decides this status, even though the sizes of the same report show 200 of
    // 300 contracts filled.
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->exchange, ent::Exchange::GateIoOption);
    EXPECT_FALSE(update->is_hedge_mode);
    // Gate.io writes the creation in seconds, the update in milliseconds.
    EXPECT_EQ(update->order_time, gateio_streams::at(1700000000000));
    // This comes from time_ms, which keeps the half second; the report's own "time" of 1700000001
    // would lose it.
    EXPECT_EQ(update->updated_time, gateio_streams::at(1700000001500));

    struct Case {
        const char* finish_as;
        ent::order::OrderStatus status;
    };
    using Status = ent::order::OrderStatus;
    for (const auto& c : std::vector<Case>{{"_new", Status::Created}, {"_update", Status::PartiallyFilled},
                                           {"filled", Status::Filled}, {"FILLED", Status::Filled},
                                           {"auto_deleveraged", Status::Filled}, {"cancelled", Status::Cancelled},
                                           {"ioc", Status::Cancelled}, {"liquidated", Status::Cancelled},
                                           {"reduce_only", Status::Cancelled},
                                           {"position_closed", Status::Cancelled}}) {
        SCOPED_TRACE(c.finish_as);
        // Each case starts from a fresh copy, so a change made for one does not leak into the
        // next.
        auto r = base;
        r.finish_as = c.finish_as;
        r.left = 0; // "_update" stays partly filled whatever is left
        // With left at 0 in all of these cases the word alone tells them apart: "_new" stays
        // Created and "cancelled" stays Cancelled though nothing is left. "filled" is also read in
        // capitals.
        EXPECT_EQ(private_models::into_unified(r, ent::Exchange::GateIoOption, symbols)->status, c.status);
    }
    // "open": the order still waits, untouched or partly filled.
    for (const auto& [left, status] :
         {std::pair{base.size, Status::Created}, std::pair{0.0, Status::PartiallyFilled}}) {
        // For "open" the amount left does matter: left equal to size, both -300, means untouched
        // and gives Created, while any fill moves left away from size. The second pair uses 0,
        // which still reads as PartiallyFilled because the word says the order waits.
        auto r = base;
        r.finish_as = "open";
        r.left = left;
        auto waiting = private_models::into_unified(r, ent::Exchange::GateIoOption, symbols);
        ASSERT_TRUE(waiting) << waiting.error();
        EXPECT_EQ(waiting->status, status);
    }

    struct TifCase {
        ent::order::TimeInForce tif;
        ent::order::OrderType type;
    };
    using T = ent::order::TimeInForce;
    // Orders that may rest, GTC and PostOnly, read as limit; those that must execute at once, IOC
    // and FOK, read as market. That holds although the copied report still has a price of 15000.
    for (const auto& c : std::vector<TifCase>{{T::GTC, ent::order::OrderType::limit()},
                                              {T::PostOnly, ent::order::OrderType::limit()},
                                              {T::IOC, ent::order::OrderType::market()},
                                              {T::FOK, ent::order::OrderType::market()}}) {
        auto r = base;
        r.time_in_force = c.tif;
        auto u = private_models::into_unified(r, ent::Exchange::GateIoOption, symbols);
        EXPECT_EQ(u->order_type, c.type);
        EXPECT_EQ(u->time_in_force, c.tif);
    }

    // Without a multiplier sizes are contracts; a buy has a positive size.
    auto buy = base;
    // Both amounts are turned positive together, because size and left share one sign in a report.
    buy.size = 300;
    buy.left = 100;
    auto contracts = private_models::into_unified(buy, ent::Exchange::GateIoOption, order_symbols(std::nullopt));
    EXPECT_EQ(contracts->side, ent::order::OrderSide::Buy);
    // With no multiplier there is no factor at all: 300 contracts stay 300.0, where 0.01 would
    // have made them 3.
    EXPECT_DOUBLE_EQ(contracts->size, 300.0);
}

TEST(GateIoOptionPrivateConversions, OrdersThatCannotBeToldAreRefused) {
    auto base = read_report();
    const auto symbols = order_symbols(0.01);
    struct Case {
        const char* name;
        // Each case alters one field of a good report, so a refusal can be put down to that field
        // alone.
        std::function<void(private_models::ExecutionReport&)> change;
        std::string error; // a part of the error's text
    };
    // Size 0 has no sign and so no side to tell. The creation time is in seconds: times 1000 it is
    // 18446744073709551000, which still fits an unsigned 64-bit number but is about twice the
    // largest signed one, so a plain overflow check on unsigned values would let it through.
    const std::vector<Case> cases{
        {"an unknown contract", [](auto& r) { r.contract = "BTC_USDT-20300628-1-C"; },
         "Cannot find symbol info for BTC_USDT-20300628-1-C in exchange gate_io_option"},
        {"size 0", [](auto& r) { r.size = 0; }, "size 0"},
        {"a creation past any date", [](auto& r) { r.create_time = 18446744073709551ull; }, "invalid timestamp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = base;
        c.change(r);
        auto refused = private_models::into_unified(r, ent::Exchange::GateIoOption, symbols);
        ASSERT_FALSE(refused.has_value());
        // The message is searched for a part of its text, so its wording may grow around that part
        // without breaking the case.
        EXPECT_NE(refused.error().message().find(c.error), std::string::npos) << refused.error().message();
    }
    // A contract without "_" is no pair.
    auto bare = base;
    bare.contract = "BTCUSDT";
    // The table does hold "BTCUSDT", so the lookup cannot be what fails here; the refusal comes
    // from the name having no place to be cut.
    EXPECT_FALSE(private_models::into_unified(bare, ent::Exchange::GateIoOption, {{"BTCUSDT", {}}}).has_value());
}

TEST(GateIoOptionPrivateConversions, PositionsAreSizedByTheContractsMultiplier) {
    private_models::ContractMap contracts;
    // Only the call gets an entry, which leaves the put unknown for the last check. The multiplier
    // is 0.1, unlike the fake's 0.01, so a result sized by some other value would show.
    contracts[std::string(kCall)].multiplier = 0.1;
    // The fields are, in order, the contract, entry price, realised profit, size and time in
    // milliseconds. A negative size is a short.
    private_models::Position position{std::string(kCall), 50.0, -13.028, -2.0, 1700000000000};
    auto unified = private_models::into_unified(position, ent::Exchange::GateIoOption, contracts);
    ASSERT_TRUE(unified.has_value()) << unified.error().message();
    EXPECT_EQ(unified->symbol, kCallPair);
    // Quantity is unsigned: |-2| x 0.1 = 0.2. The value on the next line is that quantity at the
    // entry price, 0.2 x 50 = 10.
    EXPECT_DOUBLE_EQ(unified->quantity, 0.2);
    EXPECT_DOUBLE_EQ(unified->value, 10.0);
    EXPECT_EQ(unified->position_side, ent::position::PositionSide::OneWayShort);
    // The realised profit is already an amount of money, so the multiplier does not touch it.
    EXPECT_EQ(unified->cumulative_realized_pnl, -13.028);
    EXPECT_EQ(unified->leverage, 1.0);
    EXPECT_EQ(unified->exchange, ent::Exchange::GateIoOption);

    position.size = 3;
    EXPECT_EQ(private_models::into_unified(position, ent::Exchange::GateIoOption, contracts)->position_side,
              ent::position::PositionSide::OneWayLong);
    position.size = 0; // nothing held: closed, not a short of nothing
    EXPECT_EQ(private_models::into_unified(position, ent::Exchange::GateIoOption, contracts)->position_side,
              ent::position::PositionSide::Closed);
    // The size is still 0 here, yet an unknown contract is refused before an empty position can
    // pass as Closed.
    position.contract = std::string(kPut);
    auto missing = private_models::into_unified(position, ent::Exchange::GateIoOption, contracts);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "Cannot find symbol info for BTC_USDT-20300628-60000-P in exchange gate_io_option");
}

// --- requests -------------------------------------------------------------------

TEST(GateIoOptionPrivateFrames, ANamedContractIsATopicOfItsOwn) {
    gws::MessageBuilderGateIo builder(gws::Family::Options, "wss://op-ws.gateio.live/v4/ws", std::string(kKey), kSecret);
    gws::SubscriptionMessage all{"orders", {}, {{"contract", "!all"}}};
    // The extra "depth" must have no effect: neither the topic nor the payload checked below
    // contains it.
    gws::SubscriptionMessage one{"orders", {}, {{"contract", std::string(kCall)}, {"depth", "5"}}};
    // Following every contract adds nothing to the topic's text, while a named contract is
    // appended after a dot. That keeps the two subscriptions apart as different topics.
    EXPECT_EQ(builder.topic_text(all), "options.orders");
    EXPECT_EQ(builder.topic_text(one), "options.orders." + std::string(kCall));

    // The time is passed in, not read from a clock, so the signature can be worked out again
    // below. This builder was given no user id, so the payload holds the contract alone.
    auto subscribe = boost::json::parse(builder.request_frame(one, "subscribe", 1700000000).payload()).as_object();
    EXPECT_EQ(subscribe.at("channel").as_string(), "options.orders");
    EXPECT_EQ(boost::json::serialize(subscribe.at("payload")), R"([")" + std::string(kCall) + R"("])");
    const auto& auth = subscribe.at("auth").as_object();
    EXPECT_EQ(auth.at("KEY").as_string(), kKey);
    // The signed text is made of the channel, event and time. The payload is not part of it, so
    // the contract named does not change the signature.
    EXPECT_EQ(auth.at("SIGN").as_string(),
              vx_exchanges::kit::HmacSha512Key(kSecret).sign_hex("channel=options.orders&event=subscribe&time=1700000000"));
    // The unsubscribe names the contract too, so the others stay.
    auto unsubscribe = boost::json::parse(builder.request_frame(one, "unsubscribe", 1700000000).payload()).as_object();
    EXPECT_EQ(boost::json::serialize(unsubscribe.at("payload")), R"([")" + std::string(kCall) + R"("])");
    // The endpoint is Gate.io's own, nothing appended.
    EXPECT_EQ(run(builder.build_endpoint()).value(), "wss://op-ws.gateio.live/v4/ws");
}

// --- against the fake -------------------------------------------------------------

class GateIoOptionPrivateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the routes are set up, so it cannot undo them.
        fake_gateio().reset();
        gateio_streams::route_streams();
    }

    gws::PrivateConfig config(ent::Environment environment = ent::Environment::Mainnet) {
        gws::PrivateConfig c;
        // These limits bound how long a missing answer can hold up a test.
        c.subscription.timeout = std::chrono::seconds(3);
        c.subscription.login_timeout = std::chrono::seconds(3);
        // This builds a list of three waits of 20 ms each, so reconnecting is quick and ends after
        // a known number of tries.
        c.reconnect.retry_schedule = [] { return std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20)); };
        // The same cache goes to the REST client made by rest(), so both clients of one test work
        // on one store.
        c.cache = cache;
        c.environment = environment;
        c.api_key = std::string(kKey);
        c.api_secret = std::string(kSecret);
        return c;
    }

    static std::size_t holders(std::string_view topic) { return gateio_streams::holders(topic); }
    static std::vector<std::string> received_texts() { return gateio_streams::received_texts(); }

    // A failed creation is recorded and gives a null pointer, so callers assert on the result
    // before using it.
    std::unique_ptr<vx_exchanges::gateio::option::rest::client::Client> rest() {
        auto built = run(vx_exchanges::gateio::option::rest::client::Client::create(gateio_test::config_for(cache)));
        EXPECT_TRUE(built.has_value());
        return built ? std::move(*built) : nullptr;
    }

    // The quantity is in BTC, not contracts: 0.05 at 0.01 BTC a contract is 5 contracts. The pair
    // alone does not name an option; the extra parameters add the delivery time in milliseconds,
    // the strike and the side, which together select kCall.
    static ent::order::OrderRequest call_order(double quantity, double price) {
        ent::order::OrderRequest request;
        request.currency_pair = {"BTC", "USDT"};
        request.order_type = ent::order::OrderType::limit();
        request.time_in_force = ent::order::TimeInForce::GTC;
        request.quantity = quantity;
        request.price = price;
        request.extra_params = ent::order::ExtraParams{
            {"option_delivery_date", "1908864000000"}, {"option_price", "60000"}, {"option_type", "call"}};
        return request;
    }

    // gtest builds a new fixture for each test, so this initialiser gives each one its own cache.
    std::shared_ptr<vx_core::cache::InMemoryCache<std::string, std::string>> cache = gateio_test::new_cache();
};

TEST_F(GateIoOptionPrivateTest, TheClientNamesItselfAndItsAddress) {
    auto client = run(OptionClient::create(config(ent::Environment::Testnet)));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    EXPECT_EQ((*client)->client_id(), "gateio-option-websocket-private");
    // The testnet address ends in a slash and the mainnet one below does not; both are compared
    // exactly.
    EXPECT_EQ(run((*client)->base_url()), "wss://op-ws-testnet.gateio.live/v4/ws/");
    EXPECT_EQ((*client)->debug_string(), R"(Client { endpoint: "wss://op-ws-testnet.gateio.live/v4/ws/" })");
    EXPECT_EQ((*client)->exchange(), ent::Exchange::GateIoOption);
    // Both underlyings' contracts, for the positions.
    EXPECT_EQ((*client)->position_symbols().size(), 6u);
    EXPECT_DOUBLE_EQ((*client)->position_symbols().at(std::string(kCall)).multiplier, 0.01);

    auto named = config();
    named.client_name = "my-options";
    auto mine = run(OptionClient::create(std::move(named)));
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ((*mine)->client_id(), "my-options");
    EXPECT_EQ(run((*mine)->base_url()), "wss://op-ws.gateio.live/v4/ws");

    // The count is taken before the attempt and compared after it, to show that Demo is refused at
    // creation without a connection being opened.
    const auto connections = fake_gateio().command({{"cmd", "stream_state"}}).at("connections").as_int64();
    auto demo = run(OptionClient::create(config(ent::Environment::Demo)));
    ASSERT_FALSE(demo.has_value());
    EXPECT_NE(to_string(demo.error()).find("Demo environment is not supported on GateIO"), std::string::npos);
    EXPECT_EQ(fake_gateio().command({{"cmd", "stream_state"}}).at("connections").as_int64(), connections);
}

// Orders placed through the REST interface come back unified; a fill brings
// its position, sized by the contract's multiplier; the signed frames that
// subscribed never reach a log line.
TEST_F(GateIoOptionPrivateTest, RestOrdersArriveWithTheirPositionsAndNoAuthIsLogged) {
    // Capturing starts before the client exists, so the frames that subscribe its listeners are
    // among the captured lines.
    vx_core::log::ScopedCapture capture;
    auto client = run(OptionClient::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value());
    // Both listeners are in place before any order is sent; a push made before its subscription
    // would be missed and next() would wait for nothing.
    auto positions = run((*client)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    EXPECT_EQ(holders("options.orders.!all"), 1u);
    EXPECT_EQ(holders("options.positions.!all"), 1u);

    auto options = rest();
    ASSERT_TRUE(options);
    auto resting = call_order(0.05, 120);
    resting.client_order_id = ent::order::ClientOrderId("t-resting");
    auto placed = run(options->unified_create_order(resting));
    ASSERT_TRUE(placed.has_value()) << placed.error();
    auto update = next(*orders);
    ASSERT_TRUE(update);
    // The id returned by REST must match the one on the stream, which ties this update to this
    // very order.
    EXPECT_EQ(update->exchange_order_id, placed->exchange_order_id.value);
    EXPECT_EQ(update->client_order_id, "t-resting");
    EXPECT_EQ(update->symbol, kCallPair);
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->side, ent::order::OrderSide::Buy);
    // The size makes a round trip: 0.05 BTC is sent as 5 contracts and comes back as 5 x 0.01 =
    // 0.05.
    EXPECT_DOUBLE_EQ(update->size, 0.05);
    EXPECT_DOUBLE_EQ(update->remain_size, 0.05);
    EXPECT_EQ(update->price, 120.0);

    // The price of 0 goes with the market type, and IOC replaces the GTC set by call_order,
    // because the stream's order type is read back from the time in force.
    auto market = call_order(0.02, 0);
    market.order_type = ent::order::OrderType::market();
    market.time_in_force = ent::order::TimeInForce::IOC;
    ASSERT_TRUE(run(options->unified_create_order(market)).has_value());
    auto filled = next(*orders);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(filled->order_type, ent::order::OrderType::market());
    // This is the first position read, and it holds 0.02, the market order's 2 contracts. The
    // resting 0.05 is not counted, since an order that waits holds nothing.
    auto held = next(*positions);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(held->front().symbol, kCallPair);
    EXPECT_DOUBLE_EQ(held->front().quantity, 0.02);
    EXPECT_EQ(held->front().position_side, ent::position::PositionSide::OneWayLong);

    gateio_streams::expect_logged_without_auth(capture, "options.orders");
}

// The options account channels name the account's user id first, as Gate.io
// documents ([user id, contract]): the client reads it from the options
// account, and the fake refuses any other payload. An account that cannot be
// read is logged, and Gate.io's refusal reaches the listener that asks.
TEST_F(GateIoOptionPrivateTest, AccountChannelsNameTheUserIdOfTheOptionsAccount) {
    auto client = run(OptionClient::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto orders = run((*client)->listen_unified_orders({{}}));
    ASSERT_TRUE(orders.has_value()) << vx_core::domain::exchanges::listener::to_string(orders.error());
    auto positions = run((*client)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    auto options = rest();
    ASSERT_TRUE(options);
    // The expected id is read through a separate REST client, so the payload is compared with the
    // account itself and not with what the stream client believes.
    const std::string user = std::to_string(run(options->account_user_id()).value());
    // Counting the matches keeps the loop from passing when no frame matches; two listeners must
    // give exactly two subscribe frames.
    std::size_t named = 0;
    for (const auto& text : received_texts()) {
        if (text.find(R"("event":"subscribe")") == std::string::npos ||
            text.find(R"("channel":"options.)") == std::string::npos)
            continue;
        EXPECT_NE(text.find(R"("payload":[")" + user + R"(","!all"])"), std::string::npos) << text;
        ++named;
    }
    EXPECT_EQ(named, 2u);

    vx_core::log::ScopedCapture capture;
    // The fault is set after the REST read above has succeeded and before the next client is
    // created, because creation is when that client reads the account.
    fake_gateio().command({{"cmd", "script"},
                           {"path", "/api/v4/options/accounts"},
                           {"fault", {{"label", "FORBIDDEN"}, {"status", 403}}}});
    auto blind = run(OptionClient::create(config()));
    // Failing to read the account does not stop creation; the client starts without a user id and
    // leaves one warning.
    ASSERT_TRUE(blind.has_value()) << to_string(blind.error());
    const auto warned = capture.sink().find("Unable to read the options account for its user id");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].level, vx_core::log::Level::Warn);
    // Without the id the payload is not what the fake requires, so its refusal comes back as the
    // error of this call and the caller is not left with a silent listener.
    auto refused = run((*blind)->listen_unified_orders({{}}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(vx_core::domain::exchanges::listener::to_string(refused.error()).find("payload must be [user id, contract]"),
              std::string::npos);
}

// A listener of one contract gets that contract's records alone, even from a
// frame that carries others; dropping it unsubscribes its contract by name
// and leaves "!all" to the listener that still follows every contract.
TEST_F(GateIoOptionPrivateTest, ContractsAreFollowedAndDroppedOneByOne) {
    auto client = run(OptionClient::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    // An empty pair follows every contract, while a given pair follows that contract under a topic
    // of its own.
    auto everything = run((*client)->listen_orders(std::nullopt));
    auto put_only = run((*client)->listen_orders(kPutPair));
    ASSERT_TRUE(everything && put_only);
    const std::string put_topic = "options.orders." + std::string(kPut);
    ASSERT_EQ(holders("options.orders.!all"), 1u);
    ASSERT_EQ(holders(put_topic), 1u);

    std::string call = report();
    std::string put = with(report(), kCall, kPut);
    // The frame is addressed to "!all" alone, not to the put's topic, and reaches one connection.
    // Both listeners still receive from it, because the client hands out records by contract
    // whichever subscription brought them.
    auto reached = fake_gateio().command(
        {{"cmd", "stream_push"},
         {"path", "/v4/ws"},
         {"topic", "options.orders.!all"},
         {"message", boost::json::parse(orders_frame("[" + call + "," + put + "]"))}});
    EXPECT_EQ(reached.at("reached").as_int64(), 1);
    auto all = next(*everything);
    ASSERT_TRUE(all && all->data);
    EXPECT_EQ(all->data->size(), 2u);
    auto mine = next(*put_only);
    ASSERT_TRUE(mine && mine->data);
    // The frame had two records, call and put; the call was filtered out for this listener.
    ASSERT_EQ(mine->data->size(), 1u);
    EXPECT_EQ(mine->data->front().contract, kPut);

    // Only what this drop sends: the fake is shared with the earlier tests.
    auto options = rest();
    ASSERT_TRUE(options);
    const std::string user = std::to_string(run(options->account_user_id()).value());
    // The number of frames so far is noted before the drop, so the loop below starts at the first
    // frame sent after it.
    const std::size_t earlier = received_texts().size();
    { auto gone = std::move(*put_only); }
    // Destroying the listener starts an unsubscribe that completes later, so its effect is waited
    // for, not read at once.
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return holders(put_topic) == 0; }));
    EXPECT_EQ(holders("options.orders.!all"), 1u);
    bool named = false;
    const auto texts = received_texts();
    for (std::size_t i = earlier; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        if (text.find(R"("event":"unsubscribe")") == std::string::npos)
            continue;
        // This holds for each unsubscribe found, so one that named "!all" would fail here too.
        EXPECT_NE(text.find(R"("payload":[")" + user + R"(",")" + std::string(kPut) + R"("])"), std::string::npos)
            << text;
        // Without this flag a drop that sent no unsubscribe at all would pass the loop.
        named = true;
    }
    EXPECT_TRUE(named);

    // The last listener going takes "!all" with it.
    { auto gone = std::move(*everything); }
    EXPECT_TRUE(vx_core::testing::wait_until([&] { return holders("options.orders.!all") == 0; }));
}

// A position the conversion cannot size drops that push only; later pushes
// still arrive.
TEST_F(GateIoOptionPrivateTest, AnUnknownContractDropsOnlyItsPositionPush) {
    vx_core::log::ScopedCapture capture;
    auto client = run(OptionClient::create(config()));
    ASSERT_TRUE(client.has_value()) << to_string(client.error());
    auto positions = run((*client)->listen_unified_positions());
    ASSERT_TRUE(positions.has_value());
    // Builds a short of 3 contracts and splices the given name into it, so the two pushes below
    // differ in the contract alone.
    const auto push = [](std::string_view contract) {
        return fake_gateio().command(
            {{"cmd", "stream_push"},
             {"path", "/v4/ws"},
             {"topic", "options.positions.!all"},
             {"message", boost::json::parse(R"({"time":1700000000,"channel":"options.positions","event":"update",
                 "error":null,"result":[{"entry_price":120,"realised_pnl":0,"size":-3,"contract":")" +
                                            std::string(contract) +
                                            R"(","user":"9010","time":1700000000,"time_ms":1700000000000}]})")}});
    };
    // The contract with strike 1 has no multiplier among the client's contracts, and it goes
    // first: the put after it can arrive only if the failed push left the stream running.
    push("BTC_USDT-20300628-1-C");
    push(kPut);
    auto held = next(*positions);
    ASSERT_TRUE(held);
    // The first thing delivered is the put's push, so the dropped one did not come through even as
    // an empty list.
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(held->front().symbol, kPutPair);
    // The short of 3 is sized as |-3| x 0.01 = 0.03, with the multiplier the client loaded for the
    // put.
    EXPECT_DOUBLE_EQ(held->front().quantity, 0.03);
    // The log is read after the second push has arrived, by which time the one sent before it has
    // been handled.
    EXPECT_TRUE(capture.sink().contains("Failed to convert to unified position"));
}

} // namespace
