#pragma once

// Keeping a serial chain (a connection's read loop) on the worker that runs
// it. On the engine's pool two things wake another worker for every step of
// such a chain: a submission made as a fork (`asio::post` always asks for
// one, and Beast posts each completion that finds its data already
// buffered), and a socket read that completes at once without being marked
// as a continuation. A TLS WebSocket frame of a kilobyte or two takes
// several of both. `continuing(executor)` turns every submission into a
// continuation; `as_continuation(token)` marks an operation's handler as
// one; `continuing_strand(executor)` is a strand of such submissions. Only
// for chains where nothing is gained by running on another thread.

#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associator.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>
#include <boost/asio/strand.hpp>

#include "vx_core/runtime/engine.hpp"

namespace vx_core::runtime {

template <typename Inner>
class ContinuingExecutor {
public:
    // Tagged: an untagged constructor from `Inner` would make the executor
    // check of a type-erased `Inner` depend on itself.
    ContinuingExecutor(std::in_place_t, const Inner& inner)
        : inner_(boost::asio::prefer(inner, boost::asio::execution::relationship.continuation)) {}

    template <typename Function>
    void execute(Function&& f) const {
        inner_.execute(std::forward<Function>(f));
    }

    // The relationship is this executor's whole point: asking for either keeps it.
    ContinuingExecutor require(boost::asio::execution::relationship_t::fork_t) const { return *this; }
    ContinuingExecutor require(boost::asio::execution::relationship_t::continuation_t) const { return *this; }

    template <typename Property,
              typename = std::enable_if_t<
                  !std::is_same_v<std::decay_t<Property>, boost::asio::execution::relationship_t::fork_t> &&
                  !std::is_same_v<std::decay_t<Property>, boost::asio::execution::relationship_t::continuation_t>>>
    auto require(const Property& p) const
        -> ContinuingExecutor<std::decay_t<decltype(boost::asio::require(std::declval<const Inner&>(), p))>> {
        using Next = std::decay_t<decltype(boost::asio::require(inner_, p))>;
        return ContinuingExecutor<Next>(std::in_place, boost::asio::require(inner_, p));
    }

    template <typename Property>
    auto query(const Property& p) const -> decltype(boost::asio::query(std::declval<const Inner&>(), p)) {
        return boost::asio::query(inner_, p);
    }

    friend bool operator==(const ContinuingExecutor& a, const ContinuingExecutor& b) noexcept {
        return a.inner_ == b.inner_;
    }
    friend bool operator!=(const ContinuingExecutor& a, const ContinuingExecutor& b) noexcept { return !(a == b); }

private:
    Inner inner_;
};

inline boost::asio::any_io_executor continuing(const boost::asio::any_io_executor& inner) {
    return boost::asio::any_io_executor(ContinuingExecutor<boost::asio::any_io_executor>(std::in_place, inner));
}

// An executor of `base` that runs one thing at a time and makes every
// submission a continuation: a lane's own executor as it is (its one thread
// already runs one thing at a time, and a strand over it would only add a
// queue to every step), else a strand over `base`. Over the engine's own
// executor type no type-erased executor sits inside, so the preferred forms
// the handlers of a read ask for cost no allocations.
inline boost::asio::any_io_executor continuing_strand(const boost::asio::any_io_executor& base) {
    using Pool = decltype(boost::asio::require(std::declval<boost::asio::io_context::executor_type>(),
                                               boost::asio::execution::relationship.continuation));
    if (const auto* pool = base.target<boost::asio::io_context::executor_type>()) {
        ContinuingExecutor<Pool> continuing_pool(
            std::in_place, boost::asio::require(*pool, boost::asio::execution::relationship.continuation));
        if (is_lane(base))
            return continuing_pool;
        return boost::asio::make_strand(std::move(continuing_pool));
    }
    return boost::asio::make_strand(continuing(base));
}

template <typename Handler>
struct ContinuationHandler {
    Handler handler;

    template <typename... Args>
    void operator()(Args&&... args) {
        std::move(handler)(std::forward<Args>(args)...);
    }

    friend bool asio_handler_is_continuation(ContinuationHandler*) { return true; }
};

template <typename Token>
struct AsContinuation {
    Token token;
};

template <typename Token>
constexpr AsContinuation<std::decay_t<Token>> as_continuation(Token&& token) {
    return {std::forward<Token>(token)};
}

} // namespace vx_core::runtime

namespace boost::asio {

template <template <typename, typename> class Associator, typename Handler, typename DefaultCandidate>
struct associator<Associator, vx_core::runtime::ContinuationHandler<Handler>, DefaultCandidate>
    : Associator<Handler, DefaultCandidate> {
    static typename Associator<Handler, DefaultCandidate>::type
    get(const vx_core::runtime::ContinuationHandler<Handler>& h,
        const DefaultCandidate& c = DefaultCandidate()) noexcept {
        return Associator<Handler, DefaultCandidate>::get(h.handler, c);
    }
};

template <typename Token, typename... Signatures>
struct async_result<vx_core::runtime::AsContinuation<Token>, Signatures...> {
    template <typename Initiation>
    struct Wrapped {
        Initiation initiation;

        template <typename Handler, typename... Args>
        void operator()(Handler&& handler, Args&&... args) && {
            std::move(initiation)(
                vx_core::runtime::ContinuationHandler<std::decay_t<Handler>>{std::forward<Handler>(handler)},
                std::forward<Args>(args)...);
        }
    };

    template <typename Initiation, typename RawToken, typename... Args>
    static auto initiate(Initiation&& initiation, RawToken&& token, Args&&... args) {
        Token inner = std::forward<RawToken>(token).token;
        return async_initiate<Token, Signatures...>(Wrapped<std::decay_t<Initiation>>{std::forward<Initiation>(initiation)},
                                                    inner, std::forward<Args>(args)...);
    }
};

} // namespace boost::asio
