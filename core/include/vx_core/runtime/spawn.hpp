#pragma once

// Runs a background task detached; a task that ends by an exception is
// logged under `target`, never lost silently.

#include <exception>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>

#include "vx_core/log/log.hpp"

namespace vx_core::runtime {

// `target` and `what` must outlive the task (string literals).
inline void spawn_logged(const boost::asio::any_io_executor& executor, std::string_view target, std::string_view what,
                         boost::asio::awaitable<void> task) {
    boost::asio::co_spawn(executor, std::move(task), [target, what](std::exception_ptr failure) {
        if (!failure)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            VX_ERROR(target, "{} failed: {}", what, error.what());
        } catch (...) {
            VX_ERROR(target, "{} failed", what);
        }
    });
}

} // namespace vx_core::runtime
