#pragma once

// The message builder of OKX's private streams (every market): the private
// stream address of the environment (or its business stream's), the login frame made afresh for every
// connection, the text heartbeat "ping", and the subscribe and unsubscribe
// frames of one channel argument. Frames are compact JSON with their keys
// in byte order.
// https://www.okx.com/docs-v5/en/#overview-websocket-login
// https://www.okx.com/docs-v5/en/#overview-websocket-subscribe
//
// A subscription counts as confirmed by OKX's answer to its request (the
// request's id, or without it the same channel argument), refused by OKX's
// error event with that id; the login by its "login" event with code 0,
// refused by an error event while it waits. Nothing of the login is logged;
// no text this type produces shows the secret or the passphrase.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "kit/hmac_sha256.hpp"
#include "okx/common/api.hpp"
#include "okx/common/ws/frames.hpp"
#include "vx_core/client/ws/messages.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/time/clock.hpp"

namespace vx_exchanges::okx::message_builder {

using vx_core::client::ws::messages::Acknowledgement;
using vx_core::client::ws::messages::SubscriptionMessage;
using vx_core::client::ws::models::Frame;

class MessageBuilderOkx {
public:
    // The clock gives the wall-clock time in epoch milliseconds; tests fix it.
    using Clock = std::uint64_t (*)() noexcept;

    MessageBuilderOkx(Environment environment, std::string api_key, std::string api_secret, std::string passphrase,
                      API api, Mode mode = Mode::WebsocketPrivate,
                      Clock clock = &vx_core::utils::time::get_current_milliseconds);

    // "wss://" and the stream host of the environment; Testnet is refused.
    boost::asio::awaitable<std::expected<std::string, vx_core::utils::Error>> build_endpoint() const;
    std::expected<std::string, vx_core::utils::Error> endpoint() const;

    // The same login on the environment's business stream ("/ws/v5/business"),
    // where OKX tells the account's algo orders.
    MessageBuilderOkx on_business_stream() const;

    // {"args":[{"apiKey":..,"passphrase":..,"sign":..,"timestamp":".."}],"op":"login"}
    // signed over timestamp + "GET/users/self/verify" with the seconds of now.
    std::expected<std::optional<Frame>, vx_core::utils::Error> build_auth() const;
    std::string login_text(std::uint64_t epoch_seconds) const;

    std::optional<Frame> build_heartbeat() const { return Frame::text("ping"); }

    // {"args":[{"channel":topic, ...params}],"id":..,"op":"subscribe"}; a
    // parameter named "channel" replaces the topic.
    std::expected<Frame, vx_core::utils::Error> build_subscription(const SubscriptionMessage& subscription) const;
    std::expected<Frame, vx_core::utils::Error> build_unsubscription(const SubscriptionMessage& subscription) const;
    std::string message_text(const SubscriptionMessage& subscription, bool subscribe) const;

    bool verify_subscription(const SubscriptionMessage& subscription, const Frame& frame) const;
    bool verify_unsubscription(const SubscriptionMessage& subscription, const Frame& frame) const;
    bool verify_auth(const Frame& frame) const;
    Acknowledgement match_subscription(const SubscriptionMessage& subscription, const Frame& frame) const;
    Acknowledgement match_unsubscription(const SubscriptionMessage& subscription, const Frame& frame) const;
    Acknowledgement match_auth(const Frame& frame) const { return ws::match_login(frame); }

    // The channel argument of a subscription and its topic text
    // ("orders|instType=SPOT"), by which pushes are routed.
    static ws::Argument argument_of(const SubscriptionMessage& subscription);
    std::string topic_text(const SubscriptionMessage& subscription) const {
        return ws::topic_of(argument_of(subscription));
    }

    API api() const noexcept { return api_; }
    Environment environment() const noexcept { return environment_; }

private:
    Environment environment_;
    std::string api_key_;
    std::string passphrase_;
    kit::HmacSha256Key signing_key_;
    API api_;
    Mode mode_;
    Clock clock_;
    bool business_ = false;
};

// MessageBuilderOkx { passphrase: <hidden>, secret: <hidden>, api: Spot, environment: Mainnet }
std::string debug_string(const MessageBuilderOkx& builder);

} // namespace vx_exchanges::okx::message_builder
