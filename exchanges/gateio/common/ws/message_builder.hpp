#pragma once

// The message builder of every Gate.io stream (spot, futures, options;
// public and private). A request is one compact JSON object with its keys in
// alphabetical order:
//   {"auth":{"KEY":..,"SIGN":..,"method":"api_key"},"channel":"spot.trades",
//    "event":"subscribe","id":..,"payload":["BTC_USDT"],"time":<seconds>}
// "auth" only on private channels, signed per request with HMAC-SHA512 of
// "channel=<channel>&event=<event>&time=<seconds>". An unsubscribe names its
// payload like the subscribe it undoes, so unsubscribing one pair leaves the
// other pairs of the channel. Each request carries an "id" made from its
// topic, which Gate.io echoes; only the answer with that id (or, without
// one, the request's channel and event) confirms or refuses the request.
// There is no login: a ping stands in for it.
// https://www.gate.io/docs/developers/apiv4/ws/en/#api-overview
// https://www.gate.io/docs/developers/futures/ws/en/#authentication

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/hmac_sha512.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::gateio::ws {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

inline constexpr std::string_view kBuilderTarget = "vx_exchanges::gateio::ws::message_builder";

// The channel family of a stream: "spot", "futures" or "options".
enum class Family : std::uint8_t { Spot, Futures, Options };

std::string_view prefix(Family family) noexcept;

// Gate.io's spelling of a pair: "BTC_USDT".
std::string pair_text(const SubscriptionMessage& s);

class MessageBuilderGateIo {
public:
    // A public stream.
    MessageBuilderGateIo(Family family, std::string url);
    // A private stream: keeps the key and a signing key made from the
    // secret; the secret text itself is not kept.
    MessageBuilderGateIo(Family family, std::string url, std::string api_key, std::string_view api_secret);

    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return ping_frame(); }
    std::optional<Frame> build_heartbeat() const { return ping_frame(); }
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const;

    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match(s, "subscribe", frame);
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match(s, "unsubscribe", frame);
    }
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_subscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_unsubscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }

    // {"channel":"spot.ping","time":<seconds>}
    Frame ping_frame() const;
    // The request for a clock reading in seconds (known-answer tests).
    Frame request_frame(const SubscriptionMessage& s, std::string_view event, std::uint64_t now_s) const;
    // The same without its "auth" member: what a log line may show.
    std::string loggable(const SubscriptionMessage& s, std::string_view event, std::uint64_t now_s) const;

    // "<family>." + topic; on a builder that takes the cross-margin balances
    // from the spot family (USDT-settled futures), "cross_balances" is
    // "spot.cross_balances".
    std::string channel(const SubscriptionMessage& s) const;
    MessageBuilderGateIo& with_spot_cross_balances() noexcept {
        spot_cross_balances_ = true;
        return *this;
    }
    // The payload strings of a request on the topic.
    std::vector<std::string> payload(const SubscriptionMessage& s) const;
    // What the frames of the subscription are routed by: the channel, and
    // for public channels the instrument the pushes name ("BTC_USDT", or
    // "1m_BTC_USDT" for candles). Private channels push the whole account
    // ("!all": the bare channel) or one named contract ("options.orders.<contract>").
    std::string topic_text(const SubscriptionMessage& s) const;
    // The request id Gate.io echoes: a 31-bit hash of the topic and event.
    static std::uint64_t request_id(std::string_view topic, std::string_view event) noexcept;

    const std::string& url() const noexcept { return url_; }
    bool is_private() const noexcept { return signing_key_.has_value(); }

private:
    Acknowledgement match(const SubscriptionMessage& s, std::string_view event, const Frame& frame) const;
    std::string write(const SubscriptionMessage& s, std::string_view event, std::uint64_t now_s, bool with_auth) const;

    Family family_;
    std::string url_;
    std::string api_key_;
    std::optional<kit::HmacSha512Key> signing_key_;
    bool spot_cross_balances_ = false;
};

} // namespace vx_exchanges::gateio::ws
