#pragma once

// Taking the next item of a stream in a test, with a time limit.

#include <chrono>
#include <optional>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "kit/testing/run.hpp"
#include "vx_core/domain/exchanges/entities/balance/unified_balance.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_candle.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_funding_rate.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_update.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_public_trade.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_ticker.hpp"
#include "vx_core/domain/exchanges/entities/position/unified_position.hpp"
#include "vx_core/sync/mpsc.hpp"

namespace vx_exchanges::kit::testing {

// The next item of a stream within `limit`; none when nothing came (or the
// stream ended).
template <typename T>
std::optional<T> next(vx_core::sync::mpsc::Receiver<T>& receiver,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    using namespace boost::asio::experimental::awaitable_operators;
    return run([&]() -> boost::asio::awaitable<std::optional<T>> {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
        auto nothrow = boost::asio::as_tuple(boost::asio::use_awaitable);
        auto got = co_await (receiver.recv(nothrow) || timer.async_wait(nothrow));
        if (got.index() == 1)
            co_return std::nullopt;
        auto& [error, item] = std::get<0>(got);
        if (error)
            co_return std::nullopt;
        co_return std::move(item);
    }());
}

// The records of the unified streams every connector's tests read; next()
// of these is made once, in next.cpp, instead of in every test unit.
#define VX_KIT_TESTING_UNIFIED_RECORDS(X)                                                                              \
    X(vx_core::domain::exchanges::entities::market::UnifiedOrderBook)                                                  \
    X(vx_core::domain::exchanges::entities::market::UnifiedPublicTrade)                                                \
    X(vx_core::domain::exchanges::entities::market::UnifiedCandle)                                                     \
    X(vx_core::domain::exchanges::entities::market::UnifiedTicker)                                                     \
    X(vx_core::domain::exchanges::entities::market::UnifiedFundingRate)                                                \
    X(vx_core::domain::exchanges::entities::market::UnifiedOrderUpdate)                                                \
    X(std::vector<vx_core::domain::exchanges::entities::position::UnifiedPosition>)                                    \
    X(std::vector<vx_core::domain::exchanges::entities::balance::UnifiedBalance>)

#define VX_KIT_TESTING_EXTERN_NEXT(T)                                                                                  \
    extern template std::optional<T> next<T>(vx_core::sync::mpsc::Receiver<T>&, std::chrono::milliseconds);
VX_KIT_TESTING_UNIFIED_RECORDS(VX_KIT_TESTING_EXTERN_NEXT)
#undef VX_KIT_TESTING_EXTERN_NEXT

} // namespace vx_exchanges::kit::testing
