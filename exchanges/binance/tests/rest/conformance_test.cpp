#include <gtest/gtest.h>

#include "binance/inverse/rest/client.hpp"
#include "binance/linear/rest/client.hpp"
#include "binance/option/rest/client.hpp"
#include "binance/spot/rest/client.hpp"
#include "binance/spotmargin/rest/client.hpp"
#include "binance/tests/rest/fake_binance_support.hpp"
#include "kit/testing/outcome_conformance.hpp"
#include "kit/testing/rest_conformance.hpp"

// The connector battery for Binance spot, cross margin, the futures markets and options.

namespace {

using namespace binance_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;
using vx_exchanges::kit::testing::OutcomeCase;

// Binance's error pages give these codes no status of their own: under a
// 4xx, as its other codes come, the code alone tells the outcome.
std::vector<OutcomeCase> binance_unknown_codes() {
    return {{"-1007 after execution",
             {{"executed", true},
              {"status", 400},
              {"code", -1007},
              {"msg", "Timeout waiting for response from backend server. Send status unknown; execution status unknown."}},
             true},
            {"-1006 after execution",
             {{"executed", true},
              {"status", 400},
              {"code", -1006},
              {"msg", "An unexpected response was received from the message bus. Execution status unknown."}},
             true}};
}

// A buy that waits for the price to rise to the trigger.
ent::order::OrderRequest stop_of(ent::order::OrderRequest request, double trigger) {
    request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, trigger);
    return request;
}

template <typename C, ent::Exchange E>
struct BinanceTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_binance(); }
    static void route() { route_binance(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        auto client = co_await C::create(config_for(std::move(cache), environment));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        co_return Boxed(std::move(*client));
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Testnet);
    }
    static std::string symbol_list_path() { return "/api/v3/exchangeInfo"; }
    static ent::CurrencyPair pair() { return {"ETH", "USDT"}; }
    static std::string venue_symbol() { return "ETHUSDT"; }
    static ent::order::OrderRequest resting_order() {
        ent::order::OrderRequest request;
        request.currency_pair = pair();
        request.order_type = ent::order::OrderType::limit();
        request.quantity = 0.05;
        request.price = 1500;
        return request;
    }
    // Binance has no code of its own for missing funds: -2010 is Unknown.
    static ExchangeErrorKind expected_kind(ExchangeErrorKind kind) {
        return kind == ExchangeErrorKind::InsufficientFunds ? ExchangeErrorKind::Unknown : kind;
    }
    static boost::json::object fault(ExchangeErrorKind kind) {
        switch (kind) {
        case ExchangeErrorKind::InvalidOrder: return {{"code", -1111}, {"msg", "Precision is over the maximum."}};
        case ExchangeErrorKind::Authentication:
            return {{"code", -2015}, {"msg", "Invalid API-key, IP, or permissions for action."}};
        default: return {{"code", -2010}, {"msg", "Account has insufficient balance for requested action."}};
        }
    }
    // Cut to the decimals of the lot size's minimum (0.0001), held to both lot sizes and the notional.
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity, ent::order::OrderType type) {
            auto request = resting_order();
            request.quantity = quantity;
            request.order_type = type;
            return request;
        };
        return {{"cut", with(0.123456, ent::order::OrderType::limit()), "0.1234"},
                {"market buy in the base asset", with(0.5, ent::order::OrderType::market()), "0.5"},
                {"below the lot size", with(0.00005, ent::order::OrderType::limit()), std::nullopt},
                {"above the market lot size", with(2500, ent::order::OrderType::limit()), std::nullopt},
                {"below the notional", with(0.001, ent::order::OrderType::limit()), std::nullopt}};
    }
    static std::string qty_field() { return "quantity"; }
    static std::string_view signature_param() { return "signature"; }
    static std::string_view secret() { return kSecret; }
    // Binance's "msg" says what was wrong or exceeded; 418 and 429 carry
    // Retry-After, "the number of seconds required to wait".
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() {
        using std::chrono::seconds;
        return {{"a filter", {{"code", -1013}, {"msg", "Filter failure: LOT_SIZE"}}, ExchangeErrorKind::Unknown,
                 "Filter failure: LOT_SIZE"},
                {"request weight",
                 {{"status", 429}, {"code", -1003}, {"msg", "Too much request weight used; current limit is 6000"},
                  {"headers", {{"Retry-After", "7"}}}},
                 ExchangeErrorKind::RateLimit, "Too much request weight used", seconds(7)},
                {"order rate in a reply of its own", {{"code", -1015}, {"msg", "Too many new orders."}},
                 ExchangeErrorKind::RateLimit, "Too many new orders."},
                {"banned",
                 {{"status", 418}, {"code", -1003}, {"msg", "Way too much request weight used; IP banned until 1."},
                  {"headers", {{"Retry-After", "120"}}}},
                 ExchangeErrorKind::RateLimit, "IP banned until", seconds(120)}};
    }
};

struct SpotTraits : BinanceTraits<vx_exchanges::binance::spot::rest::client::Client, ent::Exchange::BinanceSpot> {
    static std::string order_create_path() { return "/api/v3/order"; }
    static std::string order_book_path() { return "/api/v3/depth"; }
    static std::vector<OutcomeCase> outcome_cases() {
        auto rows = binance_unknown_codes();
        rows.push_back({"insufficient balance",
                        {{"code", -2010}, {"msg", "Account has insufficient balance for requested action."}}, false});
        rows.push_back({"invalid price", {{"code", -1013}, {"msg", "Filter failure: PRICE_FILTER"}}, false});
        return rows;
    }
    static std::set<std::string> held_ids() {
        return vx_exchanges::kit::testing::ids_of(fake().command({{"cmd", "open_orders"}}).at("orders"),
                                                  "clientOrderId");
    }
    // A spot stop is an order of the order endpoint (STOP_LOSS): NEW and
    // not yet working while it waits, told Untriggered as the futures' are.
    static ent::order::OrderRequest stop_order() { return stop_of(resting_order(), 2500); }
    static std::string stop_create_path() { return "/api/v3/order"; }
    static ent::order::OrderStatus stop_status() { return ent::order::OrderStatus::Untriggered; }
};

// Both futures markets: conditional orders wait in the Algo Order API.
template <typename Market>
struct FuturesOutcome {
    static std::vector<OutcomeCase> outcome_cases() {
        auto rows = binance_unknown_codes();
        rows.push_back({"insufficient margin", {{"code", -2019}, {"msg", "Margin is insufficient."}}, false});
        rows.push_back({"invalid price", {{"code", -4014}, {"msg", "Price not increased by tick size."}}, false});
        return rows;
    }
    static std::set<std::string> held_ids() {
        auto ids = vx_exchanges::kit::testing::ids_of(fake_binance().command({{"cmd", "futures_orders"}}).at("orders"),
                                                      "clientOrderId");
        ids.merge(vx_exchanges::kit::testing::ids_of(fake_binance().command({{"cmd", "algo_orders"}}).at("orders"),
                                                     "clientAlgoId"));
        return ids;
    }
    static ent::order::OrderRequest stop_order() { return stop_of(Market::resting_order(), 40000); }
    static ent::order::OrderStatus stop_status() { return ent::order::OrderStatus::Untriggered; }
};

struct MarginTraits
    : BinanceTraits<vx_exchanges::binance::spotmargin::rest::client::Client, ent::Exchange::BinanceSpotMargin> {
    static std::string order_create_path() { return "/sapi/v1/margin/order"; }
    static std::string order_book_path() { return "/api/v3/depth"; }
};

// USD-M futures: quantities in the base asset; market orders are cut to the
// lot size's decimals and limit orders sent as given, both held to the
// lot sizes and the minimum notional.
struct LinearTraits
    : BinanceTraits<vx_exchanges::binance::linear::rest::client::Client, ent::Exchange::BinanceLinear>,
      FuturesOutcome<LinearTraits> {
    static std::string stop_create_path() { return "/fapi/v1/algoOrder"; }
    static std::string symbol_list_path() { return "/fapi/v1/exchangeInfo"; }
    static std::string order_create_path() { return "/fapi/v1/order"; }
    static std::string order_book_path() { return "/fapi/v1/depth"; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTCUSDT"; }
    static ent::order::OrderRequest resting_order() {
        auto request = BinanceTraits::resting_order();
        request.currency_pair = pair();
        request.quantity = 0.01;
        request.price = 20000;
        return request;
    }
    static boost::json::object fault(ExchangeErrorKind kind) {
        if (kind == ExchangeErrorKind::InsufficientFunds)
            return {{"code", -2019}, {"msg", "Margin is insufficient."}};
        return BinanceTraits::fault(kind);
    }
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity, double price, ent::order::OrderType type) {
            auto request = resting_order();
            request.quantity = quantity;
            request.price = price;
            request.order_type = type;
            return request;
        };
        return {{"market order cut to the lot size", with(0.0049, 30000, ent::order::OrderType::market()), "0.004"},
                {"limit order as given", with(0.005, 30000, ent::order::OrderType::limit()), "0.005"},
                {"below the lot size", with(0.0005, 30000, ent::order::OrderType::limit()), std::nullopt},
                {"above the market lot size", with(150, 30000, ent::order::OrderType::limit()), std::nullopt},
                {"below the minimum notional", with(0.002, 30000, ent::order::OrderType::limit()), std::nullopt}};
    }
};

// COIN-M futures: quantities are contracts, cut down to the lot size's step
// (1 contract on BTCUSD_PERP) and held to the lot sizes; no depth snapshots.
// A USD pair names the perpetual contract.
struct InverseTraits
    : BinanceTraits<vx_exchanges::binance::inverse::rest::client::Client, ent::Exchange::BinanceInverse>,
      FuturesOutcome<InverseTraits> {
    static std::string stop_create_path() { return "/dapi/v1/algoOrder"; }
    static std::string symbol_list_path() { return "/dapi/v1/exchangeInfo"; }
    static std::string order_create_path() { return "/dapi/v1/order"; }
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    // The one-pair symbol answer is keyed by the contract, as the engine looks it up.
    static std::string venue_symbol() { return "BTCUSD_PERP"; }
    static ent::order::OrderRequest resting_order() {
        auto request = BinanceTraits::resting_order();
        request.currency_pair = pair();
        request.quantity = 1;
        request.price = 20000;
        return request;
    }
    static boost::json::object fault(ExchangeErrorKind kind) { return LinearTraits::fault(kind); }
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity, ent::order::OrderType type) {
            auto request = resting_order();
            request.quantity = quantity;
            request.order_type = type;
            return request;
        };
        return {{"limit contracts as given", with(3, ent::order::OrderType::limit()), "3"},
                {"market contracts as given", with(2, ent::order::OrderType::market()), "2"},
                {"limit contracts cut down to the step", with(2.7, ent::order::OrderType::limit()), "2"},
                {"market contracts cut down to the step", with(2.9999, ent::order::OrderType::market()), "2"},
                {"below one step", with(0.5, ent::order::OrderType::limit()), std::nullopt},
                {"above the market lot size", with(60001, ent::order::OrderType::limit()), std::nullopt}};
    }
};

// Options: the pair's base and the option's expiry, strike and type name
// the option; quantities are cut to the lot size's decimals and held to its
// bounds; no depth snapshots. Testnet reaches the test network.
struct OptionTraits
    : BinanceTraits<vx_exchanges::binance::option::rest::client::Client, ent::Exchange::BinanceOption> {
    static std::string symbol_list_path() { return "/eapi/v1/exchangeInfo"; }
    static std::string order_create_path() { return "/eapi/v1/order"; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::optional<ent::order::ExtraParams> params() {
        return ent::order::ExtraParams{
            {"option_delivery_date", "1719561600000"}, {"option_price", "60000"}, {"option_type", "call"}};
    }
    static std::string venue_symbol() { return "BTC-240628-60000-C"; }
    static ent::order::OrderRequest resting_order() {
        auto request = BinanceTraits::resting_order();
        request.currency_pair = pair();
        request.extra_params = params();
        request.quantity = 0.5;
        request.price = 1200;
        return request;
    }
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity) {
            auto request = resting_order();
            request.quantity = quantity;
            return request;
        };
        return {{"cut to the lot size's decimals", with(0.019), "0.01"},
                {"as given", with(1.5), "1.5"},
                {"the lower bound", with(0.01), "0.01"},
                {"below the lot size", with(0.009), std::nullopt},
                {"above the lot size", with(100.5), std::nullopt}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceSpot, RestConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceSpotMargin, RestConformance, MarginTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceInverse, RestConformance, InverseTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceOption, RestConformance, OptionTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceSpot, OutcomeConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceLinear, OutcomeConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceInverse, OutcomeConformance, InverseTraits);
} // namespace vx_exchanges::kit::testing
