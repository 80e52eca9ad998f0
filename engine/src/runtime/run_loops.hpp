#pragma once

// What the backtest replay and the live select share: the loops that hand the
// trader's updates to their handlers, and the texts they log.

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include "vx_core/domain/exchanges/entities/market/interval.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/error.hpp"
#include "zorvane/runtime/request.hpp"

namespace zorvane::runtime::detail {

// Chrono's display form: 2024-01-01 00:00:00 UTC, with the fraction of the
// second only when there is one (3, 6 or 9 digits).
std::string display_utc(vx_core::utils::time::UtcDateTime time);

std::string recv_error_text(const vx_core::sync::RecvError& error);

// The intervals in their order, each once: an interval listed twice is one
// history and is played (or subscribed) once.
std::vector<vx_core::domain::exchanges::entities::market::Interval> distinct_intervals(
    const std::vector<vx_core::domain::exchanges::entities::market::Interval>& intervals);

// How many update loops are inside a handler; the replay waits for them to go
// idle before it asks for the performance.
struct LoopState {
    explicit LoopState(const boost::asio::any_io_executor& executor) : idle(executor) {}
    int busy = 0;
    boost::asio::steady_timer idle; // cancelled whenever a loop goes idle

    void went_idle() { idle.cancel(); }
};

struct ChannelTexts {
    std::string_view logged;
    std::string_view returned;
};

// Hands every item of `rx` to `deliver` until the channel fails (logged and
// returned with the texts) or a delivery fails. `state`, when given, counts
// the deliveries in progress. `in_sender`: an item sent on this loop's lane
// starts its delivery inside the send (see recv_in_sender), for a delivery
// whose steps up to its first wait are fit to run inside the sender's call.
template <typename T, typename Deliver>
Task<Result<void>> update_loop(vx_core::sync::broadcast::Receiver<T>& rx, ChannelTexts texts, Deliver deliver,
                               LoopState* state = nullptr, bool in_sender = false) {
    const vx_core::sync::detail::resume_test here = in_sender ? &vx_core::runtime::resumes_here : nullptr;
    for (;;) {
        auto item = co_await rx.recv_in_sender(here);
        if (!item) {
            auto failure = item.error().is_closed() ? rx.failure() : std::nullopt;
            const auto reason = failure ? std::move(*failure) : recv_error_text(item.error());
            VX_ERROR(kLogTarget, fmt::runtime(texts.logged), reason);
            co_return fail(fmt::format(fmt::runtime(texts.returned), reason));
        }
        if (state != nullptr)
            ++state->busy;
        auto delivered = co_await deliver(std::move(*item));
        if (state != nullptr) {
            --state->busy;
            state->went_idle();
        }
        if (!delivered)
            co_return delivered;
    }
}

// The result of the select branch that ended first: success for a branch
// without one.
template <typename Outcome>
Result<void> branch_result(Outcome& outcome) {
    return std::visit(
        [](auto& branch) -> Result<void> {
            if constexpr (std::is_same_v<std::decay_t<decltype(branch)>, std::monostate>)
                return {};
            else
                return std::move(branch);
        },
        outcome);
}

} // namespace zorvane::runtime::detail
