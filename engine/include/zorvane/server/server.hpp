#pragma once

// The copy-trade server of a Live run: an HTTP API on which authenticated
// users register as followers of the running strategy, the registry of those
// followers, the channel on which their trades and market updates come back
// as CopyTradeUpdate, and the following loop that replays the leader's
// requests on every follower.
//
//   auto server = co_await Server::bind(ServerSettings::from_environment().value(), requests, params);
//   auto updates = (*server)->subscribe_copy_trade_update();
//   co_spawn(executor, server_task(std::move(*server), std::move(shutdown_rx)), detached);

#include <cstdint>
#include <memory>
#include <string>

#include "vx_core/sync/broadcast.hpp"
#include "vx_core/sync/oneshot.hpp"
#include "zorvane/error.hpp"
#include "zorvane/server/copy_trade_update.hpp"
#include "zorvane/strategy/live_strategy/live_strategy_params.hpp"
#include "zorvane/strategy/strategy/strategy_request.hpp"

namespace zorvane::server {

inline constexpr std::string_view kLogTarget = "zorvane::server";
inline constexpr std::size_t kCopyTradeChannelCapacity = 65'535;

struct ServerSettings {
    // ZORVANE_COPY_TRADE_ADDRESS, "host:port"; port 0 picks a free one.
    std::string host = "0.0.0.0";
    std::uint16_t port = 8000;
    // The largest request body taken.
    std::size_t body_limit = 64 * 1024;
    // ZORVANE_COPY_TRADE_MAX_CONNECTIONS: the most connections open at once;
    // never more than half the process's descriptor limit, which the engine's
    // exchange connections share.
    std::size_t max_connections = 1024;

    static Result<ServerSettings> from_environment();
};

class Server {
public:
    // Binds the listener: a taken port fails here, before the run goes on.
    static Result<std::unique_ptr<Server>> bind(
        ServerSettings settings, vx_core::sync::broadcast::Receiver<strategy::strategy::StrategyRequest> strategy_req_rx,
        strategy::live_strategy::LiveStrategyParams owner_params);

    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Receives the updates sent after the call.
    vx_core::sync::broadcast::Receiver<CopyTradeUpdate> subscribe_copy_trade_update() const;

    // "host:port" the listener is bound to.
    std::string local_address() const;
    // "http://host:port" of the listener, the host in brackets for IPv6.
    std::string base_url() const;

    // Serves until abandoned; completes only with a failure.
    Task<Result<void>> start_server();
    // Replays the leader's requests until their channel closes.
    Task<Result<void>> start_following();

    struct State;

private:
    explicit Server(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The server task of a run: the shutdown signal, the HTTP server and the
// following loop, the first to end ending the others; its end is logged.
Task<void> server_task(std::unique_ptr<Server> server, vx_core::sync::OneshotReceiver<std::monostate> shutdown);

} // namespace zorvane::server
