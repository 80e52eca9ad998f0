#include <gtest/gtest.h>

#include "kit/testing/rest_conformance.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"

// The connector battery for KuCoin spot and spot margin.

namespace {

using namespace kucoin_test;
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

// KuCoin's own kinds: 200001-200003 invalid order, 400001-400007
// authentication, every other code (a short balance among them) unknown.
boost::json::object kucoin_fault(ExchangeErrorKind kind) {
    switch (kind) {
    case ExchangeErrorKind::InvalidOrder: return {{"code", "200001"}, {"msg", "Order creation for this pair suspended"}};
    case ExchangeErrorKind::Authentication:
        return {{"code", "400005"}, {"msg", "Signature error -- Please check your signature"}};
    default: return {{"code", "200004"}, {"msg", "Balance insufficient!"}};
    }
}

ExchangeErrorKind kucoin_kind(ExchangeErrorKind kind) {
    return kind == ExchangeErrorKind::InsufficientFunds ? ExchangeErrorKind::Unknown : kind;
}

template <typename C, ent::Exchange E>
struct SpotFamilyTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_spot(); }
    static void route() { route_kucoin(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<C>(config_for(std::move(cache)));
    }
    static std::string symbol_list_path() { return "/api/v2/symbols"; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "BTC-USDT"; }
    static ent::order::OrderRequest resting_order() { return limit_order(pair(), 0.01, 25000); }
    static boost::json::object fault(ExchangeErrorKind kind) { return kucoin_fault(kind); }
    static ExchangeErrorKind expected_kind(ExchangeErrorKind kind) { return kucoin_kind(kind); }
    // BTC-USDT: sizes between 0.00001 and 10000000000, cut to 5 places.
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        const auto with = [](double quantity) {
            auto request = resting_order();
            request.quantity = quantity;
            return request;
        };
        return {{"cut to the places of the minimum", with(0.1234567), "0.12345"},
                {"the minimum itself", with(0.00001), "0.00001"},
                {"below the minimum", with(0.000009), std::nullopt},
                {"above the maximum", with(2e10), std::nullopt}};
    }
    static std::string qty_field() { return "size"; }
    static std::string_view signature_header() { return "KC-API-SIGN"; }
    static std::string order_book_path() { return "/api/v3/market/orderbook/level2"; }
    static std::string_view secret() { return kSecret; }
};

struct SpotTraits : SpotFamilyTraits<vx_exchanges::kucoin::spot::rest::client::Client, ent::Exchange::KucoinSpot> {
    static std::string order_create_path() { return "/api/v1/orders"; }
};
struct MarginTraits
    : SpotFamilyTraits<vx_exchanges::kucoin::spotmargin::rest::client::Client, ent::Exchange::KucoinSpotMargin> {
    static std::string order_create_path() { return "/api/v1/margin/order"; }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpot, RestConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpotMargin, RestConformance, MarginTraits);
} // namespace vx_exchanges::kit::testing
