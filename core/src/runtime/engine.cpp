#include "vx_core/runtime/engine.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>

#include "vx_core/log/log.hpp"

namespace vx_core::runtime {
namespace {

constexpr std::string_view kTarget = "vx_core::runtime";

thread_local bool t_engine_thread = false;

// ZORVANE_WORKER_THREADS overrides the pool size; at least two workers so a
// task that blocks briefly never stalls the whole engine.
std::size_t configured_workers() {
    if (const char* text = std::getenv("ZORVANE_WORKER_THREADS")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0 && value <= 256)
            return static_cast<std::size_t>(value);
    }
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

struct Engine {
    boost::asio::io_context context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
    std::size_t workers;

    Engine() : context(static_cast<int>(configured_workers())), guard(context.get_executor()), workers(configured_workers()) {
        for (std::size_t i = 0; i < workers; ++i) {
            std::thread([this] {
                t_engine_thread = true;
                for (;;) {
                    try {
                        context.run();
                        return;
                    } catch (const std::exception& error) {
                        // A task that lets an exception escape must not take the worker down.
                        VX_ERROR(kTarget, "engine task failed: {}", error.what());
                    } catch (...) {
                        VX_ERROR(kTarget, "engine task failed with an unknown exception");
                    }
                }
            }).detach();
        }
    }
};

Engine& engine() {
    // Leaked on purpose: workers may still run while static destructors do.
    static Engine* instance = new Engine();
    return *instance;
}

} // namespace

boost::asio::io_context& io_context() { return engine().context; }

std::size_t worker_count() { return engine().workers; }

bool on_engine_thread() noexcept { return t_engine_thread; }

} // namespace vx_core::runtime
