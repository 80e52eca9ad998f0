#pragma once

// The generic signed REST client every exchange connector talks through. It
// is parameterised by two venue hooks: EH decodes the venue's error replies
// (see exchange_error_handler.hpp) and HB signs each attempt
// (rest_caller::HeadersBuilder over common::RequestBuilder<P>):
//
//   template <typename P>
//   std::expected<RequestBuilder<P>, utils::Error> add_headers(RequestBuilder<P> request) const;
//
// and a debug_string found by argument-dependent lookup that shows no secret.
//
// Every request gets a request id and a start time, and is raced against its
// time limit (10 s) while it is built, signed, logged and sent; the reply's
// body is read inside that limit. A failed send is tried again 20 ms later,
// five attempts at most: any failure for a GET, only a provably unsent
// request (no connection, failed TLS handshake) for the other methods. A
// reply of any status ends the attempts; the error mapping then decides
// whether it is an error.
//
//   auto reply = co_await client.get(std::move(uri), "get_open_orders", "Get open orders", query);
//   auto placed = co_await client.post(std::move(uri), "place_order", "Place order", body);

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/client/rest/detail/request_flow.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/common/exchange_error_handler.hpp"
#include "vx_core/domain/exchanges/rest_caller/headers_builder.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"

namespace vx_core::client::rest::exchange_client {

using common::Description;
using common::HeaderParams;
using common::HTTPMethod;
using common::NoParams;
using common::Operation;
using common::RequestBuilder;
using common::RequestLimits;
using common::RestResponse;
using domain::exchanges::common::ExchangeError;
using domain::exchanges::common::ExchangeErrorHandler;

using RestResult = std::expected<RestResponse, ExchangeError>;

template <typename EH, typename HB>
class ExchangeClient {
public:
    // No I/O: connections open with the first request. Each client has its
    // own HTTPS client and connection pool.
    ExchangeClient(ExchangeErrorHandler<EH> error_handler, HB headers_builder, RequestLimits limits = {})
        : client_(common::create_client()),
          error_handler_(std::move(error_handler)),
          headers_builder_(std::move(headers_builder)),
          limits_(limits) {}

    ExchangeClient(ExchangeClient&&) noexcept = default;
    ExchangeClient& operator=(ExchangeClient&&) noexcept = default;
    ExchangeClient(const ExchangeClient&) = delete;
    ExchangeClient& operator=(const ExchangeClient&) = delete;

    // `params` describes the request in the response and error lines;
    // `query_params` (already written into the URI by the connector) and
    // `header_params` go, copied, to the signer on every attempt.
    template <typename P = NoParams>
    boost::asio::awaitable<RestResult> get(Uri uri, Operation operation, Description params,
                                           std::optional<P> query_params = std::nullopt,
                                           std::optional<HeaderParams> header_params = std::nullopt) const {
        return send<P>(HTTPMethod::Get, std::move(uri), operation, std::move(params), std::move(query_params),
                       std::move(header_params));
    }

    // The body is `body` as compact JSON (absent: an empty body), written
    // once; every attempt sends the same bytes, and the signer finds them in
    // RequestBuilder::body(). A failed send is tried again only when the
    // request provably did not leave (no connection, failed TLS handshake).
    template <typename B = NoParams>
    boost::asio::awaitable<RestResult> post(Uri uri, Operation operation, Description params,
                                            std::optional<B> body = std::nullopt,
                                            std::optional<HeaderParams> header_params = std::nullopt) const {
        return send<B>(HTTPMethod::Post, std::move(uri), operation, std::move(params), std::move(body),
                       std::move(header_params));
    }
    template <typename B = NoParams>
    boost::asio::awaitable<RestResult> put(Uri uri, Operation operation, Description params,
                                           std::optional<B> body = std::nullopt,
                                           std::optional<HeaderParams> header_params = std::nullopt) const {
        return send<B>(HTTPMethod::Put, std::move(uri), operation, std::move(params), std::move(body),
                       std::move(header_params));
    }
    // `delete` is a keyword.
    template <typename B = NoParams>
    boost::asio::awaitable<RestResult> delete_(Uri uri, Operation operation, Description params,
                                               std::optional<B> body = std::nullopt,
                                               std::optional<HeaderParams> header_params = std::nullopt) const {
        return send<B>(HTTPMethod::Delete, std::move(uri), operation, std::move(params), std::move(body),
                       std::move(header_params));
    }
    template <typename B = NoParams>
    boost::asio::awaitable<RestResult> patch(Uri uri, Operation operation, Description params,
                                             std::optional<B> body = std::nullopt,
                                             std::optional<HeaderParams> header_params = std::nullopt) const {
        return send<B>(HTTPMethod::Patch, std::move(uri), operation, std::move(params), std::move(body),
                       std::move(header_params));
    }

    // "Error during creation of http {} request {}"
    static std::string creation_error_text(HTTPMethod method, const boost::uuids::uuid& request_id) {
        return detail::creation_error_text(method, request_id);
    }

    const common::Client& client() const noexcept { return *client_; }
    const ExchangeErrorHandler<EH>& error_handler() const noexcept { return error_handler_; }
    const HB& headers_builder() const noexcept { return headers_builder_; }
    const RequestLimits& limits() const noexcept { return limits_; }

private:
    // One algorithm for all five methods; GET has no body.
    template <typename P>
    boost::asio::awaitable<RestResult> send(HTTPMethod method, Uri uri, Operation operation, Description params,
                                            std::optional<P> values,
                                            std::optional<HeaderParams> header_params) const {
        static_assert(domain::exchanges::rest_caller::HeadersBuilder<HB, RequestBuilder<P>>,
                      "HB must sign a RequestBuilder<P>");
        const std::int64_t start_time = detail::now_nanoseconds();
        const boost::uuids::uuid request_id = detail::new_request_id();

        std::shared_ptr<std::string> body;
        if constexpr (!std::same_as<P, NoParams>) {
            if (method != HTTPMethod::Get && values) {
                body = std::make_shared<std::string>();
                body->reserve(128);
                json::write_to(*body, *values);
            }
        }
        const std::string_view body_text = body ? std::string_view(*body) : std::string_view();

        const detail::RequestPlan plan{method, uri, operation, request_id, start_time, body_text, body, limits_};
        auto build = [&]() -> std::expected<std::vector<common::Header>, utils::Error> {
            auto signed_request = headers_builder_.add_headers(
                RequestBuilder<P>(method, uri, body_text, values ? &*values : nullptr, header_params));
            if (!signed_request)
                return std::unexpected(std::move(signed_request.error()));
            return std::move(*signed_request).finish();
        };
        detail::SendOutcome outcome = co_await detail::run_request(client_, plan, build, error_handler_);
        co_return handle_response(std::move(outcome), plan, std::move(params));
    }

    // Reads the outcome into a RestResponse, logs the reply and lets the
    // error mapping judge it.
    RestResult handle_response(detail::SendOutcome outcome, const detail::RequestPlan& plan,
                               const Description& params) const {
        auto response = detail::read_response(std::move(outcome), plan);
        if (!response)
            return response;
        const bool hide = plan.operation.bodies_are_secret();
        const std::string_view shown = error_handler_.logs_responses() ? std::string_view(params.text()) : "";
        error_handler_.response_log(plan.operation.name(), shown, *response, plan.request_id, plan.start_time,
                                    hide);
        if (auto error = error_handler_.get_rest_error(*response, params, plan.request_id, hide,
                                                       plan.operation.expected_refusals()))
            return std::unexpected(std::move(*error));
        return response;
    }

    std::shared_ptr<common::Client> client_;
    ExchangeErrorHandler<EH> error_handler_;
    HB headers_builder_;
    RequestLimits limits_;
};

// ExchangeClient { client: Client, error_handler: ExchangeErrorHandler, headers_builder: ... }
// The signer's own debug text shows no secret.
template <typename EH, typename HB>
std::string debug_string(const ExchangeClient<EH, HB>& client) {
    return "ExchangeClient { client: " + std::string(common::debug_string(client.client())) +
           ", error_handler: " + std::string(debug_string(client.error_handler())) +
           ", headers_builder: " + std::string(debug_string(client.headers_builder())) + " }";
}

// The multi-line form: one field per line, four blanks in, trailing commas.
template <typename EH, typename HB>
std::string debug_string_pretty(const ExchangeClient<EH, HB>& client) {
    std::string builder = std::string(debug_string(client.headers_builder()));
    std::string indented;
    for (const char c : builder) {
        indented.push_back(c);
        if (c == '\n')
            indented.append("    ");
    }
    return "ExchangeClient {\n    client: " + std::string(common::debug_string(client.client())) +
           ",\n    error_handler: " + std::string(debug_string(client.error_handler())) +
           ",\n    headers_builder: " + indented + ",\n}";
}

} // namespace vx_core::client::rest::exchange_client
