#pragma once

// The sessions of a client that holds several connections (a venue that
// tells one account's orders on two streams) as one count, in the terms of
// ExchangeClient::sessions: 1 once the first session of any connection is
// through, one more after every reconnection of any of them. A connection
// joined later adds nothing by its first session, which is no
// reconnection: a consumer that catches up after a change catches up only
// when one of them may have missed pushes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "vx_core/sync/watch.hpp"

namespace vx_exchanges::kit::stream {

class JoinedSessions {
public:
    JoinedSessions();

    // A receiver of the count that has seen its present value. It is closed
    // once this object and every connection joined have ended.
    vx_core::sync::watch::Receiver<std::uint64_t> receiver() const;

    // Counts the sessions `sessions` tells of one more connection, followed
    // on `executor` until that connection has ended.
    void join(const boost::asio::any_io_executor& executor, vx_core::sync::watch::Receiver<std::uint64_t> sessions);

    // The count of connections that have completed these sessions so far.
    static std::uint64_t count_of(const std::vector<std::uint64_t>& sessions) noexcept;

private:
    struct State {
        std::mutex mutex;
        std::vector<std::uint64_t> sessions; // per connection, guarded by mutex
        vx_core::sync::watch::Sender<std::uint64_t> count;
        explicit State(vx_core::sync::watch::Sender<std::uint64_t> sender) : count(std::move(sender)) {}
        void set(std::size_t link, std::uint64_t sessions);
    };

    std::shared_ptr<State> state_;
};

} // namespace vx_exchanges::kit::stream
