#pragma once

// The message builder of every KuCoin stream, public and private, of every
// market. A KuCoin stream address carries a connection token that KuCoin's
// REST API hands out at its bullet paths, so the builder holds its own
// signed REST client and asks for a fresh token each time the stream client
// connects (the first time and after every loss); there is no login frame.
// The token reply also sets the pace of the pings.
// Frames are compact JSON with their keys in ascending order. A
// subscription's id is drawn from its topic, so KuCoin's "ack" or "error"
// answer, which echoes only the id, can be told apart from the answers to
// other requests.
// https://www.kucoin.com/docs/websocket/basic-info/apply-connect-token/introduction
// https://www.kucoin.com/docs/websocket/basic-info/subscribe/introduction

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kucoin/common/api.hpp"
#include "kucoin/common/rest.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kucoin::ws {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

inline constexpr std::string_view kLogTarget = "vx_exchanges::kucoin::message_builder";
inline constexpr std::string_view kPublicBulletPath = "/api/v1/bullet-public";
inline constexpr std::string_view kPrivateBulletPath = "/api/v1/bullet-private";
// What stands in a log or error text for a token.
inline constexpr std::string_view kTokenMask = "***";

// One server of the token reply: its endpoint, and the interval at which
// KuCoin asks the client to ping ("pingInterval", milliseconds).
struct KucoinInstanceServer {
    std::string endpoint;
    bool encrypt = false;
    std::string protocol;
    std::int64_t ping_interval = 0;
    std::int64_t ping_timeout = 0;
};

struct KucoinBulletData {
    std::string token;
    std::vector<KucoinInstanceServer> instance_servers;
};

// The token reply; "code" is read, never compared (the REST client's error
// check has already refused KuCoin's error codes).
struct KucoinBulletResponse {
    std::string code;
    KucoinBulletData data;
};

constexpr auto json_record(vx_core::json::For<KucoinInstanceServer>) {
    namespace json = vx_core::json;
    using S = KucoinInstanceServer;
    return json::record("KucoinInstanceServer", json::field("endpoint", &S::endpoint),
                        json::field("encrypt", &S::encrypt), json::field("protocol", &S::protocol),
                        json::field("pingInterval", &S::ping_interval), json::field("pingTimeout", &S::ping_timeout));
}

constexpr auto json_record(vx_core::json::For<KucoinBulletData>) {
    namespace json = vx_core::json;
    return json::record("KucoinBulletData", json::field("token", &KucoinBulletData::token),
                        json::field("instanceServers", &KucoinBulletData::instance_servers));
}

constexpr auto json_record(vx_core::json::For<KucoinBulletResponse>) {
    namespace json = vx_core::json;
    return json::record("KucoinBulletResponse", json::field("code", &KucoinBulletResponse::code),
                        json::field("data", &KucoinBulletResponse::data));
}

// The stream address of a token reply: the first server's endpoint,
// "?token=", the token, "&connectId=" and the connect id. An empty server
// list gives an error.
std::expected<std::string, vx_core::utils::Error> connect_address(const KucoinBulletResponse& reply,
                                                                  std::string_view connect_id);

// The ping interval the reply's first server asks for, in milliseconds;
// 0 (none) for a reply without servers or an interval outside 100 ms to an
// hour, which no KuCoin reply gives.
inline constexpr std::int64_t kMinPingIntervalMs = 100;
inline constexpr std::int64_t kMaxPingIntervalMs = 3'600'000;
std::int64_t ping_interval_of(const KucoinBulletResponse& reply) noexcept;

// The address with the token's value replaced by the mask, for every log
// line, debug text and error text.
std::string mask_token(std::string_view address);

// {"id":"<random u32>","type":"ping"}
Frame ping_frame();
// {"id":<id>,"privateChannel":<bool>,"response":true,"topic":"<topic>","type":"subscribe"|"unsubscribe"}
Frame request_frame(const SubscriptionMessage& subscription, bool subscribe);
// The id of a subscription's (or unsubscription's) frame: a 32-bit hash of
// the kind and the topic, so that its answer can be recognised.
std::uint32_t request_id(std::string_view topic, bool subscribe) noexcept;
// KuCoin's answer to one request: "ack" confirms, "error" refuses with the
// answer's "data" text; any other frame, or another id, is not the answer.
Acknowledgement match_answer(const Frame& frame, std::uint32_t id);

class MessageBuilderKucoin {
public:
    // The signed REST client of the token request: named for the spot family
    // and the kind ("kucoin-spot-websocket-private"), sent to the REST host
    // of `api` in `environment`. The secret text itself is not kept.
    MessageBuilderKucoin(std::string api_key, std::string api_secret, std::string api_passphrase, API api,
                         Environment environment, Mode kind, std::string api_key_version = {});

    // One token request (POST, no body, labelled "login", its reply never
    // logged), then the address of connect_address with a fresh connect id.
    // Failures: "Unable to fetch bullet from Kucoin: {}" (the request) and
    // "Unable to parse bullet response from Kucoin: {}" (the reply).
    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;

    // The token in the address is the login; a ping goes first.
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const { return ping_frame(); }
    // KuCoin's "welcome" (or the pong to that first ping) says the link is
    // ready for subscriptions.
    Acknowledgement match_auth(const Frame& frame) const;
    std::optional<Frame> build_heartbeat() const { return ping_frame(); }
    // KuCoin: "the client side needs to send ping messages every
    // pingInterval time": the interval of the last token reply, shared by
    // the builder's copies; none before the first.
    std::optional<std::chrono::nanoseconds> heartbeat_interval() const;
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& s) const {
        return build_request(s, true);
    }
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& s) const {
        return build_request(s, false);
    }
    // Logs "[build_request] Websocket subscription message {}" at info level.
    std::expected<Frame, vx_core::utils::Error> build_request(const SubscriptionMessage& s, bool subscribe) const;

    Acknowledgement match_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, request_id(s.topic, true));
    }
    Acknowledgement match_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_answer(frame, request_id(s.topic, false));
    }
    bool verify_subscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_subscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }
    bool verify_unsubscription(const SubscriptionMessage& s, const Frame& frame) const {
        return match_unsubscription(s, frame).kind == Acknowledgement::Kind::Confirms;
    }

    std::string topic_text(const SubscriptionMessage& s) const { return s.topic; }

    API api() const noexcept { return api_; }
    Environment environment() const noexcept { return environment_; }
    Mode kind() const noexcept { return kind_; }
    // "https://" + the REST host + the bullet path of the kind.
    std::string token_address() const;

private:
    std::shared_ptr<const rest::RestClient> rest_;
    std::shared_ptr<std::atomic<std::int64_t>> ping_interval_ms_ = std::make_shared<std::atomic<std::int64_t>>(0);
    API api_;
    Environment environment_;
    Mode kind_;
};

} // namespace vx_exchanges::kucoin::ws
