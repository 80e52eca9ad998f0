/*
 * Turns subscription options into text for the query of an address, and messages into one-line
 * debug text. A message is dispatched on the type it holds: a trade bar has its own full
 * rendering, while the other kinds share one short template.
 */
#include "zorvane/runtime/feed/tardis_message.hpp"

#include <fmt/format.h>

#include "vx_core/client/uri_builder.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace zorvane::runtime::feed {

namespace {

using vx_core::utils::debug_text;

// K only selects the message type and is not printed, so the caller must pass the matching name.
// Doubled braces in the format stand for single ones in the output.
template <OtherMessageKind K>
std::string other_debug(std::string_view name, const OtherMessage<K>& message) {
    return fmt::format("{} {{ symbol: {}, exchange: {} }}", name, debug_text(message.symbol),
                       debug_text(message.exchange));
}

} // namespace

std::string encode_options(const std::vector<StreamOptions>& options) {
    const std::string text = vx_core::json::to_string(options);
    std::string out;
    // An estimate, not a limit: an escaped byte takes three characters, so 100 bytes with 60
    // escaped need 220, and the string grows past the 200 reserved.
    out.reserve(text.size() * 2);
    vx_core::client::uri_builder::append_percent_encoded(out, text);
    return out;
}

std::string debug_string(const TradeBar& bar) {
    // Arguments match the placeholders by position, so a new field must be added at the same place
    // in both lists; two swapped prices would still compile.
    return fmt::format("TradeBar {{ symbol: {}, exchange: {}, name: {}, interval: {}, open: {}, high: {}, low: {}, "
                       "close: {}, volume: {}, buy_volume: {}, sell_volume: {}, trades: {}, vwap: {}, "
                       "open_timestamp: {}, close_timestamp: {}, timestamp: {}, local_timestamp: {} }}",
                       debug_text(bar.symbol), debug_text(bar.exchange), debug_text(bar.name), bar.interval,
                       debug_text(bar.open), debug_text(bar.high), debug_text(bar.low), debug_text(bar.close),
                       debug_text(bar.volume), debug_text(bar.buy_volume), debug_text(bar.sell_volume), bar.trades,
                       debug_text(bar.vwap), debug_text(bar.open_timestamp), debug_text(bar.close_timestamp),
                       debug_text(bar.timestamp), debug_text(bar.local_timestamp));
}

std::string debug_string(const Message& message) {
    // One overload per kind and no catch-all, so a new alternative in Message needs its own
    // overload here.
    struct Visitor {
        std::string operator()(const TradeBar& bar) const { return debug_string(bar); }
        std::string operator()(const OtherMessage<OtherMessageKind::Trade>& m) const { return other_debug("Trade", m); }
        std::string operator()(const OtherMessage<OtherMessageKind::BookChange>& m) const {
            return other_debug("BookChange", m);
        }
        std::string operator()(const OtherMessage<OtherMessageKind::DerivativeTicker>& m) const {
            return other_debug("DerivativeTicker", m);
        }
        std::string operator()(const OtherMessage<OtherMessageKind::BookSnapshot>& m) const {
            return other_debug("BookSnapshot", m);
        }
        std::string operator()(const OtherMessage<OtherMessageKind::Disconnect>& m) const {
            return other_debug("Disconnect", m);
        }
    };
    return std::visit(Visitor{}, message);
}

} // namespace zorvane::runtime::feed
