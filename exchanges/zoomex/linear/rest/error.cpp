#include "zoomex/linear/rest/error.hpp"

#include <cstdint>
#include <string>

#include "kit/error_body.hpp"
#include "vx_core/json/json.hpp"

namespace vx_exchanges::zoomex::linear::rest::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

struct Error {
    std::int64_t ret_code = 0;
    std::string ret_msg;
};

constexpr auto json_record(vx_core::json::For<Error>) {
    namespace json = vx_core::json;
    return json::record("Error", json::field("ret_code", &Error::ret_code), json::field("ret_msg", &Error::ret_msg));
}

} // namespace

std::optional<ExchangeError> ErrorHandlerZoomex::check_error(
    const vx_core::client::rest::common::RestResponse& response) const {
    auto body = kit::read_error_body<Error>(response);
    if (!body)
        return std::move(body.error());
    if (body->ret_code == 0)
        return std::nullopt;
    return ExchangeError(ExchangeErrorKind::Unknown, std::move(body->ret_msg), body->ret_code);
}

} // namespace vx_exchanges::zoomex::linear::rest::error
