#pragma once

// The user-data client of a Binance market: one connection to the account's
// listen-key stream ("<stream host>/ws/<listen key>"), the key asked for over
// REST before every connection attempt and renewed by a keep-alive task that
// ends with the client; or, for a market that declares ws_api (spot, cross
// margin), one connection to the WebSocket API whose subscribe request is
// its login (see WsApiUserDataBuilder), events wrapped as
// {"subscriptionId", "event"}. It serves the account's order updates and, on the
// futures markets, its positions (read over REST whenever an account update
// says they changed), as Binance's records or as unified records. The stream
// sends every account event unasked: listeners pick theirs by event kind, and
// dropping one leaves the others' streams running.
//
// A market declares its family, exchange, REST client, listen-key path,
// order record and event kind, whether it has positions and its log targets
// (see each market's private client.hpp); the definitions live in
// user_data_client_impl.hpp, instantiated once in each market's client.cpp.
// A market with records of its own (options) declares its account record
// (AccountRecord) and its order conversion (unified_order).
// https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "binance/common/ws/message_builder.hpp"
#include "binance/common/ws/models.hpp"
#include "binance/common/ws/streams.hpp"
#include "kit/stream/stream_tasks.hpp"
#include "vx_core/domain/exchanges/config/ws_config.hpp"
#include "vx_core/domain/exchanges/listener/unified_listeners.hpp"

namespace vx_exchanges::binance::ws {

namespace lst = vx_core::domain::exchanges::listener;

using PrivateConfig = vx_core::domain::exchanges::config::WebsocketConfigCachedWithAPI<std::string, std::string>;
using kit::stream::PositionsReceiver;

// How often the listen key is renewed (Binance lets an idle key lapse after
// 60 minutes).
inline constexpr std::chrono::seconds kKeepAlivePeriod{1800};

// The keep-alive of one client: renews the key every period until stopped.
class KeepAlive {
public:
    static std::shared_ptr<KeepAlive> start(std::string name, std::string_view target, std::chrono::milliseconds period,
                                            std::shared_ptr<const ListenKeyRequest> request);
    ~KeepAlive() { stop(); }
    // Ends the task at its next wake-up, which comes at once.
    void stop();

    struct State;

private:
    explicit KeepAlive(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

using kit::stream::PositionSide;

namespace private_traits {
template <typename M>
struct Account {
    using type = models::AccountUpdate;
};
template <typename M>
    requires requires { typename M::AccountRecord; }
struct Account<M> {
    using type = typename M::AccountRecord;
};

template <typename M>
concept OnWsApi = requires { M::ws_api; } && M::ws_api;

template <typename M>
struct Builder {
    using type = UserDataMessageBuilder;
};
template <typename M>
    requires OnWsApi<M>
struct Builder<M> {
    using type = WsApiUserDataBuilder;
};
} // namespace private_traits

template <typename M>
class UserDataClient final : public lst::UnifiedOrderListener, public PositionSide<UserDataClient<M>, M::positions> {
public:
    using Market = M;
    using RestClient = typename M::RestClient;
    using OrderRecord = typename M::OrderRecord;
    using AccountRecord = typename private_traits::Account<M>::type;
    using MessageBuilder = typename private_traits::Builder<M>::type;

    // Builds the market's REST client (for the symbols and the listen keys),
    // then connects with a fresh listen key (on the WebSocket API: connects
    // and waits for the subscription's answer); a key or subscription the
    // venue refuses fails the construction with its text. Demo is refused before anything is
    // asked. The keep-alive renews the key every `keep_alive` until the
    // client is released and no stream it opened is read any more.
    static boost::asio::awaitable<std::expected<std::unique_ptr<UserDataClient>, WebsocketError>> create(
        PrivateConfig config, std::chrono::milliseconds keep_alive = kKeepAlivePeriod);

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return M::exchange; }
    std::string debug_string() const override;

    // --- Binance's records ----------------------------------------------------
    boost::asio::awaitable<Stream<OrderRecord>> listen_orders() const;
    boost::asio::awaitable<Stream<AccountRecord>> listen_account_updates() const
        requires(M::positions);

    // --- unified records ------------------------------------------------------
    // One order stream per entry, all into the one receiver.
    boost::asio::awaitable<
        std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
    listen_unified_orders(std::vector<lst::ListenEntry> entries) const override;
    // The account's positions after every account update.
    boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> unified_positions() const
        requires(M::positions);

    const SymbolInfoMap& symbol_info() const noexcept { return parts_.symbols; }
    const std::shared_ptr<kit::stream::StreamClient<MessageBuilder>>& stream() const noexcept {
        return parts_.stream;
    }

private:
    UserDataClient(Connected<MessageBuilder, RestClient> parts, std::shared_ptr<KeepAlive> keep_alive)
        : parts_(std::move(parts)), keep_alive_(std::move(keep_alive)) {}

    Connected<MessageBuilder, RestClient> parts_;
    std::shared_ptr<KeepAlive> keep_alive_;
};

} // namespace vx_exchanges::binance::ws
