#include "binance/common/rest_core.hpp"

#include <algorithm>
#include <map>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include "kit/refusals.hpp"
#include "kit/text_params.hpp"
#include "kit/venue_code.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/debug_text.hpp"
#include "vx_core/utils/float_text.hpp"

namespace vx_exchanges::binance::rest {

namespace {

using vx_core::utils::Error;

constexpr std::int64_t kCancelAllDone = 200;
constexpr std::int64_t kCancelAllSuccess = 0;

struct ListenKey {
    std::string listen_key;
};

constexpr auto json_record(vx_core::json::For<ListenKey>) {
    return vx_core::json::record("ListenKey", vx_core::json::field("listenKey", &ListenKey::listen_key));
}

struct ListenToken {
    std::string token;
    std::uint64_t expiration_time = 0;
};

constexpr auto json_record(vx_core::json::For<ListenToken>) {
    return vx_core::json::record("ListenToken", vx_core::json::field("token", &ListenToken::token),
                                 vx_core::json::field("expirationTime", &ListenToken::expiration_time));
}

} // namespace

std::string number_text(double value) { return vx_core::utils::display_float(value); }

Result<void> check_numeric_order_id(std::string_view id) {
    const bool digits = !id.empty() && id.size() <= 20 &&
                        std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
        return std::unexpected(Error(fmt::format("Binance order ids are numbers, not {:?}", id)));
    return {};
}

bool has_code(const Error& error, std::int64_t code) { return kit::venue_code(error) == code; }

Error invalid_quantity(double quantity, double min_qty, double max_qty) {
    return Error(fmt::format("The quantity is invalid: {}, quantity must be within: {} and: {}",
                             vx_core::utils::debug_float(quantity), vx_core::utils::debug_float(min_qty),
                             vx_core::utils::debug_float(max_qty)));
}

RestCore::RestCore(const Identity& identity, Core core)
    : identity_(&identity),
      rest_client_(std::move(core.rest_client)),
      base_url_(std::move(core.base_url)),
      client_id_(std::move(core.client_id)),
      rkey_(std::move(core.rkey)) {}

std::expected<vx_core::client::Uri, Error> RestCore::request_uri(std::string_view path, kit::Query& params,
                                                                 bool sign) const {
    return build_uri(vx_core::client::host_override(base_url_), path, params, rkey_, sign, sign);
}

Error RestCore::refusal(std::string_view operation) const { return kit::unsupported(identity_->exchange, operation); }

std::string RestCore::core_debug_string(std::size_t records, std::size_t unified) const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, rkey: <hidden>, symbol_info: {{..{} "
                       "symbols}}, unified_symbol_info: {{..{} symbols}} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_), records,
                       unified);
}

// DELETE /api/v3/openOrders, /sapi/v1/margin/openOrders, /fapi/v1/allOpenOrders, /dapi/v1/allOpenOrders,
// /eapi/v1/allOpenOrders
boost::asio::awaitable<Result<void>> RestCore::cancel_all_at(std::string_view path, std::string symbol) const {
    kit::Query params{{"symbol", std::move(symbol)}};
    auto reply = co_await kit::send_query_raw(rest_client_, HTTPMethod::Delete, request_uri(path, params, true),
                                              labels("cancel_all_orders", "Cancel all order", ""));
    if (!reply) {
        // The futures markets answer a done cancel-all with {"code": 200,
        // "msg": ...} and the options market with {"code": 0, "msg":
        // "success"}, which the error check cannot tell from a refusal.
        const auto code = kit::venue_code(reply.error());
        if (code != kCancelAllDone && code != kCancelAllSuccess)
            co_return std::unexpected(std::move(reply.error()));
    }
    co_return Result<void>();
}

// GET /api/v3/depth, /fapi/v1/depth
boost::asio::awaitable<Result<ent::market::UnifiedOrderBook>> RestCore::order_book_at(
    std::string_view path, ent::CurrencyPair symbol, std::optional<ent::order::ExtraParams> params,
    const SymbolInfoMap& unified) const {
    std::string description = fmt::format("Order book for '{}'", ent::to_string(symbol));
    const std::string venue_symbol = symbol.symbol_by_exchange(identity_->exchange);
    kit::Query query{{"symbol", venue_symbol}};
    const auto depths = ent::order_book_depth(identity_->exchange);
    std::uint32_t deepest = 0;
    if (depths) {
        for (const std::uint32_t depth : *depths)
            deepest = depth > deepest ? depth : deepest;
    }
    query["limit"] = std::to_string(deepest);
    if (params) {
        if (const auto it = params->find("limit"); it != params->end())
            query["limit"] = it->second;
    }
    auto snapshot = co_await kit::send_query_reply<models::OrderBookSnapshot>(
        rest_client_, HTTPMethod::Get, request_uri(path, query, false),
        labels("get_order_book_snapshot", std::move(description), "Unable to parse order book: "));
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    snapshot->symbol = venue_symbol;
    co_return models::into_unified(*snapshot, unified, identity_->exchange);
}

boost::asio::awaitable<Result<models::OrderBookSnapshot>> RestCore::depth_snapshot_at(std::string_view path,
                                                                                      std::string venue_symbol,
                                                                                      std::uint32_t limit) const {
    std::string description = fmt::format("Order book for '{}'", venue_symbol);
    kit::Query query{{"symbol", venue_symbol}, {"limit", std::to_string(limit)}};
    auto snapshot = co_await kit::send_query_reply<models::OrderBookSnapshot>(
        rest_client_, HTTPMethod::Get, request_uri(path, query, false),
        labels("get_order_book_snapshot", std::move(description), "Unable to parse order book: "));
    if (!snapshot)
        co_return std::unexpected(std::move(snapshot.error()));
    snapshot->symbol = std::move(venue_symbol);
    co_return std::move(*snapshot);
}

// POST /api/v3/userDataStream, /sapi/v1/userDataStream, /fapi/v1/listenKey, /dapi/v1/listenKey,
// /eapi/v1/listenKey
boost::asio::awaitable<Result<std::string>> RestCore::create_listen_key(std::string_view path) const {
    kit::Query params;
    auto reply = co_await kit::send_query_reply<ListenKey>(
        rest_client_, HTTPMethod::Post, request_uri(path, params, false),
        labels(vx_core::client::rest::common::Operation::secret("create_listen_key"), "Create listen key",
               "Unable to parse listen key: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->listen_key);
}

// POST /sapi/v1/userListenToken
boost::asio::awaitable<Result<std::string>> RestCore::create_listen_token(std::string_view path) const {
    kit::Query params;
    auto reply = co_await kit::send_query_reply<ListenToken>(
        rest_client_, HTTPMethod::Post, request_uri(path, params, true),
        labels(vx_core::client::rest::common::Operation::secret("create_listen_token"), "Create listen token",
               "Unable to parse listen token: "));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return std::move(reply->token);
}

// PUT of the same paths
boost::asio::awaitable<Result<void>> RestCore::keep_alive_listen_key(std::string_view path,
                                                                     const std::string& listen_key) const {
    kit::Query params{{"listenKey", listen_key}};
    auto reply = co_await kit::send_query_raw(
        rest_client_, HTTPMethod::Put, request_uri(path, params, false),
        labels(vx_core::client::rest::common::Operation::secret("keep_alive_listen_key"), "Keep alive listen key", ""));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return Result<void>();
}

Result<void> put_open_order_filters(kit::Query& query, const std::optional<ent::order::ExtraParams>& params,
                                    std::span<const std::string_view> passed) {
    if (!params)
        return {};
    const std::map<std::string, std::string> ordered(params->begin(), params->end());
    for (const auto& [key, value] : ordered) {
        if (std::find(passed.begin(), passed.end(), key) != passed.end()) {
            query[key] = value;
        } else if (key == "limit") {
            const auto limit = kit::parse_u64(value);
            if (!limit)
                return std::unexpected(Error(fmt::format("Unable to parse limit value: {}, error: {}",
                                                         kit::quoted(value), kit::quoted(limit.error()))));
            if (*limit == 0 || *limit > 1000)
                return std::unexpected(Error("Invalid limit request params input, only 1 to 1000 are valid!"));
            query[key] = value;
        }
    }
    return {};
}

std::pair<RestClient, kit::HmacSha256Key> make_rest_client(const Identity& identity, RestConfig& config,
                                                          const std::string& client_id, RequestLimits limits) {
    kit::HmacSha256Key rkey(config.api_secret);
    headers_builder::HeadersBuilderBinance signer(identity.api, std::move(config.api_key),
                                                  std::move(config.api_secret),
                                                  config.recv_window.value_or(kDefaultRecvWindow));
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerBinance>(
                        client_id, identity.exchange, false),
                    std::move(signer), limits);
    return {std::move(rest), std::move(rkey)};
}

boost::json::value sent_text(const kit::Query& params, const std::string& key, std::string_view otherwise) {
    const auto it = params.find(key);
    return boost::json::value(it != params.end() ? std::string_view(it->second) : otherwise);
}

std::optional<std::string> completed_acknowledgement(std::string_view body, const kit::Body& sent) {
    boost::system::error_code failed;
    boost::json::value parsed = boost::json::parse(body, failed);
    if (failed || !parsed.is_object())
        return std::nullopt;
    boost::json::object& reply = parsed.as_object();
    if (reply.contains("status") || reply.contains("algoStatus"))
        return std::nullopt;
    for (const auto& [key, value] : sent) {
        if (!reply.contains(key))
            reply[key] = value;
    }
    return boost::json::serialize(reply);
}

} // namespace vx_exchanges::binance::rest
