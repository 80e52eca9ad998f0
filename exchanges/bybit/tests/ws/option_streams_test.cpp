#include "bybit/tests/ws/bybit_streams.hpp"

// The stream conformance battery for Bybit's options: a request names its
// option by the parameters "option_delivery_date", "option_price" and
// "option_type"; records carry the base and date-strike-type (a day below
// 10 padded with a blank, as the option parameters give it), while topics
// spell the option as Bybit does (ETH-5JAN24-2000-P). Trades are per base
// coin; there are tickers, no klines and no funding rates.

namespace {

namespace ent = vx_core::domain::exchanges::entities;
namespace md = vx_core::domain::exchanges::market_data;

struct Option {
    static constexpr ent::Exchange exchange = ent::Exchange::BybitOption;
    static constexpr std::string_view public_path = "/v5/public/option";
    static constexpr std::string_view category = "option";
    static constexpr std::string_view other_category = "linear";
    static constexpr std::string_view unified_depth = "100";
    static constexpr bool has_candles = false;
    static constexpr bool has_funding_rates = false;
    static constexpr bool has_tickers = true;
    // The caller's quote is not what names the option: the parameters are.
    static ent::CurrencyPair pair() { return {"BTC", "USD"}; }
    static ent::CurrencyPair other_pair() { return {"ETH", "USD"}; }
    static ent::CurrencyPair unknown_pair() { return {"NOPE", "USD"}; }
    static std::optional<md::SubscriptionParams> params(const ent::CurrencyPair& p) {
        if (p.base == "BTC") // 2023-12-29T08:00Z, a call at 40000
            return md::SubscriptionParams{
                {"option_delivery_date", "1703836800000"}, {"option_price", "40000"}, {"option_type", "Call"}};
        if (p.base == "ETH") // 2024-01-05T08:00Z, a put at 2000
            return md::SubscriptionParams{
                {"option_delivery_date", "1704441600000"}, {"option_price", "2000"}, {"option_type", "p"}};
        return std::nullopt;
    }
    static ent::CurrencyPair unified(const ent::CurrencyPair& p) {
        if (p.base == "BTC")
            return {"BTC", "29DEC23-40000-C"};
        if (p.base == "ETH")
            return {"ETH", "5JAN24-2000-P"};
        return {p.base, "--"};
    }
    static std::string book_symbol(const ent::CurrencyPair& p) {
        std::string symbol = p.base + "-" + unified(p).quote;
        std::erase(symbol, ' ');
        return symbol;
    }
    static std::string trade_symbol(const ent::CurrencyPair& p) { return p.base; }
};

using OptionStreams = bybit_streams::BybitStreams<Option>;

} // namespace

namespace vx_exchanges::kit::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(BybitOption, StreamConformance, OptionStreams);
} // namespace vx_exchanges::kit::testing
