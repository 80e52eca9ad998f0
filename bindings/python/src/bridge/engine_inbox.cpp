#include "bridge/engine_inbox.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/spin_gate.hpp"

namespace zorvane::python {
namespace {

struct Inbox {
    std::mutex mutex;
    std::vector<EngineInbox::Start> starts;
    std::atomic<bool> non_empty{false};
    bool pumping = false;
    // The pump's own; one pump runs at a time.
    vx_core::runtime::SpinGate gate;
};

Inbox& inbox() {
    static Inbox* made = new Inbox(); // outlives the engine threads
    return *made;
}

void pump() {
    Inbox& box = inbox();
    std::vector<EngineInbox::Start> batch;
    for (;;) {
        {
            std::lock_guard lock(box.mutex);
            batch.swap(box.starts);
            box.non_empty.store(false, std::memory_order_relaxed);
        }
        for (EngineInbox::Start& start : batch)
            start();
        batch.clear();

        auto now = std::chrono::steady_clock::now();
        box.gate.worked(now);
        if (!box.gate.open(now)) {
            std::lock_guard lock(box.mutex);
            if (box.starts.empty()) {
                box.pumping = false;
                return;
            }
            continue;
        }
        const auto deadline = now + EngineInbox::kPollBudget;
        for (unsigned round = 1; !box.non_empty.load(std::memory_order_acquire); ++round) {
            __builtin_ia32_pause();
            if (round % 64 == 0 && std::chrono::steady_clock::now() >= deadline) {
                std::lock_guard lock(box.mutex);
                if (box.starts.empty()) {
                    box.pumping = false;
                    return;
                }
                break;
            }
        }
    }
}

} // namespace

void EngineInbox::post(Start start) {
    Inbox& box = inbox();
    bool wake = false;
    {
        std::lock_guard lock(box.mutex);
        box.starts.push_back(std::move(start));
        box.non_empty.store(true, std::memory_order_release);
        wake = !std::exchange(box.pumping, true);
    }
    if (wake)
        boost::asio::post(vx_core::runtime::executor(), pump);
}

} // namespace zorvane::python
