#include "gateio/tests/ws/gateio_streams.hpp"

// The stream conformance battery for Gate.io's spot, spot-margin, USDT- and
// BTC-settled futures markets. Spot and spot margin read the spot stream
// (served on Mainnet only) and have order listeners alone; the futures have
// positions, the USDT-settled ones a wallet polled over REST.

namespace {

namespace ent = vx_core::domain::exchanges::entities;

struct Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoSpot;
    static constexpr std::string_view path = "/ws/v4/";
    static constexpr std::string_view prefix = "spot";
    static constexpr bool futures = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_positions = false;
    static constexpr bool has_wallet = false;
    static constexpr double book_size = 0;
    static constexpr double book_quantity = 1.25;
    static constexpr double order_multiplier = 1.0;
    static constexpr double position_multiplier = 1.0;
    static ent::Environment environment() { return ent::Environment::Mainnet; }
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

struct SpotMargin : Spot {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoSpotMargin;
};

struct Linear {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoLinear;
    static constexpr std::string_view path = "/v4/ws/usdt";
    static constexpr std::string_view prefix = "futures";
    static constexpr bool futures = true;
    static constexpr bool wallet_polled = true;
    // BTC_USDT is a contract of 0.0001 BTC.
    static constexpr double book_size = 125;
    static constexpr double book_quantity = 0.0125;
    static constexpr double order_multiplier = 0.0001;
    static constexpr double position_multiplier = 0.0001;
    static ent::CurrencyPair pair() { return {"BTC", "USDT"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USDT"}; }
};

struct Inverse {
    static constexpr ent::Exchange exchange = ent::Exchange::GateIoInverse;
    static constexpr std::string_view path = "/v4/ws/btc";
    static constexpr std::string_view prefix = "futures";
    static constexpr bool futures = true;
    static constexpr bool has_wallet = false;
    // BTC_USD contracts are worth one dollar: 130001 of them at 65000.5 are 2 BTC.
    static constexpr double book_size = 130001;
    static constexpr double book_quantity = 2.0;
    // Orders and positions count contracts, as the REST client does.
    static constexpr double order_multiplier = 1.0;
    static constexpr double position_multiplier = 1.0;
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USD"}; }
};

using SpotStreams = gateio_streams::GateIoStreams<Spot>;
using SpotMarginStreams = gateio_streams::GateIoStreams<SpotMargin>;
using LinearStreams = gateio_streams::GateIoStreams<Linear>;
using InverseStreams = gateio_streams::GateIoStreams<Inverse>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpot, StreamConformance, SpotStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoSpotMargin, StreamConformance, SpotMarginStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoLinear, StreamConformance, LinearStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(GateIoInverse, StreamConformance, InverseStreams);
} // namespace vx_exchanges::kit::testing
