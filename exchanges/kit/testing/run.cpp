#include "kit/testing/run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"

namespace vx_exchanges::kit::testing::detail {

void run_to_end(boost::asio::awaitable<void> work) {
    boost::asio::co_spawn(vx_core::runtime::executor(), std::move(work), boost::asio::use_future).get();
}

} // namespace vx_exchanges::kit::testing::detail
