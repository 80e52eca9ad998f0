#include <gtest/gtest.h>

#include "kit/testing/rest_conformance.hpp"
#include "paradigm/tests/fake_paradigm_support.hpp"

// The connector battery for Paradigm's future spreads. What the battery
// cannot express for a venue of strategies (amendment by order type, the
// order book of a strategy id) is tested in client_test.

namespace {

using namespace paradigm_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

struct FutureSpreadTraits {
    static constexpr ent::Exchange exchange = ent::Exchange::ParadigmFutureSpreadDashboard;
    static constexpr bool narrows_symbol_info = false;
    static FakeExchange& fake() { return fake_paradigm(); }
    static void route() { route_paradigm(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        return vx_exchanges::kit::testing::build_boxed<Client>(config_for(std::move(cache), environment));
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Mainnet);
    }
    static std::string symbol_list_path() { return "/v1/fs/strategies"; }
    // Three strategies, two a page.
    static std::size_t symbol_list_requests() { return 2; }
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static std::string venue_symbol() { return std::string(kBtcDec); }
    static std::optional<ent::order::ExtraParams> params() { return strategy_params(); }
    static ent::order::OrderRequest resting_order() { return limit_order(25, 10.5); }
    static boost::json::object fault(ExchangeErrorKind kind) {
        switch (kind) {
        case ExchangeErrorKind::Authentication:
            return {{"code", 4002}, {"message", "Invalid signature"}, {"status", 401}};
        case ExchangeErrorKind::InvalidOrder: return {{"code", 3005}, {"message", "Invalid amount_decimal"}};
        default: return {{"code", 3010}, {"message", "Insufficient margin"}, {"status", 400}};
        }
    }
    // Paradigm's refusals are told apart by status: a 400 is an invalid order.
    static ExchangeErrorKind expected_kind(ExchangeErrorKind kind) {
        return kind == ExchangeErrorKind::Authentication ? kind : ExchangeErrorKind::InvalidOrder;
    }
    static std::string_view signature_header() { return "Paradigm-API-Signature"; }
    static std::string order_create_path() { return "/v1/fs/orders"; }
    static std::string_view secret() { return kSecret; }
    // Paradigm's "message" stays the error's, a 429's included.
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() {
        return {{"margin", {{"code", 3010}, {"message", "Insufficient margin"}, {"status", 400}},
                 ExchangeErrorKind::InvalidOrder, "Insufficient margin"},
                {"rate limit", {{"code", 4290}, {"message", "Rate limit exceeded"}, {"status", 429}},
                 ExchangeErrorKind::RateLimit, "Rate limit exceeded"}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(ParadigmFutureSpreadDashboard, RestConformance, FutureSpreadTraits);
} // namespace vx_exchanges::kit::testing
