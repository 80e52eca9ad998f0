#include "vx_core/client/ws/detail/reconnecting_stream.hpp"

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "vx_core/client/host_override.hpp"
#include "vx_core/client/ws/detail/backoff.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/utils/duration_text.hpp"

// g++ 12 takes the coroutine frame's sized delete of Asio's awaitables for a
// mismatch with its operator new (a false positive of that compiler).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace vx_core::client::ws::detail {

namespace {

namespace asio = boost::asio;
using models::Frame;

constexpr std::string_view kStreamTarget = "vx_core::client::ws::reconnecting_stream";
constexpr std::string_view kClientTarget = "vx_core::client::ws::exchange_client";
constexpr std::string_view kAlreadyClosedText = "Trying to work with closed connection";
using vx_core::runtime::nothrow;

std::string debug_text(const IoError& error) {
    return fmt::format("IoError {{ category: \"{}\", value: {}, message: \"{}\" }}", error.code.category().name(),
                       error.code.value(), error.text());
}

// A failed attempt as error texts show it: which stream, where to (one
// venue's streams differ only in their paths) and why.
std::string attempt_text(const std::string& name, const std::string& endpoint, const IoError& error) {
    const std::string address = shown_address(endpoint);
    if (name.empty())
        return fmt::format("{}: {}", address, error.text());
    return fmt::format("{} at {}: {}", name, address, error.text());
}

// A failed attempt: its text for error values and its diagnostic form for
// the log.
struct ConnectFailure {
    std::string text;
    std::string debug;
    bool no_address = false; // the address could not be had at all
};

// "closed by the venue (1001 going away)"
std::string closed_by_peer_text(const Frame& frame) {
    if (!frame.close_code())
        return "closed by the venue";
    if (frame.payload().empty())
        return fmt::format("closed by the venue ({})", *frame.close_code());
    return fmt::format("closed by the venue ({} {})", *frame.close_code(), models::display_text(frame));
}

std::uint64_t random_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace

struct ReconnectingStream::State {
    enum class Phase : std::uint8_t {
        Connected,
        Lost,         // a protocol error (or the client) ended the link; the next call reconnects
        Reconnecting, // one call is re-establishing the link, the others wait
        Closing,      // our close is under way
        Closed,       // for good
    };

    State(asio::any_io_executor strand, Config config_)
        : config(std::move(config_)),
          changed(strand, std::chrono::steady_clock::time_point::max()),
          delay(strand),
          executor(std::move(strand)) {}

    Config config;
    asio::steady_timer changed; // waiters wake when it is cancelled
    asio::steady_timer delay;   // the wait before a reconnection attempt
    asio::any_io_executor executor;
    // Calls that await an operation keep their own reference, so a link
    // dropped by the other half outlives the operations still pending on it.
    std::shared_ptr<Connection> connection;
    std::function<void(const Frame&)> control_observer;
    Phase phase = Phase::Closed;
    std::uint64_t generation = 0; // bumped with every new connection
    bool shut_down = false;
    // The waits between attempts, kept across reconnections until a
    // connection settles: a venue that lets the link up and then refuses it
    // (or closes it at once) is retried with growing waits, not in a loop.
    std::optional<Backoff> backoff;
    std::string lost_cause; // why the client dropped the link, for the log
    // Attempts in a row whose address could not be had, and since when.
    std::uint64_t address_failures = 0;
    std::chrono::steady_clock::time_point address_failing_since{};
    std::string given_up;

    bool ended() const noexcept { return shut_down || phase == Phase::Closing || phase == Phase::Closed; }

    void notify() { changed.cancel(); }

    asio::awaitable<void> wait_for_change() { co_await changed.async_wait(nothrow); }

    void drop_connection() {
        if (connection) {
            connection->abort();
            connection.reset();
        }
    }

    void install(std::unique_ptr<Connection> fresh) {
        connection = std::move(fresh);
        connection->set_control_observer([this](const Frame& frame) {
            if (control_observer)
                control_observer(frame);
        });
        ++generation;
        phase = Phase::Connected;
    }

    asio::awaitable<std::expected<std::unique_ptr<Connection>, ConnectFailure>> establish() {
        auto endpoint = co_await config.endpoint();
        if (!endpoint) {
            VX_ERROR(kClientTarget, "[{}] Failed to build the websocket address: {}", config.name,
                     endpoint.error().message());
            co_return std::unexpected(
                ConnectFailure{endpoint.error().message(), endpoint.error().debug_string(), true});
        }
        // A broken override list leaves the real venue's host in place of the
        // fake's: no address to dial.
        if (auto fault = host_overrides_fault()) {
            VX_ERROR(kClientTarget, "[{}] {}", config.name, *fault);
            co_return std::unexpected(ConnectFailure{*fault, *fault, true});
        }
        const std::string address = loggable_address(*endpoint);
        VX_INFO(kClientTarget, "[{}] Establishing websocket connection with '{}'", config.name, address);
        auto connection_ = co_await config.connector->connect(*endpoint, executor);
        if (!connection_) {
            VX_ERROR(kClientTarget, "[{}] (establish) Failed to connect to the websocket server at {}", config.name,
                     address);
            co_return std::unexpected(
                ConnectFailure{attempt_text(config.name, *endpoint, connection_.error()), debug_text(connection_.error())});
        }
        co_return std::move(*connection_);
    }

    // Re-establishes the link lost during generation `seen`; when another
    // call is already at it (or done with it), waits for that instead.
    asio::awaitable<void> reconnect(std::uint64_t seen, std::string cause) {
        if (phase == Phase::Reconnecting) {
            co_await wait_for_change();
            co_return;
        }
        if (seen != generation || (phase != Phase::Connected && phase != Phase::Lost))
            co_return;
        if (shut_down) {
            phase = Phase::Closed;
            drop_connection();
            notify();
            co_return;
        }
        if (phase == Phase::Lost && !lost_cause.empty())
            cause = std::move(lost_cause);
        lost_cause.clear();
        phase = Phase::Reconnecting;
        drop_connection();
        VX_WARN(kClientTarget, "[{}] Websocket connection lost: {}; reconnecting", config.name, cause);
        config.options.on_disconnect();

        if (!backoff) {
            const auto schedule = config.options.retry_schedule ? config.options.retry_schedule()
                                                                : std::vector<std::chrono::milliseconds>{};
            backoff.emplace(schedule, config.options.max_backoff,
                            config.jitter_seed != 0 ? config.jitter_seed + generation : random_seed());
        }
        for (std::uint64_t attempt = 1; !shut_down; ++attempt) {
            const auto wait = backoff->next();
            VX_DEBUG(kStreamTarget, "[{}] Will perform reconnect attempt #{} in {}.", config.name, attempt,
                     utils::debug_duration(wait));
            delay.expires_after(wait);
            co_await delay.async_wait(nothrow);
            if (shut_down)
                break;
            VX_DEBUG(kStreamTarget, "[{}] Attempting reconnect #{} now.", config.name, attempt);
            auto fresh = co_await establish();
            if (shut_down) {
                if (fresh)
                    (*fresh)->abort();
                break;
            }
            if (fresh) {
                address_failures = 0;
                install(std::move(*fresh));
                VX_INFO(kClientTarget, "[{}] Websocket connection re-established (attempt #{})", config.name, attempt);
                // The login and the stored subscriptions are queued before
                // anything of the new link is read.
                config.options.on_connect();
                notify();
                co_return;
            }
            VX_DEBUG(kStreamTarget, "[{}] Reconnect attempt #{} failed: {}", config.name, attempt, fresh.error().debug);
            config.options.on_connect_fail();
            if (gave_up_on_address(fresh.error()))
                break;
        }
        phase = Phase::Closed;
        notify();
    }

    // Counts an attempt whose address could not be had; true once that has
    // lasted the refusal limit, with the reason kept. A venue that hands out
    // the address but then cannot be reached is retried for ever, as a
    // dropped link is.
    bool gave_up_on_address(const ConnectFailure& failure) {
        if (!failure.no_address) {
            address_failures = 0;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (address_failures++ == 0)
            address_failing_since = now;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - address_failing_since);
        if (spent < config.options.refusal_limit)
            return false;
        given_up = fmt::format("refused {} times in a row over {}; last: {}", address_failures,
                               utils::debug_duration(spent), failure.text);
        return true;
    }

    // A protocol error: the link is finished, the next call reconnects.
    void lose(std::uint64_t seen) {
        if (seen != generation || phase != Phase::Connected)
            return;
        drop_connection();
        phase = Phase::Lost;
    }
};

ReconnectingStream::ReconnectingStream(asio::any_io_executor strand, Config config)
    : state_(std::make_unique<State>(std::move(strand), std::move(config))) {
    if (!state_->config.connector)
        state_->config.connector = make_tls_connector();
}

ReconnectingStream::~ReconnectingStream() {
    if (state_)
        state_->drop_connection();
}

asio::awaitable<std::expected<std::shared_ptr<ReconnectingStream>, std::string>> ReconnectingStream::connect(
    asio::any_io_executor strand, Config config) {
    auto stream = std::make_shared<ReconnectingStream>(strand, std::move(config));
    auto connected = co_await stream->connect_first();
    if (!connected)
        co_return std::unexpected(std::move(connected.error()));
    co_return stream;
}

asio::awaitable<std::expected<void, std::string>> ReconnectingStream::connect_first() {
    State& state = *state_;
    const auto& options = state.config.options;
    const auto waits = options.retry_schedule ? options.retry_schedule() : std::vector<std::chrono::milliseconds>{};
    for (std::size_t attempt = 0;; ++attempt) {
        auto connection = co_await state.establish();
        if (connection) {
            VX_DEBUG(kStreamTarget, "Initial connection succeeded.");
            state.install(std::move(*connection));
            options.on_connect();
            co_return std::expected<void, std::string>();
        }
        VX_ERROR(kStreamTarget, "Connection failed due to: {}.", connection.error().debug);
        options.on_connect_fail();
        if (options.give_up_on_first_failure) {
            VX_ERROR(kStreamTarget, "Bailing after initial connection failure.");
            co_return std::unexpected(std::move(connection.error().text));
        }
        if (attempt >= waits.size()) {
            VX_ERROR(kStreamTarget, "No more re-connect retries remaining. Never able to establish initial connection.");
            co_return std::unexpected(std::move(connection.error().text));
        }
        VX_DEBUG(kStreamTarget, "Will re-perform initial connect attempt #{} in {}.", attempt + 1,
                 utils::debug_duration(waits[attempt]));
        state.delay.expires_after(waits[attempt]);
        co_await state.delay.async_wait(nothrow);
        VX_DEBUG(kStreamTarget, "Attempting reconnect #{} now.", attempt + 1);
    }
}

asio::awaitable<ReconnectingStream::ReadResult> ReconnectingStream::read() {
    using Phase = State::Phase;
    State& state = *state_;
    for (;;) {
        if (state.ended())
            co_return ReadResult{};
        if (state.phase == Phase::Reconnecting) {
            co_await state.wait_for_change();
            continue;
        }
        if (state.phase == Phase::Lost) {
            co_await state.reconnect(state.generation, "the previous read failed");
            continue;
        }
        const auto connection = state.connection;
        const std::uint64_t seen = state.generation;
        auto result = co_await connection->read();
        if (state.ended())
            co_return ReadResult{};
        if (seen != state.generation)
            continue; // the writer replaced the link meanwhile
        if (result) {
            if (!result->is_close())
                co_return ReadResult{ReadResult::Kind::Frame, std::move(*result), {}};
            // Venues close for maintenance and load balancing (1001 "going
            // away"): the link is re-established like a dropped one. Only
            // our own close (ended above) ends the stream.
            co_await state.reconnect(seen, closed_by_peer_text(*result));
            continue;
        }
        if (result.error().connection_lost) {
            co_await state.reconnect(seen, result.error().text());
            continue;
        }
        state.lose(seen);
        co_return ReadResult{ReadResult::Kind::Error, Frame::close(), result.error().text()};
    }
}

asio::awaitable<std::expected<void, ReconnectingStream::WriteError>> ReconnectingStream::write(Frame frame,
                                                                                               Link link) {
    using Phase = State::Phase;
    State& state = *state_;
    const std::uint64_t bound = state.generation;
    for (;;) {
        if (state.ended())
            co_return std::unexpected(WriteError{WriteError::Kind::Stopped, std::string(kAlreadyClosedText)});
        if (link == Link::Current && (state.phase != Phase::Connected || state.generation != bound))
            co_return std::unexpected(WriteError{WriteError::Kind::LinkGone, "its link went away"});
        if (state.phase == Phase::Reconnecting) {
            co_await state.wait_for_change();
            continue;
        }
        if (state.phase == Phase::Lost) {
            co_await state.reconnect(state.generation, "the previous read failed");
            continue;
        }
        const auto connection = state.connection;
        const std::uint64_t seen = state.generation;
        auto result = co_await connection->write(frame);
        if (result)
            co_return std::expected<void, WriteError>();
        if (state.ended())
            co_return std::unexpected(WriteError{WriteError::Kind::Stopped, result.error().text()});
        if (seen != state.generation)
            continue; // the link went away under the send: it goes out on the new one
        if (result.error().connection_lost) {
            co_await state.reconnect(seen, result.error().text());
            continue;
        }
        state.lose(seen);
        co_return std::unexpected(WriteError{WriteError::Kind::Failed, result.error().text()});
    }
}

asio::awaitable<std::expected<void, IoError>> ReconnectingStream::close() {
    using Phase = State::Phase;
    State& state = *state_;
    switch (state.phase) {
    case Phase::Connected: {
        state.phase = Phase::Closing;
        const auto connection = state.connection;
        auto result = co_await connection->close();
        state.drop_connection();
        state.phase = Phase::Closed;
        state.notify();
        co_return result;
    }
    case Phase::Lost:
        state.phase = Phase::Closed;
        state.notify();
        co_return std::expected<void, IoError>();
    case Phase::Reconnecting:
        // Nothing to close between two links; the reconnection stops.
        shutdown();
        co_return std::expected<void, IoError>();
    case Phase::Closing:
    case Phase::Closed:
        break;
    }
    co_return std::expected<void, IoError>();
}

void ReconnectingStream::shutdown() {
    State& state = *state_;
    if (state.shut_down)
        return;
    state.shut_down = true;
    state.delay.cancel();
    state.notify();
}

bool ReconnectingStream::is_shut_down() const noexcept { return state_->shut_down; }

void ReconnectingStream::drop(std::string cause) {
    State& state = *state_;
    if (state.phase != State::Phase::Connected)
        return;
    state.lost_cause = std::move(cause);
    state.lose(state.generation);
}

void ReconnectingStream::settle() { state_->backoff.reset(); }

void ReconnectingStream::set_control_observer(std::function<void(const Frame&)> observer) {
    state_->control_observer = std::move(observer);
}

std::uint64_t ReconnectingStream::connections() const noexcept { return state_->generation; }

const std::string& ReconnectingStream::given_up() const noexcept { return state_->given_up; }

} // namespace vx_core::client::ws::detail
