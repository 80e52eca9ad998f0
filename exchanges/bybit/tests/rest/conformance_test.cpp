#include <gtest/gtest.h>

#include "bybit/copy_trade/rest/client.hpp"
#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "bybit/option/rest/client.hpp"
#include "bybit/spot/rest/client.hpp"
#include "bybit/spotmargin/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "kit/testing/outcome_conformance.hpp"
#include "kit/testing/rest_conformance.hpp"

// The connector battery for every Bybit REST market.

namespace {

using namespace bybit_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;
using vx_exchanges::kit::testing::OutcomeCase;
using vx_exchanges::kit::testing::QuantityCase;

ent::order::OrderRequest limit_order(ent::CurrencyPair pair, double quantity, double price) {
    ent::order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = ent::order::OrderType::limit();
    request.quantity = quantity;
    request.price = price;
    return request;
}

// Bybit's own refusals for each kind, as its error table maps them.
boost::json::object bybit_fault(ExchangeErrorKind kind) {
    switch (kind) {
    case ExchangeErrorKind::InsufficientFunds: return {{"retCode", 110007}, {"retMsg", "ab not enough for new order"}};
    case ExchangeErrorKind::InvalidOrder: return {{"retCode", 110001}, {"retMsg", "Order does not exist"}};
    case ExchangeErrorKind::Authentication: return {{"retCode", 10003}, {"retMsg", "API key is invalid."}};
    default: return {{"retCode", 10016}, {"retMsg", "Server error"}};
    }
}

// Bybit's retMsg stays the message; a rate limit waits until
// X-Bapi-Limit-Reset-Timestamp on every market, also where the market tells
// no other codes apart.
std::vector<vx_exchanges::kit::testing::Refusal> bybit_refusals(bool codes_apart) {
    const auto kind = [&](ExchangeErrorKind k) { return codes_apart ? k : ExchangeErrorKind::Unknown; };
    return {{"funds", {{"retCode", 110007}, {"retMsg", "ab not enough for new order"}},
             kind(ExchangeErrorKind::InsufficientFunds), "ab not enough for new order"},
            {"rate limit with its reset", {{"retCode", 10006}, {"retMsg", "Too many visits!"}, {"limit_reset_in_ms", 3000}},
             ExchangeErrorKind::RateLimit, "Too many visits!", std::chrono::seconds(3)},
            {"rate limit without a reset", {{"retCode", 10018}, {"retMsg", "Exceeded the IP Rate Limit"}},
             ExchangeErrorKind::Unknown, "Exceeded the IP Rate Limit"},
            {"an IP ban", {{"status", 403}, {"raw", "403 Forbidden: access too frequent"}},
             ExchangeErrorKind::ParsingError, "access too frequent"}};
}

template <typename C, ent::Exchange E>
struct BybitTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_bybit(); }
    static void route() { route_bybit(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Testnet);
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        auto client = co_await C::create(rest_config(std::move(cache), environment));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        co_return Boxed(std::move(*client));
    }
    static std::string symbol_list_path() { return "/v5/market/instruments-info"; }
    static boost::json::object fault(ExchangeErrorKind kind) { return bybit_fault(kind); }
    static std::string order_create_path() { return "/v5/order/create"; }
    // A market's stop (where it has stop_order()) is a conditional order of
    // the same endpoint, told Untriggered while it waits.
    static std::string stop_create_path() { return "/v5/order/create"; }
    static ent::order::OrderStatus stop_status() { return ent::order::OrderStatus::Untriggered; }
    static std::string_view secret() { return kSecret; }
    static std::string qty_field() { return "qty"; }
    static std::string_view signature_header() { return "X-BAPI-SIGN"; }
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() { return bybit_refusals(true); }
    // Bybit answers under HTTP 200, its timeouts and server errors too.
    static std::vector<OutcomeCase> outcome_cases() {
        return {{"10000 after execution", {{"executed", true}, {"retCode", 10000}, {"retMsg", "Server Timeout"}}, true},
                {"10016 after execution", {{"executed", true}, {"retCode", 10016}, {"retMsg", "Server error."}}, true},
                {"insufficient balance", {{"retCode", 110007}, {"retMsg", "Available balance is insufficient"}}, false},
                {"invalid price",
                 {{"retCode", 110003}, {"retMsg", "Order price exceeds the allowable range."}},
                 false}};
    }
    static std::set<std::string> held_ids() {
        return vx_exchanges::kit::testing::ids_of(fake().command({{"cmd", "open_orders"}}).at("orders"),
                                                  "orderLinkId");
    }
};

struct LinearTraits : BybitTraits<vx_exchanges::bybit::linear::rest::client::Client, ent::Exchange::BybitLinear> {
    static constexpr bool amends = true;
    static ent::CurrencyPair pair() { return {"ETH", "USDT"}; }
    static std::string venue_symbol() { return "ETHUSDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.05, 1500); }
    // A conditional order: /v5/order/create with a triggerPrice.
    static ent::order::OrderRequest stop_order() {
        auto request = resting_order();
        request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, 2500);
        return request;
    }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"cut down to the step", limit_order(pair(), 0.0567, 1500), "0.05"},
                {"below the minimum", limit_order(pair(), 0.009, 1500), std::nullopt},
                {"above the maximum", limit_order(pair(), 1500.01, 1500), std::nullopt}};
    }
};

struct InverseTraits : BybitTraits<vx_exchanges::bybit::inverse::rest::client::Client, ent::Exchange::BybitInverse> {
    static ent::CurrencyPair pair() { return {"ETH", "USD"}; }
    static std::string venue_symbol() { return "ETHUSD"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 25, 1500.05); }
    // A conditional order, as on linear: /v5/order/create with a triggerPrice.
    static ent::order::OrderRequest stop_order() {
        auto request = resting_order();
        request.side = ent::order::OrderSide::Sell;
        request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Down, 1800);
        return request;
    }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"a whole number of contracts", limit_order(pair(), 25, 1500.05), "25"},
                {"a fraction of a contract cut down to the step", limit_order(pair(), 25.7, 1500.05), "25"},
                {"below the minimum", limit_order(pair(), 0.5, 1500.05), std::nullopt}};
    }
};

// Spot's error hook tells no codes apart but the rate limits. Its orders are
// held to what Bybit checks today (the fake's BTCUSDT is Bybit's documented
// one: minOrderAmt 5, maxLimitOrderQty 83).
template <typename C, ent::Exchange E>
struct SpotFamilyTraits : BybitTraits<C, E> {
    static ExchangeErrorKind expected_kind(ExchangeErrorKind) { return ExchangeErrorKind::Unknown; }
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() { return bybit_refusals(false); }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTCUSDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.001, 20000); }
    // A conditional order: /v5/order/create under orderFilter StopOrder.
    static ent::order::OrderRequest stop_order() {
        auto request = resting_order();
        request.side = ent::order::OrderSide::Sell;
        request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Down, 19000);
        return request;
    }
    // Spot's own codes (docs/v5/error, "Spot Trade").
    static std::vector<OutcomeCase> outcome_cases() {
        auto rows = BybitTraits<C, E>::outcome_cases();
        rows.push_back(
            {"170007 after execution",
             {{"executed", true}, {"retCode", 170007}, {"retMsg", "Timeout waiting for response from backend server."}},
             true});
        rows.push_back(
            {"170146 after execution", {{"executed", true}, {"retCode", 170146}, {"retMsg", "Order creation timeout"}},
             true});
        rows.push_back({"spot balance insufficient", {{"retCode", 170131}, {"retMsg", "Balance insufficient "}}, false});
        rows.push_back({"spot price too high", {{"retCode", 170132}, {"retMsg", "Order price too high."}}, false});
        return rows;
    }
    static std::vector<QuantityCase> quantity_cases() {
        ent::order::OrderRequest market_buy = limit_order(pair(), 0.001, 30000);
        market_buy.order_type = ent::order::OrderType::market();
        ent::order::OrderRequest tiny_market_buy = market_buy;
        tiny_market_buy.quantity = 0.00001;
        return {{"a limit order cut down to the step", limit_order(pair(), 0.0012345, 20000), "0.001234"},
                {"a market buy as its order value", market_buy, "30"},
                {"a market buy below the minimum value", tiny_market_buy, std::nullopt},
                {"worth less than the minimum value", limit_order(pair(), 0.00001, 20000), std::nullopt},
                {"below the retired minOrderQty, worth enough", limit_order(pair(), 0.00001, 600000), "0.00001"},
                {"above maxLimitOrderQty", limit_order(pair(), 84, 20000), std::nullopt}};
    }
};

struct SpotTraits : SpotFamilyTraits<vx_exchanges::bybit::spot::rest::client::Client, ent::Exchange::BybitSpot> {};
struct SpotMarginTraits
    : SpotFamilyTraits<vx_exchanges::bybit::spotmargin::rest::client::Client, ent::Exchange::BybitSpotMargin> {};

struct OptionTraits : BybitTraits<vx_exchanges::bybit::option::rest::client::Client, ent::Exchange::BybitOption> {
    static constexpr bool amends = true;
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static std::optional<ent::order::ExtraParams> params() {
        return ent::order::ExtraParams{
            {"option_delivery_date", "1703836800000"}, {"option_price", "40000"}, {"option_type", "Call"}};
    }
    static std::string venue_symbol() { return "BTC-29DEC23-40000-C"; }
    static ent::order::OrderRequest option_order(double quantity) {
        ent::order::OrderRequest request = limit_order(pair(), quantity, 100);
        request.extra_params = params();
        // Bybit wants a client order id on every option order.
        request.client_order_id = ent::order::ClientOrderId("opt-" + std::to_string(++orders));
        return request;
    }
    static ent::order::OrderRequest resting_order() { return option_order(0.5); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"cut down to the step", option_order(0.125), "0.12"},
                {"above the maximum", option_order(600), std::nullopt}};
    }
    static inline int orders = 0;
};

struct CopyTradeTraits
    : BybitTraits<vx_exchanges::bybit::copy_trade::rest::client::Client, ent::Exchange::BybitCopyTrade> {
    static std::string symbol_list_path() { return "/contract/v3/public/copytrading/symbol/list"; }
    static std::string order_create_path() { return "/contract/v3/private/copytrading/order/create"; }
    static ent::CurrencyPair pair() { return {"ETH", "USDT"}; }
    static std::string venue_symbol() { return "ETHUSDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.05, 1500); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"cut down to the step", limit_order(pair(), 0.125, 1500), "0.12"},
                {"below the minimum", limit_order(pair(), 0.001, 1500), std::nullopt},
                {"above the maximum", limit_order(pair(), 2000, 1500), std::nullopt}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitInverse, RestConformance, InverseTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitSpot, RestConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitSpotMargin, RestConformance, SpotMarginTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitOption, RestConformance, OptionTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitCopyTrade, RestConformance, CopyTradeTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, OutcomeConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitInverse, OutcomeConformance, InverseTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitSpot, OutcomeConformance, SpotTraits);
} // namespace vx_exchanges::kit::testing
