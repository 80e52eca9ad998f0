#include <gtest/gtest.h>

#include "client/testing/stream_factories.hpp"
#include "gateio/inverse/rest/client.hpp"
#include "gateio/linear/rest/client.hpp"
#include "gateio/option/rest/client.hpp"
#include "gateio/tests/ws/gateio_streams.hpp"
#include "kit/testing/unit_conformance.hpp"

// The units battery on Gate.io's USDT and BTC futures and options: the
// fake's USDT contracts hold 1000 PEPE, 100 ADA and 0.001 YFI
// ("quanto_multiplier"), its BTC-settled inverse contracts one USD each
// (multiplier 0), its options 0.001 BTC, 100 and 1000 ETH ("multiplier"),
// and every size on the wire is a count of contracts.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

template <ent::Exchange E>
struct GateIoUnits : vx_exchanges::client::testing::StreamFactories {
    static vx_exchanges::kit::testing::FakeExchange& fake() { return gateio_test::fake_gateio(); }
    static void route() { gateio_streams::route_streams(); }
    static ent::ExchangeCredentials credentials() {
        return ent::ExchangeCredentials::from_exchange_public(E, ent::Environment::Mainnet,
                                                             std::string(gateio_test::kKey),
                                                             std::string(gateio_test::kSecret), std::nullopt);
    }
    // Gate.io's order text: "t-" and the caller's id.
    static std::string client_order_id(std::size_t row) { return "t-units" + std::to_string(row); }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"text", client_order_id}});
        ASSERT_EQ(done.at("ok"), true) << boost::json::serialize(done);
    }
};

struct LinearUnits : GateIoUnits<ent::Exchange::GateIoLinear> {
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::gateio::linear::rest::client::Client>(
            gateio_test::config_for(std::move(cache), ent::Environment::Mainnet));
    }
    static std::vector<UnitRow> rows() {
        return {{"1000 PEPE a contract", {"PEPE", "USDT"}, std::nullopt, {"PEPE", "USDT"}, 3000, 0.00001},
                {"100 ADA a contract", {"ADA", "USDT"}, std::nullopt, {"ADA", "USDT"}, 700, 0.5},
                {"0.001 YFI a contract", {"YFI", "USDT"}, std::nullopt, {"YFI", "USDT"}, 0.015, 8000}};
    }
};

// Gate.io on an inverse contract's multiplier of 0: "1 contract is always 1
// USD", so the quantities are USD and count the contracts one for one; its
// BTC-settled list has no contract of another value.
struct InverseUnits : GateIoUnits<ent::Exchange::GateIoInverse> {
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::gateio::inverse::rest::client::Client>(
            gateio_test::config_for(std::move(cache), ent::Environment::Mainnet));
    }
    static std::vector<UnitRow> rows() {
        return {{"BTC_USD, 1 USD a contract, 300 contracts", {"BTC", "USD"}, std::nullopt, {"BTC", "USD"}, 300, 30000},
                {"ETH_USD, 1 USD a contract, 70 contracts", {"ETH", "USD"}, std::nullopt, {"ETH", "USD"}, 70, 2000}};
    }
};

ent::order::ExtraParams call(const std::string& strike) {
    return {{"option_delivery_date", "1908864000000"}, {"option_price", strike}, {"option_type", "call"}};
}

struct OptionUnits : GateIoUnits<ent::Exchange::GateIoOption> {
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::gateio::option::rest::client::Client>(
            gateio_test::config_for(std::move(cache), ent::Environment::Mainnet));
    }
    static std::vector<UnitRow> rows() {
        return {{"0.001 BTC a contract", {"BTC", "USDT"}, call("70000"), {"BTC", "USDT-20300628-70000-C"}, 0.015, 50},
                {"100 ETH a contract", {"ETH", "USDT"}, call("3500"), {"ETH", "USDT-20300628-3500-C"}, 300, 10},
                {"1000 ETH a contract", {"ETH", "USDT"}, call("4000"), {"ETH", "USDT-20300628-4000-C"}, 2000, 5}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoLinear, UnitConformance, LinearUnits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoInverse, UnitConformance, InverseUnits);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoOption, UnitConformance, OptionUnits);
} // namespace vx_exchanges::kit::testing
