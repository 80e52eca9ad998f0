#include "binance/common/ws/user_data_client.hpp"

#include <atomic>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/nothrow.hpp"

namespace vx_exchanges::binance::ws {

struct KeepAlive::State {
    explicit State(boost::asio::any_io_executor strand) : timer(strand), executor(std::move(strand)) {}
    boost::asio::steady_timer timer;
    boost::asio::any_io_executor executor;
    std::atomic<bool> stopped{false};
};

namespace {

boost::asio::awaitable<void> renew(std::shared_ptr<KeepAlive::State> state, std::string name, std::string_view target,
                                   std::chrono::milliseconds period, std::shared_ptr<const ListenKeyRequest> request) {
    using vx_core::runtime::nothrow;
    while (!state->stopped) {
        state->timer.expires_after(period);
        co_await state->timer.async_wait(nothrow);
        if (state->stopped)
            break;
        auto key = co_await (*request)();
        if (key)
            VX_DEBUG(target, "[{}]: Listen key renewed", name);
        else
            VX_WARN(target, "[{}]: Failed to renew the listen key: {}", name, key.error().message());
    }
    VX_INFO(target, "[{}]: Listen-key keep-alive ended", name);
}

} // namespace

std::shared_ptr<KeepAlive> KeepAlive::start(std::string name, std::string_view target,
                                            std::chrono::milliseconds period,
                                            std::shared_ptr<const ListenKeyRequest> request) {
    auto state = std::make_shared<State>(boost::asio::make_strand(vx_core::runtime::executor()));
    kit::stream::spawn_task(state->executor, name, target, renew(state, name, target, period, std::move(request)));
    return std::shared_ptr<KeepAlive>(new KeepAlive(std::move(state)));
}

void KeepAlive::stop() {
    if (!state_ || state_->stopped.exchange(true))
        return;
    boost::asio::post(state_->executor, [state = state_] { state->timer.cancel(); });
}

} // namespace vx_exchanges::binance::ws
