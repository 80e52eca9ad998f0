#include "bybit/tests/ws/bybit_streams.hpp"

// The stream conformance battery for Bybit's linear futures.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Linear {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitLinear;
    static constexpr std::string_view public_path = "/v5/public/linear";
    static constexpr std::string_view category = "linear";
    static constexpr std::string_view other_category = "spot";
    static constexpr std::string_view unified_depth = "500";
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
    static std::string book_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    static std::string trade_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
};

using LinearStreams = bybit_streams::BybitStreams<Linear>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitLinear, StreamConformance, LinearStreams);
} // namespace vx_exchanges::kit::testing
