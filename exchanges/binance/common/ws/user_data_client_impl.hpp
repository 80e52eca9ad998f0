#pragma once

// The definitions of UserDataClient<M>: included by each market's client.cpp,
// which instantiates the template once for its market.

#include <span>

#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "binance/common/ws/user_data_client.hpp"
#include "vx_core/runtime/nothrow.hpp"

namespace vx_exchanges::binance::ws {

namespace private_detail {

namespace kst = kit::stream;
using vx_core::log::Level;
using vx_core::utils::Error;

template <typename M>
using Targets = kst::ListenerTargets<M>;

// The listen-key request of the market's REST client; the coroutine keeps
// the client alive while it runs.
template <typename RestClient>
boost::asio::awaitable<std::expected<std::string, Error>> request_listen_key(std::shared_ptr<RestClient> rest,
                                                                            std::string_view path) {
    auto key = co_await rest->create_listen_key(path);
    co_return key;
}

// The market's order events: its order event, and its conditional orders'
// where they have one of their own.
template <typename M>
std::vector<std::string> order_events() {
    std::vector<std::string> events{std::string(M::order_event)};
    if constexpr (requires { M::algo_event; })
        events.emplace_back(M::algo_event);
    return events;
}

// The listen token of the market's REST client, likewise.
template <typename RestClient>
boost::asio::awaitable<std::expected<std::string, Error>> request_listen_token(std::shared_ptr<RestClient> rest,
                                                                              std::string_view path) {
    auto token = co_await rest->create_listen_token(path);
    co_return token;
}

// A market on the WebSocket API reads its records inside the event wrapper,
// one on a listen-key stream bare or inside the stream/data envelope.
template <typename M, typename R>
constexpr auto record_reader() {
    if constexpr (private_traits::OnWsApi<M>)
        return &read_event<R>;
    else
        return &read_user_frame<R>;
}

// The market's own readers, likewise given the event inside an envelope.
template <typename M>
std::expected<typename M::OrderRecord, std::string> read_own_order(std::string_view text) {
    return M::read_order(user_event_text(text));
}
template <typename M>
std::expected<typename UserDataClient<M>::AccountRecord, std::string> read_own_account(std::string_view text) {
    return M::read_account(user_event_text(text));
}

// The market's account events: ACCOUNT_UPDATE, and where the market tells
// balances and positions apart, that event too.
template <typename M>
std::vector<std::string> account_events() {
    std::vector<std::string> events{"ACCOUNT_UPDATE"};
    if constexpr (requires { M::balance_position_event; })
        events.emplace_back(M::balance_position_event);
    return events;
}

template <typename M>
constexpr auto order_reader() {
    if constexpr (requires { M::read_order(std::string_view()); })
        return &read_own_order<M>;
    else
        return record_reader<M, typename M::OrderRecord>();
}

template <typename M>
kst::VenueStream<typename M::OrderRecord> order_stream() {
    return {{Targets<M>::of("order"), Level::Info, "[{}]: Received order changes response: {}",
             "[{}]: Failed to forward order changes response to downstream receivers: {}",
             "[{}] Failed to receive order changes from websocket stream with error {}",
             "Failed to deserialize order changes response: {}", "[{}]: Unsubscribing from order changes topic: {}",
             "[{}]: Failed to unsubscribe from order changes topic: {}"},
            &event_kind,
            order_reader<M>(),
            nullptr,
            [](const typename M::OrderRecord& m) { return M::describe(m); }};
}

// An account update that lists positions, where the record carries them:
// one without positions changes none.
template <typename Record>
bool moves_positions(Record& record) {
    if constexpr (requires { record.lists_positions(); })
        return record.lists_positions();
    else if constexpr (requires { record.positions_info.empty(); })
        return !record.positions_info.empty();
    else
        return true;
}

// The market's account reader: its own, where its account events differ by
// kind, else the record's.
template <typename M>
constexpr auto account_reader() {
    if constexpr (requires { M::read_account(std::string_view()); })
        return &read_own_account<M>;
    else
        return record_reader<M, typename UserDataClient<M>::AccountRecord>();
}

template <typename M>
kst::VenueStream<typename UserDataClient<M>::AccountRecord> account_stream() {
    using Record = typename UserDataClient<M>::AccountRecord;
    return {{Targets<M>::of("position"), Level::Info, "[{}]: Received account update: {}",
             "[{}]: Failed to forward account update to downstream receivers: {}",
             "[{}]: Failed to receive account update from websocket stream with error {}", {},
             "[{}]: Unsubscribing from position topic: {}", "[{}]: Failed to unsubscribe from position topic: {}"},
            &event_kind,
            account_reader<M>(),
            &moves_positions<Record>,
            [](const Record& m) { return fmt::format("at {}", m.event_time); }};
}

// The records to convert of each order event: the event itself, or what the
// market's OrderRecords (one for all the listeners of a stream) makes of it.
template <typename M>
auto records_of() {
    if constexpr (requires { typename M::OrderRecords; }) {
        return [records = std::make_shared<typename M::OrderRecords>()](const typename M::OrderRecord& record) {
            return records->pass(record);
        };
    } else {
        return [](const typename M::OrderRecord& record) { return std::span(&record, 1); };
    }
}

template <typename M>
std::expected<ent::market::UnifiedOrderUpdate, Error> order_into_unified(const typename M::OrderRecord& record,
                                                                        const SymbolInfoMap& symbols) {
    if constexpr (requires { M::unified_order(record, symbols); })
        return M::unified_order(record, symbols);
    else
        return models::into_unified(record, symbols, M::exchange);
}

// Reads the positions over REST after every account update, until the
// consumer goes.
template <typename M>
boost::asio::awaitable<void> positions_task(std::string name, std::shared_ptr<typename M::RestClient> rest,
                                            vx_core::sync::mpsc::Receiver<typename UserDataClient<M>::AccountRecord> in,
                                            vx_core::sync::mpsc::UnboundedSender<std::vector<ent::position::UnifiedPosition>> out) {
    using namespace boost::asio::experimental::awaitable_operators;
    using vx_core::runtime::nothrow;
    const auto target = Targets<M>::of("unified_position");
    vx_core::log::RateLimited refused(vx_core::log::Level::Warn, kit::kPushTarget);
    while (!out.is_closed()) {
        auto next = co_await (in.recv(nothrow) || out.closed(nothrow));
        if (next.index() == 1)
            break;
        auto& [error, update] = std::get<0>(next);
        if (error)
            continue;
        if (!update) {
            VX_ERROR(target, "[{}]: Failed to receive unified position response from websocket stream", name);
            co_return;
        }
        auto positions = co_await (rest->get_open_positions(std::nullopt, std::nullopt) || out.closed(nothrow));
        if (positions.index() == 1)
            break;
        auto& read = std::get<0>(positions);
        if (!read) {
            VX_ERROR(target, "[{}]: Failed to read the positions after an account update: {}", name,
                     read.error().message());
            continue;
        }
        // Where the market's reply lists closed positions too, only the open ones go on.
        if constexpr (requires { M::open_positions_only; }) {
            if (M::open_positions_only)
                std::erase_if(*read, [](const ent::position::UnifiedPosition& p) { return p.quantity == 0.0; });
        }
        if (!kit::take_push(refused, name, *read))
            continue;
        if (!out.send(std::move(*read)))
            VX_WARN(target, "[{}]: Failed to forward position response to downstream receivers: {}", name,
                    kst::kClosedChannelText);
    }
}

// Waits for the first connection's subscription: confirmed (or left
// unanswered past `patience`, which the client takes as it takes any login
// left unanswered), or refused, which fails the construction with Binance's
// text as a refused listen key does.
template <typename MB>
boost::asio::awaitable<std::expected<void, WebsocketError>> first_subscription(
    const std::shared_ptr<kst::StreamClient<MB>>& stream, std::chrono::nanoseconds patience) {
    using vx_core::runtime::nothrow;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    const auto sessions = stream->sessions();
    const auto until = std::chrono::steady_clock::now() + patience;
    while (*sessions.borrow() == 0) {
        if (auto failure = stream->client()->failure())
            co_return std::unexpected(WebsocketError::websocket_client(std::move(*failure)));
        if (auto refusal = stream->client()->login_refusal())
            co_return std::unexpected(WebsocketError(Error("The user data subscription was refused: " + *refusal)));
        if (std::chrono::steady_clock::now() >= until)
            break;
        timer.expires_after(std::chrono::milliseconds(10));
        co_await timer.async_wait(nothrow);
    }
    co_return std::expected<void, WebsocketError>();
}

} // namespace private_detail

template <typename M>
boost::asio::awaitable<std::expected<std::unique_ptr<UserDataClient<M>>, WebsocketError>> UserDataClient<M>::create(
    PrivateConfig config, std::chrono::milliseconds keep_alive) {
    const std::string key = std::move(config.api_key);
    const std::string secret = std::move(config.api_secret);
    vx_core::domain::exchanges::config::WebsocketConfigCached<std::string, std::string> settings = std::move(config);
    if constexpr (private_traits::OnWsApi<M>) {
        // The subscription lives as long as the connection: nothing to renew.
        auto make_builder = [&key, &secret](const std::string& endpoint, const std::shared_ptr<RestClient>& rest) {
            if constexpr (requires { M::listen_token_path; }) {
                auto request = std::make_shared<const ListenKeyRequest>(
                    [rest] { return private_detail::request_listen_token(rest, M::listen_token_path); });
                return WsApiUserDataBuilder(endpoint, std::move(request));
            } else {
                (void)rest;
                return WsApiUserDataBuilder(endpoint, std::make_shared<const WsApiUserDataBuilder::Signer>(
                                                          WsApiUserDataBuilder::Signer{key, kit::HmacSha256Key(secret)}));
            }
        };
        const auto patience = settings.subscription.login_timeout + std::chrono::seconds(1);
        auto connected = co_await connect<MessageBuilder, RestClient>(
            M::api, Mode::WebsocketPrivate, std::move(settings), key, secret, make_builder, true);
        if (!connected)
            co_return std::unexpected(std::move(connected.error()));
        if (auto subscribed = co_await private_detail::first_subscription(connected->stream, patience); !subscribed)
            co_return std::unexpected(std::move(subscribed.error()));
        co_return std::unique_ptr<UserDataClient>(new UserDataClient(std::move(*connected), nullptr));
    } else {
        std::shared_ptr<const ListenKeyRequest> request;
        auto make_builder = [&request](const std::string& endpoint, const std::shared_ptr<RestClient>& rest) {
            request = std::make_shared<const ListenKeyRequest>(
                [rest] { return private_detail::request_listen_key(rest, M::listen_key_path); });
            return UserDataMessageBuilder(endpoint, request);
        };
        auto connected = co_await connect<MessageBuilder, RestClient>(M::api, Mode::WebsocketPrivate,
                                                                      std::move(settings), key, secret, make_builder);
        if (!connected)
            co_return std::unexpected(std::move(connected.error()));
        auto renewal = KeepAlive::start(connected->client_id, private_detail::Targets<M>::of("client"), keep_alive,
                                        std::move(request));
        // The key is renewed for as long as the connection serves a stream, even
        // after this client is released.
        connected->stream->keep(renewal);
        co_return std::unique_ptr<UserDataClient>(new UserDataClient(std::move(*connected), std::move(renewal)));
    }
}

template <typename M>
boost::asio::awaitable<std::string> UserDataClient<M>::base_url() const { co_return parts_.endpoint; }

template <typename M>
std::string UserDataClient<M>::debug_string() const { return kit::stream::client_debug_string(parts_.endpoint); }

template <typename M>
boost::asio::awaitable<Stream<typename M::OrderRecord>> UserDataClient<M>::listen_orders() const {
    co_return kit::stream::open_unasked_stream<MessageBuilder, OrderRecord>(
        parts_.stream, parts_.client_id, private_detail::order_stream<M>(), private_detail::order_events<M>());
}

template <typename M>
boost::asio::awaitable<Stream<typename UserDataClient<M>::AccountRecord>> UserDataClient<M>::listen_account_updates()
    const
    requires(M::positions)
{
    co_return kit::stream::open_unasked_stream<MessageBuilder, AccountRecord>(
        parts_.stream, parts_.client_id, private_detail::account_stream<M>(), private_detail::account_events<M>());
}

template <typename M>
boost::asio::awaitable<
    std::expected<vx_core::sync::mpsc::Receiver<ent::market::UnifiedOrderUpdate>, lst::UnifiedOrderListenerError>>
UserDataClient<M>::listen_unified_orders(std::vector<lst::ListenEntry> entries) const {
    return kit::stream::listen_unified_orders(
        parts_.stream->executor(), parts_.client_id,
        {private_detail::Targets<M>::of("unified_order"), "[{}]: Failed to receive unified orders response from the server"},
        std::move(entries), [this](const lst::ListenEntry&) { return listen_orders(); },
        private_detail::records_of<M>(),
        [symbols = parts_.symbols](const auto& record) { return private_detail::order_into_unified<M>(record, symbols); });
}

template <typename M>
boost::asio::awaitable<std::expected<PositionsReceiver, vx_core::utils::Error>> UserDataClient<M>::unified_positions()
    const
    requires(M::positions)
{
    auto upstream = co_await listen_account_updates();
    if (!upstream)
        co_return std::unexpected(
            private_detail::Error(vx_core::domain::exchanges::common::to_string(upstream.error())));
    auto [sender, receiver] = vx_core::sync::mpsc::unbounded_channel<std::vector<ent::position::UnifiedPosition>>();
    kit::stream::spawn_task(parts_.stream->executor(), parts_.client_id,
                            private_detail::Targets<M>::of("unified_position"),
                            private_detail::positions_task<M>(parts_.client_id, parts_.rest, std::move(*upstream),
                                                              std::move(sender)));
    co_return std::move(receiver);
}

} // namespace vx_exchanges::binance::ws
