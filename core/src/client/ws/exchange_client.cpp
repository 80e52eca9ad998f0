#include "vx_core/client/ws/exchange_client.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/client/ws/detail/reconnecting_stream.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/await_on.hpp"
#include "vx_core/runtime/continuation.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/sync/watch.hpp"
#include "vx_core/utils/duration_text.hpp"

// g++ 12 takes the coroutine frame's sized delete of Asio's awaitables for a
// mismatch with its operator new (a false positive of that compiler).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace vx_core::client::ws {

namespace exchange_client {

ExchangeClientError ExchangeClientError::channel_send(models::WsMessage refused) {
    ExchangeClientError error(Kind::ChannelSend, std::string(models::kQueueSendErrorText));
    error.refused_ = std::move(refused);
    return error;
}

ExchangeClientError ExchangeClientError::subscription_timeout(std::string duration, std::string topic) {
    return {Kind::SubscriptionTimeout, std::move(duration), std::move(topic)};
}

std::string to_string(const ExchangeClientError& error) {
    using Kind = ExchangeClientError::Kind;
    switch (error.kind()) {
    case Kind::InitialConnection:
        return fmt::format("Failed to establish websocket connection to '{}'", error.detail());
    case Kind::Websocket:
        return fmt::format("Websocket error: {}", error.detail());
    case Kind::SerDe:
        return fmt::format("Serialization error: {}", error.detail());
    case Kind::Send:
    case Kind::ChannelSend:
        return fmt::format("Send error: {}", error.detail());
    case Kind::Close:
        return fmt::format("Close error: {}", error.detail());
    case Kind::Receive:
        return fmt::format("Receive error: {}", error.detail());
    case Kind::SubscriptionTimeout:
        return fmt::format("Timeout after {} when subscribing to '{}'", error.detail(), error.topic());
    case Kind::TopicAlreadySubscribed:
        return fmt::format("Topic '{}' is already subscribed", error.topic());
    case Kind::TopicNotFound:
        return fmt::format("Topic '{}' has not been subscribed before", error.topic());
    case Kind::EndOfStream:
        return "Websocket stream had ended";
    case Kind::Refused:
        return fmt::format("Topic '{}' was refused: {}", error.topic(), error.detail());
    case Kind::StreamEnded:
        return fmt::format("Websocket stream '{}' ended: {}", error.topic(), error.detail());
    }
    return "Unknown websocket client error";
}

std::string debug_string(const ExchangeClientError& error) {
    using Kind = ExchangeClientError::Kind;
    switch (error.kind()) {
    case Kind::InitialConnection:
        return fmt::format("InitialConnection({:?})", error.detail());
    case Kind::Websocket:
        return fmt::format("Websocket({:?})", error.detail());
    case Kind::SerDe:
        return fmt::format("SerDe({:?})", error.detail());
    case Kind::Send:
        return fmt::format("Send({:?})", error.detail());
    case Kind::ChannelSend:
        return "ChannelSend(SendError { .. })";
    case Kind::Close:
        return fmt::format("Close({:?})", error.detail());
    case Kind::Receive:
        return fmt::format("Receive({:?})", error.detail());
    case Kind::SubscriptionTimeout:
        return fmt::format("SubscriptionTimeout({:?}, {:?})", error.detail(), error.topic());
    case Kind::TopicAlreadySubscribed:
        return fmt::format("TopicAlreadySubscribed({:?})", error.topic());
    case Kind::TopicNotFound:
        return fmt::format("TopicNotFound({:?})", error.topic());
    case Kind::EndOfStream:
        return "EndOfStream";
    case Kind::Refused:
        return fmt::format("Refused({:?}, {:?})", error.topic(), error.detail());
    case Kind::StreamEnded:
        return fmt::format("StreamEnded({:?}, {:?})", error.topic(), error.detail());
    }
    return "Unknown";
}

} // namespace exchange_client

namespace detail {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using exchange_client::ExchangeClientError;
using messages::SubscriptionMessage;
using models::Frame;
using models::WsMessage;

constexpr std::string_view kTarget = "vx_core::client::ws::exchange_client";
using vx_core::runtime::nothrow;
constexpr std::size_t kIncomingCapacity = 65535;
constexpr std::size_t kShutdownCapacity = 65535;
// While the fan-out is full the reader looks this often whether anyone is
// still there to make room.
constexpr std::chrono::milliseconds kReceiverCheck{50};
// The most of a received frame a debug line shows.
constexpr std::size_t kLoggedExcerpt = 256;
constexpr std::string_view kForwardClosedText = "sending into a closed channel";

using Signal = std::monostate;

class SubscriptionSet {
public:
    bool contains(const SubscriptionMessage& s) const {
        std::shared_lock lock(mutex_);
        return set_.contains(s);
    }
    void insert(const SubscriptionMessage& s) {
        std::unique_lock lock(mutex_);
        set_.insert(s);
    }
    void erase(const SubscriptionMessage& s) {
        std::unique_lock lock(mutex_);
        set_.erase(s);
    }
    std::vector<SubscriptionMessage> snapshot() const {
        std::shared_lock lock(mutex_);
        return {set_.begin(), set_.end()};
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_set<SubscriptionMessage> set_;
};

std::uint64_t random_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// Completion of a detached task: a task must not end by an exception, and if
// one does it is not swallowed silently.
auto report_failure(std::string name, std::string_view task) {
    return [name = std::move(name), task](std::exception_ptr failure) {
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            VX_ERROR(kTarget, "[{}] The {} task failed: {}", name, task, error.what());
        } catch (...) {
            VX_ERROR(kTarget, "[{}] The {} task failed", name, task);
        }
    };
}

} // namespace

struct ClientCore::Shared : std::enable_shared_from_this<ClientCore::Shared> {
    Shared(CoreSettings settings_, BuilderHooks hooks_, asio::any_io_executor base_, sync::mpsc::UnboundedSender<WsMessage> outgoing_,
           sync::broadcast_wait::InactiveReceiver<Frame> incoming_, sync::mpsc::Sender<Signal> shutdown_sender_,
           sync::watch::Sender<bool> login_pending_, sync::watch::Receiver<bool> login_gate_,
           std::pair<sync::watch::Sender<std::uint64_t>, sync::watch::Receiver<std::uint64_t>> sessions_)
        : settings(std::move(settings_)),
          hooks(std::move(hooks_)),
          base(std::move(base_)),
          // The client's work is one chain (a frame read, then forwarded,
          // then the next read): run as continuations it stays on the worker
          // that runs it instead of waking another one per frame.
          strand(runtime::continuing_strand(base)),
          outgoing(std::move(outgoing_)),
          incoming(std::move(incoming_)),
          shutdown_sender(std::move(shutdown_sender_)),
          login_pending(std::move(login_pending_)),
          login_gate(std::move(login_gate_)),
          session_counter(std::move(sessions_.first)),
          sessions(std::move(sessions_.second)) {}

    CoreSettings settings;
    BuilderHooks hooks;
    asio::any_io_executor base;
    asio::any_io_executor strand; // the tasks, the stream and the on-connect work
    sync::mpsc::UnboundedSender<WsMessage> outgoing;
    sync::broadcast_wait::InactiveReceiver<Frame> incoming;
    sync::mpsc::Sender<Signal> shutdown_sender;
    SubscriptionSet subscriptions;
    // True from a login that the builder confirms until its answer (or the
    // bounded wait) is over; stored and new subscriptions wait for it.
    sync::watch::Sender<bool> login_pending;
    sync::watch::Receiver<bool> login_gate;
    // Sessions completed: bumped once a connection's login and stored
    // subscriptions are through. Strand only; reset when the client ends, so
    // that receivers waiting for the next one learn there is none.
    std::optional<sync::watch::Sender<std::uint64_t>> session_counter;
    sync::watch::Receiver<std::uint64_t> sessions;
    std::shared_ptr<ReconnectingStream> stream;
    std::atomic<bool> shut_down{false};
    std::uint64_t login_round = 0; // strand only
    // Set once a login was built: the venue may echo it, so this link's
    // frames are never written to the log.
    std::atomic<bool> logs_in{false};
    // The venue's text when it refused the login (or a stored subscription)
    // of the current connection.
    mutable std::mutex refusal_mutex;
    std::optional<std::string> login_refusal;
    // The error the stream ended with, once it has.
    std::optional<ExchangeClientError> failure;
    // Strand only: the current run of refused connections.
    std::uint64_t refusals = 0;
    std::chrono::steady_clock::time_point refusing_since;

    void set_login_refusal(std::optional<std::string> refusal) {
        std::lock_guard lock(refusal_mutex);
        login_refusal = std::move(refusal);
    }
    std::optional<std::string> current_login_refusal() const {
        std::lock_guard lock(refusal_mutex);
        return login_refusal;
    }
    std::optional<ExchangeClientError> current_failure() const {
        std::lock_guard lock(refusal_mutex);
        return failure;
    }

    const std::string& name() const noexcept { return settings.name; }

    // After every connection, on the strand, before anything of the new link
    // is read: the login, then the stored subscriptions, each confirmed by
    // the venue before the session counts as through.
    void on_connect() {
        const std::uint64_t round = ++login_round;
        set_login_refusal(std::nullopt);
        bool login_queued = false;
        auto auth = hooks.auth();
        if (!auth) {
            VX_ERROR(kTarget, "[{}] Failed to build authentication message: {}", name(), auth.error().message());
        } else if (*auth) {
            logs_in = true;
            auto login = WsMessage::authentication(std::move(**auth));
            login.round = round;
            if (outgoing.send(std::move(login)))
                login_queued = true;
            else
                VX_ERROR(kTarget, "[{}] Failed to send authentication message on websocket connect: {}", name(),
                         models::kQueueSendErrorDebug);
        }
        const bool await_login = login_queued && static_cast<bool>(hooks.match_auth);
        if (!await_login && subscriptions.snapshot().empty()) {
            login_pending.send_replace(false);
            session_through();
            return;
        }
        login_pending.send_replace(true);
        // Active before any answer can arrive: nothing of the new link has
        // been read yet.
        auto answers = incoming.activate_cloned();
        asio::co_spawn(strand, establish(shared_from_this(), round, await_login, std::move(answers)),
                       report_failure(name(), "session"));
    }

    void session_through() {
        refusals = 0;
        stream->settle();
        if (session_counter)
            session_counter->send_modify([](std::uint64_t& count) { ++count; });
    }

    enum class LoginAnswer : std::uint8_t { Confirmed, Refused, Silent, Ended };

    static asio::awaitable<std::pair<LoginAnswer, std::string>> login_answer(
        Shared& self, sync::broadcast_wait::Receiver<Frame>& answers) {
        asio::steady_timer deadline(self.strand, self.settings.subscription.login_timeout);
        for (;;) {
            auto next = co_await (answers.recv(nothrow) || deadline.async_wait(nothrow));
            if (next.index() == 1)
                co_return std::pair{LoginAnswer::Silent, std::string()};
            auto& [error, frame] = std::get<0>(next);
            if (error || !frame)
                co_return std::pair{LoginAnswer::Ended, std::string()};
            auto answer = self.hooks.match_auth(*frame);
            if (answer.kind == messages::Acknowledgement::Kind::Confirms)
                co_return std::pair{LoginAnswer::Confirmed, std::string()};
            if (answer.kind == messages::Acknowledgement::Kind::Refuses)
                co_return std::pair{LoginAnswer::Refused, std::move(answer.message)};
        }
    }

    // The login's answer, then the stored subscriptions one by one, each
    // waiting for its answer as a new one does. A refusal (or silence past
    // the subscription timeout) drops the link for another try.
    static asio::awaitable<void> establish(std::shared_ptr<Shared> self, std::uint64_t round, bool await_login,
                                           sync::broadcast_wait::Receiver<Frame> answers) {
        if (await_login) {
            auto [answer, text] = co_await login_answer(*self, answers);
            if (round != self->login_round)
                co_return; // a newer connection has its own login
            switch (answer) {
            case LoginAnswer::Ended:
                // The stream has ended: nothing to subscribe, nobody to wait.
                self->login_pending.send_replace(false);
                co_return;
            case LoginAnswer::Refused:
                VX_ERROR(kTarget, "[{}] Login refused: {}", self->name(), text);
                self->refused(round, "login refused: " + text);
                co_return;
            case LoginAnswer::Confirmed:
                VX_INFO(kTarget, "[{}] Login confirmed", self->name());
                break;
            case LoginAnswer::Silent:
                VX_WARN(kTarget, "[{}] No answer to the login within {}; sending the stored subscriptions anyway",
                        self->name(), utils::debug_duration(self->settings.subscription.login_timeout));
                break;
            }
        }
        // Stored subscriptions first: a request that waited for the login is
        // stored only after it was confirmed, so it is never sent twice.
        for (const auto& subscription : self->subscriptions.snapshot()) {
            auto frame = self->hooks.subscription(subscription);
            if (!frame) {
                VX_ERROR(kTarget, "[{}] (establish) Failed to build subscription message for topic '{}': {}",
                         self->name(), subscription.topic, frame.error().message());
                continue;
            }
            auto request = WsMessage::subscription(std::move(*frame), subscription.topic);
            request.round = round;
            if (!self->outgoing.send(request)) {
                VX_ERROR(kTarget, "[{}] (establish) Error sending subscription message: {}", self->name(),
                         models::kQueueSendErrorDebug);
                self->login_pending.send_replace(false);
                co_return;
            }
            VX_INFO(kTarget, "[{}] (establish) Sent a subscription message: {:?}", self->name(), subscription);
            auto answer = co_await await_answer(*self, answers, request, subscription, true, false);
            if (round != self->login_round)
                co_return;
            switch (answer.kind) {
            case Answer::Confirmed:
                continue;
            case Answer::Ended:
                self->login_pending.send_replace(false);
                co_return;
            case Answer::Refused:
                VX_WARN(kTarget, "[{}] The venue refused the re-subscription to topic '{}': {}", self->name(),
                        subscription.topic, answer.text);
                self->refused(round, fmt::format("re-subscription to '{}' refused: {}", subscription.topic, answer.text));
                co_return;
            case Answer::TimedOut: {
                const auto limit = utils::debug_duration(self->settings.subscription.timeout);
                VX_WARN(kTarget, "[{}] No answer to the re-subscription to topic '{}' within {}", self->name(),
                        subscription.topic, limit);
                self->refused(round, fmt::format("no answer to the re-subscription to '{}' within {}",
                                                 subscription.topic, limit));
                co_return;
            }
            }
        }
        self->login_pending.send_replace(false);
        self->session_through();
    }

    // The venue refused what connection `round` needs: requests that wait
    // fail with `text`, and the link is tried again with the reconnect waits
    // until the venue has refused for the refusal limit; then the stream
    // ends with an error.
    void refused(std::uint64_t round, std::string text) {
        if (round != login_round || shut_down)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (refusals++ == 0)
            refusing_since = now;
        set_login_refusal(text);
        login_pending.send_replace(false);
        const auto spent = now - refusing_since;
        if (spent >= settings.reconnect.refusal_limit) {
            fail(ExchangeClientError::stream_ended(
                name(), fmt::format("refused {} times in a row over {}; last: {}", refusals,
                                    utils::debug_duration(std::chrono::duration_cast<std::chrono::milliseconds>(spent)),
                                    text)));
            return;
        }
        stream->drop(std::move(text));
    }

    // Ends the stream for good, on the strand: requests and receivers learn
    // of `error`, the link is closed once, nothing reconnects.
    void fail(ExchangeClientError error) {
        VX_ERROR(kTarget, "[{}] {}", name(), exchange_client::to_string(error));
        {
            std::lock_guard lock(refusal_mutex);
            failure = std::move(error);
        }
        shut_down = true;
        session_counter.reset();
        login_pending.send_replace(false);
        stream->shutdown();
        (void)shutdown_sender.try_send(Signal{});
    }

    void log_sent(const WsMessage& message) const {
        switch (message.kind) {
        case WsMessage::Kind::Heartbeat:
            VX_DEBUG(kTarget, "[{}] Sent heartbeat: {}", name(), models::heartbeat_text(message.frame));
            break;
        case WsMessage::Kind::Authentication:
            VX_INFO(kTarget, "[{}] Sent authentication", name());
            break;
        case WsMessage::Kind::Subscription:
            VX_INFO(kTarget, "[{}] Sent subscription: {}", name(), message.topic);
            break;
        case WsMessage::Kind::Unsubscription:
            VX_INFO(kTarget, "[{}] Sent unsubscription: {}", name(), message.topic);
            break;
        }
    }

    void log_not_carried_over(const WsMessage& message) const {
        if (message.kind == WsMessage::Kind::Authentication)
            VX_DEBUG(kTarget, "[{}] Authentication not sent: its link went away", name());
        else
            VX_DEBUG(kTarget, "[{}] Subscription to '{}' not sent: its link went away", name(), message.topic);
    }

    // The only consumer of the outgoing queue: one message at a time, in
    // queue order, until the shutdown signal; then one close.
    static asio::awaitable<void> writer_task(std::shared_ptr<Shared> self, sync::mpsc::Receiver<WsMessage> queue,
                                             sync::mpsc::Receiver<Signal> shutdown, sync::watch::Sender<bool> stopped) {
        std::minstd_rand coin(static_cast<std::minstd_rand::result_type>(random_seed()));
        bool queue_open = true;
        for (;;) {
            // Neither arm has priority: which one is looked at first is drawn
            // afresh every time.
            const bool shutdown_first = (coin() & 1U) != 0;
            if (shutdown_first) {
                auto signal = shutdown.try_recv();
                if (signal || signal.error().is_closed())
                    break;
            }
            std::optional<WsMessage> message;
            if (queue_open) {
                auto next = queue.try_recv();
                if (next) {
                    message = std::move(*next);
                } else if (next.error().is_closed()) {
                    VX_ERROR(kTarget, "[{}]: Failed to receive message from the channel: {}", self->name(),
                             models::kQueueRecvErrorText);
                    queue_open = false;
                }
            }
            if (!message) {
                if (!queue_open) {
                    co_await shutdown.recv(nothrow);
                    break;
                }
                auto next = co_await (shutdown.recv(nothrow) || queue.recv(nothrow));
                if (next.index() == 0)
                    break;
                auto& [error, item] = std::get<1>(next);
                if (error)
                    continue;
                if (!item) {
                    VX_ERROR(kTarget, "[{}]: Failed to receive message from the channel: {}", self->name(),
                             models::kQueueRecvErrorText);
                    queue_open = false;
                    continue;
                }
                message = std::move(*item);
            }
            const bool own_link = message->round != 0;
            if (own_link && message->round != self->login_round) {
                // Queued for a link that is gone; the current one was sent its own.
                self->log_not_carried_over(*message);
                continue;
            }
            auto sent = co_await self->stream->write(
                message->frame, own_link ? ReconnectingStream::Link::Current : ReconnectingStream::Link::Any);
            if (sent) {
                self->log_sent(*message);
            } else if (sent.error().kind == ReconnectingStream::WriteError::Kind::Stopped) {
                break; // shut down while the send waited: the message is dropped
            } else if (sent.error().kind == ReconnectingStream::WriteError::Kind::LinkGone) {
                self->log_not_carried_over(*message);
            } else {
                VX_ERROR(kTarget, "[{}]: Failed to send message to the websocket stream: {}", self->name(),
                         sent.error().text);
            }
        }

        auto closed = co_await self->stream->close();
        if (closed)
            VX_WARN(kTarget, "[{}]: Websocket stream closed successfully", self->name());
        else if (closed.error().code == boost::asio::error::operation_aborted || closed.error().connection_lost)
            // Our own shutdown cut the closing handshake short, or the venue
            // dropped the link as we closed it (reset, end of file): it is
            // closed all the same, nothing failed.
            VX_DEBUG(kTarget, "[{}]: Websocket stream closed without its handshake: {}", self->name(),
                     closed.error().text());
        else
            VX_ERROR(kTarget, "[{}]: Failed to close websocket stream: {}", self->name(), closed.error().text());
        self->stream->shutdown();
        // Producers learn that nothing will be sent any more.
        {
            auto released = std::move(queue);
        }
        self->session_counter.reset();
        stopped.send_replace(true);
    }

    // Reads the link: pings are answered, every other frame goes to the
    // active receivers. A close frame from the venue never gets here: the
    // stream reconnects underneath.
    static asio::awaitable<void> reader_task(std::shared_ptr<Shared> self, sync::broadcast_wait::Sender<Frame> fan_out,
                                             sync::watch::Receiver<bool> stopped) {
        auto outgoing = self->outgoing;
        const std::string& name = self->name();
        self->stream->set_control_observer([&outgoing, &name](const Frame& frame) {
            if (frame.is_ping()) {
                VX_DEBUG(kTarget, "[{}] Received Ping frame", name);
                if (outgoing.send(WsMessage::heartbeat(Frame::pong())))
                    VX_DEBUG(kTarget, "[{}] Sent a Pong frame", name);
                else
                    VX_ERROR(kTarget, "[{}] Failed to send pong message to the websocket server: {}", name,
                             models::kQueueSendErrorText);
            } else if (frame.is_pong()) {
                VX_DEBUG(kTarget, "[{}] Received Pong frame", name);
            }
        });

        for (;;) {
            auto read = co_await self->stream->read();
            if (read.kind == ReconnectingStream::ReadResult::Kind::End)
                break;
            if (read.kind == ReconnectingStream::ReadResult::Kind::Error) {
                VX_ERROR(kTarget, "[{}]: Failed to receive message from the websocket stream: {}", name, read.error);
                continue;
            }
            // The venue ended the session but keeps the link: made again,
            // login and subscriptions included, once the frame is passed on.
            const bool ended = self->hooks.ends_session && self->hooks.ends_session(read.frame);
            if (auto held = forward(*self, fan_out, std::move(read.frame)))
                co_await wait_to_forward(*self, fan_out, stopped, std::move(*held));
            if (ended && !self->shut_down) {
                VX_WARN(kTarget, "[{}] The venue ended the session; connecting again", name);
                self->stream->drop("the venue ended the session");
            }
        }
        // The observer refers to this frame's locals.
        self->stream->set_control_observer(nullptr);
        // The venue kept refusing what the address is made of (a token, a
        // listen key): the stream ends with that, rather than never again.
        if (!self->shut_down && !self->stream->given_up().empty())
            self->fail(ExchangeClientError::stream_ended(self->name(), self->stream->given_up()));
    }

    // What the debug line shows of a received frame: a bounded excerpt, and
    // nothing of the frames of a link that logs in.
    static std::string loggable_text(const Shared& self, const Frame& frame) {
        if (self.logs_in)
            return fmt::format("<{} bytes, not shown on a connection that logs in>", frame.payload().size());
        std::string text = models::display_text(frame);
        if (text.size() <= kLoggedExcerpt)
            return text;
        std::size_t cut = kLoggedExcerpt;
        // Never in the middle of a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        const std::size_t size = text.size();
        text.resize(cut);
        return fmt::format("{}... ({} bytes)", text, size);
    }

    // Hands the frame on at once; a frame the receivers have no room for
    // comes back, for wait_to_forward().
    static std::optional<Frame> forward(const Shared& self, sync::broadcast_wait::Sender<Frame>& fan_out, Frame frame) {
        if (log::enabled(log::Level::Debug, kTarget))
            VX_DEBUG(kTarget, "[{}] Received websocket message channel_length: {}, msg: {}", self.name(), fan_out.size(),
                     loggable_text(self, frame));
        auto sent = fan_out.try_send(std::move(frame));
        if (sent)
            return std::nullopt;
        switch (sent.error().kind) {
        case sync::TrySendErrorKind::Closed:
            VX_DEBUG(kTarget,
                     "[{}] Failed to forward message to the message reader channel: {} (this could be because of no "
                     "receiver yet)",
                     self.name(), kForwardClosedText);
            return std::nullopt;
        case sync::TrySendErrorKind::Inactive:
            // A frame sent while nobody listens reaches no later receiver
            // either; dropping it keeps the link read and pings answered.
            VX_TRACE(kTarget, "[{}] No active receiver, message dropped", self.name());
            return std::nullopt;
        case sync::TrySendErrorKind::Full:
            break;
        }
        return std::move(sent.error().value);
    }

    // Back-pressure: the slowest active receiver sets the pace. The wait
    // ends when it makes room, or when every receiver has gone away.
    static asio::awaitable<void> wait_to_forward(const Shared& self, sync::broadcast_wait::Sender<Frame>& fan_out,
                                                 sync::watch::Receiver<bool>& stopped, Frame held) {
        asio::steady_timer check(self.strand);
        for (;;) {
            check.expires_after(kReceiverCheck);
            auto outcome = co_await (fan_out.send(held, nothrow) || check.async_wait(nothrow));
            if (outcome.index() == 0) {
                auto& [error, result] = std::get<0>(outcome);
                if (!error && !result)
                    VX_DEBUG(kTarget,
                             "[{}] Failed to forward message to the message reader channel: {} (this could be because "
                             "of no receiver yet)",
                             self.name(), kForwardClosedText);
                if (!error)
                    co_return;
            }
            if (*stopped.borrow() || self.stream->is_shut_down() || !fan_out.has_active_receivers()) {
                VX_TRACE(kTarget, "[{}] No active receiver, message dropped", self.name());
                co_return;
            }
        }
    }

    // Keep-alive: a ping and the builder's heartbeat frame once per interval
    // (the venue's, where its builder names one), the first pair at once.
    // Ends with the writer: a refused send means nothing will ever be sent
    // again.
    static asio::awaitable<void> heartbeat_task(std::shared_ptr<Shared> self, models::HeartbeatOptions options,
                                                sync::watch::Receiver<bool> stopped) {
        auto outgoing = self->outgoing;
        asio::steady_timer period(self->strand);
        auto next_tick = std::chrono::steady_clock::now();
        for (;;) {
            period.expires_at(next_tick);
            auto woke = co_await (period.async_wait(nothrow) || stopped.changed(nothrow));
            if (woke.index() == 1)
                break;
            // Missed ticks are made up back to back, on the original schedule.
            std::optional<std::chrono::nanoseconds> paced;
            if (self->hooks.heartbeat_interval)
                paced = self->hooks.heartbeat_interval();
            next_tick += paced && *paced > std::chrono::nanoseconds::zero() ? *paced : options.interval;
            if (options.retries.count() == 0)
                continue;
            if (!outgoing.send(WsMessage::heartbeat(Frame::ping())))
                break;
            if (auto frame = self->hooks.heartbeat()) {
                if (!outgoing.send(WsMessage::heartbeat(std::move(*frame))))
                    break;
            }
        }
        VX_DEBUG(kTarget, "[{}] Heartbeat stopped", self->name());
    }

    enum class Operation : std::uint8_t { Subscribe, Unsubscribe };

    // Waits, at most `limit`, until no login is waiting for its answer.
    static asio::awaitable<void> wait_for_login(sync::watch::Receiver<bool>& gate, std::chrono::nanoseconds limit) {
        if (!*gate.borrow())
            co_return;
        asio::steady_timer deadline(co_await asio::this_coro::executor, limit);
        while (*gate.borrow()) {
            auto woke = co_await (gate.changed(nothrow) || deadline.async_wait(nothrow));
            if (woke.index() == 1)
                break;
            auto& [error, changed] = std::get<0>(woke);
            if (error || !changed)
                break;
        }
    }

    enum class Answer : std::uint8_t { Confirmed, Refused, TimedOut, Ended };
    struct Outcome {
        Answer kind = Answer::Ended;
        std::string text; // Refused: the venue's text
    };

    // Waits, under the subscription timeout, for the venue's answer to
    // `request` (already queued). With `resend`, a builder that only says
    // yes or no has the request sent again after frames that are not the
    // answer, while the retry allowance lasts. (Not for stored ones: the
    // pushes of the topics resubscribed before them are such frames.)
    static asio::awaitable<Outcome> await_answer(Shared& self, sync::broadcast_wait::Receiver<Frame>& answers,
                                                 const WsMessage& request, const SubscriptionMessage& subscription,
                                                 bool subscribing, bool resend) {
        const auto& options = self.settings.subscription;
        const auto retry_interval =
            std::max<std::chrono::nanoseconds>(options.retry_interval, std::chrono::milliseconds(1));
        const auto executor = co_await asio::this_coro::executor;
        asio::steady_timer deadline(executor, options.timeout);
        std::uint64_t resends = options.retries.count();
        if (resends == 0)
            co_return Outcome{Answer::Confirmed, {}};
        for (;;) {
            auto next = co_await (answers.recv(nothrow) || deadline.async_wait(nothrow));
            if (next.index() == 1)
                co_return Outcome{Answer::TimedOut, {}};
            auto& [error, answer] = std::get<0>(next);
            if (error)
                continue;
            if (!answer)
                co_return Outcome{Answer::Ended, {}};
            const auto& match = subscribing ? self.hooks.match_subscription : self.hooks.match_unsubscription;
            auto verdict = match(subscription, *answer);
            if (verdict.kind == messages::Acknowledgement::Kind::Confirms)
                co_return Outcome{Answer::Confirmed, {}};
            if (verdict.kind == messages::Acknowledgement::Kind::Refuses)
                co_return Outcome{Answer::Refused, std::move(verdict.message)};
            // A builder that tells answers apart waits for its own: a
            // resend would only draw a second answer (or a refusal of the
            // duplicate).
            if (!resend || !self.hooks.resend_on_other_frames)
                continue;
            // Not the answer: send the request again, at once and then every
            // retry interval, while the allowance lasts. It is not renewed,
            // so later frames cause no further resends.
            asio::steady_timer tick(executor);
            auto next_tick = std::chrono::steady_clock::now();
            while (resends > 0) {
                tick.expires_at(next_tick);
                auto woke = co_await (tick.async_wait(nothrow) || deadline.async_wait(nothrow));
                if (woke.index() == 1)
                    co_return Outcome{Answer::TimedOut, {}};
                next_tick += retry_interval;
                if (subscribing)
                    VX_WARN(kTarget, "[{}]: Trying to subscribe to topic '{}'.", self.name(), subscription.topic);
                else
                    VX_WARN(kTarget, "[{}]: Trying to unsubscribe from topic '{}'.", self.name(), subscription.topic);
                if (self.outgoing.send(request))
                    --resends;
            }
        }
    }

    static asio::awaitable<ClientCore::Result> confirm(std::shared_ptr<Shared> self, Operation operation,
                                                       std::vector<SubscriptionMessage> list) {
        const bool subscribing = operation == Operation::Subscribe;
        const auto& options = self->settings.subscription;
        auto outgoing = self->outgoing;
        auto gate = self->login_gate;
        // A new connection's login and stored subscriptions each end within
        // their time limits and then open the gate; waiting a little longer
        // here keeps a request from overtaking them.
        const auto gate_limit = options.login_timeout + options.timeout + std::chrono::seconds(1);
        co_await wait_for_login(gate, gate_limit);
        // Every frame from now on, so that an answer cannot slip by between
        // the request and the wait; the login's answer is already behind.
        auto answers = self->incoming.activate_cloned();
        const auto ended = [&self]() {
            auto failure = self->current_failure();
            return failure ? std::move(*failure) : ExchangeClientError::end_of_stream();
        };

        for (const auto& subscription : list) {
            if (auto failure = self->current_failure())
                co_return std::unexpected(std::move(*failure));
            if (auto refusal = self->current_login_refusal())
                co_return std::unexpected(ExchangeClientError::refused(subscription.topic, *refusal));
            const bool stored = self->subscriptions.contains(subscription);
            if (subscribing && stored)
                co_return std::unexpected(ExchangeClientError::topic_already_subscribed(subscription.topic));
            if (!subscribing && !stored)
                co_return std::unexpected(ExchangeClientError::topic_not_found(subscription.topic));
            auto frame = subscribing ? self->hooks.subscription(subscription) : self->hooks.unsubscription(subscription);
            if (!frame)
                co_return std::unexpected(ExchangeClientError::serde(frame.error().message()));
            const WsMessage request = subscribing ? WsMessage::subscription(std::move(*frame), subscription.topic)
                                                  : WsMessage::unsubscription(std::move(*frame), subscription.topic);
            co_await wait_for_login(gate, gate_limit); // a reconnection may have come in between
            if (auto queued = outgoing.send(request); !queued) {
                if (auto failure = self->current_failure())
                    co_return std::unexpected(std::move(*failure));
                co_return std::unexpected(ExchangeClientError::channel_send(std::move(queued.error().value)));
            }

            auto answer = co_await await_answer(*self, answers, request, subscription, subscribing, true);
            switch (answer.kind) {
            case Answer::Confirmed:
                break;
            case Answer::Ended:
                co_return std::unexpected(ended());
            case Answer::Refused:
                VX_WARN(kTarget, "[{}]: The venue refused topic '{}': {}", self->name(), subscription.topic,
                        answer.text);
                co_return std::unexpected(ExchangeClientError::refused(subscription.topic, std::move(answer.text)));
            case Answer::TimedOut:
                if (subscribing)
                    VX_WARN(kTarget, "[{}]: Timeout when subscribing to topic '{}'.", self->name(), subscription.topic);
                else
                    VX_WARN(kTarget, "[{}]: Timeout when unsubscribing from topic '{}'.", self->name(),
                            subscription.topic);
                co_return std::unexpected(
                    ExchangeClientError::subscription_timeout(utils::debug_duration(options.timeout), subscription.topic));
            }
            if (subscribing) {
                self->subscriptions.insert(subscription);
                VX_INFO(kTarget, "[{}]: Successfully subscribed to topic '{}'.", self->name(), subscription.topic);
            } else {
                self->subscriptions.erase(subscription);
                VX_INFO(kTarget, "[{}]: Successfully unsubscribed from topic '{}'.", self->name(), subscription.topic);
            }
        }
        if (subscribing)
            VX_DEBUG(kTarget, "Finished subscription.");
        co_return ClientCore::Result();
    }
};

ClientCore::ClientCore(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

ClientCore::~ClientCore() { shutdown(); }

asio::awaitable<std::expected<std::shared_ptr<ClientCore>, ExchangeClientError>> ClientCore::start(CoreSettings settings,
                                                                                                    BuilderHooks hooks) {
    // Started by a run's task: the connection reads on the run's lane.
    auto base = runtime::home_executor();
    auto [outgoing, queue] = sync::mpsc::unbounded_channel<WsMessage>();
    auto [fan_out, first_receiver] = sync::broadcast_wait::channel<Frame>(kIncomingCapacity);
    auto incoming = std::move(first_receiver).deactivate();
    auto [shutdown_sender, shutdown_receiver] = sync::mpsc::channel<Signal>(kShutdownCapacity);
    auto [login_pending, login_gate] = sync::watch::channel<bool>(false);
    auto [stopped, stopped_watch] = sync::watch::channel<bool>(false);
    auto sessions = sync::watch::channel<std::uint64_t>(0);

    auto reconnect = settings.reconnect;
    auto connector = settings.connector ? settings.connector : make_tls_connector();
    auto shared = std::make_shared<Shared>(std::move(settings), std::move(hooks), base, std::move(outgoing),
                                           std::move(incoming), shutdown_sender, std::move(login_pending),
                                           std::move(login_gate), std::move(sessions));

    // A weak reference: the stream lives inside the shared state.
    reconnect.hijack_on_connect_callback([weak = std::weak_ptr<Shared>(shared)] {
        if (auto self = weak.lock())
            self->on_connect();
    });
    ReconnectingStream::Config config{shared->name(), std::move(reconnect), shared->hooks.endpoint, std::move(connector)};
    // In place before the first connection's work can look for it.
    shared->stream = std::make_shared<ReconnectingStream>(shared->strand, std::move(config));
    auto connecting = shared->stream->connect_first();
    auto connected = co_await vx_core::runtime::await_on(shared->strand, std::move(connecting));
    if (!connected)
        co_return std::unexpected(ExchangeClientError::websocket(std::move(connected.error())));

    const auto& heartbeat = shared->settings.heartbeat;
    const bool beat = heartbeat && heartbeat->interval > std::chrono::nanoseconds::zero();
    if (heartbeat && !beat)
        VX_ERROR(kTarget, "[{}] Heartbeat interval must be greater than zero; no heartbeat is sent", shared->name());

    asio::co_spawn(shared->strand,
                   Shared::writer_task(shared, std::move(queue), std::move(shutdown_receiver), std::move(stopped)),
                   report_failure(shared->name(), "writer"));
    asio::co_spawn(shared->strand,
                   Shared::reader_task(shared, std::move(fan_out), stopped_watch),
                   report_failure(shared->name(), "reader"));
    if (beat)
        asio::co_spawn(shared->strand, Shared::heartbeat_task(shared, *heartbeat, std::move(stopped_watch)),
                       report_failure(shared->name(), "heartbeat"));
    co_return std::shared_ptr<ClientCore>(new ClientCore(std::move(shared)));
}

asio::awaitable<ClientCore::Result> ClientCore::subscribe(std::span<const SubscriptionMessage> subscriptions) {
    // Each call races its receiver against timers on a strand of its own, so
    // a frame taken by the receive is never lost to the timer; await_on
    // passes the caller's cancellation there safely.
    std::vector<SubscriptionMessage> list(subscriptions.begin(), subscriptions.end());
    auto work = Shared::confirm(shared_, Shared::Operation::Subscribe, std::move(list));
    auto result = co_await vx_core::runtime::await_on(asio::make_strand(shared_->base), std::move(work));
    co_return result;
}

asio::awaitable<ClientCore::Result> ClientCore::unsubscribe(std::span<const SubscriptionMessage> subscriptions) {
    std::vector<SubscriptionMessage> list(subscriptions.begin(), subscriptions.end());
    auto work = Shared::confirm(shared_, Shared::Operation::Unsubscribe, std::move(list));
    auto result = co_await vx_core::runtime::await_on(asio::make_strand(shared_->base), std::move(work));
    co_return result;
}

sync::broadcast_wait::Receiver<Frame> ClientCore::incoming() const { return shared_->incoming.activate_cloned(); }

const sync::broadcast_wait::InactiveReceiver<Frame>& ClientCore::incoming_receiver() const { return shared_->incoming; }

std::vector<SubscriptionMessage> ClientCore::subscriptions() const { return shared_->subscriptions.snapshot(); }

const std::string& ClientCore::name() const noexcept { return shared_->name(); }

sync::watch::Receiver<std::uint64_t> ClientCore::sessions() const { return shared_->sessions; }

std::optional<ExchangeClientError> ClientCore::failure() const { return shared_->current_failure(); }

std::optional<std::string> ClientCore::login_refusal() const { return shared_->current_login_refusal(); }

void ClientCore::shutdown() {
    if (!shared_ || shared_->shut_down.exchange(true))
        return;
    asio::post(shared_->strand, [shared = shared_] {
        shared->stream->shutdown();
        (void)shared->shutdown_sender.try_send(Signal{});
    });
}

} // namespace detail

} // namespace vx_core::client::ws
