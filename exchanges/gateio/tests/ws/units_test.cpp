#include <gtest/gtest.h>

#include "client/testing/stream_factories.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/tests/ws/gateio_streams.hpp"
#include "kit/testing/unit_conformance.hpp"

// The units battery on Gate.io's USDT futures: the fake's contracts hold
// 1000 PEPE, 100 ADA and 0.001 YFI ("quanto_multiplier"), and every size on
// the wire is a count of contracts.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

struct LinearUnits : vx_exchanges::client::testing::StreamFactories {
    static vx_exchanges::kit::testing::FakeExchange& fake() { return gateio_test::fake_gateio(); }
    static void route() { gateio_streams::route_streams(); }
    static ent::ExchangeCredentials credentials() {
        return ent::ExchangeCredentials::from_exchange_public(ent::Exchange::GateIoLinear, ent::Environment::Mainnet,
                                                             std::string(gateio_test::kKey),
                                                             std::string(gateio_test::kSecret), std::nullopt);
    }
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::gateio::linear::rest::client::Client>(
            gateio_test::config_for(std::move(cache), ent::Environment::Mainnet));
    }
    // Gate.io's order text: "t-" and the caller's id.
    static std::string client_order_id(std::size_t row) { return "t-units" + std::to_string(row); }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"text", client_order_id}});
        ASSERT_EQ(done.at("ok"), true) << boost::json::serialize(done);
    }
    static std::vector<UnitRow> rows() {
        return {{"1000 PEPE a contract", {"PEPE", "USDT"}, std::nullopt, {"PEPE", "USDT"}, 3000, 0.00001},
                {"100 ADA a contract", {"ADA", "USDT"}, std::nullopt, {"ADA", "USDT"}, 700, 0.5},
                {"0.001 YFI a contract", {"YFI", "USDT"}, std::nullopt, {"YFI", "USDT"}, 0.015, 8000}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoLinear, UnitConformance, LinearUnits);
} // namespace vx_exchanges::kit::testing
