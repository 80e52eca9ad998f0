#include "zoomex/common/error.hpp"

#include <limits>
#include <string>

#include "kit/error_body.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::zoomex::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

// Zoomex OpenAPI v1, the body of every reply, failed or not.
struct LinearError {
    std::string ret_msg;
    std::int64_t ret_code = 0;
    std::uint16_t rate_limit_status = 0;
    std::uint16_t rate_limit = 0;
    std::int64_t rate_limit_reset_ms = 0;
};

struct InverseError {
    std::string ret_msg;
    std::int64_t ret_code = 0;
    std::int64_t rate_limit_reset_ms = 0;
};

constexpr auto json_record(vx_core::json::For<LinearError>) {
    namespace json = vx_core::json;
    using E = LinearError;
    return json::record("Error", json::field("ret_msg", &E::ret_msg), json::field("ret_code", &E::ret_code),
                        json::field("rate_limit_status", &E::rate_limit_status),
                        json::field("rate_limit", &E::rate_limit),
                        json::field("rate_limit_reset_ms", &E::rate_limit_reset_ms));
}

constexpr auto json_record(vx_core::json::For<InverseError>) {
    namespace json = vx_core::json;
    using E = InverseError;
    return json::record("Error", json::field("ret_msg", &E::ret_msg), json::field("ret_code", &E::ret_code),
                        json::field("rate_limit_reset_ms", &E::rate_limit_reset_ms));
}

template <typename Body>
std::optional<ExchangeError> judge(const vx_core::client::rest::common::RestResponse& response, std::int64_t now) {
    auto body = kit::read_error_body<Body>(response);
    if (!body)
        return std::move(body.error());
    if (body->ret_code == 0)
        return std::nullopt;
    if (body->ret_msg == "Too many visits!")
        return ExchangeError(vx_core::domain::exchanges::common::ExchangeErrorType::rate_limit(
                                 wait_until(body->rate_limit_reset_ms, now)),
                             std::move(body->ret_msg), body->ret_code);
    return ExchangeError(ExchangeErrorKind::Unknown, std::move(body->ret_msg), body->ret_code);
}

} // namespace

std::int64_t ErrorHandlerZoomex::now_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::chrono::nanoseconds wait_until(std::int64_t reset_ms, std::int64_t now_ns) noexcept {
    constexpr std::int64_t kPerMs = 1'000'000;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (reset_ms > kMax / kPerMs)
        return std::chrono::nanoseconds(kMax);
    if (reset_ms < 0)
        return std::chrono::nanoseconds(0);
    const std::int64_t reset_ns = reset_ms * kPerMs;
    return std::chrono::nanoseconds(reset_ns > now_ns ? reset_ns - now_ns : 0);
}

std::optional<ExchangeError> ErrorHandlerZoomex::check_error(
    const vx_core::client::rest::common::RestResponse& response) const {
    return api_ == API::LinearContract ? judge<LinearError>(response, clock_()) : judge<InverseError>(response, clock_());
}

} // namespace vx_exchanges::zoomex::error
