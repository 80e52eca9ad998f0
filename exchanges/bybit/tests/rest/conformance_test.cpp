#include <gtest/gtest.h>

#include "bybit/inverse/rest/client.hpp"
#include "bybit/linear/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "kit/testing/rest_conformance.hpp"

// The connector battery for Bybit's linear and inverse markets.

namespace {

using namespace bybit_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

// Bybit's own refusals for each kind, as its error table maps them.
boost::json::object bybit_fault(ExchangeErrorKind kind) {
    switch (kind) {
    case ExchangeErrorKind::InsufficientFunds: return {{"retCode", 110007}, {"retMsg", "ab not enough for new order"}};
    case ExchangeErrorKind::InvalidOrder: return {{"retCode", 110001}, {"retMsg", "Order does not exist"}};
    case ExchangeErrorKind::Authentication: return {{"retCode", 10003}, {"retMsg", "API key is invalid."}};
    default: return {{"retCode", 10016}, {"retMsg", "Server error"}};
    }
}

template <typename C, ent::Exchange E>
struct BybitTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_bybit(); }
    static void route() { fake_bybit().route_hosts({"api.bybit.com", "api-testnet.bybit.com"}); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        vx_exchanges::bybit::v5::RestConfig config;
        config.cache = std::move(cache);
        config.api_key = std::string(kKey);
        config.api_secret = std::string(kSecret);
        config.environment = environment;
        auto client = co_await C::create(std::move(config));
        if (!client)
            co_return std::unexpected(std::move(client.error()));
        co_return Boxed(std::move(*client));
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Testnet);
    }
    static ent::Environment unserved_environment() { return ent::Environment::Demo; }
    static std::string symbol_list_path() { return "/v5/market/instruments-info"; }
    static boost::json::object fault(ExchangeErrorKind kind) { return bybit_fault(kind); }
    static std::string order_create_path() { return "/v5/order/create"; }
    static std::string_view secret() { return kSecret; }
};

struct LinearTraits : BybitTraits<vx_exchanges::bybit::linear::rest::client::Client, ent::Exchange::BybitLinear> {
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
};

struct InverseTraits : BybitTraits<vx_exchanges::bybit::inverse::rest::client::Client, ent::Exchange::BybitInverse> {
    static ent::CurrencyPair pair() { return {"ETH", "USD"}; }
    static std::string venue_symbol() { return "ETHUSD"; }
    static ent::order::OrderRequest resting_order() {
        ent::order::OrderRequest request;
        request.currency_pair = pair();
        request.order_type = ent::order::OrderType::limit();
        request.quantity = 25;
        request.price = 1500.05;
        return request;
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitInverse, RestConformance, InverseTraits);
} // namespace vx_exchanges::kit::testing
