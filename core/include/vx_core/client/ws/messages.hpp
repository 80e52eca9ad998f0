#pragma once

// What a venue's message builder gives the generic stream client: the
// subscription record and the builder contract, bound to the client's frame.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "vx_core/client/ws/models.hpp"
#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/ws_caller/message_builder.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::client::ws::messages {

// One stream subscription; all three fields make its identity.
struct SubscriptionMessage {
    std::string topic;
    domain::exchanges::entities::CurrencyPair currency_pair;
    std::map<std::string, std::string> params;

    friend bool operator==(const SubscriptionMessage&, const SubscriptionMessage&) = default;
};

// SubscriptionMessage { topic: "t", currency_pair: CurrencyPair { base: "BTC", quote: "USDT" }, params: {"depth": "50"} }
std::string debug_string(const SubscriptionMessage& subscription);

inline std::ostream& operator<<(std::ostream& os, const SubscriptionMessage& s) { return os << debug_string(s); }

// A venue's message builder, as the client uses it. The client keeps one
// copy and calls it from several tasks, so the calls must not change it.
template <typename B>
concept MessageBuilder = std::copy_constructible<B> &&
                         domain::exchanges::ws_caller::MessageBuilder<B, SubscriptionMessage, models::Frame>;

// What an incoming frame says about one request (a login, a subscription,
// an unsubscription): not its answer, the venue's confirmation, or the
// venue's refusal with the venue's own text.
struct Acknowledgement {
    enum class Kind : std::uint8_t { NotMine, Confirms, Refuses };

    Kind kind = Kind::NotMine;
    std::string message; // Refuses: what the venue said

    static Acknowledgement not_mine() { return {}; }
    static Acknowledgement confirms() { return {Kind::Confirms, {}}; }
    static Acknowledgement refuses(std::string message) { return {Kind::Refuses, std::move(message)}; }

    friend bool operator==(const Acknowledgement&, const Acknowledgement&) = default;
};

// A builder that tells a venue's refusal from a frame that is not the answer:
// a refused subscribe or unsubscribe fails at once with the venue's text
// instead of waiting for its time limit. Takes the place of the verify_
// operations.
template <typename B>
concept MatchesAcknowledgements = requires(const B& builder, const SubscriptionMessage& s, const models::Frame& f) {
    { builder.match_subscription(s, f) } -> std::same_as<Acknowledgement>;
    { builder.match_unsubscription(s, f) } -> std::same_as<Acknowledgement>;
};

// A builder that tells a refused login from a frame that is not its answer;
// takes the place of verify_auth.
template <typename B>
concept MatchesLogin = requires(const B& builder, const models::Frame& f) {
    { builder.match_auth(f) } -> std::same_as<Acknowledgement>;
};

// A builder whose venue sets the keep-alive pace on each connection (KuCoin's
// token reply names its ping interval): the heartbeat follows the interval
// it gives, none meaning the heartbeat options' own.
template <typename B>
concept PacesHeartbeat = requires(const B& builder) {
    { builder.heartbeat_interval() } -> std::same_as<std::optional<std::chrono::nanoseconds>>;
};

// A builder that tells a frame by which the venue ends the session on a
// link it keeps open; the client then makes the link again.
template <typename B>
concept EndsSessions = requires(const B& builder, const models::Frame& f) {
    { builder.ends_session(f) } -> std::same_as<bool>;
};

// A builder whose login has an answer: the client then sends stored
// subscriptions only once verify_auth accepted an incoming frame.
template <typename B>
concept ConfirmsLogin = domain::exchanges::ws_caller::ConfirmsLogin<B, models::Frame>;

} // namespace vx_core::client::ws::messages

template <>
struct std::hash<vx_core::client::ws::messages::SubscriptionMessage> {
    std::size_t operator()(const vx_core::client::ws::messages::SubscriptionMessage& s) const noexcept;
};

template <>
struct fmt::formatter<vx_core::client::ws::messages::SubscriptionMessage>
    : vx_core::utils::DisplayDebugFormatter<vx_core::client::ws::messages::SubscriptionMessage> {};
