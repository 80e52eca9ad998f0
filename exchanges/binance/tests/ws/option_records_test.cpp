#include "binance/option/ws/private/models.hpp"
#include "binance/option/ws/public/models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/testing/documented_examples.hpp"
#include "vx_core/utils/time/date_time.hpp"

// Binance's options stream records as its documentation shows them, their
// readers' refusals, and their unified forms with the option's pair.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace pub = vx_exchanges::binance::option::ws::public_::models;
namespace priv = vx_exchanges::binance::option::ws::private_::models;
using vx_exchanges::kit::testing::read_error;

vx_core::utils::time::UtcDateTime time_at(std::int64_t millis) {
    return *vx_core::utils::time::get_datetime_from_millis(millis);
}

constexpr std::int64_t k240628 = 1719561600000; // 2024-06-28 08:00 UTC, Binance's expiry hour

ent::market::UnifiedSymbolInfo option_info(double strike, ent::market::OptionType type, std::int64_t expiry) {
    ent::market::UnifiedSymbolInfo info;
    info.symbol = ent::CurrencyPair("BTC", "USDT");
    info.option_info = ent::market::UnifiedOptionInfo{strike, "USDT", type, time_at(expiry)};
    return info;
}

vx_core::domain::exchanges::SymbolInfoMap symbols() {
    vx_core::domain::exchanges::SymbolInfoMap map;
    map.emplace("BTC-240628-60000-C", option_info(60000, ent::market::OptionType::Call, k240628));
    ent::market::UnifiedSymbolInfo plain;
    plain.symbol = ent::CurrencyPair("ETH", "USDT");
    map.emplace("ETH-PLAIN", plain); // an entry without option details
    return map;
}

const std::string kTrade =
    R"({"e":"trade","E":1719561605000,"T":1719561600500,"s":"BTC-240628-60000-C","t":"123456","p":"1200.5","q":"0.5","b":"4611781675939004417","a":"99999999999999999999","S":"-1"})";
const std::string kDepth =
    R"({"e":"depth","E":1719561605000,"T":1719561604000,"s":"BTC-240628-60000-C","u":105,"pu":100,"b":[["1200","2"]],"a":[["1210","0.5"],["1220","1"]]})";
const std::string kTicker =
    R"({"e":"24hrTicker","E":1719561605000,"T":1719561605000,"s":"BTC-240628-60000-C","o":"1000","h":"1300","l":"900","c":"1200","V":"12","A":"14400","P":"0.2","p":"200","Q":"0.5","F":"12","L":"40","n":29,"bo":"1190","ao":"1210","bq":"3","aq":"2","b":"0.51","a":"0.55","d":"0.48","t":"-35.2","g":"0.00004","v":"21.6","vo":"0.53","mp":"1201","hl":"5000","ll":"5","eep":"0"})";

TEST(BinanceOptionRecords, TradeReadsAndConverts) {
    auto trade = vx_core::json::from_str<pub::Trade>(kTrade);
    ASSERT_TRUE(trade.has_value()) << trade.error().to_string();
    EXPECT_EQ(trade->direction, -1);
    EXPECT_TRUE(trade->sell_order_id > static_cast<pub::OrderId128>(UINT64_MAX)); // ids are 128-bit
    auto unified = pub::into_unified(*trade, symbols());
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "240628-60000-C"));
    EXPECT_EQ(unified->id, "123456");
    EXPECT_EQ(unified->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(unified->price, 1200.5);
    EXPECT_EQ(unified->quantity, 0.5);
    EXPECT_EQ(unified->timestamp, time_at(1719561600500)); // the trade time
    EXPECT_EQ(unified->exchange, ent::Exchange::BinanceOption);
    EXPECT_FALSE(unified->order_type);

    trade->direction = 1;
    EXPECT_EQ(pub::into_unified(*trade, symbols())->side, ent::order::OrderSide::Buy);
}

// What keeps the three public records apart, and what each refuses.
TEST(BinanceOptionRecords, PublicReadersRefuseOtherShapes) {
    struct Case {
        std::string text;
        std::string trade, book, ticker; // the error each reader gives, "" when it reads
    };
    const std::string reply = R"({"result":null,"id":7})";
    const Case cases[] = {
        {kTrade, "", "invalid type", "missing field `open_price`"},
        {kDepth, "invalid type", "", "invalid type"},
        {reply, "missing field `event_type`", "missing field `event_type`", "missing field `event_type`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto check = [](const std::string& got, const std::string& want) {
            if (want.empty())
                EXPECT_EQ(got, "");
            else
                EXPECT_NE(got.find(want), std::string::npos) << got;
        };
        check(read_error<pub::Trade>(c.text), c.trade);
        check(read_error<pub::OrderBook>(c.text), c.book);
        check(read_error<pub::Ticker>(c.text), c.ticker);
    }
    // Numbers where Binance sends text, and the reverse, fail the message.
    EXPECT_NE(read_error<pub::Trade>(R"({"e":"trade","E":1,"T":1,"s":"X","t":"1","p":"1","q":"1","b":"1","a":"1","S":-1})"),
              "");
    EXPECT_NE(read_error<pub::Trade>(R"({"e":"trade","E":1,"T":1,"s":"X","t":"1","p":"","q":"1","b":"1","a":"1","S":"1"})"),
              "");
    EXPECT_NE(read_error<pub::Trade>(R"({"e":"trade","E":"1","T":1,"s":"X","t":"1","p":"1","q":"1","b":"1","a":"1","S":"1"})"),
              "");
    // Both keys of one field are one field given twice.
    EXPECT_NE(read_error<pub::Trade>(kTrade.substr(0, kTrade.size() - 1) + R"(,"direction":"1"})").find("duplicate"),
              std::string::npos);
    // The long names read like the short keys.
    EXPECT_EQ(read_error<pub::OrderBook>(
                  R"({"event_type":"depth","symbol":"X","final_update_id":2,"last_stream_id":1,"bids":[],"asks":[]})"),
              "");
}

TEST(BinanceOptionRecords, DepthReadsAndConverts) {
    auto book = vx_core::json::from_str<pub::OrderBook>(kDepth);
    ASSERT_TRUE(book.has_value()) << book.error().to_string();
    auto unified = pub::into_unified(*book, symbols(), ent::Exchange::BinanceOption);
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "240628-60000-C"));
    EXPECT_EQ(unified->data_type, ent::market::OrderBookDataType::Delta);
    EXPECT_EQ(unified->last_update_id, 100u); // the previous update's id
    EXPECT_EQ(unified->last_update_time, time_at(1719561604000));
    ASSERT_EQ(unified->asks.size(), 2u);
    EXPECT_EQ(unified->asks[1].price, 1220.0);
    EXPECT_EQ(unified->bids[0].quantity, 2.0);

    // Without "T" the time is the epoch; "pu" is required.
    auto untimed = vx_core::json::from_str<pub::OrderBook>(
        R"({"e":"depth","s":"BTC-240628-60000-C","u":5,"pu":4,"b":[],"a":[]})");
    ASSERT_TRUE(untimed.has_value());
    EXPECT_EQ(pub::into_unified(*untimed, symbols(), ent::Exchange::BinanceOption)->last_update_time, time_at(0));
    EXPECT_NE(read_error<pub::OrderBook>(R"({"e":"depth","s":"X","u":5,"b":[],"a":[]})")
                  .find("missing field `last_stream_id`"),
              std::string::npos);
    // One bad level fails the whole update.
    EXPECT_NE(read_error<pub::OrderBook>(R"({"e":"depth","s":"X","u":5,"pu":4,"b":[["1","2","3"]],"a":[]})"), "");

    // A record made from the REST snapshot is the snapshot.
    vx_exchanges::binance::models::OrderBookSnapshot snapshot;
    snapshot.last_update_id = 77;
    snapshot.transaction_time = 1719561600000;
    snapshot.bids = {{1190, 1}};
    auto seeded = pub::OrderBook::from_snapshot(snapshot, "BTC-240628-60000-C");
    auto first = pub::into_unified(seeded, symbols(), ent::Exchange::BinanceOption);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->data_type, ent::market::OrderBookDataType::Snapshot);
    EXPECT_EQ(first->last_update_id, 77u);
    EXPECT_EQ(first->bids.size(), 1u);
}

TEST(BinanceOptionRecords, TickerReadsAndConverts) {
    auto ticker = vx_core::json::from_str<pub::Ticker>(kTicker);
    ASSERT_TRUE(ticker.has_value()) << ticker.error().to_string();
    EXPECT_EQ(ticker->num_of_trades, 29u);
    EXPECT_EQ(ticker->first_trade_id, 12u);
    auto unified = pub::into_unified(*ticker, symbols());
    ASSERT_TRUE(unified.has_value());
    EXPECT_EQ(unified->symbol, ent::CurrencyPair("BTC", "240628-60000-C"));
    EXPECT_EQ(unified->timestamp, time_at(1719561605000));
    EXPECT_EQ(unified->delta, 0.48);
    EXPECT_EQ(unified->theta, -35.2);
    EXPECT_EQ(unified->gamma, 0.00004);
    EXPECT_EQ(unified->vega, 21.6);
    EXPECT_EQ(unified->bid_iv, 0.51);
    EXPECT_EQ(unified->ask_iv, 0.55);
    EXPECT_EQ(unified->mark_iv, 0.53);
    EXPECT_FALSE(unified->mark_price); // prices are not carried over
    EXPECT_EQ(unified->exchange, ent::Exchange::BinanceOption);

    // Five keys may be left out; "bq" may not; "n" is a number, "F" text.
    std::string lean = kTicker;
    for (const char* key : {R"("A":"14400",)", R"("bo":"1190",)", R"("aq":"2",)", R"("vo":"0.53",)", R"("ll":"5",)"})
        lean.erase(lean.find(key), std::string(key).size());
    auto read = vx_core::json::from_str<pub::Ticker>(lean);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(read->implied_vol, 0.0);
    std::string without_bq = kTicker;
    without_bq.erase(without_bq.find(R"("bq":"3",)"), 9);
    EXPECT_NE(read_error<pub::Ticker>(without_bq).find("missing field `best_buy_qty`"), std::string::npos);
    std::string n_text = kTicker;
    n_text.replace(n_text.find(R"("n":29)"), 6, R"("n":"29")");
    EXPECT_NE(read_error<pub::Ticker>(n_text), "");
}

// The option's pair comes from the symbol information: UTC date, shortest
// strike, C or P; an entry without option details keeps its own pair.
TEST(BinanceOptionRecords, ContractPairFromTheSymbolInformation) {
    struct Case {
        double strike;
        ent::market::OptionType type;
        std::int64_t expiry;
        std::string quote;
    };
    const Case cases[] = {
        {60000, ent::market::OptionType::Call, 1711670400000, "240329-60000-C"}, // 2024-03-29
        {0.5, ent::market::OptionType::Put, 1711670400000, "240329-0.5-P"},
        {2.5, ent::market::OptionType::Put, 1735862400000, "250103-2.5-P"},          // 2025-01-03
        {60000, ent::market::OptionType::Call, 1719617400000, "240628-60000-C"},      // 23:30 UTC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quote);
        EXPECT_EQ(pub::contract_pair(option_info(c.strike, c.type, c.expiry)), ent::CurrencyPair("BTC", c.quote));
    }
    EXPECT_EQ(pub::contract_pair(symbols().at("ETH-PLAIN")), ent::CurrencyPair("ETH", "USDT"));

    // A symbol the map lacks converts to nothing.
    auto trade = vx_core::json::from_str<pub::Trade>(kTrade);
    auto book = vx_core::json::from_str<pub::OrderBook>(kDepth);
    auto ticker = vx_core::json::from_str<pub::Ticker>(kTicker);
    ASSERT_TRUE(trade && book && ticker);
    const vx_core::domain::exchanges::SymbolInfoMap none;
    EXPECT_EQ(pub::into_unified(*trade, none).error().message(), "Symbol not found");
    EXPECT_EQ(pub::into_unified(*book, none, ent::Exchange::BinanceOption).error().message(), "Symbol not found");
    EXPECT_EQ(pub::into_unified(*ticker, none).error().message(), "Symbol not found");
}

const std::string kOrderUpdate =
    R"({"e":"ORDER_TRADE_UPDATE","E":1719561609000,"o":[)"
    R"({"T":1719561600000,"t":1719561608000,"s":"BTC-240628-60000-C","c":"bot-1","oid":"4611869636869226548","p":"1993","q":"3","stp":0,"r":false,"po":true,"S":"PARTIALLY_FILLED","e":"1","ec":"1993","f":"2","tif":"GTC","oty":"LIMIT","fi":[{"t":"20","p":"1993","q":"1","T":1719561608000,"m":"MAKER","f":"0.1"}]},)"
    R"({"T":1719561600001,"t":1719561608001,"s":"ETH-PLAIN","c":"bot-2","oid":"2","p":"1","q":"1","stp":0,"r":true,"po":false,"S":"NEW","e":"0","ec":"0","f":"0","tif":"IOC","oty":"LIMIT"}]})";
const std::string kAccountUpdate =
    R"({"e":"ACCOUNT_UPDATE","E":1719561609000,"B":[{"b":"100000.0","m":"0.0","u":"0.0","U":458.78,"M":"0.0","i":"0.0","a":"USDT"}],)"
    R"("G":[{"ui":"BTCUSDT","d":-33.29,"t":35.58,"g":-13.34,"v":-0.06}],"P":[{"s":"BTC-240628-60000-C","c":"-50","r":"-50","p":"-100","a":"2.2"}],"uid":1000006559949})";

TEST(BinanceOptionRecords, OrderUpdateReadsAndConvertsItsFirstOrder) {
    auto event = vx_core::json::from_str<priv::OrderChangesResp>(kOrderUpdate);
    ASSERT_TRUE(event.has_value()) << event.error().to_string();
    ASSERT_EQ(event->payload.size(), 2u);
    ASSERT_TRUE(event->payload[0].trade_info);
    EXPECT_EQ(event->payload[0].trade_info->size(), 1u);
    EXPECT_FALSE(event->payload[1].trade_info);
    auto update = priv::into_unified(*event, symbols());
    ASSERT_TRUE(update.has_value()) << update.error().message();
    EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "240628-60000-C"));
    EXPECT_EQ(update->exchange_order_id, "4611869636869226548");
    EXPECT_EQ(update->client_order_id, "bot-1");
    EXPECT_EQ(update->status, ent::order::OrderStatus::PartiallyFilled);
    EXPECT_EQ(update->time_in_force, ent::order::TimeInForce::GTC);
    EXPECT_EQ(update->order_type.kind(), ent::order::OrderType::Kind::Limit);
    EXPECT_EQ(update->side, ent::order::OrderSide::Buy);
    EXPECT_EQ(update->size, 3.0);
    EXPECT_EQ(update->filled_size, 1.0);
    EXPECT_EQ(update->remain_size, 2.0);
    EXPECT_EQ(update->price, 1993.0);
    EXPECT_EQ(update->order_time, time_at(1719561600000));   // the order's "T"
    EXPECT_EQ(update->updated_time, time_at(1719561609000)); // the event's "E", not the order's "t"
    EXPECT_EQ(update->exchange, ent::Exchange::BinanceOption);
    EXPECT_TRUE(update->is_hedge_mode);
    EXPECT_FALSE(update->is_reduce_only);

    // A sell: Binance signs its quantities.
    auto sell = *event;
    sell.payload[0].order_quantity = -3;
    sell.payload[0].trade_qty = -1;
    auto sold = priv::into_unified(sell, symbols());
    ASSERT_TRUE(sold.has_value());
    EXPECT_EQ(sold->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(sold->size, 3.0);
    EXPECT_EQ(sold->remain_size, 2.0);

    // Missing symbol, and an update without orders.
    auto unknown = *event;
    unknown.payload[0].symbol = "SOL-240628-150-C";
    EXPECT_EQ(priv::into_unified(unknown, symbols()).error().message(),
              "Can not find symbol info for symbol SOL-240628-150-C");
    auto empty = vx_core::json::from_str<priv::OrderChangesResp>(R"({"e":"ORDER_TRADE_UPDATE","E":1,"o":[]})");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(priv::into_unified(*empty, symbols()).has_value());
}

// An update listing several orders makes an update of each: none is lost.
TEST(BinanceOptionRecords, EveryOrderOfAnUpdateIsTold) {
    auto event = vx_core::json::from_str<priv::OrderChangesResp>(kOrderUpdate);
    ASSERT_TRUE(event.has_value()) << event.error().to_string();
    const auto each = priv::EachOrder{}.pass(*event);
    ASSERT_EQ(each.size(), 2u);
    std::vector<std::string> clients;
    for (const auto& one : each) {
        auto update = priv::into_unified(one, symbols());
        ASSERT_TRUE(update.has_value()) << update.error().message();
        EXPECT_EQ(update->updated_time, time_at(1719561609000));
        clients.push_back(update->client_order_id);
    }
    EXPECT_EQ(clients, (std::vector<std::string>{"bot-1", "bot-2"}));
}

// A fill is booked at what it traded at: its last fill in "fi", else the
// average of "ec" over "e"; the order's price ("p", 0 for a market order)
// only before anything filled.
TEST(BinanceOptionRecords, AnOrderUpdateTellsWhatItsFillTradedAt) {
    struct Case {
        const char* type;
        const char* status;
        const char* price;
        const char* executed;
        const char* cost;
        const char* fills;
        double expected;
    };
    const Case cases[] = {
        {"MARKET", "FILLED", "0", "2", "3010", "", 1505},
        {"MARKET", "FILLED", "0", "-2", "-3010", "", 1505}, // a sell's signed quantities
        {"LIMIT", "PARTIALLY_FILLED", "1600", "2", "3010", R"(,"fi":[{"t":"1","p":"1500","q":"1","T":1,"m":"TAKER","f":"0"},{"t":"2","p":"1510","q":"1","T":2,"m":"TAKER","f":"0"}])", 1510},
        {"LIMIT", "NEW", "1600", "0", "0", "", 1600},
        // Only zero means "not told": a senseless price stays for the
        // stream's checks to refuse, never masked by the order's.
        {"LIMIT", "PARTIALLY_FILLED", "1600", "1", "NaN", "", std::nan("")},
        {"LIMIT", "PARTIALLY_FILLED", "1600", "1", "1500", R"(,"fi":[{"t":"1","p":"-1500","q":"1","T":1,"m":"TAKER","f":"0"}])", -1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.status + " " + c.executed);
        const std::string text = std::string(R"({"e":"ORDER_TRADE_UPDATE","E":1719561609000,"o":[{"T":1719561600000,)") +
                                 R"("t":1719561608000,"s":"BTC-240628-60000-C","c":"bot-1","oid":"7","p":")" +
                                 c.price + R"(","q":"2","stp":0,"r":false,"po":false,"S":")" + c.status +
                                 R"(","e":")" + c.executed + R"(","ec":")" + c.cost + R"(","f":"0","tif":"GTC",)" +
                                 R"("oty":")" + c.type + R"(")" + c.fills + "}]}";
        auto event = vx_core::json::from_str<priv::OrderChangesResp>(text);
        ASSERT_TRUE(event.has_value()) << event.error().to_string();
        auto update = priv::into_unified(*event, symbols());
        ASSERT_TRUE(update.has_value()) << update.error().message();
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(update->price)) << update->price;
        else
            EXPECT_EQ(update->price, c.expected);
    }
}

TEST(BinanceOptionRecords, UserDataReadersKeepTheirKinds) {
    EXPECT_NE(read_error<priv::OrderChangesResp>(kAccountUpdate).find("missing field `payload`"), std::string::npos);
    EXPECT_NE(read_error<priv::AccountUpdate>(kOrderUpdate).find("missing field `account_info`"), std::string::npos);
    auto account = vx_core::json::from_str<priv::AccountUpdate>(kAccountUpdate);
    ASSERT_TRUE(account.has_value()) << account.error().to_string();
    EXPECT_EQ(account->positions_info.size(), 1u);
    EXPECT_EQ(account->positions_info[0].position_size, -50.0);
    EXPECT_EQ(account->account_info[0].unrealized_pnl_long, 458.78);
    EXPECT_EQ(account->id, 1000006559949u);

    // The long names are no keys inside an order; a numeric "p" fails.
    std::string long_name = kOrderUpdate;
    long_name.replace(long_name.find(R"({"T":1719561600000)"), 5, R"({"created_time":)");
    EXPECT_NE(read_error<priv::OrderChangesResp>(long_name).find("missing field `T`"), std::string::npos);
    std::string number = kOrderUpdate;
    number.replace(number.find(R"("p":"1993")"), 10, R"("p":1993)");
    EXPECT_NE(read_error<priv::OrderChangesResp>(number), "");
    std::string trigger = kOrderUpdate;
    trigger.replace(trigger.find(R"("oty":"LIMIT")"), 13, R"("oty":"STOP_MARKET")");
    EXPECT_NE(read_error<priv::OrderChangesResp>(trigger), "");
    // Text greeks fail the account update; "U" may be absent, null or text.
    std::string greeks = kAccountUpdate;
    greeks.replace(greeks.find(R"("d":-33.29)"), 10, R"("d":"-33.29")");
    EXPECT_NE(read_error<priv::AccountUpdate>(greeks), "");
    for (const char* u : {R"("U":null)", R"("U":"1,234.5")", R"("U":"")"}) {
        std::string text = kAccountUpdate;
        text.replace(text.find(R"("U":458.78)"), 10, u);
        EXPECT_EQ(read_error<priv::AccountUpdate>(text), "") << u;
    }
    EXPECT_NE(read_error<priv::AccountUpdate>(
                  R"({"e":"ACCOUNT_UPDATE","E":1,"B":[],"G":[],"P":[],"id":1,"uid":1})")
                  .find("duplicate"),
              std::string::npos);
}

// The account events of today's stream and the former ACCOUNT_UPDATE, each
// read by its kind: only an event that lists positions asks for them again,
// and a record that misses what Binance documents is refused with its field.
TEST(BinanceOptionRecords, AccountEventsReadByTheirKind) {
    const std::string equity =
        R"({"e":"ACCOUNT_UPDATE","E":1762914568643,"T":1762914568619,"eq":"10000371.61462086",)"
        R"("aeq":"10000475.51032086","b":"10000475.51032086","m":"-103.89570000","u":"16.10430000",)"
        R"("i":"32354.38562539","M":"6089.28766956"})";
    const std::string moved =
        R"({"e":"BALANCE_POSITION_UPDATE","E":1762917544216,"T":1762917544206,"m":"ORDER",)"
        R"("B":[{"a":"USDT","b":"10000471.37940900","bc":"0"}],)"
        R"("P":[{"s":"BTC-251123-126000-C","c":"-0.1000","p":"-120.00000000","a":"1200.00000000"}]})";
    const std::string deposit =
        R"({"e":"BALANCE_POSITION_UPDATE","E":1762917544216,"m":"DEPOSIT","B":[{"a":"USDT","b":"10500"}]})";
    const auto without = [](std::string text, const std::string& member) {
        const auto at = text.find(member);
        text.erase(at, member.size());
        return text;
    };
    struct Case {
        std::string name;
        std::string text;
        std::string error; // "" when it reads
        bool lists_positions;
    };
    const std::vector<Case> cases{
        {"today's equity push", equity, "", false},
        {"positions that changed", moved, "", true},
        {"a deposit changes no position", deposit, "", false},
        {"the former account update with positions", kAccountUpdate, "", true},
        {"a position without its quantity", without(moved, R"("c":"-0.1000",)"), "missing field `c`", false},
        {"a balance without its asset", without(moved, R"("a":"USDT",)"), "missing field `a`", false},
        {"no reason", without(moved, R"("m":"ORDER",)"), "missing field `m`", false},
        {"an equity push without its equity", without(equity, R"("eq":"10000371.61462086",)"),
         "missing field `eq`", false},
        {"another kind", R"({"e":"GREEK_UPDATE","E":1,"T":1,"G":[]})", "not an account event: GREEK_UPDATE", false},
        {"an order update", kOrderUpdate, "not an account event: ORDER_TRADE_UPDATE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = priv::read_account_event(c.text);
        if (!c.error.empty()) {
            ASSERT_FALSE(event.has_value());
            EXPECT_NE(event.error().find(c.error), std::string::npos) << event.error();
            continue;
        }
        ASSERT_TRUE(event.has_value()) << event.error();
        EXPECT_EQ(event->lists_positions(), c.lists_positions);
        EXPECT_NE(event->event_time, 0u);
    }
    auto today = priv::read_account_event(moved);
    ASSERT_TRUE(today && today->balance_position);
    EXPECT_EQ(today->event_type, "BALANCE_POSITION_UPDATE");
    EXPECT_EQ(today->balance_position->positions[0].quantity, -0.1);
    EXPECT_EQ(today->balance_position->balances[0].change, std::optional<double>(0.0));
    auto equity_read = priv::read_account_event(equity);
    ASSERT_TRUE(equity_read && equity_read->equity);
    EXPECT_EQ(equity_read->equity->position_value, -103.8957);
}

} // namespace
