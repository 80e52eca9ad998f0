#pragma once

// The fixed steps of one connector request, written once: send through the
// connector's signed REST client (which adds host, signature, deadline,
// retries, logging and the venue's error check), log the raw reply at debug
// level under the connector's target, and read the body as the expected
// record, a failure of which becomes a parsing ExchangeError.
//
//   auto page = co_await kit::get_reply<Response<GetOrderResult>>(
//       rest_client, uri, {"get_open_orders", "Get open orders", kTarget, "Unable to parse order: "});

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "kit/json_text.hpp"
#include "vx_core/client/rest/common.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"
#include "vx_core/log/log.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::kit {

// A GET query or the parameters of a signed query: keys ascending.
using Query = std::map<std::string, std::string>;
// A POST body, written as one JSON object with its keys ascending.
using Body = std::map<std::string, boost::json::value>;

template <typename T>
using Result = std::expected<T, vx_core::utils::Error>;

struct OperationLabels {
    vx_core::client::rest::common::Operation operation; // "place_order", shown in brackets
    vx_core::client::rest::common::Description description; // "Place order for ...", the request's params text
    std::string_view log_target;                        // the connector's module path
    std::string_view parse_prefix;                      // "Unable to parse order: "
};

// "Place order for {request}", made only when a log line shows it. The
// request must outlive the send, as a parameter of the sending coroutine does.
template <typename Request>
vx_core::client::rest::common::Description place_order_description(const Request& request) {
    return vx_core::client::rest::common::Description::lazy(
        [&request] { return "Place order for " + debug_string(request); });
}

// DEBUG "Raw response from [{}]: {}" with the reply's diagnostic text; the
// content is left out for an operation whose bodies are secret.
void log_raw_response(std::string_view target, const vx_core::client::rest::common::Operation& operation,
                      const vx_core::client::rest::common::RestResponse& reply);

// The body read as R, or a parsing ExchangeError: the prefix followed by
// the reader's diagnostic text.
template <typename R>
Result<R> read_reply(const vx_core::client::rest::common::RestResponse& reply, std::string_view parse_prefix) {
    auto record = vx_core::json::from_str<R>(reply.content);
    if (!record) {
        return std::unexpected(vx_core::domain::exchanges::common::into_error(
            vx_core::domain::exchanges::common::ExchangeError::parsing(std::string(parse_prefix) +
                                                                       json_error_debug(record.error()))));
    }
    return std::move(*record);
}

inline vx_core::utils::Error from_exchange_error(vx_core::domain::exchanges::common::ExchangeError error) {
    return vx_core::domain::exchanges::common::into_error(std::move(error));
}

// Sends a signed GET and gives the reply that the venue's error check let
// through, logged at debug level. `header_params` go to the venue's signer
// (OKX reads its "environment" there).
template <typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> get_raw(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    std::expected<vx_core::client::Uri, vx_core::utils::Error> uri, OperationLabels labels,
    std::optional<vx_core::client::rest::common::HeaderParams> header_params = std::nullopt) {
    if (!uri)
        co_return std::unexpected(std::move(uri.error()));
    auto reply = co_await rest.template get<vx_core::client::rest::common::NoParams>(
        std::move(*uri), labels.operation, labels.description, std::nullopt, std::move(header_params));
    if (!reply)
        co_return std::unexpected(from_exchange_error(std::move(reply.error())));
    log_raw_response(labels.log_target, labels.operation, *reply);
    co_return std::move(*reply);
}

namespace detail {

template <typename B, typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> post_raw_of(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    std::expected<vx_core::client::Uri, vx_core::utils::Error> uri, B body, OperationLabels labels,
    std::optional<vx_core::client::rest::common::HeaderParams> header_params) {
    if (!uri)
        co_return std::unexpected(std::move(uri.error()));
    auto reply = co_await rest.post(std::move(*uri), labels.operation, labels.description,
                                    std::optional<B>(std::move(body)), std::move(header_params));
    if (!reply)
        co_return std::unexpected(from_exchange_error(std::move(reply.error())));
    log_raw_response(labels.log_target, labels.operation, *reply);
    co_return std::move(*reply);
}

} // namespace detail

template <typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> post_raw(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    std::expected<vx_core::client::Uri, vx_core::utils::Error> uri, Body body, OperationLabels labels,
    std::optional<vx_core::client::rest::common::HeaderParams> header_params = std::nullopt) {
    return detail::post_raw_of(rest, std::move(uri), std::move(body), std::move(labels), std::move(header_params));
}

// The same with a body already written as JSON text, sent as it is.
template <typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> post_raw(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    std::expected<vx_core::client::Uri, vx_core::utils::Error> uri, vx_core::json::RawJson body,
    OperationLabels labels,
    std::optional<vx_core::client::rest::common::HeaderParams> header_params = std::nullopt) {
    return detail::post_raw_of(rest, std::move(uri), std::move(body), std::move(labels), std::move(header_params));
}

template <typename R, typename EH, typename HB>
boost::asio::awaitable<Result<R>> get_reply(const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
                                            std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
                                            OperationLabels labels,
                                            std::optional<vx_core::client::rest::common::HeaderParams> header_params =
                                                std::nullopt) {
    auto reply = co_await get_raw(rest, std::move(uri), labels, std::move(header_params));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return read_reply<R>(*reply, labels.parse_prefix);
}

namespace detail {

template <typename R, typename B, typename EH, typename HB>
boost::asio::awaitable<Result<R>> post_reply_of(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    std::expected<vx_core::client::Uri, vx_core::utils::Error> uri, B body, OperationLabels labels,
    std::optional<vx_core::client::rest::common::HeaderParams> header_params) {
    auto reply = co_await post_raw_of(rest, std::move(uri), std::move(body), labels, std::move(header_params));
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return read_reply<R>(*reply, labels.parse_prefix);
}

} // namespace detail

template <typename R, typename EH, typename HB>
boost::asio::awaitable<Result<R>> post_reply(const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
                                             std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
                                             Body body, OperationLabels labels,
                                             std::optional<vx_core::client::rest::common::HeaderParams>
                                                 header_params = std::nullopt) {
    return detail::post_reply_of<R>(rest, std::move(uri), std::move(body), std::move(labels),
                                    std::move(header_params));
}

// The same with a body already written as JSON text, sent as it is.
template <typename R, typename EH, typename HB>
boost::asio::awaitable<Result<R>> post_reply(const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
                                             std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
                                             vx_core::json::RawJson body, OperationLabels labels,
                                             std::optional<vx_core::client::rest::common::HeaderParams>
                                                 header_params = std::nullopt) {
    return detail::post_reply_of<R>(rest, std::move(uri), std::move(body), std::move(labels),
                                    std::move(header_params));
}

// A request of any method with an optional JSON body: absent, nothing is
// sent after the headers (venues that sign the query); present, it is
// written once and signed as sent.
template <typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> send_raw(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    vx_core::client::rest::common::HTTPMethod method, std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
    std::optional<Body> body, OperationLabels labels) {
    using vx_core::client::rest::common::HTTPMethod;
    if (!uri)
        co_return std::unexpected(std::move(uri.error()));
    vx_core::client::rest::exchange_client::RestResult reply;
    switch (method) {
    case HTTPMethod::Get: reply = co_await rest.get(std::move(*uri), labels.operation, labels.description); break;
    case HTTPMethod::Post:
        reply = co_await rest.post(std::move(*uri), labels.operation, labels.description, std::move(body));
        break;
    case HTTPMethod::Put:
        reply = co_await rest.put(std::move(*uri), labels.operation, labels.description, std::move(body));
        break;
    case HTTPMethod::Delete:
        reply = co_await rest.delete_(std::move(*uri), labels.operation, labels.description, std::move(body));
        break;
    case HTTPMethod::Patch:
        reply = co_await rest.patch(std::move(*uri), labels.operation, labels.description, std::move(body));
        break;
    }
    if (!reply)
        co_return std::unexpected(from_exchange_error(std::move(reply.error())));
    log_raw_response(labels.log_target, labels.operation, *reply);
    co_return std::move(*reply);
}

// A request of any method whose parameters all travel in the URI (venues
// that sign the query): no body at all, not even an empty object.
template <typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> send_query_raw(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    vx_core::client::rest::common::HTTPMethod method, std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
    OperationLabels labels) {
    return send_raw(rest, method, std::move(uri), std::nullopt, std::move(labels));
}

template <typename R, typename EH, typename HB>
boost::asio::awaitable<Result<R>> send_query_reply(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    vx_core::client::rest::common::HTTPMethod method, std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
    OperationLabels labels) {
    auto reply = co_await send_query_raw(rest, method, std::move(uri), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return read_reply<R>(*reply, labels.parse_prefix);
}

// A request of any method with a JSON body (venues whose amendments and
// cancellations carry one).
template <typename EH, typename HB>
boost::asio::awaitable<Result<vx_core::client::rest::common::RestResponse>> send_body_raw(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    vx_core::client::rest::common::HTTPMethod method, std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
    Body body, OperationLabels labels) {
    return send_raw(rest, method, std::move(uri), std::optional<Body>(std::move(body)), std::move(labels));
}

template <typename R, typename EH, typename HB>
boost::asio::awaitable<Result<R>> send_body_reply(
    const vx_core::client::rest::exchange_client::ExchangeClient<EH, HB>& rest,
    vx_core::client::rest::common::HTTPMethod method, std::expected<vx_core::client::Uri, vx_core::utils::Error> uri,
    Body body, OperationLabels labels) {
    auto reply = co_await send_body_raw(rest, method, std::move(uri), std::move(body), labels);
    if (!reply)
        co_return std::unexpected(std::move(reply.error()));
    co_return read_reply<R>(*reply, labels.parse_prefix);
}

} // namespace vx_exchanges::kit
