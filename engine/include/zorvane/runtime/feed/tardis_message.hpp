#pragma once

// What Tardis Machine's normalized real-time stream speaks: the subscription
// options sent in the address and the messages that come back. Only trade
// bars are used; the server's other message types are read far enough to be
// told apart.
// https://docs.tardis.dev/api/tardis-machine#ws-stream-normalized

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vx_core/json/json.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "vx_core/utils/time/date_time_json.hpp"

namespace zorvane::runtime::feed {

// One entry of the "options" list.
struct StreamOptions {
    std::string exchange; // Tardis exchange id, "bybit"
    std::vector<std::string> symbols;
    std::vector<std::string> data_types; // "trade_bar_1m"
    std::optional<bool> with_disconnect_messages;
    std::optional<std::uint64_t> timeout_interval_ms;

    friend bool operator==(const StreamOptions&, const StreamOptions&) = default;
};

constexpr auto json_record(vx_core::json::For<StreamOptions>) {
    namespace json = vx_core::json;
    using S = StreamOptions;
    return json::record("StreamOptions", json::field("exchange", &S::exchange), json::field("symbols", &S::symbols),
                        json::field("dataTypes", &S::data_types),
                        json::field("withDisconnectMessages", &S::with_disconnect_messages).skip_if_none(),
                        json::field("timeoutIntervalMS", &S::timeout_interval_ms).skip_if_none());
}

// A finished bar of trades. Every key is required.
struct TradeBar {
    std::string symbol;   // the exchange's spelling
    std::string exchange; // Tardis exchange id
    std::string name;     // the data type, "trade_bar_1m"
    std::uint64_t interval = 0; // milliseconds
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
    double buy_volume = 0.0;
    double sell_volume = 0.0;
    std::uint64_t trades = 0;
    double vwap = 0.0;
    vx_core::utils::time::UtcDateTime open_timestamp{};
    vx_core::utils::time::UtcDateTime close_timestamp{};
    vx_core::utils::time::UtcDateTime timestamp{};
    vx_core::utils::time::UtcDateTime local_timestamp{};

    friend bool operator==(const TradeBar&, const TradeBar&) = default;
};

constexpr auto json_record(vx_core::json::For<TradeBar>) {
    namespace json = vx_core::json;
    using B = TradeBar;
    return json::record("TradeBar", json::field("symbol", &B::symbol), json::field("exchange", &B::exchange),
                        json::field("name", &B::name), json::field("interval", &B::interval),
                        json::field("open", &B::open), json::field("high", &B::high), json::field("low", &B::low),
                        json::field("close", &B::close), json::field("volume", &B::volume),
                        json::field("buyVolume", &B::buy_volume), json::field("sellVolume", &B::sell_volume),
                        json::field("trades", &B::trades), json::field("vwap", &B::vwap),
                        json::field("openTimestamp", &B::open_timestamp),
                        json::field("closeTimestamp", &B::close_timestamp),
                        json::field("timestamp", &B::timestamp), json::field("localTimestamp", &B::local_timestamp))
        .object_only();
}

// The message types the feed does not use, kept apart by their tag.
enum class OtherMessageKind : std::uint8_t { Trade, BookChange, DerivativeTicker, BookSnapshot, Disconnect };

template <OtherMessageKind K>
struct OtherMessage {
    std::optional<std::string> symbol;
    std::optional<std::string> exchange;

    friend bool operator==(const OtherMessage&, const OtherMessage&) = default;
};

template <OtherMessageKind K>
constexpr auto json_record(vx_core::json::For<OtherMessage<K>>) {
    namespace json = vx_core::json;
    using M = OtherMessage<K>;
    return json::record("OtherMessage", json::field("symbol", &M::symbol), json::field("exchange", &M::exchange))
        .object_only();
}

using Message = std::variant<TradeBar, OtherMessage<OtherMessageKind::Trade>, OtherMessage<OtherMessageKind::BookChange>,
                             OtherMessage<OtherMessageKind::DerivativeTicker>,
                             OtherMessage<OtherMessageKind::BookSnapshot>, OtherMessage<OtherMessageKind::Disconnect>>;

constexpr auto json_variant(vx_core::json::For<Message>) {
    return vx_core::json::tagged("Message", "type", "trade_bar", "trade", "book_change", "derivative_ticker",
                                 "book_snapshot", "disconnect");
}

// The options list as the address carries it: compact JSON, then every byte
// but ASCII letters, digits and "-._~" as %XX.
std::string encode_options(const std::vector<StreamOptions>& options);

// TradeBar { symbol: "BTCUSDT", exchange: "bybit", ... }
std::string debug_string(const TradeBar& bar);
// The message's type and what it names: Trade { symbol: Some("BTCUSDT"), exchange: Some("bybit") }
std::string debug_string(const Message& message);

} // namespace zorvane::runtime::feed
