#include <gtest/gtest.h>

#include "gateio/inverse/rest/client.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/spot/rest/client.hpp"
#include "gateio/spotmargin/rest/client.hpp"
#include "gateio/tests/fake_gateio_support.hpp"
#include "kit/testing/outcome_conformance.hpp"
#include "kit/testing/rest_conformance.hpp"

// The connector battery for Gate.io spot, spot margin, the futures of both settlements and options.

namespace {

using namespace gateio_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

ent::order::OrderRequest limit_order(ent::CurrencyPair pair, double quantity, double price) {
    ent::order::OrderRequest request;
    request.currency_pair = std::move(pair);
    request.order_type = ent::order::OrderType::limit();
    request.quantity = quantity;
    request.price = price;
    return request;
}

// What every Gate.io market's traits share: the fake, the build, the signature.
template <typename C, ent::Exchange E>
struct GateIoTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_gateio(); }
    static void route() { route_gateio(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        return vx_exchanges::kit::testing::build_boxed<C>(config_for(std::move(cache), environment));
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Mainnet);
    }
    static std::string_view signature_header() { return "SIGN"; }
    static std::string_view secret() { return kSecret; }
    // Gate.io's explanation names the field; a 429 waits until the reset
    // timestamp Gate.io sends.
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() {
        using std::chrono::seconds;
        return {{"a parameter, named",
                 {{"label", "INVALID_PARAM_VALUE"}, {"message", "Invalid parameter `text` with value: abc"}},
                 ExchangeErrorKind::UnviableParameter,
                 "INVALID_PARAM_VALUE: Invalid parameter `text` with value: abc"},
                {"funds", {{"label", "INSUFFICIENT_AVAILABLE"}, {"message", "Insufficient available balance"}},
                 ExchangeErrorKind::InsufficientFunds, "INSUFFICIENT_AVAILABLE: Insufficient available balance"},
                {"an explanation as detail", {{"label", "ORDER_NOT_FOUND"}, {"detail", "Order not found"}},
                 ExchangeErrorKind::InvalidOrder, "ORDER_NOT_FOUND: Order not found"},
                {"rate limit with its reset",
                 {{"status", 429}, {"label", "TOO_MANY_REQUESTS"}, {"message", "Request Rate limit Exceeded"},
                  {"reset_in_s", 20}},
                 ExchangeErrorKind::RateLimit, "Request Rate limit Exceeded", seconds(20)},
                {"rate limit without a reset",
                 {{"status", 429}, {"label", "TOO_MANY_REQUESTS"}, {"message", "Request Rate limit Exceeded"}},
                 ExchangeErrorKind::RateLimit, "TOO_MANY_REQUESTS"}};
    }
};

// Gate.io's server errors come with a 5xx.
std::vector<vx_exchanges::kit::testing::OutcomeCase> gateio_outcomes(std::string_view funds_label) {
    return {{"SERVER_ERROR after execution",
             {{"executed", true}, {"status", 500}, {"label", "SERVER_ERROR"}, {"message", "Internal server error"}},
             true},
            {"insufficient balance", {{"label", funds_label}, {"message", "Not enough balance"}}, false},
            {"invalid price", {{"label", "INVALID_PRECISION"}, {"message", "Invalid precision"}}, false}};
}

// Gate.io's client order ids are its orders' "text", prefixed with "t-".
std::string gateio_client_id(std::string id) { return "t-" + id; }

// Order refusals in the labels of spot (and options) orders.
struct SpotLabelFaults {
    static boost::json::object fault(ExchangeErrorKind kind) {
        switch (kind) {
        case ExchangeErrorKind::InvalidOrder: return {{"label", "AMOUNT_TOO_LITTLE"}, {"message", "too little"}};
        case ExchangeErrorKind::Authentication:
            return {{"label", "INVALID_KEY"}, {"message", "Invalid key provided"}, {"status", 401}};
        default: return {{"label", "BALANCE_NOT_ENOUGH"}, {"message", "Not enough balance"}};
        }
    }
};

template <typename C, ent::Exchange E>
struct SpotFamilyTraits : GateIoTraits<C, E>, SpotLabelFaults {
    static constexpr bool amends = true;
    static std::string symbol_list_path() { return "/api/v4/spot/currency_pairs"; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTC_USDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.01, 25000); }
    // BTC_USDT: min_base_amount 0.0001, min_quote_amount 3.
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity, ent::order::OrderType type, ent::order::OrderSide side, double price) {
            auto request = resting_order();
            request.quantity = quantity;
            request.order_type = type;
            request.side = side;
            request.price = price;
            return request;
        };
        using ent::order::OrderSide;
        using ent::order::OrderType;
        return {{"cut to the base step", with(0.00123456, OrderType::limit(), OrderSide::Buy, 30000), "0.0012"},
                {"a market buy spends quote", with(0.5, OrderType::market(), OrderSide::Buy, 20), "10"},
                {"a market sell sells base", with(0.5, OrderType::market(), OrderSide::Sell, 20), "0.5"},
                {"below the base step", with(0.00005, OrderType::limit(), OrderSide::Buy, 30000), std::nullopt},
                {"below the quote minimum", with(0.0001, OrderType::limit(), OrderSide::Buy, 100), std::nullopt}};
    }
    static std::string qty_field() { return "amount"; }
    static std::string order_book_path() { return "/api/v4/spot/order_book"; }
    static std::string order_create_path() { return "/api/v4/spot/orders"; }
};

// Spot takes no stops through its order endpoint and refuses them before
// sending: plain orders only.
struct SpotTraits : SpotFamilyTraits<vx_exchanges::gateio::spot::rest::client::Client, ent::Exchange::GateIoSpot> {
    static std::vector<vx_exchanges::kit::testing::OutcomeCase> outcome_cases() {
        return gateio_outcomes("BALANCE_NOT_ENOUGH");
    }
    static std::string client_id(std::string id) { return gateio_client_id(std::move(id)); }
    static std::set<std::string> held_ids() {
        return vx_exchanges::kit::testing::ids_of(fake().command({{"cmd", "open_orders"}}).at("orders"), "text");
    }
};
using MarginTraits =
    SpotFamilyTraits<vx_exchanges::gateio::spotmargin::rest::client::Client, ent::Exchange::GateIoSpotMargin>;

// Futures: sizes in contracts, no order-book snapshot.
template <typename C, ent::Exchange E>
struct FuturesTraits : GateIoTraits<C, E> {
    static boost::json::object fault(ExchangeErrorKind kind) {
        switch (kind) {
        case ExchangeErrorKind::InvalidOrder: return {{"label", "SIZE_TOO_SMALL"}, {"message", "size too small"}};
        case ExchangeErrorKind::Authentication:
            return {{"label", "INVALID_KEY"}, {"message", "Invalid key provided"}, {"status", 401}};
        default: return {{"label", "INSUFFICIENT_AVAILABLE"}, {"message", "Insufficient available balance"}};
        }
    }
};

// BTC_USDT: 0.0001 BTC a contract.
struct LinearTraits
    : FuturesTraits<vx_exchanges::gateio::linear::rest::client::Client, ent::Exchange::GateIoLinear> {
    static constexpr bool amends = true;
    static std::string symbol_list_path() { return "/api/v4/futures/usdt/contracts"; }
    static std::string order_create_path() { return "/api/v4/futures/usdt/orders"; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTC_USDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.01, 25000); }
    // Price-triggered orders keep no client text: plain orders only here.
    static std::vector<vx_exchanges::kit::testing::OutcomeCase> outcome_cases() {
        return gateio_outcomes("INSUFFICIENT_AVAILABLE");
    }
    static std::string client_id(std::string id) { return gateio_client_id(std::move(id)); }
    static std::set<std::string> held_ids() {
        return vx_exchanges::kit::testing::ids_of(fake().command({{"cmd", "account_state"}}).at("orders"), "text");
    }
};

// BTC_USD: no multiplier, so a contract is one quote unit of value.
struct InverseTraits
    : FuturesTraits<vx_exchanges::gateio::inverse::rest::client::Client, ent::Exchange::GateIoInverse> {
    static std::string symbol_list_path() { return "/api/v4/futures/btc/contracts"; }
    static std::string order_create_path() { return "/api/v4/futures/btc/orders"; }
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static std::string venue_symbol() { return "BTC_USD"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 50000, 25000); }
};

// The BTC_USDT call struck at 60000 expiring 2030-06-28: 0.01 BTC a contract.
struct OptionTraits : GateIoTraits<vx_exchanges::gateio::option::rest::client::Client, ent::Exchange::GateIoOption>,
                      SpotLabelFaults {
    static std::string symbol_list_path() { return "/api/v4/options/contracts"; }
    static std::size_t symbol_list_requests() { return 2; } // one per underlying
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::optional<ent::order::ExtraParams> params() {
        // 2030-06-28 08:00 UTC
        return ent::order::ExtraParams{
            {"option_delivery_date", "1908864000000"}, {"option_price", "60000"}, {"option_type", "call"}};
    }
    static std::string venue_symbol() { return "BTC_USDT-20300628-60000-C"; }
    static ent::order::OrderRequest resting_order() {
        auto request = limit_order(pair(), 0.05, 120);
        request.extra_params = params();
        return request;
    }
    static std::string order_create_path() { return "/api/v4/options/orders"; }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoOption, RestConformance, OptionTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoInverse, RestConformance, InverseTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpot, RestConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpotMargin, RestConformance, MarginTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpot, OutcomeConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoLinear, OutcomeConformance, LinearTraits);
} // namespace vx_exchanges::kit::testing
