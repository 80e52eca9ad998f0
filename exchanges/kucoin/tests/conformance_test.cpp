#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>

#include "kit/testing/outcome_conformance.hpp"
#include "kit/testing/rest_conformance.hpp"
#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/linear/rest/client.hpp"
#include "kucoin/spot/rest/client.hpp"
#include "kucoin/spotmargin/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"

// The connector battery for KuCoin spot, spot margin and the futures of both margins.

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

// Quantity cases of one order: (name, quantity, what the request carries).
std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases_of(
    const ent::order::OrderRequest& order, std::initializer_list<std::tuple<const char*, double, std::optional<std::string>>> rows) {
    std::vector<vx_exchanges::kit::testing::QuantityCase> cases;
    for (const auto& [name, quantity, sent] : rows) {
        auto request = order;
        request.quantity = quantity;
        cases.push_back({name, std::move(request), sent});
    }
    return cases;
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
    // BTC-USDT: sizes between 0.00001 and 10000000000, cut down to whole
    // baseIncrements of 0.00000001.
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        return quantity_cases_of(resting_order(), {{"cut to the increment", 0.00123456789, "0.00123456"},
                                                   {"whole increments kept", 0.1234567, "0.1234567"},
                                                   {"the minimum itself", 0.00001, "0.00001"},
                                                   {"cut below the minimum", 0.0000099999, std::nullopt},
                                                   {"below the minimum", 0.000009, std::nullopt},
                                                   {"above the maximum", 2e10, std::nullopt}});
    }
    static std::string qty_field() { return "size"; }
    static std::string_view signature_header() { return "KC-API-SIGN"; }
    static std::string order_book_path() { return "/api/v3/market/orderbook/level2"; }
    static std::string_view secret() { return kSecret; }
};

// Both place through KuCoin's high-frequency order families.
struct SpotTraits : SpotFamilyTraits<vx_exchanges::kucoin::spot::rest::client::Client, ent::Exchange::KucoinSpot> {
    static std::string order_create_path() { return "/api/v1/hf/orders"; }
    // KuCoin answers its codes in the body; spot stops are refused before
    // anything is sent, so there are only plain orders here.
    static std::vector<vx_exchanges::kit::testing::OutcomeCase> outcome_cases() {
        return {{"500000 after execution",
                 {{"executed", true}, {"status", 200}, {"code", "500000"}, {"msg", "Internal Server Error"}},
                 true},
                {"insufficient balance", {{"code", "200004"}, {"msg", "Balance insufficient!"}}, false},
                {"invalid price", {{"code", "400100"}, {"msg", "Price increment invalid."}}, false}};
    }
    static std::set<std::string> held_ids() {
        return vx_exchanges::kit::testing::ids_of(fake().command({{"cmd", "open_orders"}}).at("orders"), "clientOid");
    }
};
struct MarginTraits
    : SpotFamilyTraits<vx_exchanges::kucoin::spotmargin::rest::client::Client, ent::Exchange::KucoinSpotMargin> {
    static std::string order_create_path() { return "/api/v3/hf/margin/order"; }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpot, RestConformance, SpotTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpotMargin, RestConformance, MarginTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinSpot, OutcomeConformance, SpotTraits);
} // namespace vx_exchanges::kit::testing

// The futures markets: sizes in whole contracts, leverage required.
namespace {

ent::order::OrderRequest with_leverage(ent::order::OrderRequest request) {
    request.extra_params = ent::order::ExtraParams{{"leverage", "5"}};
    return request;
}

template <typename C, ent::Exchange E>
struct FuturesTraits {
    static constexpr ent::Exchange exchange = E;
    static FakeExchange& fake() { return fake_futures(); }
    static void route() { route_kucoin(); }
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<C>(config_for(std::move(cache)));
    }
    static std::string symbol_list_path() { return "/api/v1/contracts/active"; }
    static std::string order_create_path() { return "/api/v1/orders"; }
    static boost::json::object fault(ExchangeErrorKind kind) {
        if (kind == ExchangeErrorKind::InsufficientFunds)
            return {{"code", "300003"}, {"msg", "Balance not enough"}};
        return kucoin_fault(kind);
    }
    static ExchangeErrorKind expected_kind(ExchangeErrorKind kind) { return kucoin_kind(kind); }
    static std::string qty_field() { return "size"; }
    static std::string_view signature_header() { return "KC-API-SIGN"; }
    static std::string_view secret() { return kSecret; }
};

// XBTUSDTM: 0.001 BTC a contract.
struct LinearTraits
    : FuturesTraits<vx_exchanges::kucoin::linear::rest::client::Client, ent::Exchange::KucoinLinear> {
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static std::string venue_symbol() { return "XBTUSDTM"; }
    static ent::order::OrderRequest resting_order() { return with_leverage(limit_order(pair(), 0.01, 25000)); }
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        return quantity_cases_of(resting_order(),
                                 {{"0.3 BTC is 300 contracts, not the 299 of binary division", 0.3, "300"},
                                  {"cut to whole contracts", 0.0057, "5"},
                                  {"below one contract", 0.0009, std::nullopt},
                                  {"above the contract's maximum", 2000, std::nullopt}});
    }
    static std::string order_book_path() { return "/api/v1/level2/snapshot"; }
};

// XBTUSDM: sized in contracts, no snapshot.
struct InverseTraits
    : FuturesTraits<vx_exchanges::kucoin::inverse::rest::client::Client, ent::Exchange::KucoinInverse> {
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static std::string venue_symbol() { return "XBTUSDM"; }
    static ent::order::OrderRequest resting_order() { return with_leverage(limit_order(pair(), 10, 25000)); }
    static std::vector<vx_exchanges::kit::testing::QuantityCase> quantity_cases() {
        return quantity_cases_of(resting_order(), {{"contracts as given", 12, "12"},
                                                   {"below the lot", 0.5, std::nullopt},
                                                   {"above the contract's maximum", 2e6, std::nullopt}});
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinLinear, RestConformance, LinearTraits);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinInverse, RestConformance, InverseTraits);
} // namespace vx_exchanges::kit::testing
