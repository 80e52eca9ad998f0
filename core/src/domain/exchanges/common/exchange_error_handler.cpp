#include "vx_core/domain/exchanges/common/exchange_error_handler.hpp"

#include <chrono>

#include <boost/uuid/uuid_io.hpp>

#include <fmt/format.h>

#include "vx_core/log/log.hpp"

namespace vx_core::domain::exchanges::common {

namespace {

using client::rest::common::RestResponse;
using entities::Exchange;

std::int64_t now_nanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool bans_with_418(Exchange exchange) noexcept {
    return exchange == Exchange::BinanceSpot || exchange == Exchange::BinanceLinear ||
           exchange == Exchange::BinanceInverse;
}

bool zoomex(Exchange exchange) noexcept {
    return exchange == Exchange::ZoomexLinear || exchange == Exchange::ZoomexInverse;
}

} // namespace

std::optional<std::chrono::nanoseconds> ExchangeErrorHandlerBase::retry_after(const RestResponse& response) {
    const auto header = response.headers.get("Retry-After");
    if (!header || header->empty() || header->size() > 9)
        return std::nullopt;
    std::int64_t seconds = 0;
    for (const char c : *header) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    return std::chrono::seconds(seconds);
}

namespace {

// A fixed text, then the body that came with it when there is one.
std::string with_body(std::string_view text, const RestResponse& response) {
    if (response.content.empty())
        return std::string(text);
    return fmt::format("{} ({})", text, client::rest::common::body_excerpt(response.content));
}

// Whether the body is markup (an HTML page), whatever its content type says.
bool looks_like_markup(std::string_view body) noexcept {
    const auto first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '<';
}

log::Level level_of(ExchangeErrorKind kind) noexcept {
    switch (kind) {
    case ExchangeErrorKind::RateLimit:
    case ExchangeErrorKind::InsufficientFunds:
    case ExchangeErrorKind::InvalidOrder:
    case ExchangeErrorKind::Authentication:
        return log::Level::Error;
    default:
        return log::Level::Warn;
    }
}

} // namespace

void ExchangeErrorHandlerBase::request_log(std::string_view operation, const boost::uuids::uuid& request_id,
                                           const std::int64_t& start_time, std::string_view body,
                                           std::string_view uri) const {
    if (!log::enabled(log::Level::Info, kRestLogTarget))
        return;
    log::detail::emit(log::Level::Info, kRestLogTarget, __FILE__, __LINE__,
                      fmt::format("REQUEST: [{}] on {}, with body: {}, uri: {}, request_id: {} at {}", operation,
                                  exchange_account_id_, body, uri, boost::uuids::to_string(request_id), start_time));
}

bool ExchangeErrorHandlerBase::logs_responses() const noexcept {
    return log::enabled(log::Level::Info, kRestLogTarget);
}

void ExchangeErrorHandlerBase::response_log(std::string_view operation, std::string_view params,
                                            const RestResponse& response, const boost::uuids::uuid& request_id,
                                            const std::int64_t& start_time, bool hide_content) const {
    const std::int64_t now = now_nanoseconds();
    if (!log::enabled(log::Level::Info, kRestLogTarget))
        return;
    const std::string reply = hide_content ? client::rest::common::debug_string_without_content(response)
                                           : client::rest::common::debug_string(response);
    log::detail::emit(log::Level::Info, kRestLogTarget, __FILE__, __LINE__,
                      fmt::format("RESPONSE: [{}] on {}, {}, | params {}, request_id: {} at {} took {}ns", operation,
                                  exchange_account_id_, reply, params, boost::uuids::to_string(request_id), now,
                                  now - start_time));
}

std::optional<ExchangeError> ExchangeErrorHandlerBase::fixed_rest_error(const RestResponse& response) const {
    switch (response.status) {
    case 401:
        return ExchangeError::authentication(client::rest::common::body_excerpt(response.content));
    case 403:
        // Zoomex's V3 rate-limit page: after "403, access too frequent" wait
        // at least 10 minutes for the IP ban to lift.
        if (zoomex(exchange_))
            return ExchangeError(ExchangeErrorType::rate_limit(std::chrono::seconds(600)),
                                 with_body("Your IP has been either temporarily banned by Zoomex.", response),
                                 std::nullopt);
        return std::nullopt;
    case 418:
        if (!bans_with_418(exchange_))
            return std::nullopt;
        VX_ERROR(kRestLogTarget, "Binance ip banned response {}", client::rest::common::debug_string(response));
        return ExchangeError(ExchangeErrorType::rate_limit(std::nullopt), with_body("IP banned by Binance", response),
                             std::nullopt);
    case 429:
        return ExchangeError(ExchangeErrorType::rate_limit(std::nullopt),
                             client::rest::common::body_excerpt(response.content), std::nullopt);
    case 503:
    case 504:
        return ExchangeError(ExchangeErrorKind::ServiceUnavailable,
                             client::rest::common::body_excerpt(response.content), std::nullopt);
    default:
        // A server failure answered by a proxy or a web server (an HTML page)
        // is no reply of the venue's: its decoder would take it for a body
        // it cannot parse.
        if (response.status >= 500 && response.status <= 599 && looks_like_markup(response.content))
            return ExchangeError(ExchangeErrorKind::ServiceUnavailable,
                                 fmt::format("Server error, HTTP status {}: {}", response.status,
                                             client::rest::common::body_excerpt(response.content)),
                                 std::nullopt);
        return std::nullopt;
    }
}

void ExchangeErrorHandlerBase::log_rest_error(const ExchangeError& error, const RestResponse& response,
                                              std::string_view params, const boost::uuids::uuid& request_id,
                                              bool hide_content, bool expected) const {
    const log::Level level = expected ? log::Level::Debug : level_of(error.kind());
    if (!log::enabled(level, kRestLogTarget))
        return;
    const std::string id = boost::uuids::to_string(request_id);
    std::string message;
    message.reserve(error.message().size() + 512);
    fmt::format_to(std::back_inserter(message),
                   "Response has an error {}, on exchange_account_id {}, request_id: {}: {}, params: {}",
                   debug_string(error.error_type()), exchange_account_id_, id, debug_string(error), params);
    const std::string text =
        fmt::format("Request_id: {}. Message: {}. Response: {}", id, message,
                    hide_content ? client::rest::common::debug_string_without_content(response)
                                 : client::rest::common::debug_string(response));
    VX_LOG_FIELD(level, kRestLogTarget, "log_msg", text);
}

std::string_view debug_string(const ExchangeErrorHandlerBase&) noexcept { return "ExchangeErrorHandler"; }

} // namespace vx_core::domain::exchanges::common
