#include "kit/testing/run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"

namespace vx_exchanges::kit::testing {

boost::asio::any_io_executor task_strand() { return boost::asio::make_strand(vx_core::runtime::executor()); }

namespace detail {

void run_to_end(boost::asio::awaitable<void> work) {
    // On a strand, for the `||` races of the work (see task_strand).
    boost::asio::co_spawn(task_strand(), std::move(work), boost::asio::use_future).get();
}

} // namespace detail

} // namespace vx_exchanges::kit::testing
