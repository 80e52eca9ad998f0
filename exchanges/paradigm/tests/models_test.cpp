#include <gtest/gtest.h>

#include <limits>

#include "paradigm/common/models/orders.hpp"
#include "paradigm/common/models/strategies.hpp"
#include "paradigm/common/models/stream.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/clock.hpp"

// Paradigm's records without a peer: the catalogue's two spellings and its
// cache text, the order and book answers, and the stream messages.

namespace {

namespace models = vx_exchanges::paradigm::models;
namespace ent = vx_core::domain::exchanges::entities;
using vx_core::json::from_str;
constexpr auto kParadigm = ent::Exchange::ParadigmFutureSpreadDashboard;

const std::string kLeg =
    R"({"instrumentId":"i","instrumentName":"BTC-PERP","venueInstrumentName":"BTC-PERPETUAL","kind":"FUTURE",)"
    R"("baseCurrency":"BTC","clearingCurrency":"BTC","quoteCurrency":"USD","settlementCurrency":"BTC",)"
    R"("minTickSize":"0.5","minOrderSizeDecimal":"0.1","minBlockSizeDecimal":"25","marginType":"INVERSE",)"
    R"("state":"ACTIVE","expiresAt":-1,"createdAt":1,"ratio":"1","side":"BUY","contractSize":1,"productCode":"BT"})";

std::string strategy(std::string_view name, std::string_view tick, std::string_view legs) {
    return std::string(R"({"id":"s1","venue":"DBT","name":")") + std::string(name) +
           R"(","state":"ACTIVE","kind":"FUTURE","base_currency":"BTC","clearing_currency":"BTC",)"
           R"("quote_currency":"USD","settlement_currency":"BTC","min_tick_size":)" + std::string(tick) +
           R"(,"min_order_size_decimal":0.01,"min_block_size_decimal":"25","created_at":1,"expires_at":-1,)"
           R"("last_updated":2,"margin_type":"INVERSE","legs":[)" + std::string(legs) + "]}";
}

TEST(ParadigmModels, CatalogueReadsBothSpellingsAndWritesCamelCase) {
    const auto page = from_str<models::Strategies>(R"({"results":[)" + strategy("A", R"("0.5")", kLeg) + "," +
                                                   strategy("A", "0.25", kLeg) + "]}");
    ASSERT_TRUE(page.has_value()) << page.error().to_string();
    EXPECT_EQ(page->prev, std::nullopt);
    EXPECT_EQ(page->results[0].min_tick_size, 0.5);
    const std::string text = vx_core::json::to_string(*page);
    EXPECT_NE(text.find(R"("minTickSize":"0.5")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("createdAt":1)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("prev":null)"), std::string::npos) << text;
    EXPECT_EQ(*from_str<models::Strategies>(text), *page);
    const auto map = models::into_unified(*page, kParadigm);
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), 1u); // the later strategy of a name wins
    EXPECT_EQ(map->at("A").tick_size, 0.25);
    EXPECT_EQ(map->at("A").price_precision, 2);
    EXPECT_EQ(map->at("A").quantity_precision, 2);
    EXPECT_EQ(map->at("A").min_qty, 25);
    EXPECT_EQ(map->at("A").symbol, ent::CurrencyPair("BTC", "USD"));

    EXPECT_FALSE(from_str<models::Strategies>(R"({"next":null})").has_value());
    std::string twice = strategy("A", "0.5", kLeg);
    twice.insert(1, R"("baseCurrency":"BTC",)");
    const auto duplicate = from_str<models::StrategiesResult>(twice);
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_NE(duplicate.error().to_string().find("duplicate field `baseCurrency`"), std::string::npos);
    std::string numeric_leg = kLeg;
    numeric_leg.replace(numeric_leg.find(R"("ratio":"1")"), 11, R"("ratio":1)");
    EXPECT_FALSE(from_str<models::Leg>(numeric_leg).has_value());
    const auto no_legs = from_str<models::Strategies>(R"({"results":[)" + strategy("B", "0.5", "") + "]}");
    ASSERT_TRUE(no_legs.has_value());
    EXPECT_FALSE(models::into_unified(*no_legs, kParadigm).has_value());
    const auto infinite = from_str<models::Strategies>(R"({"results":[)" + strategy("C", R"("INF")", kLeg) + "]}");
    ASSERT_TRUE(infinite.has_value());
    EXPECT_FALSE(models::into_unified(*infinite, kParadigm).has_value());
}

const std::string kAnswer = R"({"id":"o1","strategy_id":"s1","side":"SELL","price":"101.5","amount_decimal":"25",)"
                            R"("time_in_force":"GOOD_TILL_CANCELED","created_at":1700000000000,"type":"LIMIT",)"
                            R"("account_name":"ACC","state":"OPEN","post_only":false})";

TEST(ParadigmModels, OrderAnswers) {
    const auto answer = from_str<models::CreateOrderResult>(kAnswer);
    ASSERT_TRUE(answer.has_value()) << answer.error().to_string();
    EXPECT_EQ(answer->price, 101.5);
    EXPECT_EQ(answer->time_in_force, ent::order::TimeInForce::GTC);
    EXPECT_EQ(answer->label, std::nullopt);
    ent::order::OrderRequest request;
    request.side = ent::order::OrderSide::Buy;
    request.quantity = 10;
    request.price = 100;
    const auto order = models::into_unified(*answer, request, kParadigm);
    EXPECT_EQ(order.side, ent::order::OrderSide::Buy); // the request's, not the answer's
    EXPECT_EQ(order.quantity, 10);
    EXPECT_EQ(order.client_order_id.value, "");
    const std::string written = vx_core::json::to_string(*answer);
    EXPECT_NE(written.find(R"("price":101.5)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("label":null)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("order_type":"Limit")"), std::string::npos) << written;

    std::string both = kAnswer;
    both.insert(1, R"("order_type":"LIMIT",)");
    EXPECT_FALSE(from_str<models::CreateOrderResult>(both).has_value());
    std::string number_price = kAnswer;
    number_price.replace(number_price.find(R"("101.5")"), 7, "101.5");
    EXPECT_FALSE(from_str<models::CreateOrderResult>(number_price).has_value());
    const auto replaced = from_str<models::ReplaceOrderResult>(kAnswer);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->order_type, "LIMIT");
    EXPECT_EQ(replaced->state, "OPEN");

    EXPECT_TRUE(from_str<models::GetOrderResult>(R"({"results":[],"next":"abc"})").has_value());
    EXPECT_EQ(vx_core::json::to_string(models::CancelOrderResult{"42", ""}), R"({"orderId":"42","orderLinkId":""})");
}

TEST(ParadigmModels, BookSnapshotAndLevels) {
    const auto snapshot = from_str<models::OrderBookSnapshot>(
        R"({"id":"42","timestamp":7,"bids":[{"price":"10","amount_decimal":"2"}],"asks":[]})");
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().to_string();
    EXPECT_EQ(snapshot->seq_id, 7u);
    EXPECT_EQ(snapshot->bids[0].action, ent::market::LevelAction::Update);
    EXPECT_FALSE(from_str<models::OrderBookSnapshot>(R"({"id":42,"seq_id":7,"bids":[],"asks":[]})").has_value());
    EXPECT_FALSE(from_str<models::OrderBookSnapshot>(R"({"id":"4a","seq_id":7,"bids":[],"asks":[]})").has_value());
    EXPECT_FALSE(
        from_str<models::OrderBookSnapshot>(R"({"id":"4","seq_id":7,"timestamp":7,"bids":[],"asks":[]})").has_value());
    const auto book = models::into_unified(*snapshot, kParadigm);
    ASSERT_TRUE(book.has_value());
    EXPECT_EQ(book->last_update_id, 42u);
    EXPECT_EQ(book->symbol, ent::CurrencyPair("NOT", "REQUIRED"));

    const auto before = vx_core::utils::time::get_current_nanoseconds();
    const auto message = models::from_snapshot(*snapshot, "S");
    EXPECT_EQ(message.params.channel, "orderBook.S.L2");
    EXPECT_EQ(message.params.data.id, "42");
    EXPECT_EQ(message.params.data.seq_id, 7u);
    EXPECT_GE(message.params.data.timestamp, before);
    EXPECT_EQ(models::into_unified(message, kParadigm)->last_update_id, 7u);

    const auto streamed = from_str<models::WsResponse<models::OrderBook>>(
        R"({"method":"subscription","jsonrpc":"2.0","params":{"channel":"orderBook.S.L2","data":)"
        R"({"id":"1","timestamp":1500000000,"seq_id":9,"bids":[],"asks":[{"price":"1","amount_decimal":"2","action":"Remove"}]}}})");
    ASSERT_TRUE(streamed.has_value()) << streamed.error().to_string();
    const auto delta = models::into_unified(*streamed, kParadigm);
    ASSERT_TRUE(delta.has_value());
    EXPECT_EQ(delta->last_update_time.time_since_epoch(), std::chrono::milliseconds(1500));
    EXPECT_EQ(delta->last_update_id, 9u);
    EXPECT_EQ(delta->asks[0].action, ent::market::LevelAction::Remove);
    EXPECT_EQ(delta->data_type, ent::market::OrderBookDataType::Delta);
}

std::string order_message(std::string_view events, std::string_view tweak = "") {
    return std::string(R"({"id":"o1","strategy_id":"s1","state":"OPEN","side":"BUY","type":"LIMIT",)"
                       R"("time_in_force":"GOOD_TILL_CANCELED","created_at":1700000000000,"venue":"DBT",)"
                       R"("amount_decimal":"25","price":"12.5","label":"mine","pending_fill_amount":20,)"
                       R"("filled_amount":5,"canceled_amount":0,"pending_fill_amount_decimal":"20",)"
                       R"("filled_amount_decimal":"5","canceled_amount_decimal":"0","account_name":"ACC",)"
                       R"("post_only":false,)") +
           std::string(tweak) + R"("events":[)" + std::string(events) + "]}";
}

TEST(ParadigmModels, OrderMessages) {
    const auto data = from_str<models::OrderUpdateData>(order_message(
        R"({"datetime":2000000000,"state":"CLOSED","description":"filled"},)"
        R"({"datetime":1000000000,"state":"OPEN","reason":null,"description":"created"})"));
    ASSERT_TRUE(data.has_value()) << data.error().to_string();
    EXPECT_EQ(data->venue, models::Venue::Deribit);
    const auto update = models::into_unified(*data, kParadigm);
    ASSERT_TRUE(update.has_value());
    // The last event wins, whatever its time.
    EXPECT_EQ(update->status, ent::order::OrderStatus::Created);
    EXPECT_EQ(update->updated_time.time_since_epoch(), std::chrono::seconds(1));
    EXPECT_EQ(update->order_time.time_since_epoch(), std::chrono::seconds(1700));
    EXPECT_EQ(update->client_order_id, "mine");
    EXPECT_EQ(update->remain_size, 20);
    EXPECT_EQ(update->symbol, ent::CurrencyPair("NOT", "REQUIRED"));

    const auto empty = from_str<models::OrderUpdateData>(order_message(""));
    ASSERT_TRUE(empty.has_value());
    const auto refused = models::into_unified(*empty, kParadigm);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message().starts_with(
        "unrecognisable order events, empty events: OrderUpdateData { id: \"o1\", strategy_id: \"s1\", state: Open, "
        "side: Buy, order_type: "))
        << refused.error().message();

    std::string order_type_key = order_message("");
    order_type_key.replace(order_type_key.find(R"("type")"), 6, R"("order_type")");
    EXPECT_FALSE(from_str<models::OrderUpdateData>(order_type_key).has_value());
    std::string venue = order_message("");
    venue.replace(venue.find(R"("DBT")"), 5, R"("dbt")");
    EXPECT_FALSE(from_str<models::OrderUpdateData>(venue).has_value());
    std::string state = order_message("");
    state.replace(state.find(R"("OPEN")"), 6, R"("Open")");
    EXPECT_FALSE(from_str<models::OrderUpdateData>(state).has_value());
    std::string filled = order_message("");
    filled.replace(filled.find(R"("filled_amount":5)"), 17, R"("filled_amount":"5")");
    EXPECT_FALSE(from_str<models::OrderUpdateData>(filled).has_value());
    std::string label = order_message("");
    label.replace(label.find(R"("mine")"), 6, "null");
    EXPECT_FALSE(from_str<models::OrderUpdateData>(label).has_value());
}

} // namespace
