// Every record the Bybit connector reads, in the shape Bybit's documentation
// shows it (documented_examples.hpp), read through the connector's own
// readers and conversions into the unified records. A reader that only
// knows our fake's shape fails here.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <map>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bybit/common/models/balance.hpp"
#include "bybit/common/models/futures_symbol.hpp"
#include "bybit/common/models/kline.hpp"
#include "bybit/common/models/open_orders.hpp"
#include "bybit/common/models/option_symbol.hpp"
#include "bybit/common/models/order_result.hpp"
#include "bybit/common/models/position.hpp"
#include "bybit/common/models/response.hpp"
#include "bybit/common/models/spot_symbol.hpp"
#include "bybit/common/models/ws_private.hpp"
#include "bybit/common/models/ws_public.hpp"
#include "bybit/copy_trade/rest/models.hpp"
#include "bybit/tests/common/documented_examples.hpp"
#include "kit/stream/frame_topic.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/date_time.hpp"

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace models = vx_exchanges::bybit::models;
namespace doc = bybit_test::documented;
using ent::Exchange;
using vx_exchanges::kit::stream::read_frame;

// The REST reply's result, read as the connector reads it.
template <typename Result>
Result reply(std::string_view text) {
    auto read = vx_core::json::from_str<models::Response<Result>>(text);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().to_string());
    return read ? std::move(read->result) : Result{};
}

template <typename Message>
Message push(std::string_view text) {
    auto read = read_frame<Message>(text);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error());
    return read ? std::move(*read) : Message{};
}

std::string time_text(vx_core::utils::time::UtcDateTime time) { return vx_core::utils::time::to_rfc3339(time); }

// The markets' symbols as the documented instrument lists give them, with
// the few the other examples name.
vx_core::domain::exchanges::SymbolInfoMap documented_symbols() {
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    for (const auto text : {doc::kLinearInstrumentsReply, doc::kPreMarketInstrumentsReply}) {
        auto map = models::into_unified(reply<models::GetFuturesSymbolResult>(text));
        EXPECT_TRUE(map.has_value());
        if (map)
            symbols.insert(map->begin(), map->end());
    }
    const auto add = [&](const char* symbol, ent::CurrencyPair pair, std::uint8_t quantity_precision) {
        ent::market::UnifiedSymbolInfo info;
        info.symbol = std::move(pair);
        info.quantity_precision = quantity_precision;
        symbols.emplace(symbol, info);
    };
    add("ETHUSDT", {"ETH", "USDT"}, 2);
    add("BTCUSD", {"BTC", "USD"}, 0);
    add("BTC-26DEC25", {"BTC", "USDT"}, 3);
    return symbols;
}

TEST(BybitDocumentedExamples, Instruments) {
    const auto linear = reply<models::GetFuturesSymbolResult>(doc::kLinearInstrumentsReply);
    EXPECT_EQ(linear.category, "linear");
    auto map = models::into_unified(linear);
    ASSERT_TRUE(map.has_value()) << map.error().message();
    ASSERT_TRUE(map->contains("BTCUSDT"));
    const auto& btc = map->at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.price_precision, 1);     // tickSize 0.10
    EXPECT_EQ(btc.quantity_precision, 3);  // qtyStep 0.001
    EXPECT_EQ(btc.exchange, Exchange::BybitLinear);

    const auto pre_market = reply<models::GetFuturesSymbolResult>(doc::kPreMarketInstrumentsReply);
    EXPECT_EQ(pre_market.next_page_cursor, "first%3DBIOUSDT%26last%3DBIOUSDT");
    EXPECT_TRUE(models::into_unified(pre_market).value().contains("BIOUSDT"));

    const auto options = reply<models::GetOptionSymbolResult>(doc::kOptionInstrumentsReply);
    auto option_map = models::into_unified(options);
    ASSERT_TRUE(option_map.has_value()) << option_map.error().message();
    const auto& put = option_map->at("BTC-27MAR26-70000-P-USDT");
    ASSERT_TRUE(put.option_info.has_value());
    EXPECT_EQ(put.option_info->price, 70000.0);
    EXPECT_EQ(put.option_info->option_type, ent::market::OptionType::Put);
    EXPECT_EQ(time_text(put.option_info->delivery_time), "2026-03-27T08:00:00Z");

    const auto spot = reply<models::GetSpotSymbolResult>(doc::kSpotInstrumentsReply);
    auto spot_map = models::into_unified(spot);
    ASSERT_TRUE(spot_map.has_value()) << spot_map.error().message();
    EXPECT_EQ(spot_map->at("BTCUSDT").symbol, ent::CurrencyPair("BTC", "USDT"));
}

TEST(BybitDocumentedExamples, OrderReplies) {
    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.quantity = 0.1;
    request.price = 30000;
    const auto created = models::into_unified(
        vx_core::json::from_str<models::Response<models::CreateOrderResult>>(doc::kCreateOrderReply).value(), request,
        Exchange::BybitSpot);
    EXPECT_EQ(created.exchange_order_id.value, "1321003749386327552");
    EXPECT_EQ(created.client_order_id.value, "spot-test-postonly");

    ent::order::ReplaceOrderRequest amend;
    amend.currency_pair = ent::CurrencyPair("ETH", "USDT");
    const auto amended = models::into_unified(
        vx_core::json::from_str<models::Response<models::ReplaceOrderResult>>(doc::kAmendOrderReply).value(), amend,
        Exchange::BybitLinear);
    EXPECT_EQ(amended.exchange_order_id.value, "c6f055d9-7f21-4079-913d-e6523a9cfffa");
    EXPECT_EQ(amended.client_order_id.value, "linear-004");

    const auto cancelled = models::cancel_into_unified(
        vx_core::json::from_str<models::Response<models::CancelOrderResult>>(doc::kCancelOrderReply).value(),
        Exchange::BybitLinear);
    EXPECT_EQ(cancelled.exchange_order_id.value, "c6f055d9-7f21-4079-913d-e6523a9cfffa");
    EXPECT_EQ(cancelled.client_order_id.value, "linear-004");
}

TEST(BybitDocumentedExamples, OpenOrders) {
    auto page = std::make_shared<const models::GetOrderResult>(reply<models::GetOrderResult>(doc::kOpenOrdersReply));
    EXPECT_EQ(page->next_page_cursor, "page_args%3Dfd4300ae-7847-404e-b947-b46980a4d140%26symbol%3D6%26");
    auto orders = models::into_unified(page, {});
    ASSERT_TRUE(orders.has_value()) << orders.error().message();
    ASSERT_EQ(orders->size(), 1u);
    const auto& order = orders->front();
    EXPECT_EQ(order.exchange_order_id.value, "fd4300ae-7847-404e-b947-b46980a4d140");
    EXPECT_EQ(order.client_order_id.value, "test-000005");
    EXPECT_EQ(order.symbol, "ETHUSDT");
    EXPECT_EQ(order.side, ent::order::OrderSide::Buy);
    EXPECT_EQ(order.price, 1600.0);
    EXPECT_EQ(order.quantity, 0.1);
    EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
    EXPECT_EQ(order.is_reduce_only, false);
}

TEST(BybitDocumentedExamples, Positions) {
    const auto symbols = documented_symbols();
    const auto list = reply<models::GetPositionResult>(doc::kPositionListReply);
    ASSERT_EQ(list.list.size(), 1u);
    auto position = models::into_unified(list.list.front(), Exchange::BybitInverse, symbols);
    ASSERT_TRUE(position.has_value()) << position.error().message();
    EXPECT_EQ(position->symbol, ent::CurrencyPair("BTC", "USD"));
    EXPECT_EQ(position->quantity, 300.0);
    EXPECT_EQ(position->entry_price, 27464.50441675); // "avgPrice"
    EXPECT_EQ(position->position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_EQ(position->liquidation_price, 0.0); // "liqPrice": "" (none)
    EXPECT_EQ(position->leverage, 10.0);
    EXPECT_EQ(position->cumulative_realized_pnl, -0.00096902);

    auto message = push<models::PositionMessage>(doc::kPositionPush);
    ASSERT_EQ(message.data.size(), 1u);
    auto pushed = models::into_unified(message.data.front(), Exchange::BybitLinear, symbols);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
    EXPECT_EQ(pushed->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(pushed->quantity, 0.0);
    EXPECT_EQ(pushed->position_side, ent::position::PositionSide::Closed); // "side": ""
    EXPECT_EQ(pushed->cumulative_realized_pnl, -25.06579337);
    EXPECT_EQ(pushed->leverage, 10.0);
}

// The documented example less the fields Bybit marks deprecated there.
std::string without(std::string_view text, std::string_view list_key, std::initializer_list<std::string_view> keys) {
    boost::json::value value = boost::json::parse(text);
    boost::json::object* holder = &value.as_object();
    if (list_key == "list")
        holder = &holder->at("result").as_object();
    for (auto& row : holder->at(list_key).as_array())
        for (const auto key : keys)
            EXPECT_EQ(row.as_object().erase(key), 1u) << key;
    return boost::json::serialize(value);
}

// Deprecated today: the position's tradeMode ("always 0"), tpslMode ("always
// Full"), bustPrice ("always ''") and positionBalance, REST and push alike;
// the instrument's postOnlyMaxOrderQty (change log 2024-02-21).
TEST(BybitDocumentedExamples, DeprecatedFieldsMayBeAbsent) {
    const auto symbols = documented_symbols();
    const std::initializer_list<std::string_view> deprecated = {"tradeMode", "tpslMode", "bustPrice",
                                                                "positionBalance"};
    const auto list = reply<models::GetPositionResult>(without(doc::kPositionListReply, "list", deprecated));
    ASSERT_EQ(list.list.size(), 1u);
    auto position = models::into_unified(list.list.front(), Exchange::BybitInverse, symbols);
    ASSERT_TRUE(position.has_value()) << position.error().message();
    EXPECT_EQ(position->quantity, 300.0);
    EXPECT_EQ(position->entry_price, 27464.50441675);
    EXPECT_EQ(position->position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_EQ(position->margin, ent::position::PositionMargin::Cross);

    auto message = push<models::PositionMessage>(without(doc::kPositionPush, "data", deprecated));
    ASSERT_EQ(message.data.size(), 1u);
    auto pushed = models::into_unified(message.data.front(), Exchange::BybitLinear, symbols);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
    EXPECT_EQ(pushed->cumulative_realized_pnl, -25.06579337);

    boost::json::value instruments = boost::json::parse(doc::kLinearInstrumentsReply);
    for (auto& row : instruments.at("result").at("list").as_array())
        row.at("lotSizeFilter").as_object().erase("postOnlyMaxOrderQty");
    const auto linear = reply<models::GetFuturesSymbolResult>(boost::json::serialize(instruments));
    ASSERT_FALSE(linear.list.empty());
    EXPECT_EQ(models::into_unified(linear).value().at("BTCUSDT").quantity_precision, 3);
}

TEST(BybitDocumentedExamples, Balances) {
    auto balances = models::into_unified(reply<models::GetBalanceResult>(doc::kWalletBalanceReply), Exchange::BybitLinear);
    ASSERT_TRUE(balances.has_value()) << balances.error().message();
    ASSERT_EQ(balances->size(), 1u);
    EXPECT_EQ(balances->front().coin, "BTC");
    EXPECT_EQ(balances->front().wallet_balance, 0.0);
    EXPECT_EQ(balances->front().available_balance, 0.0);
    EXPECT_EQ(balances->front().margin_balance, 3.00326056);

    // A portfolio-margin wallet push: the coin's margins blank, its
    // (deprecated) availableToWithdraw still given.
    auto message = push<models::WalletMessage>(doc::kWalletPush);
    ASSERT_EQ(message.data.size(), 1u);
    auto pushed = models::into_unified(message.data.front(), Exchange::BybitLinear);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
    ASSERT_EQ(pushed->size(), 1u);
    EXPECT_EQ(pushed->front().coin, "BTC");
    EXPECT_EQ(pushed->front().wallet_balance, 0.00102964);
    EXPECT_EQ(pushed->front().available_balance, 0.00102964);
    EXPECT_EQ(pushed->front().margin_balance, 9684.46297164);
}

TEST(BybitDocumentedExamples, OrderPush) {
    auto symbols = documented_symbols();
    ent::market::UnifiedSymbolInfo option;
    option.symbol = ent::CurrencyPair("ETH", "USDC");
    option.quantity_precision = 0;
    option.option_info = ent::market::UnifiedOptionInfo{
        1400.0, "USDC", ent::market::OptionType::Call,
        *vx_core::utils::time::get_datetime_from_millis(1672387200000)};
    symbols.emplace("ETH-30DEC22-1400-C", option);
    auto message = push<models::OrderMessage>(doc::kOrderPush);
    ASSERT_EQ(message.data.size(), 1u);
    auto update = models::into_unified(message.data.front(), Exchange::BybitOption, symbols);
    ASSERT_TRUE(update.has_value()) << update.error().message();
    EXPECT_EQ(update->symbol, ent::CurrencyPair("ETH", "30DEC22-1400-C"));
    EXPECT_EQ(update->exchange_order_id, "5cf98598-39a7-459e-97bf-76ca765ee020");
    EXPECT_EQ(update->side, ent::order::OrderSide::Sell);
    EXPECT_EQ(update->status, ent::order::OrderStatus::Filled);
    EXPECT_EQ(update->time_in_force, ent::order::TimeInForce::IOC);
    EXPECT_EQ(update->size, 1.0);
    EXPECT_EQ(update->filled_size, 1.0);
    EXPECT_EQ(update->remain_size, 0.0);
    EXPECT_EQ(update->price, 75.0); // the average price of the fill
    EXPECT_EQ(vx_core::utils::time::to_rfc3339_millis(update->order_time), "2022-12-30T01:37:42.444Z");
    // Its fee is in a third coin: nothing taken from what was traded.
    EXPECT_EQ(message.data.front().cumulative_fee_detail,
              (std::map<std::string, std::string>{{"MNT", "0.00242968"}}));
    EXPECT_EQ(update->base_fee, std::nullopt);
}

// Bybit shows no push of a spot conditional order: the documented push as
// its field table describes one (category spot, stopOrderType "Stop", a
// triggerPrice, marketUnit), through each status of a conditional market
// buy placed by value (orderFilter StopOrder, docs/v5/order/create-order)
// and of a sell placed in the base coin. The buy is told in the base coin
// it was sized for at its trigger, until its fill says what it bought.
TEST(BybitDocumentedExamples, SpotConditionalOrderPushes) {
    auto symbols = models::into_unified(reply<models::GetSpotSymbolResult>(doc::kSpotInstrumentsReply));
    ASSERT_TRUE(symbols.has_value()) << symbols.error().message();
    struct Row {
        const char* name;
        boost::json::object fields;
        ent::order::OrderStatus status;
        double size;
        double filled;
        std::optional<double> price;
        std::optional<double> base_fee;
    };
    const boost::json::object buy{{"side", "Buy"}, {"qty", "305"}, {"marketUnit", "quoteCoin"},
                                  {"triggerPrice", "30500"}, {"lastPriceOnCreated", "30000"}};
    const auto with = [](boost::json::object base, const boost::json::object& more) {
        for (const auto& field : more)
            base[field.key()] = field.value();
        return base;
    };
    const boost::json::object spot_conditional{
        {"category", "spot"}, {"symbol", "BTCUSDT"}, {"orderType", "Market"}, {"stopOrderType", "Stop"},
        {"price", "0"},       {"timeInForce", "IOC"}, {"orderIv", ""},        {"placeType", ""},
        {"cumExecQty", "0"},  {"cumExecValue", "0"},  {"avgPrice", ""},       {"cumFeeDetail", boost::json::object{}}};
    using S = ent::order::OrderStatus;
    const std::vector<Row> rows{
        {"a buy waiting", with(buy, {{"orderStatus", "Untriggered"}}), S::Untriggered, 0.01, 0.0, std::nullopt,
         std::nullopt},
        {"the buy triggered", with(buy, {{"orderStatus", "Triggered"}}), S::Triggered, 0.01, 0.0, std::nullopt,
         std::nullopt},
        {"the buy filled above its trigger",
         with(buy, {{"orderStatus", "Filled"}, {"cumExecQty", "0.009993"}, {"cumExecValue", "304.98636"},
                    {"avgPrice", "30520"}, {"leavesQty", "0"}, {"cumFeeDetail", {{"BTC", "0.00000999"}}}}),
         S::Filled, 0.009993, 0.009993, 30520.0, 0.00000999},
        {"the buy cancelled before its trigger", with(buy, {{"orderStatus", "Deactivated"}}), S::Deactivated, 0.0,
         0.0, std::nullopt, std::nullopt},
        {"a sell waiting, in the base coin",
         {{"side", "Sell"}, {"qty", "0.01"}, {"marketUnit", "baseCoin"}, {"triggerPrice", "29500"},
          {"lastPriceOnCreated", "30000"}, {"orderStatus", "Untriggered"}},
         S::Untriggered, 0.01, 0.0, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto frame = boost::json::parse(doc::kOrderPush).as_object();
        auto& order = frame.at("data").as_array().at(0).as_object();
        order = with(with(order, spot_conditional), row.fields);
        auto message = push<models::OrderMessage>(boost::json::serialize(frame));
        ASSERT_EQ(message.data.size(), 1u);
        auto update = models::into_unified(message.data.front(), Exchange::BybitSpot, *symbols);
        ASSERT_TRUE(update.has_value()) << update.error().message();
        EXPECT_EQ(update->symbol, ent::CurrencyPair("BTC", "USDT"));
        EXPECT_EQ(update->status, row.status);
        EXPECT_DOUBLE_EQ(update->size, row.size);
        EXPECT_DOUBLE_EQ(update->filled_size, row.filled);
        if (row.price) {
            EXPECT_EQ(update->price, *row.price);
        }
        EXPECT_EQ(update->base_fee, row.base_fee);
    }
}

TEST(BybitDocumentedExamples, MarketData) {
    const auto symbols = documented_symbols();

    auto book = models::into_unified(push<models::OrderBookMessage>(doc::kOrderBookDelta), Exchange::BybitLinear,
                                     symbols);
    ASSERT_TRUE(book.has_value()) << book.error().message();
    EXPECT_EQ(book->data_type, ent::market::OrderBookDataType::Delta);
    ASSERT_EQ(book->bids.size(), 5u);
    ASSERT_EQ(book->asks.size(), 7u);
    EXPECT_EQ(book->bids.front().price, 30247.2);
    EXPECT_EQ(book->bids.front().quantity, 30.028);
    EXPECT_EQ(book->bids.back().quantity, 0.0); // a removed level
    EXPECT_EQ(book->last_update_id, 177400507u);

    const auto trades = push<models::TradeMessage>(doc::kTradePush);
    auto unified_trades = models::into_unified(trades.data, Exchange::BybitLinear, symbols);
    ASSERT_TRUE(unified_trades.has_value()) << unified_trades.error().message();
    ASSERT_EQ(unified_trades->size(), 1u);
    EXPECT_EQ(unified_trades->front().id, "20f43950-d8dd-5b31-9112-a178eb6023af");
    EXPECT_EQ(unified_trades->front().price, 16578.5);
    EXPECT_EQ(unified_trades->front().quantity, 0.001);
    EXPECT_EQ(unified_trades->front().side, ent::order::OrderSide::Buy);

    const auto kline = push<models::KlineMessage>(doc::kKlinePush);
    ASSERT_EQ(kline.data.size(), 1u);
    auto candle = models::into_unified(kline.data.front(), symbols, Exchange::BybitLinear, "BTCUSDT");
    ASSERT_TRUE(candle.has_value()) << candle.error().message();
    EXPECT_EQ(candle->open, 16649.5);
    EXPECT_EQ(candle->close, 16677.0);
    EXPECT_EQ(candle->volume, 2.081);
    EXPECT_FALSE(candle->is_closed);

    const auto candles = models::into_unified(reply<models::GetKlineResult>(doc::kKlineReply),
                                              {symbols, Exchange::BybitInverse, ent::market::Interval::OneHour});
    ASSERT_TRUE(candles.has_value()) << candles.error().message();
    ASSERT_FALSE(candles->empty());
    EXPECT_EQ(candles->front().open, 17071.0);
    EXPECT_EQ(candles->front().volume, 268611.0);

    for (const auto text : {doc::kLinearTickerPush, doc::kFuturesTickerPush}) {
        auto ticker = push<models::FundingRateMessage>(text);
        auto rate = models::into_unified(ticker.data, Exchange::BybitLinear, symbols);
        if (ticker.data.symbol == "BTCUSDT") {
            ASSERT_TRUE(rate.has_value()) << rate.error().message();
            EXPECT_EQ(rate->funding_rate, -0.005);
            EXPECT_EQ(rate->mark_price, 66666.6);
            EXPECT_EQ(time_text(rate->next_funding_time), "2025-10-13T08:00:00Z");
        } else {
            // A dated future has no funding.
            EXPECT_FALSE(ticker.data.funding_rate.has_value());
        }
    }

    auto option_symbols = symbols;
    ent::market::UnifiedSymbolInfo option;
    option.symbol = ent::CurrencyPair("BTC", "USDC");
    option.option_info = ent::market::UnifiedOptionInfo{
        17500.0, "USDC", ent::market::OptionType::Call, *vx_core::utils::time::get_datetime_from_millis(1672992000000)};
    option_symbols.emplace("BTC-6JAN23-17500-C", option);
    auto ticker = models::into_unified(push<models::TickerMessage>(doc::kOptionTickerPush), Exchange::BybitOption,
                                       option_symbols);
    ASSERT_TRUE(ticker.has_value()) << ticker.error().message();
    EXPECT_EQ(ticker->symbol, ent::CurrencyPair("BTC", "6JAN23-17500-C"));
    EXPECT_EQ(ticker->best_ask_price, 10.0);
    EXPECT_EQ(ticker->mark_iv, 0.4896);
    EXPECT_EQ(ticker->delta, 0.047831);
}

// An order read back from the realtime list or the history as the order
// stream tells it: the history's post-only order that would have taken
// liquidity ended cancelled.
TEST(BybitDocumentedExamples, OrderStates) {
    const auto symbols = documented_symbols();
    const auto open = reply<models::GetOrderResult>(doc::kOpenOrdersReply);
    ASSERT_EQ(open.list.size(), 1u);
    auto live = models::into_unified_update(open.list.front(), Exchange::BybitLinear, symbols);
    ASSERT_TRUE(live.has_value()) << live.error().message();
    EXPECT_EQ(live->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(live->symbol, ent::CurrencyPair("ETH", "USDT"));
    EXPECT_EQ(live->size, 0.1);
    EXPECT_EQ(live->remain_size, 0.1);
    EXPECT_EQ(live->price, 1600.0);

    const auto history = reply<models::GetOrderResult>(doc::kOrderHistoryReply);
    EXPECT_EQ(history.next_page_cursor, "page_token%3D39380%26");
    ASSERT_EQ(history.list.size(), 1u);
    auto ended = models::into_unified_update(history.list.front(), Exchange::BybitLinear, symbols);
    ASSERT_TRUE(ended.has_value()) << ended.error().message();
    EXPECT_EQ(ended->exchange_order_id, "14bad3a1-6454-43d8-bcf2-5345896cf74d");
    EXPECT_EQ(ended->client_order_id, "YLxaWKMiHU");
    EXPECT_EQ(ended->symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(ended->status, ent::order::OrderStatus::Cancelled);
    EXPECT_EQ(ended->time_in_force, ent::order::TimeInForce::PostOnly);
    EXPECT_EQ(ended->side, ent::order::OrderSide::Buy);
    EXPECT_EQ(ended->size, 0.003);
    EXPECT_EQ(ended->filled_size, 0.0);
    EXPECT_EQ(ended->price, 26864.4);
}

TEST(BybitDocumentedExamples, OrderBookSnapshotAndSpotTicker) {
    const auto symbols = documented_symbols();
    auto book = models::into_unified(push<models::OrderBookMessage>(doc::kOrderBookSnapshot), Exchange::BybitLinear,
                                     symbols);
    ASSERT_TRUE(book.has_value()) << book.error().message();
    EXPECT_EQ(book->data_type, ent::market::OrderBookDataType::Snapshot);
    EXPECT_EQ(book->symbol, ent::CurrencyPair("BTC", "USDT"));
    ASSERT_EQ(book->bids.size(), 2u);
    ASSERT_EQ(book->asks.size(), 2u);
    EXPECT_EQ(book->bids.front().price, 16493.5);
    EXPECT_EQ(book->bids.front().quantity, 0.006);
    EXPECT_EQ(book->asks.back().price, 16612.0);
    EXPECT_EQ(book->last_update_id, 18521288u);
    EXPECT_EQ(vx_core::utils::time::to_rfc3339_millis(book->last_update_time), "2022-12-29T09:01:24.978Z");

    // A spot ticker has no funding: it reads, and carries none.
    const auto ticker = push<models::FundingRateMessage>(doc::kSpotTickerPush);
    EXPECT_EQ(ticker.data.symbol, "BTCUSDT");
    EXPECT_FALSE(ticker.data.funding_rate.has_value());
    EXPECT_FALSE(ticker.data.next_funding_time.has_value());
}

namespace copy = vx_exchanges::bybit::copy_trade::rest::models;

template <typename Result>
copy::Response<Result> copy_reply(std::string_view text) {
    auto read = vx_core::json::from_str<copy::Response<Result>>(text);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().to_string());
    return read ? std::move(*read) : copy::Response<Result>{};
}

TEST(BybitDocumentedExamples, CopyTradeSymbolsAndOrderReplies) {
    auto symbols = copy::into_unified(copy_reply<copy::GetFuturesSymbolResult>(doc::kCopyTradeSymbolsReply).result);
    ASSERT_TRUE(symbols.has_value()) << symbols.error().message();
    ASSERT_TRUE(symbols->contains("BTCUSDT"));
    const auto& btc = symbols->at("BTCUSDT");
    EXPECT_EQ(btc.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(btc.tick_size, 0.5);
    EXPECT_EQ(btc.min_qty, 0.001);
    EXPECT_EQ(btc.max_qty, 100.0);
    EXPECT_EQ(btc.quantity_precision, 3);

    ent::order::OrderRequest request;
    request.currency_pair = ent::CurrencyPair("BTC", "USDT");
    request.quantity = 0.01;
    request.price = 30000;
    const auto created = copy::into_unified(copy_reply<copy::CreateOrderResult>(doc::kCopyTradeCreateOrderReply),
                                            request, Exchange::BybitCopyTrade);
    EXPECT_EQ(created.exchange_order_id.value, "419190fe-016c-469a-810e-936bef2f5d59");
    EXPECT_EQ(created.client_order_id.value, "234590fe-016c-44f6-fg78");
    const auto cancelled = copy::cancel_into_unified(
        copy_reply<copy::CancelOrderResult>(doc::kCopyTradeCancelOrderReply), Exchange::BybitCopyTrade);
    EXPECT_EQ(cancelled.exchange_order_id.value, "419190fe-016c-469a-810e-936bef2f5d59");
    EXPECT_EQ(cancelled.client_order_id.value, "");
    const auto closed = copy::into_unified(copy_reply<copy::CloseOrderResult>(doc::kCopyTradeCloseOrderReply),
                                           ent::CurrencyPair("BTC", "USDT"), Exchange::BybitCopyTrade);
    EXPECT_EQ(closed.exchange_order_id.value, "419190fe-016c-469a-810e-936bef2f5d59");
    EXPECT_EQ(closed.symbol, "BTC/USDT");
}

// The list example gives no take-profit, stop-loss or their trigger kinds
// (the order has none) and its time in force in the long spelling.
TEST(BybitDocumentedExamples, CopyTradeOpenOrders) {
    const auto list = copy_reply<copy::GetOrderResult>(doc::kCopyTradeOrderListReply).result;
    ASSERT_EQ(list.list.size(), 1u);
    EXPECT_EQ(list.list.front().copy_trade_order_status, "New");
    auto orders = copy::into_unified(list);
    ASSERT_TRUE(orders.has_value()) << orders.error().message();
    ASSERT_EQ(orders->size(), 1u);
    const auto& order = orders->front();
    EXPECT_EQ(order.exchange_order_id.value, "ae0700f6-c990-4de5-9d6e-0fdf8d5aabea");
    EXPECT_EQ(order.client_order_id.value, "234500f6-c45f-4de5-9d6e");
    EXPECT_EQ(order.symbol, "ETHUSDT");
    EXPECT_EQ(order.side, ent::order::OrderSide::Sell);
    EXPECT_EQ(order.price, 4000.0);
    EXPECT_EQ(order.quantity, 5.55);
    EXPECT_EQ(order.time_in_force, ent::order::TimeInForce::GTC);
}

// Both sides of a two-way position: "positionIdx" is text.
TEST(BybitDocumentedExamples, CopyTradePositionsAndWallet) {
    vx_core::domain::exchanges::SymbolInfoMap symbols;
    ent::market::UnifiedSymbolInfo xrp;
    xrp.symbol = ent::CurrencyPair("XRP", "USDT");
    symbols.emplace("XRPUSDT", xrp);
    const auto list = copy_reply<copy::GetPositionResult>(doc::kCopyTradePositionListReply).result;
    ASSERT_EQ(list.list.size(), 2u);
    auto buy = copy::into_unified(list.list[0], Exchange::BybitCopyTrade, symbols);
    ASSERT_TRUE(buy.has_value()) << buy.error().message();
    EXPECT_EQ(buy->symbol, ent::CurrencyPair("XRP", "USDT"));
    EXPECT_EQ(buy->position_side, ent::position::PositionSide::HedgeLong);
    EXPECT_EQ(buy->quantity, 4.0);
    EXPECT_EQ(buy->entry_price, 0.82);
    EXPECT_EQ(buy->value, 3.28);
    EXPECT_EQ(buy->leverage, 10.0);
    EXPECT_EQ(buy->liquidation_price, 0.0001);
    EXPECT_EQ(buy->cumulative_realized_pnl, -0.36682);
    EXPECT_EQ(buy->margin, ent::position::PositionMargin::Cross);
    auto sell = copy::into_unified(list.list[1], Exchange::BybitCopyTrade, symbols);
    ASSERT_TRUE(sell.has_value()) << sell.error().message();
    EXPECT_EQ(sell->position_side, ent::position::PositionSide::HedgeShort);
    EXPECT_EQ(sell->quantity, 28.0);
    EXPECT_EQ(sell->entry_price, 0.81065714);

    const auto wallet = copy_reply<copy::GetBalanceResult>(doc::kCopyTradeWalletBalanceReply).result;
    EXPECT_EQ(wallet.coin, "USDT");
    EXPECT_EQ(wallet.available_balance, 88881981.61301266);
    EXPECT_EQ(wallet.wallet_balance, 88888445.43193495);
    EXPECT_EQ(wallet.equity, 88888452.37993495);
}

} // namespace
