#include <gtest/gtest.h>

#include "client/testing/stream_factories.hpp"
#include "kit/testing/unit_conformance.hpp"
#include "kucoin/inverse/rest/client.hpp"
#include "kucoin/linear/rest/client.hpp"
#include "kucoin/tests/fake_kucoin_support.hpp"

// The units battery on KuCoin's futures: the fake's USDT-margined contracts
// hold 1000 PEPE, 100 DOGE and 0.001 BTC a lot ("multiplier"), its
// coin-margined ones one USD a contract (multiplier -1), and every size it
// speaks (orders, their pushes, REST positions, position pushes) is a count
// of lots.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

ent::order::ExtraParams leverage() { return {{"leverage", "5"}}; }

template <ent::Exchange E>
struct FuturesUnits : vx_exchanges::client::testing::StreamFactories {
    static vx_exchanges::kit::testing::FakeExchange& fake() { return kucoin_test::fake_futures(); }
    static void route() { kucoin_test::route_kucoin(); }
    static ent::ExchangeCredentials credentials() {
        return ent::ExchangeCredentials::from_exchange_public(E, ent::Environment::Mainnet,
                                                             std::string(kucoin_test::kKey),
                                                             std::string(kucoin_test::kSecret),
                                                             std::string(kucoin_test::kPassphrase));
    }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"clientOid", client_order_id}});
        ASSERT_EQ(done.at("pushed"), 1) << boost::json::serialize(done);
    }
};

struct LinearUnits : FuturesUnits<ent::Exchange::KucoinLinear> {
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::kucoin::linear::rest::client::Client>(
            kucoin_test::config_for(std::move(cache)));
    }
    static std::vector<UnitRow> rows() {
        return {{"1000 PEPE a lot, 3 lots", {"PEPE", "USDT"}, leverage(), {"PEPE", "USDT"}, 3000, 0.00001},
                {"100 DOGE a lot, 7 lots", {"DOGE", "USDT"}, leverage(), {"DOGE", "USDT"}, 700, 0.1},
                {"0.001 BTC a lot, 15 lots", {"BTC", "USDT"}, leverage(), {"BTC", "USDT"}, 0.015, 30000}};
    }
};

// KuCoin: "All coin-swap contracts, such as each XBTUSDM contract, correspond
// to 1 USD", so the quantities are USD and count the contracts one for one;
// KuCoin lists no coin-margined contract of another size.
struct InverseUnits : FuturesUnits<ent::Exchange::KucoinInverse> {
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::kucoin::inverse::rest::client::Client>(
            kucoin_test::config_for(std::move(cache)));
    }
    static std::vector<UnitRow> rows() {
        return {{"XBTUSDM, 1 USD a contract, 300 contracts", {"BTC", "USD"}, leverage(), {"BTC", "USD"}, 300, 30000},
                {"ETHUSDM, 1 USD a contract, 70 contracts", {"ETH", "USD"}, leverage(), {"ETH", "USD"}, 70, 2000}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinLinear, UnitConformance, LinearUnits);
INSTANTIATE_TYPED_TEST_SUITE_P(KucoinInverse, UnitConformance, InverseUnits);
} // namespace vx_exchanges::kit::testing
