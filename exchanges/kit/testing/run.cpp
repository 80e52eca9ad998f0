#include "kit/testing/run.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "vx_core/runtime/engine.hpp"

namespace vx_exchanges::kit::testing::detail {

void run_to_end(boost::asio::awaitable<void> work) {
    // On a strand: the runtime has several threads, and the two sides of a
    // race such as `recv || timer` finishing on two of them at once would
    // cancel each other unsynchronised.
    boost::asio::co_spawn(boost::asio::make_strand(vx_core::runtime::executor()), std::move(work),
                          boost::asio::use_future)
        .get();
}

} // namespace vx_exchanges::kit::testing::detail
