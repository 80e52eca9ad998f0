#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <boost/json/parse.hpp>

#include "gateio/linear/rest/client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/tests/fake_gateio_support.hpp"
#include "vx_core/log/capture.hpp"

// The options client beyond the battery: contract names, the two contract
// lists, the cache entry it shares a host with futures for, orders in whole
// contracts on the wire, positions, balances and refusals.

namespace {

using namespace gateio_test;
using OptionClient = vx_exchanges::gateio::option::rest::client::Client;
using LinearClient = vx_exchanges::gateio::linear::rest::client::Client;
using vx_exchanges::gateio::option::rest::client::option_contract_name;
namespace order = ent::order;

constexpr std::string_view kCall = "BTC_USDT-20300628-60000-C";
// 2030-06-28 08:00 UTC, the expiry of every option of the fake.
constexpr std::string_view kExpiryMillis = "1908864000000";

order::ExtraParams call_params() {
    return {{"option_delivery_date", std::string(kExpiryMillis)}, {"option_price", "60000"}, {"option_type", "call"}};
}

class GateIoOptionTest : public GateIoClientTest {
protected:
    std::unique_ptr<OptionClient> build(ent::Environment environment = ent::Environment::Mainnet) {
        return GateIoClientTest::build<OptionClient>(environment);
    }

    static order::OrderRequest call_order(double quantity, double price) {
        order::OrderRequest request;
        request.currency_pair = {"BTC", "USDT"};
        request.order_type = order::OrderType::limit();
        request.quantity = quantity;
        request.price = price;
        request.extra_params = call_params();
        return request;
    }
};

TEST(GateIoOptionContractName, FromThePairAndTheParameters) {
    struct Case {
        std::string name;
        std::optional<order::ExtraParams> params;
        std::string expected;
    };
    const ent::CurrencyPair btc("BTC", "USDT");
    const std::vector<Case> cases{
        {"call", call_params(), std::string(kCall)},
        {"no parameters", std::nullopt, "BTC_USDT---"},
        {"the strike alone", order::ExtraParams{{"option_price", "60000"}}, "BTC_USDT--60000-"},
        {"CALL", order::ExtraParams{{"option_type", "CALL"}}, "BTC_USDT---C"},
        {"c", order::ExtraParams{{"option_type", "c"}}, "BTC_USDT---C"},
        {"put", order::ExtraParams{{"option_type", "put"}}, "BTC_USDT---P"},
        {"any other text is a put", order::ExtraParams{{"option_type", "x"}}, "BTC_USDT---P"},
        {"an empty type is a put", order::ExtraParams{{"option_type", ""}}, "BTC_USDT---P"},
        {"other keys are not read", order::ExtraParams{{"side", "buy"}}, "BTC_USDT---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto name = option_contract_name(btc, c.params);
        ASSERT_TRUE(name.has_value()) << name.error();
        EXPECT_EQ(*name, c.expected);
    }
    for (const std::string bad : {"soon", "", "1.5e12"}) {
        SCOPED_TRACE(bad);
        auto refused = option_contract_name(btc, order::ExtraParams{{"option_delivery_date", bad}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.error().message().find("Invalid option_delivery_date"), std::string::npos);
    }
}

// Two lists, one per underlying, in order; options and USDT futures share a
// host but not a cache entry.
TEST_F(GateIoOptionTest, ContractsOfBothUnderlyingsAndAnEntryOfTheirOwn) {
    auto linear = GateIoClientTest::build<LinearClient>();
    auto options = build();
    ASSERT_TRUE(linear && options);
    EXPECT_EQ(run(options->base_url()), run(linear->base_url()));
    const auto lists = sent_to("/api/v4/options/contracts");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        lists[0], ExpectedRequest{"GET", "/api/v4/options/contracts", {{"underlying", "BTC_USDT"}}, std::nullopt}));
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        lists[1], ExpectedRequest{"GET", "/api/v4/options/contracts", {{"underlying", "ETH_USDT"}}, std::nullopt}));
    EXPECT_EQ(cache->entry_count(), 2u);
    auto all = run(options->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(all.has_value()) << all.error();
    EXPECT_EQ(all->size(), 6u);
    EXPECT_FALSE(all->contains("BTC_USDT"));
    auto linear_all = run(linear->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(linear_all.has_value());
    EXPECT_FALSE(linear_all->contains(std::string(kCall)));

    // A later client reads its own entry and asks nothing.
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto again = build();
    ASSERT_TRUE(again);
    EXPECT_TRUE(fake_gateio().requests().empty());
    auto cached = run(again->unified_symbol_info(std::nullopt, std::nullopt));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, *all);
    auto native = run(again->get_native_symbol_info(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(native.has_value()) << native.error();
    ASSERT_EQ(native->size(), 3u);
    EXPECT_EQ(native->front().name, "ETH_USDT-20300628-3000-C");
}

TEST_F(GateIoOptionTest, ContractsAsSymbolInformation) {
    auto options = build();
    ASSERT_TRUE(options);
    auto one = run(options->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), call_params()));
    ASSERT_TRUE(one.has_value()) << one.error();
    const auto& call = one->at(std::string(kCall));
    EXPECT_EQ(call.symbol, ent::CurrencyPair("BTC", "USDT"));
    EXPECT_EQ(call.exchange, ent::Exchange::GateIoOption);
    EXPECT_EQ(call.quantity_precision, 2);
    EXPECT_EQ(call.price_precision, 1);
    EXPECT_DOUBLE_EQ(call.tick_size, 0.1);
    EXPECT_DOUBLE_EQ(call.min_qty, 0.01);
    EXPECT_DOUBLE_EQ(call.max_qty, 10);
    EXPECT_DOUBLE_EQ(call.min_amount, 1);
    EXPECT_DOUBLE_EQ(call.max_amount, 1000);
    EXPECT_EQ(call.quanto_multiplier, 0.01);
    ASSERT_TRUE(call.option_info.has_value());
    EXPECT_EQ(call.option_info->option_type, ent::market::OptionType::Call);
    EXPECT_EQ(call.option_info->settle_coin, "USDT");
    EXPECT_DOUBLE_EQ(call.option_info->price, 60000);
    EXPECT_EQ(call.option_info->delivery_time.time_since_epoch(), std::chrono::seconds(1908864000));

    auto put_params = call_params();
    put_params["option_type"] = "P";
    auto put = run(options->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), put_params));
    ASSERT_TRUE(put.has_value()) << put.error();
    EXPECT_EQ(put->at("BTC_USDT-20300628-60000-P").option_info->option_type, ent::market::OptionType::Put);

    auto bare = run(options->unified_symbol_info(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_FALSE(bare.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(bare.error()).find(
                  "Unable to find symbol info for BTC_USDT---"),
              std::string::npos);
}

// Whole contracts on the wire; the "t-" client order id survives the round trip.
TEST_F(GateIoOptionTest, OrdersInContractsOnTheWire) {
    auto options = build();
    ASSERT_TRUE(options);
    fake_gateio().command({{"cmd", "clear_requests"}});

    auto resting = call_order(0.057, 120); // 5.7 contracts of 0.01: 5 are sent
    resting.client_order_id = order::ClientOrderId("t-option-1");
    auto created = run(options->unified_create_order(resting));
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->client_order_id.value, "t-option-1");
    EXPECT_EQ(created->exchange, ent::Exchange::GateIoOption);
    EXPECT_EQ(created->orig.as_object().at("contract").as_string(), kCall);

    auto sell = call_order(0.03, 0);
    sell.order_type = order::OrderType::market();
    sell.side = order::OrderSide::Sell;
    sell.reduce_only = true;
    ASSERT_TRUE(run(options->unified_create_order(sell)).has_value());

    // 0.29 / 0.01 is 28.999999999999996 in doubles: still 29 whole contracts.
    auto post_only = call_order(0.29, 110);
    post_only.post_only = true;
    ASSERT_TRUE(run(options->unified_create_order(post_only)).has_value());

    const auto placed = sent_to("/api/v4/options/orders");
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        placed[0], ExpectedRequest{"POST", "/api/v4/options/orders", {},
                                   boost::json::parse(R"({"contract":"BTC_USDT-20300628-60000-C","price":"120",
                                       "reduce_only":false,"size":5,"text":"t-option-1","tif":"gtc"})")}));
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        placed[1], ExpectedRequest{"POST", "/api/v4/options/orders", {},
                                   boost::json::parse(R"({"close":false,"contract":"BTC_USDT-20300628-60000-C",
                                       "price":"0","reduce_only":true,"size":-3,"tif":"ioc"})")}));
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(placed[2]).as_object().at("size"), 29);
    EXPECT_EQ(vx_exchanges::kit::testing::body_of(placed[2]).as_object().at("tif"), "poc");

    // Both resting orders are listed with their ids, the "t-" one with its text.
    fake_gateio().command({{"cmd", "clear_requests"}});
    auto listing = call_params();
    listing.insert({{"limit", "10"}, {"offset", "0"}, {"side", "buy"}});
    auto open = run(options->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), listing));
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_EQ(open->size(), 2u);
    EXPECT_EQ(open->front().exchange_order_id, created->exchange_order_id);
    EXPECT_EQ(open->front().client_order_id.value, "t-option-1");
    EXPECT_DOUBLE_EQ(open->front().quantity.value_or(0), 0.05);
    EXPECT_EQ(open->front().side, order::OrderSide::Buy);
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        fake_gateio().requests().at(0),
        ExpectedRequest{"GET", "/api/v4/options/orders",
                        {{"contract", std::string(kCall)}, {"status", "open"}, {"limit", "10"}, {"offset", "0"}},
                        std::nullopt}));

    order::CancelOrderRequest cancel;
    cancel.order_id = created->exchange_order_id;
    auto cancelled = run(options->unified_cancel_order(cancel));
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ(cancelled->exchange_order_id, created->exchange_order_id);
    EXPECT_EQ(cancelled->client_order_id.value, "t-option-1");
    EXPECT_EQ(sent_to("/api/v4/options/orders/" + created->exchange_order_id.value).size(), 1u);

    order::CancelAllOrdersRequest all;
    all.currency_pair = {"BTC", "USDT"};
    all.extra_params = call_params();
    all.extra_params->insert({{"side", "bid"}, {"underlying", "BTC_USDT"}, {"limit", "5"}});
    fake_gateio().command({{"cmd", "clear_requests"}});
    ASSERT_TRUE(run(options->unified_cancel_all_orders(all)).has_value());
    EXPECT_TRUE(vx_exchanges::kit::testing::matches(
        fake_gateio().requests().at(0),
        ExpectedRequest{"DELETE", "/api/v4/options/orders",
                        {{"contract", std::string(kCall)}, {"side", "bid"}, {"underlying", "BTC_USDT"}},
                        std::nullopt}));
    auto none = run(options->unified_get_open_orders(ent::CurrencyPair("BTC", "USDT"), call_params()));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

// Every position and every currency, whatever is asked.
// One order's state after the order stream was down: by Gate.io's id from
// its one-order route, by the order's text (which that route does not take)
// from the contract's open, then finished orders.
TEST_F(GateIoOptionTest, OneOrderIsAskedAsTheOrderStreamWouldTellIt) {
    auto client = build();
    ASSERT_TRUE(client);
    expect_order_states(*client, call_order(0.05, 120), {"BTC", "USDT-20300628-60000-C"}, 0.05);
    for (const auto& request : sent_to("/api/v4/options/orders")) {
        if (request.as_object().at("method").as_string() == "GET") {
            EXPECT_NE(request.as_object().at("query").as_string().find("contract=BTC_USDT-20300628-60000-C"),
                      std::string::npos);
        }
    }
}

TEST_F(GateIoOptionTest, PositionsAndBalances) {
    auto options = build();
    ASSERT_TRUE(options);
    auto sell = call_order(0.03, 0);
    sell.order_type = order::OrderType::market();
    sell.side = order::OrderSide::Sell;
    ASSERT_TRUE(run(options->unified_create_order(sell)).has_value());
    auto eth = sell;
    eth.currency_pair = {"ETH", "USDT"};
    eth.extra_params = order::ExtraParams{
        {"option_delivery_date", std::string(kExpiryMillis)}, {"option_price", "3000"}, {"option_type", "C"}};
    eth.side = order::OrderSide::Buy;
    eth.quantity = 0.2;
    ASSERT_TRUE(run(options->unified_create_order(eth)).has_value());

    auto positions = run(options->unified_get_open_positions(ent::CurrencyPair("ETH", "USDT"), std::nullopt));
    ASSERT_TRUE(positions.has_value()) << positions.error();
    ASSERT_EQ(positions->size(), 2u);
    const auto& short_call = positions->at(0);
    EXPECT_EQ(short_call.symbol, ent::CurrencyPair("BTC", "USDT-20300628-60000-C"));
    EXPECT_EQ(short_call.position_side, ent::position::PositionSide::OneWayShort);
    EXPECT_DOUBLE_EQ(short_call.quantity, 0.03);
    EXPECT_DOUBLE_EQ(short_call.value, 0.03 * 125);
    EXPECT_DOUBLE_EQ(short_call.entry_price, 125);
    EXPECT_EQ(short_call.cumulative_realized_pnl, -0.25);
    EXPECT_DOUBLE_EQ(short_call.liquidation_price, 0);
    EXPECT_DOUBLE_EQ(short_call.leverage, 1);
    EXPECT_EQ(short_call.exchange, ent::Exchange::GateIoOption);
    EXPECT_EQ(positions->at(1).position_side, ent::position::PositionSide::OneWayLong);
    EXPECT_DOUBLE_EQ(positions->at(1).quantity, 0.2);

    auto balances = run(options->unified_get_wallet_balance(std::vector<std::string>{"ETH"}, std::nullopt));
    ASSERT_TRUE(balances.has_value()) << balances.error();
    ASSERT_EQ(balances->size(), 2u);
    for (const auto& balance : *balances) {
        EXPECT_EQ(balance.exchange, ent::Exchange::GateIoOption);
        if (balance.coin == "BTC") {
            EXPECT_DOUBLE_EQ(balance.wallet_balance, 0.6);
            EXPECT_DOUBLE_EQ(balance.available_balance, 0.5);
        }
    }
    EXPECT_EQ(sent_to("/api/v4/unified/accounts").size(), 1u);
}

// The options wallet follows the account's mode as the USDT-settled one
// does: the unified balances in Gate.io's unified modes, the options account
// (GET /options/accounts) in classic mode, where the fake, as Gate.io, has
// no valid unified balances.
TEST_F(GateIoOptionTest, TheWalletFollowsTheAccountMode) {
    auto options = build();
    ASSERT_TRUE(options);
    for (const char* mode : {"classic", "single_currency", "multi_currency", "portfolio", "a_mode_yet_to_come"}) {
        SCOPED_TRACE(mode);
        const bool classic = std::string_view(mode) == "classic";
        fake_gateio().command({{"cmd", "set_unified_mode"}, {"key", std::string(kKey)}, {"mode", mode}});
        fake_gateio().command({{"cmd", "clear_requests"}});
        auto wallet = run(options->unified_get_wallet_balance(std::nullopt, std::nullopt));
        ASSERT_TRUE(wallet.has_value()) << wallet.error();
        EXPECT_EQ(sent_to("/api/v4/unified/unified_mode").size(), 1u);
        EXPECT_EQ(sent_to("/api/v4/options/accounts").size(), classic ? 1u : 0u);
        EXPECT_EQ(sent_to("/api/v4/unified/accounts").size(), classic ? 0u : 1u);
        ASSERT_EQ(wallet->size(), classic ? 1u : 2u);
        const auto usdt = std::find_if(wallet->begin(), wallet->end(), [](const auto& b) { return b.coin == "USDT"; });
        ASSERT_NE(usdt, wallet->end());
        EXPECT_EQ(usdt->exchange, ent::Exchange::GateIoOption);
        EXPECT_EQ(usdt->wallet_balance, classic ? 1000.0 : 10000.0);
    }
}

TEST_F(GateIoOptionTest, RefusalsBeforeSending) {
    vx_core::log::ScopedCapture capture(vx_core::log::LevelFilter::Trace);
    auto options = build();
    ASSERT_TRUE(options);
    fake_gateio().command({{"cmd", "clear_requests"}});
    struct Case {
        std::string name;
        order::OrderRequest request;
        std::string message;
    };
    auto unlisted = call_order(0.05, 120);
    unlisted.extra_params->at("option_price") = "61000";
    auto bad_date = call_order(0.05, 120);
    bad_date.extra_params->at("option_delivery_date") = "next friday";
    const std::vector<Case> cases{
        {"below one contract", call_order(0.005, 120), "The quantity is invalid: 0.005, quantity must be greater: 0.01"},
        {"above the largest size", call_order(20, 120),
         "The quote amount is invalid: 2000.0, quote amount must be greater: 1"},
        {"an unlisted contract", unlisted, "This currency pair is invalid: "},
        {"no option parameters", [] {
             auto bare = call_order(0.05, 120);
             bare.extra_params.reset();
             return bare;
         }(),
         "This currency pair is invalid: "},
        {"an unreadable delivery date", bad_date, "Invalid option_delivery_date: \"next friday\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = run(options->unified_create_order(c.request));
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(refused.error()).find(c.message),
                  std::string::npos)
            << refused.error();
    }
    order::ReplaceOrderRequest amend;
    amend.order_id = order::ExchangeOrderId("1");
    auto replaced = run(options->unified_replace_order(amend));
    ASSERT_FALSE(replaced.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(replaced.error()).find(
                  "GateIoOption does not support replace_order"),
              std::string::npos);
    auto book = run(options->unified_order_book_snapshot(ent::CurrencyPair("BTC", "USDT"), std::nullopt));
    ASSERT_FALSE(book.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(book.error()).find(
                  "GateIoOption does not support get_order_book_snapshot"),
              std::string::npos);
    auto unnamed = run(options->unified_get_open_orders(std::nullopt, std::nullopt));
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_NE(vx_core::domain::exchanges::rest_caller::debug_string(unnamed.error()).find("Symbol is required!"),
              std::string::npos);
    EXPECT_TRUE(fake_gateio().requests().empty());
    EXPECT_EQ(options->client_id(), "gateio-option");
    EXPECT_EQ(options->debug_string().find(kSecret), std::string::npos);
}

// Testnet serves every family from one host; the entry still names the market.
TEST_F(GateIoOptionTest, TestnetUsesOneHost) {
    auto options = build(ent::Environment::Testnet);
    ASSERT_TRUE(options);
    EXPECT_EQ(run(options->base_url()), "api-testnet.gateapi.io");
    EXPECT_TRUE(cache->get("api-testnet.gateapi.io_gate_io_option_symbol_info").value().has_value());
    EXPECT_NE(options->debug_string().find("get_cross_margin_base_url: \"api-testnet.gateapi.io\""),
              std::string::npos)
        << options->debug_string();
}

} // namespace
