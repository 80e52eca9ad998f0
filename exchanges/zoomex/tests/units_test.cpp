#include <gtest/gtest.h>

#include "client/testing/stream_factories.hpp"
#include "kit/testing/unit_conformance.hpp"
#include "zoomex/tests/fake_zoomex_support.hpp"

// The units battery on Zoomex's contracts: "qty" and "size" count the base
// coin on the USDT perpetuals and contracts of one USD on the inverse ones,
// as orders are placed, in the order updates of the private stream and in
// the REST and pushed positions alike.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

template <typename Client, ent::Exchange E>
struct ZoomexUnits : vx_exchanges::client::testing::StreamFactories {
    static vx_exchanges::kit::testing::FakeExchange& fake() { return zoomex_test::fake_zoomex(); }
    static void route() { zoomex_test::route_zoomex(); }
    static ent::ExchangeCredentials credentials() {
        return ent::ExchangeCredentials::from_exchange_public(E, ent::Environment::Testnet,
                                                             std::string(zoomex_test::kKey),
                                                             std::string(zoomex_test::kSecret), std::nullopt);
    }
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<Client>(
            zoomex_test::config_for(std::move(cache), ent::Environment::Testnet));
    }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"orderLinkId", client_order_id}});
        ASSERT_EQ(done.at("ok"), true) << boost::json::serialize(done);
    }
};

struct LinearUnits : ZoomexUnits<zoomex_test::LinearClient, ent::Exchange::ZoomexLinear> {
    static std::vector<UnitRow> rows() {
        return {{"BTCUSDT in BTC", {"BTC", "USDT"}, std::nullopt, {"BTC", "USDT"}, 0.002, 25000},
                {"ETHUSDT in ETH", {"ETH", "USDT"}, std::nullopt, {"ETH", "USDT"}, 0.05, 2000}};
    }
};

struct InverseUnits : ZoomexUnits<zoomex_test::InverseClient, ent::Exchange::ZoomexInverse> {
    static std::vector<UnitRow> rows() {
        return {{"BTCUSD, one USD a contract", {"BTC", "USD"}, std::nullopt, {"BTC", "USD"}, 300, 30000},
                {"ETHUSD, one USD a contract", {"ETH", "USD"}, std::nullopt, {"ETH", "USD"}, 70, 2000}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
// Zoomex's public streams are not built, so the stream battery has no row here.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StreamConformance);
INSTANTIATE_TYPED_TEST_SUITE_P(ZoomexLinear, UnitConformance, LinearUnits);
INSTANTIATE_TYPED_TEST_SUITE_P(ZoomexInverse, UnitConformance, InverseUnits);
} // namespace vx_exchanges::kit::testing
