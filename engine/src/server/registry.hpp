#pragma once

// The follower registry of the copy-trade server and what it holds: the
// authenticated caller, the follower's own parameters and its strategy.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "vx_core/domain/exchanges/entities/currency_pair.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/sync/broadcast.hpp"
#include "vx_core/sync/oneshot.hpp"
#include "zorvane/error.hpp"
#include "zorvane/strategy/live_strategy/live_strategy.hpp"

namespace zorvane::server::detail {

// An asynchronous lock, first come first served. Readers and writers alike
// take it whole: every hold is short apart from a replay, which is a writer.
class AsyncLock {
public:
    explicit AsyncLock(const boost::asio::any_io_executor& executor) : slot_(executor, 1) {}

    class Guard {
    public:
        explicit Guard(AsyncLock* lock) : lock_(lock) {}
        Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_ != nullptr)
                lock_->slot_.try_receive([](boost::system::error_code) {});
        }

    private:
        AsyncLock* lock_;
    };

    Task<Guard> lock() {
        co_await slot_.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
        co_return Guard(this);
    }

private:
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
};

// The authenticated caller. Followers are keyed by id and email only, so a
// later token of the same person finds the entry an earlier one made. The
// access token never appears in its text form.
struct User {
    std::string id;
    std::string email;
    std::string access_token;

    std::pair<std::string, std::string> key() const { return {id, email}; }
};

// User { id: "..", email: ".." }, both fit for a log line.
std::string debug_string(const User& user);

// "<copy trade id>(<email>)", fit for a log line: both come from the client.
std::string log_name(const std::string& copy_trade_id, const User& user);

// The follower's own parameters as its creation request gave them.
struct Params {
    vx_core::domain::exchanges::entities::Exchange exchange{};
    vx_core::domain::exchanges::entities::CurrencyPair symbol;
    double comission = 0.0;
    double leverage = 0.0;
    double initial_capital = 0.0;
    double copy_stop_loss = 0.0;
    bool inverse = false;

    strategy::live_strategy::LiveStrategyParams to_live_strategy_params(
        std::vector<vx_core::domain::exchanges::entities::market::Interval> intervals, strategy::OrderSize order_size,
        std::uint16_t candle_length) const;
};

struct Follower {
    User user;
    std::unique_ptr<strategy::live_strategy::LiveStrategy> strategy;
    Params params;
    std::string copy_trade_id;
    // Dropped with the entry: its forwarding task (and with it the trader's
    // order stream) ends when the follower goes.
    std::optional<vx_core::sync::OneshotSender<std::monostate>> forwarding_stop;
};

using UserKey = std::pair<std::string, std::string>;

// A creation under way. A delete of the same user calls it off and waits on
// `done_tx`, whose receivers see the channel close when the creation ends.
struct PendingCreation {
    using Done = vx_core::sync::broadcast::Receiver<std::monostate>;

    PendingCreation() : done_tx(vx_core::sync::broadcast::channel<std::monostate>(1).first) {}

    bool cancelled = false; // touched only while the registry's lock is held
    vx_core::sync::broadcast::Sender<std::monostate> done_tx;
};

struct Registry {
    explicit Registry(const boost::asio::any_io_executor& executor) : lock(executor) {}

    AsyncLock lock;
    // Touched only while `lock` is held.
    std::map<UserKey, Follower> followers;
    // Creations under way: a second creation of the same user is refused
    // while the first builds its trader.
    std::map<UserKey, std::shared_ptr<PendingCreation>> pending;
};

using SharedRegistry = std::shared_ptr<Registry>;

// The drawdown the stop loss is compared with: the last one the trader
// recorded, 0 before the first.
double drawdown(const Follower& follower);

} // namespace zorvane::server::detail
