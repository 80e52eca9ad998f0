#include <gtest/gtest.h>

// The battery names environments without declaring them.
#include "vx_core/domain/exchanges/entities/environment.hpp"

#include <boost/json/serialize.hpp>

#include "kit/testing/outcome_conformance.hpp"
#include "kit/testing/rest_conformance.hpp"
#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/spot/rest/client.hpp"
#include "okx/spotmargin/rest/client.hpp"
#include "okx/tests/fake_okx_support.hpp"

// The connector battery for every OKX REST market.

namespace {

using namespace okx_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;
using vx_exchanges::kit::testing::OutcomeCase;
using vx_exchanges::kit::testing::QuantityCase;

// A single order's refusal as OKX sends it: HTTP 200, code 1, the order's
// own code inside "data".
boost::json::object okx_refused(std::string_view s_code, std::string_view s_msg) {
    boost::json::object item{{"clOrdId", ""}, {"ordId", ""}, {"sCode", s_code}, {"sMsg", s_msg}};
    boost::json::object body{{"code", "1"}, {"msg", "All operations failed"}, {"data", boost::json::array{item}}};
    return {{"status", 200}, {"raw", boost::json::serialize(body)}};
}

// OKX's own refusals for each kind, as its error table maps them, under
// HTTP 200.
boost::json::object okx_fault(ExchangeErrorKind kind) {
    switch (kind) {
    case ExchangeErrorKind::InsufficientFunds: return {{"code", 52916}, {"msg", "Insufficient funds"}};
    case ExchangeErrorKind::InvalidOrder: return {{"code", 51008}, {"msg", "Order failed. Insufficient balance"}};
    case ExchangeErrorKind::Authentication: return {{"code", 50113}, {"msg", "Invalid Sign"}};
    default: return {{"code", 50026}, {"msg", "System error"}};
    }
}

// A buy that waits for the price to rise to the trigger.
ent::order::OrderRequest stop_of(ent::order::OrderRequest request, double trigger) {
    request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, trigger);
    return request;
}

template <typename C, ent::Exchange E>
struct OkxTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_okx(); }
    static void route() { route_okx(); }
    // OKX has no test environment; its demo trading is served.
    static constexpr ent::Environment unserved_environment = ent::Environment::Testnet;
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        auto client = co_await C::create(okx_config(std::move(cache), environment));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        co_return Boxed(std::move(*client));
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Mainnet);
    }
    static std::string symbol_list_path() { return "/api/v5/public/instruments"; }
    static boost::json::object fault(ExchangeErrorKind kind) { return okx_fault(kind); }
    static std::string order_create_path() { return "/api/v5/trade/order"; }
    static std::string_view secret() { return kSecret; }
    static std::string qty_field() { return "sz"; }
    static std::string_view signature_header() { return "OK-ACCESS-SIGN"; }
    // OKX's "msg" stays the message, rate limits included (OKX announces no wait).
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() {
        return {{"an order refused", {{"code", 51008}, {"msg", "Order failed. Insufficient USDT balance in account."}},
                 ExchangeErrorKind::InvalidOrder, "Insufficient USDT balance in account."},
                {"rate limit in the body", {{"code", 50011}, {"msg", "Too Many Requests"}},
                 ExchangeErrorKind::RateLimit, "Too Many Requests"},
                {"rate limit as a 429", {{"status", 429}, {"code", 50011}, {"msg", "Too Many Requests"}},
                 ExchangeErrorKind::RateLimit, "Too Many Requests"}};
    }
    // 50004 comes with HTTP 400, as OKX's table gives it; in an order's own
    // sCode it tells the same.
    static std::vector<OutcomeCase> outcome_cases() {
        auto in_item = okx_refused("50004", "API endpoint request timeout");
        in_item["executed"] = true;
        return {{"50004 after execution",
                 {{"executed", true}, {"status", 400}, {"code", "50004"},
                  {"msg", "API endpoint request timeout (does not mean that the request was successful or failed, "
                          "please check the request result)"}},
                 true},
                {"50004 as the order's sCode after execution", std::move(in_item), true},
                {"insufficient balance", okx_refused("51008", "Order failed. Insufficient USDT balance in account."),
                 false},
                {"invalid price", okx_refused("51006", "Order price is not within the price limit"), false}};
    }
    static std::set<std::string> held_ids() {
        const auto state = fake().command({{"cmd", "account_state"}});
        auto ids = vx_exchanges::kit::testing::ids_of(state.at("orders"), "clOrdId");
        ids.merge(vx_exchanges::kit::testing::ids_of(state.at("algos"), "algoClOrdId"));
        return ids;
    }
    // Stops are OKX algo orders: POST /api/v5/trade/order-algo.
    static std::string stop_create_path() { return "/api/v5/trade/order-algo"; }
    static ent::order::OrderStatus stop_status() { return ent::order::OrderStatus::Untriggered; }
};

struct SpotTraits : OkxTraits<vx_exchanges::okx::spot::rest::client::Client, ent::Exchange::OkxSpot> {
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTC-USDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.01, 20000); }
    static ent::order::OrderRequest stop_order() { return stop_of(resting_order(), 40000); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"cut to the lot of 0.00000001 BTC", limit_order(pair(), 0.001234567891, 20000), "0.00123456"},
                {"below the minimum", limit_order(pair(), 0.000009, 20000), std::nullopt}};
    }
};

struct SpotMarginTraits
    : OkxTraits<vx_exchanges::okx::spotmargin::rest::client::Client, ent::Exchange::OkxSpotMargin> {
    static ent::CurrencyPair pair() { return {"ETH", "USDT"}; }
    static std::string venue_symbol() { return "ETH-USDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.5, 1500); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"cut to the lot of 0.000001 ETH", limit_order(pair(), 0.1234567, 1500), "0.123456"},
                {"below the minimum", limit_order(pair(), 0.00009, 1500), std::nullopt}};
    }
};

struct LinearTraits : OkxTraits<vx_exchanges::okx::linear::rest::client::Client, ent::Exchange::OkxLinear> {
    static constexpr bool amends = true;
    static ent::CurrencyPair pair() { return {"ETH", "USDT"}; }
    static std::string venue_symbol() { return "ETH-USDT-SWAP"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.5, 1500); }
    static ent::order::OrderRequest stop_order() { return stop_of(resting_order(), 2500); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"contracts of 0.1 ETH, cut", limit_order(pair(), 0.35, 1500), "3"},
                // BTC-USDT-SWAP: contracts of 0.01 BTC in lots of 0.01.
                {"lots of a hundredth of a contract", limit_order({"BTC", "USDT"}, 0.015, 30000), "1.5"},
                {"cut to the lot", limit_order({"BTC", "USDT"}, 0.0159999, 30000), "1.59"},
                {"less than one contract", limit_order(pair(), 0.05, 1500), std::nullopt}};
    }
};

struct InverseTraits : OkxTraits<vx_exchanges::okx::inverse::rest::client::Client, ent::Exchange::OkxInverse> {
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static std::string venue_symbol() { return "BTC-USD-SWAP"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 500, 20000); }
    static ent::order::OrderRequest stop_order() { return stop_of(resting_order(), 40000); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"contracts of 100 USD, cut", limit_order(pair(), 350, 20000), "3"},
                {"less than one contract", limit_order(pair(), 50, 20000), std::nullopt}};
    }
};

struct OptionTraits : OkxTraits<vx_exchanges::okx::option::rest::client::Client, ent::Exchange::OkxOption> {
    static constexpr bool amends = true;
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static std::optional<ent::order::ExtraParams> params() { return btc_call(); }
    // The BTC-USD and the ETH-USD family.
    static std::size_t symbol_list_requests() { return 2; }
    static std::string venue_symbol() { return "BTC-USD-240329-50000-C"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.05, 0.01, btc_call()); }
    static std::vector<QuantityCase> quantity_cases() {
        return {{"contracts of 0.01 BTC, cut", limit_order(pair(), 0.057, 0.01, btc_call()), "5"},
                {"less than one contract", limit_order(pair(), 0.005, 0.01, btc_call()), std::nullopt}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpot, RestConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpotMargin, RestConformance, SpotMarginTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxInverse, RestConformance, InverseTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxOption, RestConformance, OptionTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpot, OutcomeConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxLinear, OutcomeConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxInverse, OutcomeConformance, InverseTraits);
} // namespace vx_exchanges::kit::testing
