#pragma once

// The plain values of the generic stream client: WebSocket frames, the
// outgoing messages that carry them, and the client's settings.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx_core::client::ws::models {

// One WebSocket frame. The payload is shared and never changed, so copies are
// cheap and still independent of each other: the incoming fan-out hands the
// same frame to every receiver.
class Frame {
public:
    enum class Kind : std::uint8_t { Text, Binary, Ping, Pong, Close };

    static Frame text(std::string_view text) { return Frame(Kind::Text, text); }
    static Frame binary(std::string_view data) { return Frame(Kind::Binary, data); }
    static Frame ping(std::string_view payload = {}) { return Frame(Kind::Ping, payload); }
    static Frame pong(std::string_view payload = {}) { return Frame(Kind::Pong, payload); }
    // A close frame without a code carries no reason either.
    static Frame close(std::optional<std::uint16_t> code = std::nullopt, std::string_view reason = {});
    // A text or binary frame over `size` bytes that `bytes` keeps alive (a
    // read buffer the frames read from it share), without a copy.
    static Frame data_in(Kind kind, std::shared_ptr<const char[]> bytes, std::size_t size) {
        Frame frame(kind, {});
        frame.size_ = size;
        if (size > 0)
            frame.payload_ = std::move(bytes);
        return frame;
    }

    Kind kind() const noexcept { return kind_; }
    bool is_text() const noexcept { return kind_ == Kind::Text; }
    bool is_binary() const noexcept { return kind_ == Kind::Binary; }
    bool is_ping() const noexcept { return kind_ == Kind::Ping; }
    bool is_pong() const noexcept { return kind_ == Kind::Pong; }
    bool is_close() const noexcept { return kind_ == Kind::Close; }

    // Text, data, ping or pong payload, or the close reason.
    std::string_view payload() const noexcept { return {payload_.get(), size_}; }
    std::optional<std::uint16_t> close_code() const noexcept { return close_code_; }

    friend bool operator==(const Frame& a, const Frame& b) noexcept {
        return a.kind_ == b.kind_ && a.close_code_ == b.close_code_ && a.payload() == b.payload();
    }

private:
    // One allocation per frame: the bytes and their count share it.
    Frame(Kind kind, std::string_view payload) : kind_(kind), size_(payload.size()) {
        if (!payload.empty()) {
            auto bytes = std::make_shared_for_overwrite<char[]>(payload.size());
            std::memcpy(bytes.get(), payload.data(), payload.size());
            payload_ = std::move(bytes);
        }
    }

    Kind kind_;
    std::optional<std::uint16_t> close_code_;
    std::size_t size_ = 0;
    std::shared_ptr<const char[]> payload_;
};

// The frame as log lines show it: a text frame's text; a binary, ping or pong
// payload as UTF-8 text, or "Binary Data<length=N>" when it is not valid UTF-8;
// a close frame's reason (empty without a code).
std::string display_text(const Frame& frame);

// What the writer shows for a heartbeat: the text of a text frame, "Ping
// frame", "Pong frame", or nothing for any other frame.
std::string heartbeat_text(const Frame& frame);

// "Text", "Binary", "Ping", "Pong", "Close".
std::string_view to_string(Frame::Kind kind) noexcept;

// One message for the writer: its kind and the frame that goes out. The kind
// only picks the writer's log line.
struct WsMessage {
    enum class Kind : std::uint8_t { Heartbeat, Authentication, Subscription, Unsubscription };

    Kind kind = Kind::Heartbeat;
    Frame frame = Frame::ping();
    // Subscriptions and unsubscriptions: the topic the writer logs. Their
    // frames may carry signatures or tokens, so the frame itself is never
    // logged.
    std::string topic;
    // 0: goes out on whichever link is up. Otherwise the connection round it
    // was built for (a login, a connection's stored subscriptions): a new
    // link sends its own, so this one is never carried over to it.
    std::uint64_t round = 0;

    static WsMessage heartbeat(Frame frame) { return {Kind::Heartbeat, std::move(frame), {}, 0}; }
    static WsMessage authentication(Frame frame) { return {Kind::Authentication, std::move(frame), {}, 0}; }
    static WsMessage subscription(Frame frame, std::string topic) {
        return {Kind::Subscription, std::move(frame), std::move(topic), 0};
    }
    static WsMessage unsubscription(Frame frame, std::string topic) {
        return {Kind::Unsubscription, std::move(frame), std::move(topic), 0};
    }

    // The frame, whatever the kind.
    Frame into() && { return std::move(frame); }
};

// The outgoing queue's failure texts.
inline constexpr std::string_view kQueueSendErrorText = "sending on a closed channel";
inline constexpr std::string_view kQueueSendErrorDebug = "\"SendError(..)\"";
inline constexpr std::string_view kQueueRecvErrorText = "receiving on a closed channel";

// A number of attempts: a count, or unlimited.
class Retries {
public:
    constexpr Retries() = default; // unlimited
    static constexpr Retries of(std::uint64_t count) noexcept { return Retries(count); }
    static constexpr Retries unlimited() noexcept { return Retries(); }

    // The count, or the largest 64-bit value when unlimited.
    constexpr std::uint64_t count() const noexcept {
        return count_ ? *count_ : std::numeric_limits<std::uint64_t>::max();
    }
    constexpr bool is_unlimited() const noexcept { return !count_.has_value(); }

    friend constexpr bool operator==(const Retries&, const Retries&) = default;

private:
    explicit constexpr Retries(std::uint64_t count) : count_(count) {}
    std::optional<std::uint64_t> count_;
};

// Confirmation of subscribe and unsubscribe: each request waits up to
// `timeout` for the venue's answer; after a frame the builder does not accept,
// the request is sent again every `retry_interval` while `retries` lasts.
struct SubscriptionOptions {
    Retries retries = Retries::of(5);
    std::chrono::nanoseconds retry_interval = std::chrono::seconds(1);
    std::chrono::nanoseconds timeout = std::chrono::seconds(10);
    // How long stored subscriptions wait for the login answer after a
    // (re)connection before they are sent anyway; requests of subscribe and
    // unsubscribe wait for it too.
    std::chrono::nanoseconds login_timeout = std::chrono::seconds(5);
};

// Keep-alive traffic: once per `interval` (the first at once) a ping and the
// builder's heartbeat frame. A `retries` count of zero sends nothing. The
// queue refuses a message only once the writer has ended for good, so the
// task then ends instead of retrying: `retry_interval` and `timeout` are kept
// for the connectors that set them and are not read.
struct HeartbeatOptions {
    Retries retries = Retries::of(5);
    std::chrono::nanoseconds retry_interval = std::chrono::seconds(1);
    std::chrono::nanoseconds timeout = std::chrono::seconds(10);
    std::chrono::nanoseconds interval = std::chrono::seconds(20);
};

// How the stream connects and reconnects.
//
// The first connection makes one attempt per wait of `retry_schedule` plus a
// final one (with `give_up_on_first_failure`, one attempt only). A lost
// connection, or one the venue closed, is retried for as long as the client
// lives: first after the schedule's waits, then with waits that double, with
// jitter, up to `max_backoff`. The waits start afresh only once a connection
// is through (logged in, every stored subscription confirmed).
//
// A connection whose login or stored subscription the venue refuses (or does
// not confirm in time) is dropped and retried with those waits; once the
// venue has refused for `refusal_limit`, the stream ends with an error.
struct ReconnectOptions {
    using Callback = std::function<void()>;
    using Schedule = std::function<std::vector<std::chrono::milliseconds>()>;

    Schedule retry_schedule = [] { return std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(100)); };
    Callback on_connect = [] {};
    Callback on_disconnect = [] {};
    Callback on_connect_fail = [] {};
    bool give_up_on_first_failure = false;
    std::chrono::milliseconds max_backoff = std::chrono::seconds(30);
    std::chrono::milliseconds refusal_limit = std::chrono::seconds(60);

    // Makes `callback` run first on every connection, before the callback
    // that was set.
    void hijack_on_connect_callback(Callback callback);
};

} // namespace vx_core::client::ws::models
