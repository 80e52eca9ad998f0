#pragma once

// The message builders of Binance's streams, one pair for every market:
//  - the public one speaks to "<stream host>/ws": each connection first asks
//    for combined payloads ({"stream": name, "data": event}) so that frames
//    can be routed by stream name, then SUBSCRIBE / UNSUBSCRIBE one stream
//    name per frame; a request counts as done only on Binance's answer with
//    that request's id ({"result": null, "id": n}), and its error reply
//    ({"code": c, "msg": text, "id": n}) refuses it with Binance's text;
//  - the user-data one connects to "<stream host>/ws/<listen key>", the key
//    asked for over REST before every connection attempt. The stream sends
//    every account event unasked, so it takes no subscriptions.
//  - the WebSocket API one (spot and cross margin, whose listen keys Binance
//    retired on 2026-02-20) connects to the WebSocket API and subscribes the
//    account's events with one request as its login: spot with
//    userDataStream.subscribe.signature (API key, timestamp and the
//    HMAC-SHA256 of "apiKey=..&timestamp=.."), cross margin with
//    userDataStream.subscribe.listenToken and a token asked for over REST
//    before every connection attempt. The answer {"id", "status": 200,
//    "result": {"subscriptionId"}} confirms it; another status refuses it
//    with Binance's "error.msg". Events then come wrapped as
//    {"subscriptionId": n, "event": {...}}.
// Ids are derived from the request (method and stream name), so an answer is
// matched without keeping state; a subscribe and an unsubscribe of one name
// never run at the same time on a connection.
// https://developers.binance.com/docs/binance-spot-api-docs/web-socket-streams
// https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream
// https://developers.binance.com/docs/binance-spot-api-docs/websocket-api/user-data-stream-requests
// https://developers.binance.com/docs/margin_trading/trade-data-stream/Listen-Token-Websocket-API

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "kit/hmac_sha256.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::binance::ws {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

inline constexpr std::string_view kBuilderTarget = "vx_exchanges::binance::ws::message_builder";

// The id of a request: an unsigned 32-bit number made from the method and
// the stream name (FNV-1a).
std::uint32_t request_id(std::string_view method, std::string_view name);

// {"id":n,"method":"SUBSCRIBE","params":[name]} (or UNSUBSCRIBE).
Frame request_frame(std::string_view method, std::string_view name);
// {"id":n,"method":"SET_PROPERTY","params":["combined",true]}.
Frame combined_frame();

// What a frame says about the request with this id.
Acknowledgement match_answer(const Frame& frame, std::uint32_t id);

// A stream address with its listen key (the last path segment) masked, for
// every text that shows one.
std::string mask_listen_key(std::string_view address);

class PublicMessageBuilder {
public:
    explicit PublicMessageBuilder(std::string url) : url_(std::move(url)) {}

    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return combined_frame(); }
    Acknowledgement match_auth(const Frame& frame) const;
    std::optional<Frame> build_heartbeat() const { return Frame::ping(); }
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return request_frame("UNSUBSCRIBE", s.topic);
    }
    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, request_id("SUBSCRIBE", s.topic));
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, request_id("UNSUBSCRIBE", s.topic));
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

// Asks the venue for the account's listen key (a REST call of the market's
// client); shared by the builder's copies and the keep-alive task.
using ListenKeyRequest = std::function<boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>>()>;

// What the user-data builders share: the account's events come unasked (or
// on the one subscription that is the login), so nothing is ever subscribed.
struct UnaskedEvents {
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return build_subscription(s);
    }
    Acknowledgement match_subscription(const SubscriptionMessage&, const Frame&) const {
        return Acknowledgement::not_mine();
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage&, const Frame&) const {
        return Acknowledgement::not_mine();
    }
    bool verify_subscription(const SubscriptionMessage&, const Frame&) const { return false; }
    bool verify_unsubscription(const SubscriptionMessage&, const Frame&) const { return false; }
    std::string topic_text(const SubscriptionMessage& s) const { return s.topic; }
};

class UserDataMessageBuilder : public UnaskedEvents {
public:
    // `base`: the stream address without a key ("wss://host/ws").
    UserDataMessageBuilder(std::string base, std::shared_ptr<const ListenKeyRequest> request)
        : base_(std::move(base)), request_(std::move(request)) {}

    // A fresh listen key's address; a refused or failed request is an error
    // value (the connection attempt fails and the client's backoff decides
    // the next one). Never shows the key.
    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return Frame::ping(); }
    // "listenKeyExpired" (bare or in the stream/data envelope): Binance sends
    // nothing more on that connection, so the client connects again with a
    // fresh key, and the run catches up as after any reconnection.
    bool ends_session(const Frame& frame) const;
    std::optional<Frame> build_heartbeat() const { return Frame::ping(); }
    const std::string& base() const noexcept { return base_; }

private:
    std::string base_;
    std::shared_ptr<const ListenKeyRequest> request_;
};

// The id of the WebSocket API's subscribe request.
inline constexpr std::uint32_t kSubscribeId = 0x75d5e1a5;

// {"id":n,"method":"userDataStream.subscribe.signature","params":{"apiKey":..,
// "timestamp":ms,"signature":hex}}, the signature the HMAC-SHA256 of the
// parameters in key order ("apiKey=..&timestamp=..").
Frame signature_subscribe_frame(std::string_view api_key, const kit::HmacSha256Key& key, std::uint64_t timestamp);
// {"id":n,"method":"userDataStream.subscribe.listenToken","params":{"listenToken":..}}.
Frame token_subscribe_frame(std::string_view token);
// What a frame says about the subscribe request: {"id": n, "status": 200}
// confirms, another status refuses with "error.msg".
Acknowledgement match_subscribe_answer(const Frame& frame);

class WsApiUserDataBuilder : public UnaskedEvents {
public:
    // Spot: the request signed with the account's key at every connection.
    struct Signer {
        std::string api_key;
        kit::HmacSha256Key key;
    };

    // `url`: the WebSocket API's address ("wss://ws-api.binance.com:443/ws-api/v3").
    WsApiUserDataBuilder(std::string url, std::shared_ptr<const Signer> signer);
    // Cross margin: a listen token asked for (over REST) before every
    // connection attempt, which the subscribe request carries.
    WsApiUserDataBuilder(std::string url, std::shared_ptr<const ListenKeyRequest> token_request);

    // The address; with a token request, a fresh token first (a refused or
    // failed request fails the connection attempt, never showing the token).
    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    // The subscribe request, sent first on every connection.
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const;
    Acknowledgement match_auth(const Frame& frame) const { return match_subscribe_answer(frame); }
    // "eventStreamTerminated" (the subscription ended: a listen token expired)
    // and "serverShutdown" (the server is about to close the link): the
    // client connects and subscribes again.
    bool ends_session(const Frame& frame) const;
    std::optional<Frame> build_heartbeat() const { return Frame::ping(); }
    const std::string& base() const noexcept { return url_; }

    // The latest token, shared by the builder's copies.
    struct TokenSlot;

private:
    std::string url_;
    std::shared_ptr<const Signer> signer_;
    std::shared_ptr<const ListenKeyRequest> token_request_;
    std::shared_ptr<TokenSlot> token_;
};

} // namespace vx_exchanges::binance::ws
