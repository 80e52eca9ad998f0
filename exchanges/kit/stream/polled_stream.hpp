#pragma once

// A stream fed by polling a REST operation, for venues that push nothing of
// a kind (Gate.io's futures wallet): each period one request, each answer
// one item, until the consumer drops its receiver. The task waits for the
// consumer and the timer together, so it ends within one wait of the drop
// and makes no request for a consumer that is gone. A slow request is not
// caught up with a burst: the next one starts a whole period after it.
//
//   auto balances = kit::stream::start_polling<std::vector<UnifiedBalance>>(
//       executor, name, {target, period, "[{}]: ...forward...", "[{}]: ...failed {}"},
//       [rest] { return rest->get_account_balance(std::nullopt, std::nullopt); });

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "kit/stream/stream_tasks.hpp"

namespace vx_exchanges::kit::stream {

struct PollTexts {
    std::string_view target;
    std::chrono::milliseconds period{1000};
    std::string_view poll_failed;   // name, the failure's text (error)
    std::string_view consumer_gone; // name (debug)
};

// Polls `fetch` (an awaitable of std::expected<T, E> whose error has
// message()) until the consumer goes.
template <typename T, typename Fetch>
boost::asio::awaitable<void> poll_task(std::string name, PollTexts texts, Fetch fetch,
                                       vx_core::sync::mpsc::UnboundedSender<T> out) {
    using namespace boost::asio::experimental::awaitable_operators;
    using vx_core::log::Level;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (!out.is_closed()) {
        auto answer = co_await (fetch() || out.closed(detail::nothrow));
        if (answer.index() == 1)
            break;
        auto& result = std::get<0>(answer);
        if (result) {
            // A consumer gone during the request is noticed below.
            (void)out.send(std::move(*result));
        } else {
            detail::log_text(Level::Error, texts.target, texts.poll_failed, name, result.error().message());
        }
        timer.expires_after(texts.period);
        auto waited = co_await (timer.async_wait(detail::nothrow) || out.closed(detail::nothrow));
        if (waited.index() == 1)
            break;
    }
    detail::log_text(Level::Debug, texts.target, texts.consumer_gone, name);
}

// Starts the polling task on `executor` and returns the consumer's receiver.
template <typename T, typename Fetch>
vx_core::sync::mpsc::Receiver<T> start_polling(const boost::asio::any_io_executor& executor, std::string name,
                                               PollTexts texts, Fetch fetch) {
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<T>();
    const auto target = texts.target;
    spawn_task(executor, name, target, poll_task<T, Fetch>(name, texts, std::move(fetch), std::move(sender)));
    return std::move(receiver);
}

} // namespace vx_exchanges::kit::stream
