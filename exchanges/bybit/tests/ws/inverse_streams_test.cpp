#include "bybit/tests/ws/bybit_streams.hpp"

// The stream conformance battery for Bybit's inverse futures: contracts
// quoted in USD, records of category "inverse" on the shared private stream.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Inverse {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitInverse;
    static constexpr std::string_view public_path = "/v5/public/inverse";
    static constexpr std::string_view category = "inverse";
    static constexpr std::string_view other_category = "linear";
    static constexpr std::string_view unified_depth = "500";
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USD"}; }
    static std::string book_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    static std::string trade_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
};

using InverseStreams = bybit_streams::BybitStreams<Inverse>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitInverse, StreamConformance, InverseStreams);
} // namespace vx_exchanges::kit::testing
