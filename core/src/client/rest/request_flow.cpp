#include "vx_core/client/rest/detail/request_flow.hpp"

#include <chrono>
#include <exception>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <fmt/format.h>

#include "transport.hpp"
#include "vx_core/domain/exchanges/common/exchange_error_handler.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/await_on.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/runtime/rehearsing.hpp"
#include "vx_core/utils/duration_text.hpp"

namespace vx_core::client::rest::detail {

namespace {

namespace asio = boost::asio;
using domain::exchanges::common::ExchangeError;
using domain::exchanges::common::ExchangeErrorHandlerBase;

// The target of the loop's own warnings.
constexpr std::string_view kLoopTarget = "vx_core::client::rest::exchange_client";
constexpr std::uint8_t kAttempts = 5;

using vx_core::runtime::nothrow;

asio::awaitable<bool> cancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// What the attempts end with.
struct LoopOutcome {
    SendOutcome outcome;
};

// At most five attempts, 20 ms apart. A GET is sent again after any failure
// to get a reply. The other methods change state on the exchange, so they are
// sent again only when the failure proves the request never left: a request
// written on a connection that then broke may have placed an order already.
// What the transport refuses without sending (an address it does not serve,
// a rehearsal) it would refuse again: tried once.

asio::awaitable<LoopOutcome> attempts(const std::shared_ptr<common::Client>& client, const RequestPlan& plan,
                                      BuildAttempt build, const ExchangeErrorHandlerBase& logger) {
    const auto executor = co_await asio::this_coro::executor;
    const std::string_view operation = plan.operation.name();
    const std::string_view logged_body =
        plan.operation.bodies_are_secret() && !plan.body_text.empty() ? common::kHiddenBody : plan.body_text;
    const bool only_unsent = plan.method != common::HTTPMethod::Get;

    for (std::uint8_t remaining = kAttempts;;) {
        --remaining;
        auto headers = build();
        if (!headers)
            co_return LoopOutcome{BuildFailed{std::move(headers.error())}};
        headers->push_back(common::Header{"connection", "keep-alive"});
        // A rehearsal's request line is left out by the log itself.
        logger.request_log(operation, plan.request_id, plan.start_time, logged_body, plan.uri.path());

        vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::AttemptSend);
        auto reply = co_await send(*client, OutgoingRequest{plan.method, plan.uri, *headers, plan.body},
                                   plan.limits.max_body_bytes);
        if (reply)
            co_return LoopOutcome{std::move(*reply)};
        TransportError failure = std::move(reply.error());
        // Abandoned (time limit or caller): nothing more is written.
        if (co_await cancelled())
            co_return LoopOutcome{std::move(failure)};
        // A reply came; only its body broke. Not a send failure.
        if (failure.stage == TransportError::Stage::ReadBody || remaining == 0)
            co_return LoopOutcome{std::move(failure)};
        // A rehearsal's warning is left out by the log itself.
        VX_WARN(kLoopTarget, "REQUEST: [{}] Failed to send request: {}", operation, debug_string(failure));
        if (failure.stage == TransportError::Stage::Refused)
            co_return LoopOutcome{std::move(failure)};
        if (only_unsent && failure.may_have_reached_server()) {
            VX_WARN(kLoopTarget, "REQUEST: [{}] not sent again: the {} request may have reached the server",
                    operation, common::as_str(plan.method));
            co_return LoopOutcome{std::move(failure)};
        }
        VX_WARN(kLoopTarget, "REQUEST: [{}] {} retries remaining", operation, static_cast<unsigned>(remaining));

        asio::steady_timer pause(executor, plan.limits.retry_pause);
        co_await pause.async_wait(nothrow);
        if (co_await cancelled())
            co_return LoopOutcome{std::move(failure)};
    }
}

// A body in byte-string form, b"...": printable ASCII as it is, the usual
// backslash escapes, every other byte as \xNN.
std::string byte_string(std::string_view bytes) {
    std::string out = "b\"";
    out.reserve(bytes.size() + 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c >= 0x20 && c <= 0x7E)
                out.push_back(ch);
            else
                fmt::format_to(std::back_inserter(out), "\\x{:02x}", c);
        }
    }
    out.push_back('"');
    return out;
}

// The bytes of a body as an error text quotes them: at most the first 1500,
// with the whole length when there are more.
std::string body_bytes(std::string_view bytes) {
    if (bytes.size() <= common::kShownContentChars)
        return byte_string(bytes);
    return fmt::format("{} ... ({} bytes in all)", byte_string(bytes.substr(0, common::kShownContentChars)),
                       bytes.size());
}

struct Utf8Fault {
    std::size_t valid_up_to;
    std::size_t error_len; // 0: the text ends inside a sequence
};

// Strict UTF-8 validation; the fault is described as the standard decoders
// do (the maximal invalid subpart, 1 to 3 bytes).
std::optional<Utf8Fault> validate_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        const unsigned char first = p[i];
        if (first < 0x80) {
            ++i;
            continue;
        }
        auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
        std::size_t width = 0;
        if (in(first, 0xC2, 0xDF))
            width = 2;
        else if (in(first, 0xE0, 0xEF))
            width = 3;
        else if (in(first, 0xF0, 0xF4))
            width = 4;
        else
            return Utf8Fault{start, 1};
        if (i + 1 >= n)
            return Utf8Fault{start, 0};
        const unsigned char second = p[i + 1];
        bool second_ok = false;
        switch (first) {
        case 0xE0:
            second_ok = in(second, 0xA0, 0xBF);
            break;
        case 0xED:
            second_ok = in(second, 0x80, 0x9F);
            break;
        case 0xF0:
            second_ok = in(second, 0x90, 0xBF);
            break;
        case 0xF4:
            second_ok = in(second, 0x80, 0x8F);
            break;
        default:
            second_ok = in(second, 0x80, 0xBF);
        }
        if (!second_ok)
            return Utf8Fault{start, 1};
        for (std::size_t k = 2; k < width; ++k) {
            if (i + k >= n)
                return Utf8Fault{start, 0};
            if (!in(p[i + k], 0x80, 0xBF))
                return Utf8Fault{start, k};
        }
        i += width;
    }
    return std::nullopt;
}

std::string describe(const Utf8Fault& fault) {
    if (fault.error_len == 0)
        return fmt::format("incomplete utf-8 byte sequence from index {}", fault.valid_up_to);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault.error_len, fault.valid_up_to);
}

} // namespace

std::string_view to_string(TransportError::Stage stage) noexcept {
    switch (stage) {
    case TransportError::Stage::Refused:
        return "Refused";
    case TransportError::Stage::Resolve:
        return "Resolve";
    case TransportError::Stage::Connect:
        return "Connect";
    case TransportError::Stage::Handshake:
        return "Handshake";
    case TransportError::Stage::Write:
        return "Write";
    case TransportError::Stage::ReadHead:
        return "ReadHead";
    case TransportError::Stage::ReadBody:
        return "ReadBody";
    }
    return "Connect";
}

std::string debug_string(const TransportError& error) {
    return fmt::format("TransportError {{ stage: {}, host: \"{}\", cause: \"{}\" }}", to_string(error.stage),
                       error.authority, error.cause);
}

asio::awaitable<SendOutcome> run_request(const std::shared_ptr<common::Client>& client, const RequestPlan& plan,
                                         BuildAttempt build, const ExchangeErrorHandlerBase& logger) {
    vx_core::runtime::latency_probe::mark(vx_core::runtime::latency_probe::Point::RunRequest);
    // The time limit and the caller's cancellation reach the attempts through
    // one signal. Both are emitted on the attempts' executor, and only while
    // they run, so that executor must run one thing at a time: a run's lane
    // or strand is, the engine's pool gets a strand.
    struct Race {
        asio::cancellation_signal signal;
        bool ended = false;
        bool expired = false;
    };
    const auto executor = vx_core::runtime::serial_executor(co_await asio::this_coro::executor);
    auto race = std::make_shared<Race>();
    asio::steady_timer deadline(executor, plan.limits.timeout);
    deadline.async_wait([race](boost::system::error_code error) {
        if (error || race->ended)
            return;
        race->expired = true;
        race->signal.emit(asio::cancellation_type::terminal);
    });
    const asio::cancellation_state own = co_await asio::this_coro::cancellation_state;
    auto parent = own.slot();
    if (parent.is_connected())
        parent.assign([race, executor](asio::cancellation_type type) {
            asio::dispatch(executor, [race, type] {
                if (!race->ended)
                    race->signal.emit(type);
            });
        });
    const vx_core::runtime::ClearSlotOnExit detach{parent};

    auto run = [](std::shared_ptr<Race> held, asio::awaitable<LoopOutcome> work) -> asio::awaitable<LoopOutcome> {
        struct MarkEnd {
            Race& race;
            ~MarkEnd() { race.ended = true; }
        } mark{*held};
        co_return co_await std::move(work);
    };
    auto [failure, loop] = co_await asio::co_spawn(
        executor, run(race, attempts(client, plan, build, logger)),
        asio::bind_cancellation_slot(race->signal.slot(), asio::as_tuple(asio::use_awaitable)));
    deadline.cancel();
    // Cut off by the limit, the attempts may end by the cancellation's
    // exception as well as with a failure.
    if (race->expired)
        co_return TimedOut{};
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(loop.outcome);
}

std::expected<common::RestResponse, ExchangeError> read_response(SendOutcome outcome, const RequestPlan& plan) {
    const auto method = common::as_str(plan.method);
    if (auto* failure = std::get_if<TransportError>(&outcome)) {
        const std::string id = boost::uuids::to_string(plan.request_id);
        ExchangeError error =
            failure->stage == TransportError::Stage::ReadBody
                ? ExchangeError::parsing(fmt::format("Unable to convert response body to bytes, request_id: {}: {}",
                                                     id, debug_string(*failure)))
                : ExchangeError::send(utils::Error(fmt::format("Unable to send {} request, request_id: {}: {}",
                                                               method, id, debug_string(*failure))));
        if (failure->may_have_reached_server())
            error.mark_outcome_unknown();
        return std::unexpected(std::move(error));
    }
    if (std::holds_alternative<TimedOut>(outcome)) {
        const std::string_view wording =
            plan.method == common::HTTPMethod::Get ? "Request timed out in {}" : "request timed out in {}";
        // Cut off at any stage: it may have been written already.
        return std::unexpected(std::move(
            ExchangeError::timeout(fmt::format(fmt::runtime(wording), utils::debug_duration(plan.limits.timeout)))
                .mark_outcome_unknown()));
    }
    if (auto* failed = std::get_if<BuildFailed>(&outcome)) {
        return std::unexpected(ExchangeError::send(utils::Error(fmt::format(
            "{}: {}", creation_error_text(plan.method, plan.request_id), failed->error.debug_string()))));
    }

    auto& raw = std::get<RawResponse>(outcome);
    if (const auto fault = validate_utf8(raw.body))
        return std::unexpected(ExchangeError::parsing(
            fmt::format("Unable to convert response content from utf8: {}, request_id: {}: {}", body_bytes(raw.body),
                        boost::uuids::to_string(plan.request_id), describe(*fault))));
    return common::RestResponse{raw.status, std::move(raw.body), std::move(raw.headers)};
}

std::string creation_error_text(common::HTTPMethod method, const boost::uuids::uuid& request_id) {
    return fmt::format("Error during creation of http {} request {}", common::as_str(method),
                       boost::uuids::to_string(request_id));
}

std::int64_t now_nanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

boost::uuids::uuid new_request_id() {
    thread_local boost::uuids::random_generator_mt19937 generator;
    return generator();
}

} // namespace vx_core::client::rest::detail
