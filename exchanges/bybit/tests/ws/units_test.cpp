#include <gtest/gtest.h>

#include "bybit/inverse/rest/client.hpp"
#include "bybit/tests/rest/fake_bybit_support.hpp"
#include "client/testing/stream_factories.hpp"
#include "kit/testing/unit_conformance.hpp"

// The units battery on Bybit's inverse futures: "qty" and "size" count
// contracts of one USD, as orders are placed, in the order updates and in
// the REST and pushed positions alike.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

struct InverseUnits : vx_exchanges::client::testing::StreamFactories {
    static vx_exchanges::kit::testing::FakeExchange& fake() { return bybit_test::fake_bybit(); }
    static void route() {
        fake().route_hosts({"api.bybit.com", "api-testnet.bybit.com", "stream.bybit.com", "stream-testnet.bybit.com"});
    }
    static ent::ExchangeCredentials credentials() {
        return ent::ExchangeCredentials::from_exchange_public(ent::Exchange::BybitInverse, ent::Environment::Testnet,
                                                             std::string(bybit_test::kKey),
                                                             std::string(bybit_test::kSecret), std::nullopt);
    }
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::bybit::inverse::rest::client::Client>(
            bybit_test::rest_config(std::move(cache)));
    }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"orderLinkId", client_order_id}});
        ASSERT_EQ(done.at("ok"), true) << boost::json::serialize(done);
    }
    static std::vector<UnitRow> rows() {
        return {{"BTCUSD, one USD a contract", {"BTC", "USD"}, std::nullopt, {"BTC", "USD"}, 300, 30000},
                {"ETHUSD, one USD a contract", {"ETH", "USD"}, std::nullopt, {"ETH", "USD"}, 70, 2000}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitInverse, UnitConformance, InverseUnits);
} // namespace vx_exchanges::kit::testing
