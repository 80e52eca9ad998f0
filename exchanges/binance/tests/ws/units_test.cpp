#include <gtest/gtest.h>

#include "binance/inverse/rest/client.hpp"
#include "binance/tests/ws/binance_streams.hpp"
#include "kit/testing/unit_conformance.hpp"

// The units battery on Binance's COIN-M futures: quantities are whole
// contracts (of 100 USD on BTCUSD_PERP, 10 USD on ETHUSD_PERP), as orders
// are placed, in the order updates, the REST positions ("positionAmt") and
// the pushed ones ("pa") alike.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
using vx_exchanges::kit::testing::UnitRow;

struct InverseUnits : vx_exchanges::client::testing::StreamFactories {
    static vx_exchanges::kit::testing::FakeExchange& fake() { return binance_test::fake_binance(); }
    static void route() { binance_streams::route_streams(); }
    static ent::ExchangeCredentials credentials() {
        return ent::ExchangeCredentials::from_exchange_public(ent::Exchange::BinanceInverse, ent::Environment::Testnet,
                                                             std::string(binance_test::kKey),
                                                             std::string(binance_test::kSecret), std::nullopt);
    }
    static auto build(vx_core::cache::SharedCache cache) {
        return vx_exchanges::kit::testing::build_boxed<vx_exchanges::binance::inverse::rest::client::Client>(
            binance_test::config_for(std::move(cache), ent::Environment::Testnet));
    }
    static void fill(const std::string& client_order_id, const UnitRow& /*row*/) {
        auto done = fake().command({{"cmd", "fill_order"}, {"market", "coinm"}, {"clientOrderId", client_order_id}});
        ASSERT_EQ(done.at("ok"), true) << boost::json::serialize(done);
    }
    static std::vector<UnitRow> rows() {
        return {{"contracts of 100 USD", {"BTC", "USD"}, std::nullopt, {"BTC", "USD"}, 3, 30000},
                {"contracts of 10 USD", {"ETH", "USD"}, std::nullopt, {"ETH", "USD"}, 7, 2000}};
    }
};

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BinanceInverse, UnitConformance, InverseUnits);
} // namespace vx_exchanges::kit::testing
