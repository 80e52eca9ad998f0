#pragma once

// What every Binance REST client is made of and does alike, whatever its
// market: the signed REST client, the host, the name and the HMAC key; the
// construction steps (signer, REST client, host, exchange information from
// the shared cache or one unsigned request); the signed request address; the
// cancel-all, the depth snapshot, the listen keys and the refusal of what a
// market does not offer. The spot-family and the futures clients build on it.
// https://developers.binance.com/docs/binance-spot-api-docs/rest-api/general-api-information

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "binance/common/api.hpp"
#include "binance/common/error.hpp"
#include "binance/common/headers_builder.hpp"
#include "binance/common/models/order.hpp"
#include "binance/common/models/order_state.hpp"
#include "binance/common/models/order_book.hpp"
#include "kit/signed_send.hpp"
#include "kit/symbol_cache.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/market/unified_order_book.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_exchanges::binance::rest {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using RestClient =
    vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerBinance,
                                                           headers_builder::HeadersBuilderBinance>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using HTTPMethod = vx_core::client::rest::common::HTTPMethod;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::uint64_t kDefaultRecvWindow = 5000;

// Who a client is and where its exchange information lives.
struct Identity {
    API api;                             // the market selector: host and default name
    ent::Exchange exchange;              // BinanceLinear
    std::string_view log_target;         // the client's module path
    std::string_view exchange_info_path; // "/fapi/v1/exchangeInfo"
    std::string_view cache_suffix;       // after the host and "_" in the cache key
};

// The parts every client holds.
struct Core {
    RestClient rest_client;
    std::string base_url; // the REST host of the environment, before any override
    std::string client_id;
    kit::HmacSha256Key rkey;
};

// An exchange order id Binance reads as a number ("orderId", "algoId"):
// digits only (up to 20), or "Binance order ids are numbers, not \"abc\"".
Result<void> check_numeric_order_id(std::string_view id);

// Whether the error is Binance's answer with this code.
bool has_code(const vx_core::utils::Error& error, std::int64_t code);

// Binance's "Order does not exist." of an order query.
inline constexpr std::int64_t kOrderDoesNotExist = -2013;

// Binance answers a new order with an acknowledgement when asked for ACK
// (the default of most order types): the ids and little else, no "status".
// Such a body, an object with neither "status" nor "algoStatus", completed
// with `sent` (what the request said of the order, under the full reply's
// keys and in its types; the body's own keys stay): the text of the full
// reply. Nothing for any other body.
std::optional<std::string> completed_acknowledgement(std::string_view body, const kit::Body& sent);
// A parameter sent, as the JSON text an acknowledgement is completed with; `otherwise` when not sent.
boost::json::value sent_text(const kit::Query& params, const std::string& key, std::string_view otherwise);

// The reply of a new order read as its full record R; an acknowledgement
// that does not read as R is completed with `sent` and read again, an order
// placed as Binance said. A body that reads neither way keeps R's error.
template <typename R>
Result<R> read_order_reply(const vx_core::client::rest::common::RestResponse& reply, std::string_view parse_prefix,
                           const kit::Body& sent) {
    auto record = kit::read_reply<R>(reply, parse_prefix);
    if (record || sent.empty())
        return record;
    const auto completed = completed_acknowledgement(reply.content, sent);
    if (!completed)
        return record;
    auto full = vx_core::json::from_str<R>(*completed);
    if (!full)
        return record;
    return std::move(*full);
}

class RestCore {
public:
    RestCore(const Identity& identity, Core core);

    // A request address on this client's host (after ZORVANE_HOST_OVERRIDES),
    // with the current time and the signature when asked for.
    std::expected<vx_core::client::Uri, vx_core::utils::Error> request_uri(std::string_view path,
                                                                           kit::Query& params, bool sign) const;

    const RestClient& rest_client() const noexcept { return rest_client_; }

    // "{exchange} does not support {operation}", sending nothing.
    vx_core::utils::Error refusal(std::string_view operation) const;
    vx_core::utils::Error replace_refusal() const { return refusal("replace_order"); }

    // DELETE of every open order of the symbol; whatever a reply that passed
    // the error check says, it is not read.
    boost::asio::awaitable<Result<void>> cancel_all_at(std::string_view path, std::string symbol) const;

    // GET of the public depth snapshot: "limit" from the extra parameters or
    // the deepest depth the market accepts, "symbol" the venue's spelling.
    boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> order_book_at(
        std::string_view path, ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params,
        const SymbolInfoMap& unified) const;

    // GET of the public depth snapshot as Binance sends it, for the venue's
    // symbol text and the given depth.
    boost::asio::awaitable<Result<models::OrderBookSnapshot>> depth_snapshot_at(std::string_view path,
                                                                                std::string venue_symbol,
                                                                                std::uint32_t limit) const;

    // A user-data stream's listen key (POST, key header only), and its
    // keep-alive (PUT). Both are marked secret: the key never reaches a log.
    boost::asio::awaitable<Result<std::string>> create_listen_key(std::string_view path) const;
    // Cross margin's listen token for the WebSocket API's user data stream
    // (signed POST; valid 24 hours by default), kept out of every log line.
    // https://developers.binance.com/docs/margin_trading/trade-data-stream/Listen-Token-Websocket-API
    boost::asio::awaitable<Result<std::string>> create_listen_token(std::string_view path) const;
    boost::asio::awaitable<Result<void>> keep_alive_listen_key(std::string_view path,
                                                               const std::string& listen_key) const;

    // GET of one order, open or recently ended, on the market's order path:
    // "symbol", and the exchange id (digits, checked) under "orderId" or the
    // client id under `client_key`. None when Binance does not know it
    // ("Order does not exist.", -2013).
    template <typename R>
    boost::asio::awaitable<Result<std::optional<R>>> query_order_at(std::string_view path, std::string symbol,
                                                                   const ent::order::OrderId& id,
                                                                   std::string_view client_key) const {
        kit::Query params{{"symbol", std::move(symbol)}};
        if (const auto* client = id.client_order_id(); client != nullptr) {
            params[std::string(client_key)] = client->value;
        } else {
            if (auto checked = check_numeric_order_id(id.to_string()); !checked)
                co_return std::unexpected(std::move(checked.error()));
            params["orderId"] = id.to_string();
        }
        auto reply = co_await kit::send_query_reply<R>(
            rest_client_, HTTPMethod::Get, request_uri(path, params, true),
            labels("query_order", "Query order " + id.to_string(), "Unable to parse order: "));
        if (!reply) {
            if (has_code(reply.error(), kOrderDoesNotExist))
                co_return std::optional<R>();
            co_return std::unexpected(std::move(reply.error()));
        }
        co_return std::optional<R>(std::move(*reply));
    }

protected:
    kit::OperationLabels labels(vx_core::client::rest::common::Operation operation, vx_core::client::rest::common::Description description,
                                std::string_view parse_prefix) const {
        return kit::OperationLabels{operation, std::move(description), identity_->log_target, parse_prefix};
    }

    // The reply record R of an order request; an acknowledgement completed
    // with `sent` (read_order_reply), where given.
    template <typename R>
    boost::asio::awaitable<Result<R>> send_order_request(HTTPMethod method, std::string_view path, kit::Query params,
                                                         kit::OperationLabels labels, kit::Body sent = {}) const {
        auto reply = co_await kit::send_query_raw(rest_client_, method, request_uri(path, params, true), labels);
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        co_return read_order_reply<R>(*reply, labels.parse_prefix, sent);
    }

    // A reply record R of an order operation, kept whole as the unified order's orig.
    template <typename R, typename ClientIdOf>
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<R>>> send_order_record(
        HTTPMethod method, std::string_view path, kit::Query params, kit::OperationLabels labels,
        ClientIdOf client_id_of, kit::Body sent = {}) const {
        auto reply = co_await send_order_request<R>(method, path, std::move(params), std::move(labels),
                                                    std::move(sent));
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        std::string client_order_id = client_id_of(*reply);
        co_return models::to_unified_order(std::move(*reply), identity_->exchange, std::move(client_order_id));
    }

    // "Client { rest_client: .., base_url: .., client_id: .., rkey: <hidden>,
    // symbol_info: {..N symbols}, unified_symbol_info: {..M symbols} }"
    std::string core_debug_string(std::size_t records, std::size_t unified) const;

    const Identity* identity_;
    RestClient rest_client_;
    std::string base_url_;
    std::string client_id_;
    kit::HmacSha256Key rkey_;
};

// The REST client of the configuration: its name (the configured one or the
// market's), HMAC key, signer (5000 ms unless configured) and error check.
// The host is not looked up here.
std::pair<RestClient, kit::HmacSha256Key> make_rest_client(const Identity& identity, RestConfig& config,
                                                          const std::string& client_id, RequestLimits limits);

// GET of the exchange information, unsigned and without a query.
// `params` narrows it (an options "symbol"); the construction sends none.
template <typename List>
boost::asio::awaitable<Result<List>> fetch_exchange_info(const Identity& identity, std::string_view base_url,
                                                        const RestClient& rest, const kit::HmacSha256Key& key,
                                                        kit::Query params = {}) {
    // Named first: g++ 12 destroys braced temporaries of a co_await twice.
    kit::OperationLabels labels{"get_symbol_info", "Get Exchange Info", identity.log_target,
                                "Unable to parse symbol info: "};
    auto uri = build_uri(vx_core::client::host_override(base_url), identity.exchange_info_path, params, key, false,
                         false);
    auto reply = co_await kit::send_query_reply<List>(rest, HTTPMethod::Get, std::move(uri), labels);
    co_return reply;
}

// The construction steps every market shares: name, key, signer and REST
// client; the host (Demo refused before the cache is asked); the exchange
// information from the shared cache under the market's key, or from one
// request whose record is stored there before anything else is done with it.
template <typename List>
boost::asio::awaitable<Result<std::pair<Core, List>>> build_core(const Identity& identity, RestConfig config,
                                                                RequestLimits limits) {
    std::string client_id = config.client_name ? *config.client_name : to_string(identity.api);
    auto made = make_rest_client(identity, config, client_id, limits);
    RestClient rest = std::move(made.first);
    kit::HmacSha256Key rkey = std::move(made.second);
    const auto host = base_url(identity.api, config.environment, false);
    if (!host)
        co_return std::unexpected(host.error());
    std::string base(*host);
    auto key = get_cache_key(identity.api, config.environment, false, identity.cache_suffix);
    if (!key)
        co_return std::unexpected(std::move(key.error()));
    auto list = co_await kit::cached_symbol_list<List>(
        std::move(config.cache), std::move(*key),
        [&] { return fetch_exchange_info<List>(identity, base, rest, rkey); });
    if (!list)
        co_return std::unexpected(std::move(list.error()));
    co_return std::pair<Core, List>{Core{std::move(rest), std::move(base), std::move(client_id), std::move(rkey)},
                                    std::move(*list)};
}

// The open-order filters of the extra parameters passed as given, and
// "limit" (1 to 1000, checked); the rest are dropped. Checked in key order,
// so the same parameters always report the same failure.
inline constexpr std::array<std::string_view, 4> kOpenOrderFilters{"orderId", "startTime", "endTime", "orderLinkId"};
Result<void> put_open_order_filters(kit::Query& query, const std::optional<ent::order::ExtraParams>& params,
                                    std::span<const std::string_view> passed = kOpenOrderFilters);

// A queried record read into the unified update (or none passed on).
template <typename R>
Result<std::optional<ent::market::UnifiedOrderUpdate>> state_of(Result<std::optional<R>> record,
                                                                ent::Exchange exchange, ent::CurrencyPair pair) {
    if (!record)
        return std::unexpected(std::move(record.error()));
    if (!*record)
        return std::optional<ent::market::UnifiedOrderUpdate>();
    auto update = models::order_update_of(std::move(**record), exchange, std::move(pair));
    if (!update)
        return std::unexpected(std::move(update.error()));
    return std::optional<ent::market::UnifiedOrderUpdate>(std::move(*update));
}

// "The quantity is invalid: 0.5, quantity must be within: 1.0 and: 100.0",
// the numbers in their diagnostic form.
vx_core::utils::Error invalid_quantity(double quantity, double min_qty, double max_qty);

// Numbers sent as text: the shortest decimal that reads back, no exponent.
std::string number_text(double value);

} // namespace vx_exchanges::binance::rest
