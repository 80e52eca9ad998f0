#pragma once

// The message builders of Bybit's version-5 streams: the private one (login
// signed with HMAC-SHA256 of "GET/realtime" + expiry) and the public one (a
// ping stands in for the login). Frames are compact JSON with their keys in
// alphabetical order; each subscription carries its topic as "req_id", and
// only Bybit's answer with that request's "op" and "req_id" (or, when Bybit
// leaves the id out, its "op") confirms or refuses it.
// https://bybit-exchange.github.io/docs/v5/ws/connect

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "kit/hmac_sha256.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::bybit::ws {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::ws::message_builder";
// How far ahead a login's expiry lies.
inline constexpr std::uint64_t kLoginValidityMs = 10000;

// {"op":"ping"}: Bybit's heartbeat.
Frame ping_frame();
// {"args":[topic],"op":"subscribe"|"unsubscribe","req_id":topic}
Frame request_frame(std::string_view topic, bool subscribe);

// Bybit's answer to an "op" request as it concerns one request: `op` and
// `request_id` of that request.
Acknowledgement match_answer(const Frame& frame, std::string_view op, std::string_view request_id);

// The topic text of a private subscription: "orderbook" and "kline" take
// their depth and interval parameters ("1" when absent), the account topics
// stand alone, every other topic gets the pair's symbol appended.
std::string private_topic(const SubscriptionMessage& subscription);

// Bybit's private stream, for every market.
class MessageBuilderBybitV5 {
public:
    // Keeps the key and a signing key made from the secret; the secret text
    // itself is not kept.
    MessageBuilderBybitV5(std::string api_key, std::string_view api_secret, std::string url);

    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    // The login frame, or a ping without a key. Never logged.
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const;
    // The login frame for a given clock reading (known-answer tests).
    Frame login_frame(std::uint64_t now_ms) const;
    std::optional<Frame> build_heartbeat() const { return ping_frame(); }
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const {
        return build_request(s, true);
    }
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return build_request(s, false);
    }
    std::expected<Frame, vx_core::utils::Error> build_request(const SubscriptionMessage& s, bool subscribe) const;

    Acknowledgement match_auth(const Frame& frame) const;
    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const;
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const;
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_subscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_unsubscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }

    std::string topic_text(const SubscriptionMessage& s) const { return private_topic(s); }
    const std::string& url() const noexcept { return url_; }

private:
    std::string api_key_;
    kit::HmacSha256Key signing_key_;
    std::string url_;
};

// Bybit's public streams: the subscription's topic is complete as given.
class PublicMessageBuilder {
public:
    explicit PublicMessageBuilder(std::string url) : url_(std::move(url)) {}

    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return ping_frame(); }
    std::optional<Frame> build_heartbeat() const { return ping_frame(); }
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return request_frame(s.topic, false);
    }
    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, "subscribe", s.topic);
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, "unsubscribe", s.topic);
    }
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_subscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_unsubscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }

    std::string topic_text(const SubscriptionMessage& s) const { return s.topic; }
    const std::string& url() const noexcept { return url_; }

private:
    std::string url_;
};

} // namespace vx_exchanges::bybit::ws
