#include <gtest/gtest.h>

#include "kit/testing/unit_conformance.hpp"
#include "okx/inverse/rest/client.hpp"
#include "okx/linear/rest/client.hpp"
#include "okx/option/rest/client.hpp"
#include "okx/tests/ws/okx_streams.hpp"

// The units battery on OKX's contract markets: the fake's linear swaps hold
// 1000 DOGE, 100 ADA, 0.01 BTC and 0.001 YFI a contract, its inverse swaps
// 100 and 10 USD, its options 0.001 BTC, 10 x 100 ETH and 100 ETH (ctVal x
// ctMult), all counted in contracts on the wire.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

template <typename C, ent::Exchange E>
struct OkxUnits : vx_exchanges::client::testing::StreamFactories {
    static constexpr ent::Exchange exchange = E;
    // OKX's positions are served by its stream only.
    static constexpr bool rest_positions = false;
    static vx_exchanges::kit::testing::FakeExchange& fake() { return okx_test::fake_okx(); }
    static void route() { okx_streams::route_streams(); }
    static ent::ExchangeCredentials credentials() {
        return okx_streams::okx_credentials(E, std::string(okx_test::kDemoKey), std::string(okx_test::kDemoSecret),
                                            ent::Environment::Demo);
    }
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<C>(
            okx_test::okx_config(std::move(cache), ent::Environment::Demo));
    }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"clOrdId", client_order_id}});
        ASSERT_EQ(done.at("ok"), true) << boost::json::serialize(done);
    }
};

struct LinearUnits : OkxUnits<vx_exchanges::okx::linear::rest::client::Client, ent::Exchange::OkxLinear> {
    static std::vector<UnitRow> rows() {
        return {{"1000 DOGE a contract, 2.53 contracts", {"DOGE", "USDT"}, std::nullopt, {"DOGE", "USDT"}, 2530, 0.1},
                {"100 ADA a contract, 2.37 contracts", {"ADA", "USDT"}, std::nullopt, {"ADA", "USDT"}, 237, 0.5},
                {"0.001 YFI a contract", {"YFI", "USDT"}, std::nullopt, {"YFI", "USDT"}, 0.015, 8000},
                {"0.01 BTC a contract, 1.5 contracts", {"BTC", "USDT"}, std::nullopt, {"BTC", "USDT"}, 0.015, 30000}};
    }
};

// Inverse swaps count in the quote coin their contracts hold, as their
// orders are placed.
struct InverseUnits : OkxUnits<vx_exchanges::okx::inverse::rest::client::Client, ent::Exchange::OkxInverse> {
    static std::vector<UnitRow> rows() {
        return {{"100 USD a contract", {"BTC", "USD"}, std::nullopt, {"BTC", "USD"}, 500, 30000},
                {"10 USD a contract", {"ETH", "USD"}, std::nullopt, {"ETH", "USD"}, 30, 2000}};
    }
};

ent::order::ExtraParams call(const std::string& strike) {
    return {{"option_delivery_date", "1711699200000"}, {"option_price", strike}, {"option_type", "call"}};
}

struct OptionUnits : OkxUnits<vx_exchanges::okx::option::rest::client::Client, ent::Exchange::OkxOption> {
    static std::vector<UnitRow> rows() {
        return {{"0.001 BTC a contract", {"BTC", "USD"}, call("60000"), {"BTC", "USD-240329-60000-C"}, 0.015, 0.01},
                {"ctVal 10 x ctMult 100 ETH a contract", {"ETH", "USD"}, call("3500"), {"ETH", "USD-240329-3500-C"},
                 3000, 0.01},
                {"100 ETH a contract", {"ETH", "USD"}, call("4000"), {"ETH", "USD-240329-4000-C"}, 200, 0.01}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(OkxLinear, UnitConformance, LinearUnits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxInverse, UnitConformance, InverseUnits);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxOption, UnitConformance, OptionUnits);
} // namespace vx_exchanges::kit::testing
