#pragma once

// The two tasks behind every stream a connector hands out:
//
//   connection frames ──► venue task ──► venue records ──► unified task ──► unified records
//                     (route by topic, read,          (convert with the
//                      keep the market's records)      client's symbol map)
//
// Each runs detached on a strand of the engine runtime and ends from the
// consumer's side: dropping the unified receiver ends the unified task,
// which closes the venue channel, whose task then releases its topics
// (unsubscribing those nobody else holds) and ends. A connection that ends
// with an error (the venue kept refusing it) ends both channels with that
// error's text, which the consumer reads from its receiver's failure(). A
// venue supplies only the pieces of VenueStream and a conversion; the kit
// owns the loops, the ending and the log lines' shape. Where the venue task
// runs on the strand the unified stream is asked for, the conversion runs
// inside the venue task instead (its tap): one task, one channel and one
// wake-up less per record, and the same ending.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "kit/sane_push.hpp"
#include "kit/stream/stream_client.hpp"
#include "vx_core/log/rate_limited.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/runtime/rehearsal.hpp"
#include "vx_core/sync/broadcast_wait.hpp"
#include "vx_core/sync/mpsc.hpp"
#include "vx_core/sync/tap.hpp"
#include "vx_core/utils/type_traits.hpp"
#include "vx_core/utils/utf8.hpp"

namespace vx_exchanges::kit::stream {

// The text a frame offers to the readers: a text frame's text, another
// frame's payload when it is UTF-8; none otherwise.
inline std::optional<std::string_view> frame_text(const Frame& frame) {
    const auto payload = frame.payload();
    if (frame.is_text() || vx_core::utils::is_valid_utf8(payload))
        return payload;
    return std::nullopt;
}

// The log lines of a venue task (runtime format texts; the first
// placeholder is always the client's name). An empty text is not logged.
struct VenueTexts {
    std::string_view target;
    vx_core::log::Level received_level = vx_core::log::Level::Info;
    std::string_view received;           // name, the message's description
    std::string_view forward_failed;     // name, the channel's error (warning)
    std::string_view receive_failed;     // name, the broadcast's error (error)
    std::string_view unreadable;         // the reader's error only (debug; see venue_task)
    std::string_view unsubscribing;      // name, the topics (info)
    std::string_view unsubscribe_failed; // name, the client's error (warning)
};

// The topics a stream forwards, as a select hook asks about them.
struct WantedTopics {
    const void* route = nullptr;
    bool (*wants)(const void* route, std::string_view topic) = nullptr;
    bool operator()(std::string_view topic) const { return wants(route, topic); }
};

// What a venue declares for one kind of stream.
template <typename Message>
struct VenueStream {
    VenueTexts texts;
    // The topic a frame belongs to, or none for answers and heartbeats.
    // May be left out where the topic is known only from the read record.
    std::optional<std::string_view> (*route)(std::string_view text) = nullptr;
    // The frame's text as the stream's record, or the reader's error.
    std::expected<Message, std::string> (*read)(std::string_view text) = nullptr;
    // Keeps the market's records of a message; false drops the message.
    bool (*keep)(Message& message) = nullptr;
    // The message as the received line shows it.
    std::string (*describe)(const Message& message) = nullptr;
    // Two ways for venues whose frames carry no ready topic text (none of
    // them drops the frame). compose_route builds the topic from several
    // members of the frame's text, in place of `route`, so frames of other
    // kinds are never read (OKX's "arg" object). topic_of takes it from the
    // read record, where the instrument sits inside the data (Gate.io's
    // channel and pair); a `route` may still sort out the kind first.
    std::optional<std::string> (*compose_route)(std::string_view text) = nullptr;
    std::optional<std::string> (*topic_of)(const Message& message) = nullptr;
    // For frames that carry records of several instruments (Gate.io's
    // account channels): keeps the records of the stream's topics; false
    // drops the message.
    bool (*select)(Message& message, const WantedTopics& wanted) = nullptr;
};

// A venue task's tap lets a converting stream over its records take each
// record straight from the task and hear when the task's connection ends
// (after the channel failed); a unified order stream's lets its consumer
// take each unified record straight from the conversion.
using vx_core::sync::Tap;
using vx_core::sync::tap_key;

inline constexpr std::string_view kClosedChannelText = "sending on a closed channel";
inline constexpr std::string_view kEndedBroadcastText = "channel closed";

namespace detail {

using vx_core::runtime::nothrow;

template <typename... Args>
void log_text(vx_core::log::Level level, std::string_view target, std::string_view text, Args&&... args) {
    if (text.empty())
        return;
    VX_LOG(level, target, fmt::runtime(text), std::forward<Args>(args)...);
}

// A signal that fires, on `executor` (the task's own), once `out`'s consumer
// has gone (or `out` failed): a task's waits for input bind its slot and end
// then. One operation for the task's life, rather than a race of two
// operations per item.
template <typename T>
std::shared_ptr<boost::asio::cancellation_signal> consumer_gone_signal(vx_core::sync::mpsc::UnboundedSender<T>& out,
                                                                       const boost::asio::any_io_executor& executor) {
    auto signal = std::make_shared<boost::asio::cancellation_signal>();
    out.closed(boost::asio::bind_executor(executor, [signal](boost::system::error_code) {
        signal->emit(boost::asio::cancellation_type::terminal);
    }));
    return signal;
}

inline std::string topics_text(const std::vector<SubscriptionMessage>& topics) {
    std::string out = "[";
    for (std::size_t i = 0; i < topics.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += vx_core::client::ws::messages::debug_string(topics[i]);
    }
    out += "]";
    return out;
}

} // namespace detail

// Runs `task` detached on `executor`, which must run one thing at a time (a
// strand or a lane): a task's wait is cancelled from the consumer's side
// through a signal that must not race the wait on another thread. A task
// that ends by an exception is logged, never swallowed.
inline void spawn_task(const boost::asio::any_io_executor& executor, std::string name, std::string_view target,
                       boost::asio::awaitable<void> task) {
    boost::asio::co_spawn(executor, std::move(task),
                          [name = std::move(name), target](std::exception_ptr failure) {
                              if (!failure)
                                  return;
                              try {
                                  std::rethrow_exception(failure);
                              } catch (const std::exception& error) {
                                  VX_ERROR(target, "[{}]: The stream task failed: {}", name, error.what());
                              } catch (...) {
                                  VX_ERROR(target, "[{}]: The stream task failed", name);
                              }
                          });
}

// The topics one venue stream forwards, with the leases that hold them on
// the client. A stream opened for some topics can take more later (the
// send_ operations of the market-data clients).
template <typename MB>
class StreamRoute {
public:
    void add(std::vector<std::string> texts, TopicLease<MB> lease) {
        std::lock_guard guard(mutex_);
        for (auto& text : texts)
            topics_.push_back(std::move(text));
        leases_.push_back(std::move(lease));
    }

    bool wants(std::string_view topic) const {
        std::lock_guard guard(mutex_);
        for (const auto& wanted : topics_)
            if (wanted == topic)
                return true;
        return false;
    }

    // The subscriptions the route holds now.
    std::vector<SubscriptionMessage> subscriptions() const {
        std::lock_guard guard(mutex_);
        std::vector<SubscriptionMessage> out;
        for (const auto& lease : leases_)
            out.insert(out.end(), lease.topics().begin(), lease.topics().end());
        return out;
    }

    // Every lease given back without a request: the connection has ended.
    void forget_all() {
        std::vector<TopicLease<MB>> leases;
        std::lock_guard guard(mutex_);
        leases = std::move(leases_);
        leases_.clear();
        topics_.clear();
    }

    // Every lease handed back; the first failure is returned.
    boost::asio::awaitable<std::expected<void, ExchangeClientError>> release_all() {
        std::vector<TopicLease<MB>> leases;
        {
            std::lock_guard guard(mutex_);
            leases = std::move(leases_);
            leases_.clear();
            topics_.clear();
        }
        std::expected<void, ExchangeClientError> result;
        for (auto& lease : leases) {
            auto one = co_await lease.release();
            if (!one && result)
                result = std::unexpected(std::move(one.error()));
        }
        co_return result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> topics_;
    std::vector<TopicLease<MB>> leases_;
};

// Forwards the frames of the route's topics that read as Message and pass
// the market's filter, until the consumer goes; then releases the route's
// leases (unsubscribing the topics nobody else holds). When the connection
// ends first, the channel ends with the connection's error.
template <typename MB, typename Message>
boost::asio::awaitable<void> venue_task(std::string name, VenueStream<Message> spec,
                                        std::shared_ptr<StreamRoute<MB>> route,
                                        vx_core::sync::broadcast_wait::Receiver<Frame> frames,
                                        vx_core::sync::mpsc::UnboundedSender<Message> out,
                                        std::shared_ptr<StreamClient<MB>> client,
                                        std::shared_ptr<Tap<Message>> tap) {
    using vx_core::log::Level;
    const auto& texts = spec.texts;
    // A record of a wanted topic that cannot be read is a venue speaking
    // otherwise than we read it: never dropped in silence, yet a venue that
    // sends many cannot flood the log.
    vx_core::log::RateLimited unreadable(Level::Warn, texts.target);
    // The last wanted frame read again while a busy polling lane idles, and
    // converted by a unified stream that takes its records here.
    vx_core::runtime::ReadRehearsal rehearsed(
        [read = spec.read, keep = spec.keep, weak_tap = std::weak_ptr<Tap<Message>>(tap)](std::string_view text) {
            auto message = read(text);
            if (!message || (keep && !keep(*message)))
                return;
            if (const auto held = weak_tap.lock(); held && held->rehearse)
                held->rehearse(std::move(*message));
        });
    const auto handle = [&](const Frame& frame) {
        vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::VenueFrame);
        const auto text = frame_text(frame);
        if (!text)
            return;
        // The topic the frame was routed by, when the venue names it before
        // reading (a view into the frame's text, or into `composed`).
        std::optional<std::string> composed;
        std::optional<std::string_view> routed;
        if (spec.compose_route) {
            composed = spec.compose_route(*text);
            if (!composed || !route->wants(*composed))
                return;
            routed = *composed;
        } else if (spec.route) {
            routed = spec.route(*text);
            if (!routed || !route->wants(*routed))
                return;
        }
        auto message = spec.read(*text);
        if (!message) {
            // Without a route every frame is read, answers and heartbeats too:
            // a failure there says only that the frame is no record.
            if (!routed)
                detail::log_text(Level::Debug, texts.target, texts.unreadable, message.error());
            else
                unreadable.log([&] {
                    return fmt::format("[{}]: Unreadable record on channel {}: {}", name, *routed, message.error());
                });
            return;
        }
        if (spec.topic_of) {
            const auto topic = spec.topic_of(*message);
            if (!topic || !route->wants(*topic))
                return;
        }
        if (spec.select) {
            const WantedTopics wanted{route.get(), [](const void* r, std::string_view topic) {
                                          return static_cast<const StreamRoute<MB>*>(r)->wants(topic);
                                      }};
            if (!spec.select(*message, wanted))
                return;
        }
        if (spec.keep && !spec.keep(*message))
            return;
        if (!texts.received.empty() && vx_core::log::enabled(texts.received_level, texts.target))
            detail::log_text(texts.received_level, texts.target, texts.received, name, spec.describe(*message));
        if (tap->take)
            tap->take(std::move(*message));
        else if (!out.send(std::move(*message)))
            detail::log_text(Level::Warn, texts.target, texts.forward_failed, name, kClosedChannelText);
        rehearsed.remember(*text); // after the record went on its way
    };

    // The connection is gone: nothing more will come, and there is nothing
    // to unsubscribe from.
    const auto connection_ended = [&] {
        const auto why = client->ended_text();
        detail::log_text(Level::Error, texts.target, texts.receive_failed, name, why);
        out.fail(why);
        route->forget_all();
        // The consumer hears of the end once, after the tap let go.
        auto ended = std::exchange(tap->ended, nullptr);
        tap->release();
        if (ended)
            ended();
    };
    const auto executor = co_await boost::asio::this_coro::executor;
    const auto gone = detail::consumer_gone_signal(out, executor);
    while (!out.is_closed()) {
        // What is already there goes first, without a wait per frame.
        auto ready = frames.try_recv();
        if (ready) {
            handle(*ready);
            continue;
        }
        if (ready.error().is_closed()) {
            connection_ended();
            co_return;
        }
        // Into a local first: g++ 12 destroys a co_await's temporaries twice
        // when structured bindings take them directly. A frame the client
        // reads on this task's lane is handled inside that read (the reader
        // is between frames then): a trip through the lane's queue less.
        auto next = co_await frames.recv_in_sender(&vx_core::runtime::resumes_here,
                                                   boost::asio::bind_cancellation_slot(gone->slot(), detail::nothrow));
        auto& [error, frame] = next;
        if (error)
            continue; // cancelled when the consumer went: the loop's condition ends it
        if (!frame) {
            connection_ended();
            co_return;
        }
        handle(*frame);
    }
    tap->release();
    detail::log_text(Level::Info, texts.target, texts.unsubscribing, name, detail::topics_text(route->subscriptions()));
    auto released = co_await route->release_all();
    if (!released)
        detail::log_text(Level::Warn, texts.target, texts.unsubscribe_failed, name,
                         vx_core::client::ws::exchange_client::to_string(released.error()));
}

// The log lines of a unified task.
struct UnifiedTexts {
    std::string_view target;
    vx_core::log::Level forward_level = vx_core::log::Level::Warn;
    std::string_view forward_failed; // name, the channel's error
    std::string_view upstream_ended; // name only (error)
    std::string_view consumer_gone;  // name only (error)
};

namespace detail {

// One unified record on its way to the consumer: refused when its numbers
// make no sense, else straight to the consumer where it takes records from
// the tap, else into the channel.
template <typename Out>
void forward_one(std::type_identity_t<Out>&& item, const std::string& name, const UnifiedTexts& texts,
                 vx_core::log::RateLimited& refused, vx_core::sync::mpsc::UnboundedSender<Out>& out,
                 const std::shared_ptr<Tap<Out>>& tap) {
    if constexpr (CheckedPush<Out>) {
        if (!take_push(refused, name, item))
            return;
    }
    if (tap && tap->take) {
        tap->take(std::move(item));
        return;
    }
    if (!out.send(std::move(item)))
        log_text(texts.forward_level, texts.target, texts.forward_failed, name, kClosedChannelText);
}

// A unified stream's step: converts a venue record into the unified records
// it yields (a range, or an optional for a record that makes at most one;
// the conversion logs its own failures) and forwards them.
template <typename In, typename Out, typename Convert>
class UnifiedForward {
public:
    UnifiedForward(std::string name, UnifiedTexts texts, vx_core::sync::mpsc::UnboundedSender<Out> out,
                   Convert convert, std::shared_ptr<Tap<Out>> out_tap = nullptr)
        : name_(std::move(name)), texts_(texts), out_(std::move(out)), convert_(std::move(convert)),
          out_tap_(std::move(out_tap)) {}

    void operator()(In&& message) {
        vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::UnifiedRecord);
        auto converted = convert_(name_, std::move(message));
        if constexpr (vx_core::utils::is_optional_v<decltype(converted)>) {
            if (converted)
                send(std::move(*converted));
        } else {
            for (auto& item : converted)
                send(std::move(item));
        }
    }

    // A rehearsal's conversion: the records it yields are dropped, and the
    // log leaves out whatever it would write (as it does for any rehearsal).
    void rehearse(In&& message) { (void)convert_(name_, std::move(message)); }

    // The upstream ended: a failed one fails the consumer's channel with the
    // same reason.
    void upstream_ended(std::optional<std::string> why) {
        log_text(vx_core::log::Level::Error, texts_.target, texts_.upstream_ended, name_);
        if (why)
            out_.fail(std::move(*why));
    }
    void consumer_gone() const { log_text(vx_core::log::Level::Error, texts_.target, texts_.consumer_gone, name_); }

    vx_core::sync::mpsc::UnboundedSender<Out>& out() noexcept { return out_; }

private:
    void send(Out&& item) { forward_one(std::move(item), name_, texts_, refused_, out_, out_tap_); }

    std::string name_;
    UnifiedTexts texts_;
    vx_core::sync::mpsc::UnboundedSender<Out> out_;
    Convert convert_;
    // The consumer's way in, when it runs where this does (see Tap).
    std::shared_ptr<Tap<Out>> out_tap_;
    // A push whose numbers make no sense never reaches the consumer.
    vx_core::log::RateLimited refused_{vx_core::log::Level::Warn, kPushTarget};
};

// A unified stream run inside the venue task that feeds it: what the task
// queued before goes first, then the task hands each record over itself.
// The consumer going drops the venue receiver, which ends the venue task as
// it would end for any consumer.
template <typename In, typename Out, typename Convert>
class TappedUnified : public std::enable_shared_from_this<TappedUnified<In, Out, Convert>> {
public:
    TappedUnified(std::string name, UnifiedTexts texts, vx_core::sync::mpsc::UnboundedSender<Out> out,
                  Convert convert, vx_core::sync::mpsc::Receiver<In> upstream, std::shared_ptr<Tap<Out>> out_tap)
        : forward_(std::move(name), texts, std::move(out), std::move(convert), std::move(out_tap)),
          upstream_(std::move(upstream)) {}

    // On the venue task's strand.
    void start(const std::shared_ptr<Tap<In>>& tap) {
        for (;;) {
            if (forward_.out().is_closed()) {
                forward_.consumer_gone();
                upstream_.reset();
                return;
            }
            auto ready = upstream_->try_recv();
            if (!ready) {
                if (ready.error().is_closed()) {
                    end_upstream();
                    return;
                }
                break;
            }
            forward_(std::move(*ready));
        }
        auto self = this->shared_from_this();
        tap->take = [self](In&& message) { self->forward_(std::move(message)); };
        tap->ended = [self] { self->end_upstream(); };
        tap->rehearse = [self](In&& message) { self->forward_.rehearse(std::move(message)); };
        forward_.out().closed(boost::asio::bind_executor(
            tap->executor, [weak = this->weak_from_this(), weak_tap = std::weak_ptr<Tap<In>>(tap)](auto&&...) {
                if (auto alive = weak.lock())
                    alive->consumer_gone(weak_tap.lock());
            }));
    }

private:
    void end_upstream() {
        if (!upstream_)
            return;
        forward_.upstream_ended(upstream_->failure());
        upstream_.reset();
    }
    void consumer_gone(const std::shared_ptr<Tap<In>>& tap) {
        if (!upstream_)
            return; // the upstream ended first
        forward_.consumer_gone();
        upstream_.reset();
        if (tap)
            tap->release();
    }

    UnifiedForward<In, Out, Convert> forward_;
    std::optional<vx_core::sync::mpsc::Receiver<In>> upstream_;
};

} // namespace detail

// Converts each venue record into the unified records it yields (a range,
// or an optional for a record that makes at most one; the conversion logs
// its own failures) and forwards them, until the consumer goes; the venue
// channel closes with it. An ended upstream ends the task, so the consumer
// sees the end of the stream; one that failed fails the consumer's channel
// with the same reason.
template <typename In, typename Out, typename Convert>
boost::asio::awaitable<void> unified_task(std::string name, UnifiedTexts texts, vx_core::sync::mpsc::Receiver<In> in,
                                          vx_core::sync::mpsc::UnboundedSender<Out> out, Convert convert,
                                          std::shared_ptr<Tap<Out>> out_tap = nullptr) {
    detail::UnifiedForward<In, Out, Convert> forward(std::move(name), texts, std::move(out), std::move(convert),
                                                     std::move(out_tap));
    const auto executor = co_await boost::asio::this_coro::executor;
    const auto gone = detail::consumer_gone_signal(forward.out(), executor);
    while (!forward.out().is_closed()) {
        auto ready = in.try_recv();
        if (ready) {
            forward(std::move(*ready));
            continue;
        }
        if (ready.error().is_closed()) {
            forward.upstream_ended(in.failure());
            co_return;
        }
        auto next = co_await in.recv(boost::asio::bind_cancellation_slot(gone->slot(), detail::nothrow));
        auto& [error, message] = next;
        if (error)
            continue; // cancelled when the consumer went: the loop's condition ends it
        if (!message) {
            forward.upstream_ended(in.failure());
            co_return;
        }
        forward(std::move(*message));
    }
    forward.consumer_gone();
}

// A unified stream over `upstream` into `out`: inside the venue task that
// feeds it when that task runs on `executor`, else as a unified task there.
// With `out_tap` (tied to `out`'s channel, on `executor`), a consumer there
// may take the records straight from it.
template <typename In, typename Out, typename Convert>
void run_unified(const boost::asio::any_io_executor& executor, std::string name, UnifiedTexts texts,
                 vx_core::sync::mpsc::Receiver<In> upstream, vx_core::sync::mpsc::UnboundedSender<Out> out,
                 Convert convert, std::shared_ptr<Tap<Out>> out_tap = nullptr) {
    auto tap = std::static_pointer_cast<Tap<In>>(upstream.attachment(&tap_key<In>));
    if (!tap || tap->executor != executor) {
        const auto target = texts.target;
        spawn_task(executor, name, target,
                   unified_task<In, Out, Convert>(std::move(name), texts, std::move(upstream), std::move(out),
                                                  std::move(convert), std::move(out_tap)));
        return;
    }
    auto tapped = std::make_shared<detail::TappedUnified<In, Out, Convert>>(
        std::move(name), texts, std::move(out), std::move(convert), std::move(upstream), std::move(out_tap));
    boost::asio::dispatch(executor, [tapped = std::move(tapped), tap = std::move(tap)] { tapped->start(tap); });
}

template <typename MB>
    requires NamesTopics<MB>
std::vector<std::string> topic_texts(const MB& builder, const std::vector<SubscriptionMessage>& topics) {
    std::vector<std::string> texts;
    texts.reserve(topics.size());
    for (const auto& topic : topics)
        texts.push_back(builder.topic_text(topic));
    return texts;
}

// The streams of one kind that a client has open, so that more topics can
// be added to the latest of them.
template <typename MB>
class OpenStreams {
public:
    void remember(const std::shared_ptr<StreamRoute<MB>>& route) {
        std::lock_guard guard(mutex_);
        std::erase_if(routes_, [](const auto& weak) { return weak.expired(); });
        routes_.push_back(route);
    }
    std::shared_ptr<StreamRoute<MB>> latest() const {
        std::lock_guard guard(mutex_);
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
            if (auto route = it->lock())
                return route;
        return nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<StreamRoute<MB>>> routes_;
};

namespace detail {

// Starts the venue task of a route on the connection's strand, its channel
// carrying the task's tap; returns the channel's receiver.
template <typename MB, typename Message>
vx_core::sync::mpsc::Receiver<Message> start_venue_task(std::shared_ptr<StreamClient<MB>> client, std::string name,
                                                        VenueStream<Message> spec,
                                                        std::shared_ptr<StreamRoute<MB>> route,
                                                        vx_core::sync::broadcast_wait::Receiver<Frame> frames) {
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<Message>();
    const auto target = spec.texts.target;
    const auto executor = client->executor();
    auto tap = std::make_shared<Tap<Message>>(Tap<Message>{executor, nullptr, nullptr});
    sender.attach(&tap_key<Message>, tap);
    spawn_task(executor, name, target,
               venue_task<MB, Message>(name, std::move(spec), std::move(route), std::move(frames), std::move(sender),
                                       std::move(client), std::move(tap)));
    return std::move(receiver);
}

} // namespace detail

// Opens one venue stream: takes the topics on the client, a receiver of its
// frames, and starts the venue task. Fails with the client's error (a
// refusal carries the venue's text); nothing is left running then.
template <typename MB, typename Message>
    requires NamesTopics<MB>
boost::asio::awaitable<std::expected<vx_core::sync::mpsc::Receiver<Message>, ExchangeClientError>> open_venue_stream(
    std::shared_ptr<StreamClient<MB>> client, std::string name, VenueStream<Message> spec,
    std::vector<SubscriptionMessage> topics, OpenStreams<MB>* open = nullptr) {
    auto texts = topic_texts(client->builder(), topics);
    // The receiver first: frames that arrive while the subscription is
    // being confirmed belong to the stream too.
    auto frames = client->incoming();
    auto lease = co_await client->acquire(std::move(topics));
    if (!lease)
        co_return std::unexpected(std::move(lease.error()));
    auto route = std::make_shared<StreamRoute<MB>>();
    route->add(std::move(texts), std::move(*lease));
    if (open != nullptr)
        open->remember(route);
    co_return detail::start_venue_task<MB, Message>(std::move(client), std::move(name), std::move(spec),
                                                    std::move(route), std::move(frames));
}

// Opens one venue stream over frames the connection gets unasked (a
// user-data stream pushes every account event once it is open): the route
// is the given topic texts, nothing is subscribed and nothing given back.
template <typename MB, typename Message>
    requires NamesTopics<MB>
vx_core::sync::mpsc::Receiver<Message> open_unasked_stream(const std::shared_ptr<StreamClient<MB>>& client,
                                                           std::string name, VenueStream<Message> spec,
                                                           std::vector<std::string> texts) {
    auto frames = client->incoming();
    auto route = std::make_shared<StreamRoute<MB>>();
    route->add(std::move(texts), client->hold());
    return detail::start_venue_task<MB, Message>(client, std::move(name), std::move(spec), std::move(route),
                                                 std::move(frames));
}

// Subscribes more topics for the latest open stream of a kind; with none
// open there is nobody to deliver to, and the topics are given back.
template <typename MB>
    requires NamesTopics<MB>
boost::asio::awaitable<std::expected<void, ExchangeClientError>> add_topics(std::shared_ptr<StreamClient<MB>> client,
                                                                            OpenStreams<MB>& open,
                                                                            std::vector<SubscriptionMessage> topics) {
    auto texts = topic_texts(client->builder(), topics);
    auto lease = co_await client->acquire(std::move(topics));
    if (!lease)
        co_return std::unexpected(std::move(lease.error()));
    if (auto route = open.latest()) {
        route->add(std::move(texts), std::move(*lease));
        co_return std::expected<void, ExchangeClientError>();
    }
    auto released = co_await lease->release();
    co_return released;
}

// A unified stream over an opened venue stream (on the venue task's
// executor); returns the unified receiver.
template <typename Out, typename In, typename Convert>
vx_core::sync::mpsc::Receiver<Out> start_unified(const boost::asio::any_io_executor& executor, std::string name,
                                                 UnifiedTexts texts, vx_core::sync::mpsc::Receiver<In> upstream,
                                                 Convert convert) {
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<Out>();
    run_unified<In, Out, Convert>(executor, std::move(name), texts, std::move(upstream), std::move(sender),
                                  std::move(convert));
    return std::move(receiver);
}

} // namespace vx_exchanges::kit::stream
