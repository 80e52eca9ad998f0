#include "zoomex/common/rest.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <boost/json/value.hpp>

#include <fmt/format.h>

#include "kit/refusals.hpp"
#include "kit/signed_query.hpp"
#include "vx_core/client/host_override.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_exchanges::zoomex::rest {

using vx_core::utils::Error;

Result<RestCore> RestCore::make(API api, ent::Exchange exchange, std::string_view log_target,
                                Credentials credentials, RequestLimits limits, Clock clock) {
    auto host = zoomex::base_url(api, credentials.environment, Mode::Rest);
    if (!host)
        return std::unexpected(std::move(host.error()));
    std::string client_id = credentials.client_id ? std::move(*credentials.client_id) : to_string(api);
    const std::uint64_t recv_window = credentials.recv_window.value_or(kDefaultRecvWindow);
    kit::HmacSha256Key rkey(credentials.api_secret);
    std::string api_key = credentials.api_key;
    headers_builder::HeadersBuilderZoomex signer(api, std::move(credentials.api_key),
                                                 std::move(credentials.api_secret), recv_window);
    RestClient rest(vx_core::domain::exchanges::common::ExchangeErrorHandler<error::ErrorHandlerZoomex>(
                        client_id, exchange, false, error::ErrorHandlerZoomex(api)),
                    std::move(signer), limits);
    return RestCore(std::move(rest), std::move(*host), std::move(client_id), std::move(api_key), recv_window,
                    std::move(rkey), exchange, log_target, clock);
}

RestCore::RestCore(RestClient rest_client, std::string base_url, std::string client_id, std::string api_key,
                   std::uint64_t recv_window, kit::HmacSha256Key rkey, ent::Exchange exchange,
                   std::string_view log_target, Clock clock)
    : rest_client_(std::move(rest_client)),
      base_url_(std::move(base_url)),
      client_id_(std::move(client_id)),
      api_key_(std::move(api_key)),
      recv_window_(recv_window),
      rkey_(std::move(rkey)),
      exchange_(exchange),
      log_target_(log_target),
      clock_(clock) {}

std::expected<vx_core::client::Uri, Error> RestCore::signed_uri(std::string_view path, kit::Query& params) const {
    params.insert_or_assign("api_key", api_key_);
    params.insert_or_assign("timestamp", std::to_string(clock_()));
    params.insert_or_assign("recv_window", std::to_string(recv_window_));
    return kit::signed_query_uri(vx_core::client::host_override(base_url_), path, params, &rkey_, "sign");
}

namespace {

// A member's value in the signed text: a string's own text, anything else
// its JSON text, the same the body is written with.
std::string signed_value(const boost::json::value& value) {
    if (value.is_string())
        return std::string(value.get_string());
    return vx_core::json::to_string(value);
}

} // namespace

boost::json::value json_number(double value) {
    // Within 2^53 a whole double is exactly its integer.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0)
        return static_cast<std::int64_t>(value);
    return value;
}

Result<boost::json::value> json_number(std::string_view name, std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::unexpected(Error(fmt::format("{} must be a number, got \"{}\"", name, text)));
    return json_number(value);
}

Result<boost::json::value> json_flag(std::string_view name, std::string_view text) {
    if (text == "true" || text == "false")
        return boost::json::value(text == "true");
    return std::unexpected(Error(fmt::format("{} must be true or false, got \"{}\"", name, text)));
}

kit::Body RestCore::signed_body(kit::Body params) const {
    params.erase("sign");
    params.insert_or_assign("api_key", boost::json::string(api_key_));
    params.insert_or_assign("recv_window", recv_window_);
    params.insert_or_assign("timestamp", clock_());
    std::string text;
    for (const auto& [name, value] : params) {
        if (!text.empty())
            text.push_back('&');
        text.append(name).push_back('=');
        text.append(signed_value(value));
    }
    params.insert_or_assign("sign", boost::json::string(rkey_.sign_hex(text)));
    return params;
}

std::expected<vx_core::client::Uri, Error> RestCore::public_uri(std::string_view path,
                                                                const kit::Query& params) const {
    return kit::signed_query_uri(vx_core::client::host_override(base_url_), path, params, nullptr, {});
}

// POST private/v1/order/cancel/usdt, private/v1/order/cancel/inverse
boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CancelOrderResult>>> RestCore::cancel_order(
    std::string_view path, ent::order::CancelOrderRequest request) const {
    if (!request.currency_pair)
        co_return std::unexpected(Error("Symbol is required!"));
    kit::Body body{{"symbol", boost::json::string(request.currency_pair->symbol())}};
    body.emplace(request.order_id.is_exchange() ? "order_id" : "order_link_id",
                 boost::json::string(request.order_id.to_string()));
    auto reply = co_await post_signed<models::Response<models::CancelOrderResult>>(
        path, std::move(body), labels("cancel_order", "Cancel order"));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    ent::order::UnifiedOrder<models::CancelOrderResult> order;
    order.exchange_order_id = ent::order::ExchangeOrderId(reply->result.order_id);
    order.exchange = exchange_;
    order.orig = std::move(reply->result);
    co_return order;
}

kit::Query RestCore::open_orders_query(const std::optional<ent::CurrencyPair>& symbol,
                                       const std::optional<ent::order::ExtraParams>& params) {
    // The caller's key, then the name Zoomex's list reads it under: the ids
    // are "order_id" and "order_link_id" there, and "orderId" would be
    // ignored, listing every order.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kFilters{{{"page", "page"},
                                                                                           {"order", "order"},
                                                                                           {"limit", "limit"},
                                                                                           {"orderId", "order_id"},
                                                                                           {"orderLinkId", "order_link_id"},
                                                                                           {"order_status", "order_status"}}};
    kit::Query query;
    if (params) {
        for (const auto& [key, sent_as] : kFilters) {
            if (const auto it = params->find(std::string(key)); it != params->end())
                query.emplace(sent_as, it->second);
        }
    }
    // Zoomex lists orders of every status unless told which: open ones only.
    if (!query.contains("order_status"))
        query.emplace("order_status", std::string(kOpenStatuses));
    if (symbol)
        query.insert_or_assign("symbol", symbol->symbol());
    return query;
}

// GET private/v1/asset/wallet/balance
boost::asio::awaitable<Result<std::vector<ent::balance::UnifiedBalance>>> RestCore::get_account_balance() const {
    kit::Query query;
    auto labels_ = labels("get_account_balance", "Get wallet balance");
    auto reply = co_await kit::send_query_reply<models::Response<models::BalanceMap>>(
        rest_client_, HTTPMethod::Get, signed_uri("/private/v1/asset/wallet/balance", query), labels_);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return models::into_unified(reply->result, exchange_);
}

Error RestCore::unsupported(std::string_view operation) const { return kit::unsupported(exchange_, operation); }

Error RestCore::positions_refusal() const {
    return Error(fmt::format("{} API does not support get open positions yet!", ent::to_string(exchange_)));
}

std::string RestCore::debug_string(std::string_view tail) const {
    return fmt::format("Client {{ rest_client: {}, base_url: {}, client_id: {}, api_key: <hidden>, recv_window: {}, "
                       "rkey: <hidden>{} }}",
                       vx_core::client::rest::exchange_client::debug_string(rest_client_),
                       vx_core::utils::debug_text(base_url_), vx_core::utils::debug_text(client_id_), recv_window_,
                       tail);
}

} // namespace vx_exchanges::zoomex::rest
