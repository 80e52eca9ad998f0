#include "okx/tests/ws/okx_streams.hpp"

// The stream conformance battery for OKX's spot, spot-margin, linear and
// inverse swap and option markets against the fake OKX.

namespace {

using okx_streams::ent::CurrencyPair;
using okx_streams::ent::Exchange;

struct Spot {
    static constexpr Exchange exchange = Exchange::OkxSpot;
    static constexpr std::string_view inst_type = "SPOT";
    static constexpr std::string_view suffix = "";
    static constexpr bool has_positions = false;
    static constexpr bool has_funding_rates = false;
    static CurrencyPair pair() { return {"BTC", "USDT"}; }
    static CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USDT"}; }
};

struct SpotMargin : Spot {
    static constexpr Exchange exchange = Exchange::OkxSpotMargin;
    static constexpr std::string_view inst_type = "MARGIN";
};

struct Linear {
    static constexpr Exchange exchange = Exchange::OkxLinear;
    static constexpr std::string_view inst_type = "SWAP";
    static constexpr std::string_view suffix = "-SWAP";
    static CurrencyPair pair() { return {"BTC", "USDT"}; }
    static CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USDT"}; }
};

// The fake lists one coin-margined swap; the second pair of the inverse
// client is a listed swap of the other family (the map holds every swap),
// which the inverse rule reads settle coin first.
struct Inverse : Linear {
    static constexpr Exchange exchange = Exchange::OkxInverse;
    static CurrencyPair pair() { return {"BTC", "USD"}; }
    static CurrencyPair other_pair() { return {"ETH", "USDT"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USD"}; }
    static CurrencyPair unified(const CurrencyPair& p) { return p.quote == "USDT" ? CurrencyPair(p.quote, p.base) : p; }
};

// The options of the fake's list: BTC-USD and ETH-USD calls of 29 March
// 2024, named by the option parameters as every unified request does.
struct Option {
    static constexpr Exchange exchange = Exchange::OkxOption;
    static constexpr std::string_view inst_type = "OPTION";
    static constexpr bool has_candles = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_tickers = true;
    static CurrencyPair pair() { return {"BTC", "USD"}; }
    static CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static CurrencyPair unknown_pair() { return {"XRP", "USD"}; }
    static std::string strike(const CurrencyPair& p) { return p.base == "BTC" ? "50000" : "3000"; }
    static std::optional<vx_core::domain::exchanges::market_data::SubscriptionParams> params(const CurrencyPair& p) {
        return vx_core::domain::exchanges::market_data::SubscriptionParams{
            {"option_delivery_date", "1711699200000"}, {"option_price", strike(p)}, {"option_type", "call"}};
    }
    static std::string instrument(const CurrencyPair& p) {
        return p.base + "-" + p.quote + "-240329-" + strike(p) + "-C";
    }
    static CurrencyPair unified(const CurrencyPair& p) { return {p.base, p.quote + "-240329-" + strike(p) + "-C"}; }
    // A request without option parameters names no option.
    static std::string unknown_instrument() { return "XRP-USD---"; }
};

using SpotStreams = okx_streams::OkxStreams<Spot>;
using OptionStreams = okx_streams::OkxStreams<Option>;
using SpotMarginStreams = okx_streams::OkxStreams<SpotMargin>;
using LinearStreams = okx_streams::OkxStreams<Linear>;
using InverseStreams = okx_streams::OkxStreams<Inverse>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpot, StreamConformance, SpotStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxSpotMargin, StreamConformance, SpotMarginStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxLinear, StreamConformance, LinearStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxInverse, StreamConformance, InverseStreams);
INSTANTIATE_TYPED_TEST_SUITE_P(OkxOption, StreamConformance, OptionStreams);
} // namespace vx_exchanges::kit::testing
