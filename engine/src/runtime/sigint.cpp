#include "zorvane/runtime/sigint.hpp"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/runtime/engine.hpp"
#include "vx_core/sync/broadcast.hpp"

namespace zorvane::runtime {

namespace {

// Written by the signal handler; read by one engine task for the process.
int g_signal_fd = -1;

extern "C" void on_sigint(int) {
    const int saved = errno;
    const std::uint64_t one = 1;
    if (g_signal_fd >= 0)
        (void)::write(g_signal_fd, &one, sizeof one);
    errno = saved;
}

struct Hub {
    std::mutex mutex;
    std::size_t watches = 0;
    struct sigaction previous {};
    bool reader_started = false;
    vx_core::sync::broadcast::Sender<std::monostate> tx;
    vx_core::sync::broadcast::Receiver<std::monostate> keep_rx; // keeps sends from failing

    Hub() : Hub(vx_core::sync::broadcast::channel<std::monostate>(16)) {}

private:
    explicit Hub(std::pair<vx_core::sync::broadcast::Sender<std::monostate>,
                           vx_core::sync::broadcast::Receiver<std::monostate>> ends)
        : tx(std::move(ends.first)), keep_rx(std::move(ends.second)) {}
};

Hub& hub() {
    static Hub* instance = new Hub(); // lives for the process: signals may come late
    return *instance;
}

Task<void> read_signals(int fd) {
    boost::asio::posix::stream_descriptor stream(co_await boost::asio::this_coro::executor, ::dup(fd));
    std::uint64_t count = 0;
    for (;;) {
        auto [error, n] = co_await stream.async_read_some(boost::asio::buffer(&count, sizeof count),
                                                            boost::asio::as_tuple(boost::asio::use_awaitable));
        if (error)
            co_return;
        (void)n;
        std::lock_guard lock(hub().mutex);
        (void)hub().tx.send(std::monostate{});
        (void)hub().keep_rx.try_recv();
    }
}

} // namespace

struct SigintWatch::State {
    vx_core::sync::broadcast::Receiver<std::monostate> rx;
};

Result<SigintWatch> SigintWatch::create() {
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    if (g_signal_fd < 0) {
        g_signal_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (g_signal_fd < 0)
            return fail(fmt::format("Failed to watch for SIGINT: {}", std::strerror(errno)));
    }
    if (!h.reader_started) {
        boost::asio::co_spawn(vx_core::runtime::executor(), read_signals(g_signal_fd), boost::asio::detached);
        h.reader_started = true;
    }
    if (h.watches == 0) {
        struct sigaction action {};
        action.sa_handler = on_sigint;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGINT, &action, &h.previous) != 0)
            return fail(fmt::format("Failed to watch for SIGINT: {}", std::strerror(errno)));
    }
    ++h.watches;
    return SigintWatch(std::make_unique<State>(State{h.tx.subscribe()}));
}

SigintWatch::SigintWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
SigintWatch::SigintWatch(SigintWatch&&) noexcept = default;
SigintWatch& SigintWatch::operator=(SigintWatch&&) noexcept = default;

SigintWatch::~SigintWatch() {
    if (!state_)
        return;
    Hub& h = hub();
    std::lock_guard lock(h.mutex);
    if (--h.watches == 0)
        (void)::sigaction(SIGINT, &h.previous, nullptr);
}

bool SigintWatch::fired() const { return state_->rx.pending() > 0; }

Task<void> SigintWatch::wait() {
    // Lag means several signals arrived: still SIGINT.
    (void)co_await state_->rx.recv();
}

} // namespace zorvane::runtime
