#include <gtest/gtest.h>

#include "kit/testing/outcome_conformance.hpp"
#include "kit/testing/rest_conformance.hpp"
#include "zoomex/tests/fake_zoomex_support.hpp"

// The connector battery for Zoomex's USDT contracts (V3).

namespace {

using namespace zoomex_test;
using vx_core::domain::exchanges::common::ExchangeErrorKind;
using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

struct LinearTraits {
    static constexpr ent::Exchange exchange = ent::Exchange::ZoomexLinear;
    static FakeExchange& fake() { return fake_zoomex(); }
    static void route() { route_zoomex(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build_in(
        vx_core::cache::SharedCache cache, ent::Environment environment) {
        return vx_exchanges::kit::testing::build_boxed<LinearClient>(config_for(std::move(cache), environment));
    }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return build_in(std::move(cache), ent::Environment::Mainnet);
    }
    static std::string symbol_list_path() { return "/cloud/trade/v3/market/instruments-info"; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTCUSDT"; }
    static ent::order::OrderRequest resting_order() {
        ent::order::OrderRequest request;
        request.currency_pair = pair();
        request.order_type = ent::order::OrderType::limit();
        request.quantity = 0.01;
        request.price = 25000;
        return request;
    }
    static boost::json::object fault(ExchangeErrorKind kind) {
        switch (kind) {
        case ExchangeErrorKind::InsufficientFunds: return {{"retCode", 110007}, {"retMsg", "Available balance is insufficient"}};
        case ExchangeErrorKind::InvalidOrder: return {{"retCode", 110001}, {"retMsg", "Order does not exist"}};
        case ExchangeErrorKind::Authentication: return {{"retCode", 10003}, {"retMsg", "API key is invalid."}};
        default: return {{"retCode", 10016}, {"retMsg", "Server error"}};
        }
    }
    // BTCUSDT: 0.001 to 100, cut down to whole steps of 0.001.
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity) {
            auto request = resting_order();
            request.quantity = quantity;
            return request;
        };
        return {{"cut toward zero", with(0.12345), "0.123"},
                {"the minimum", with(0.001), "0.001"},
                {"the maximum", with(100), "100"},
                {"below the minimum", with(0.0005), std::nullopt},
                {"above the maximum", with(100.5), std::nullopt}};
    }
    static std::string qty_field() { return "qty"; }
    static std::string_view signature_header() { return "X-BAPI-SIGN"; }
    static std::string order_create_path() { return "/cloud/trade/v3/order/create"; }
    static std::string_view secret() { return kSecret; }
    // Zoomex's retMsg stays the message (docs/v3/error.mdx); "Too many
    // visits!" waits until X-Bapi-Limit-Reset-Timestamp, a 403 "access too
    // frequent" the 10 minutes of docs/v3/rate-limit.mdx.
    static std::vector<vx_exchanges::kit::testing::Refusal> refusals() {
        using std::chrono::seconds;
        return {{"funds", {{"retCode", 110007}, {"retMsg", "Available balance is insufficient"}},
                 ExchangeErrorKind::InsufficientFunds, "Available balance is insufficient"},
                {"too many visits", {{"retCode", 10006}, {"retMsg", "Too many visits!"}, {"limit_reset_in_ms", 4000}},
                 ExchangeErrorKind::RateLimit, "Too many visits!", seconds(4)},
                {"an IP ban", {{"status", 403}, {"raw", "access too frequent"}}, ExchangeErrorKind::RateLimit,
                 "access too frequent", seconds(600)},
                {"a gateway's 404", {{"status", 404}, {"raw", "Not Found"}}, ExchangeErrorKind::Unknown,
                 "HTTP 404: Not Found"}};
    }
    // Zoomex's timeouts and server errors come under HTTP 200 (docs/v3/error.mdx).
    static std::vector<vx_exchanges::kit::testing::OutcomeCase> outcome_cases() {
        return {{"10000 after execution", {{"executed", true}, {"retCode", 10000}, {"retMsg", "Server Timeout"}}, true},
                {"10016 after execution", {{"executed", true}, {"retCode", 10016}, {"retMsg", "Server error."}}, true},
                {"insufficient balance", {{"retCode", 110007}, {"retMsg", "Available balance is insufficient"}}, false},
                {"invalid price", {{"retCode", 110003}, {"retMsg", "Order price is out of permissible range"}}, false}};
    }
    static std::set<std::string> held_ids() {
        return vx_exchanges::kit::testing::ids_of(fake().command({{"cmd", "open_orders"}}).at("orders"),
                                                  "orderLinkId");
    }
    // A conditional order: /order/create with a triggerPrice.
    static ent::order::OrderRequest stop_order() {
        auto request = resting_order();
        request.order_type = ent::order::OrderType::stop_market(ent::order::Direction::Up, 40000);
        return request;
    }
    static std::string stop_create_path() { return "/cloud/trade/v3/order/create"; }
    static ent::order::OrderStatus stop_status() { return ent::order::OrderStatus::Untriggered; }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(ZoomexLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(ZoomexLinear, OutcomeConformance, LinearTraits);
} // namespace vx_exchanges::kit::testing
