#include "bybit/tests/ws/bybit_streams.hpp"

// The stream conformance battery for Bybit's spot and spot-margin markets:
// both read the spot public stream and the spot orders of the private
// stream, and name their own market in the records; spot has a wallet and
// no positions, spot margin neither.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitSpot;
    static constexpr std::string_view public_path = "/v5/public/spot";
    static constexpr std::string_view category = "spot";
    static constexpr std::string_view other_category = "linear";
    static constexpr std::string_view unified_depth = "50";
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_positions = false;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
    static std::string book_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    static std::string trade_symbol(const ent::CurrencyPair& p) { return p.symbol(); }
    static std::string position_refusal() { return "Unknown: Spot market does not support position listener"; }
};

struct SpotMargin : Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitSpotMargin;
    static constexpr bool has_wallet = false;
    static std::string wallet_refusal() { return "Unknown: This exchange is has no support yet"; }
};

using SpotStreams = bybit_streams::BybitStreams<Spot>;
using SpotMarginStreams = bybit_streams::BybitStreams<SpotMargin>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitSpot, StreamConformance, SpotStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(BybitSpotMargin, StreamConformance, SpotMarginStreams);
} // namespace vx_exchanges::kit::testing
