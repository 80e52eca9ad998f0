#include "okx/common/error.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/error_body.hpp"
#include "kit/unknown_outcome.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/utils/deserializer/deserializer.hpp"

namespace vx_exchanges::okx::error {

namespace {

using vx_core::domain::exchanges::common::ExchangeErrorKind;

// OKX's answer object: the top-level code and message decide.
struct Error {
    std::string msg;
    std::int64_t code = 0;
};

constexpr auto json_record(vx_core::json::For<Error>) {
    namespace json = vx_core::json;
    namespace de = vx_core::utils::deserializer;
    return json::record("Error", json::field("msg", &Error::msg),
                        json::field("code", &Error::code).read_with<&de::string_or_i64::deserialize>());
}

// The per-order result inside "data" of a refused order request (code 1
// "All operations failed", 2 "Batch operation partially succeeded").
struct OrderResult {
    std::optional<std::string> s_code;
    std::optional<std::string> s_msg;
};

constexpr auto json_record(vx_core::json::For<OrderResult>) {
    namespace json = vx_core::json;
    return json::record("OrderResult", json::field("sCode", &OrderResult::s_code),
                        json::field("sMsg", &OrderResult::s_msg))
        .object_only();
}

struct Refusal {
    std::vector<OrderResult> data;
};

constexpr auto json_record(vx_core::json::For<Refusal>) {
    namespace json = vx_core::json;
    return json::record("Refusal", json::field("data", &Refusal::data).or_default());
}

// The first refused order of the reply: its code and message.
std::optional<std::pair<std::int64_t, std::string>> refused_order(const RestResponse& response) {
    auto refusal = vx_core::json::from_str<Refusal>(response.content);
    if (!refusal)
        return std::nullopt;
    for (const OrderResult& result : refusal->data) {
        if (!result.s_code || result.s_code->empty() || *result.s_code == "0")
            continue;
        std::int64_t code = 0;
        const auto* end = result.s_code->data() + result.s_code->size();
        if (std::from_chars(result.s_code->data(), end, code).ptr != end)
            continue;
        return std::pair{code, *result.s_code + " " + result.s_msg.value_or("")};
    }
    return std::nullopt;
}

} // namespace

ExchangeErrorType kind_of_code(std::int64_t code) noexcept {
    if (code == 50011)
        return ExchangeErrorType::rate_limit(std::nullopt);
    if (code == 52916)
        return ExchangeErrorKind::InsufficientFunds;
    if (code >= 50100 && code <= 50120)
        return ExchangeErrorKind::Authentication;
    if (code >= 51000 && code <= 51326)
        return ExchangeErrorKind::InvalidOrder;
    return ExchangeErrorKind::Unknown;
}

std::optional<ExchangeError> ErrorHandlerOkx::check_error(const RestResponse& response) const {
    auto body = kit::read_error_body<Error>(response);
    if (!body)
        return std::move(body.error());
    if (body->code == 0)
        return std::nullopt;
    std::int64_t code = body->code;
    std::string message = std::move(body->msg);
    // Either code may leave the order's outcome open: the reply's own, or
    // the order's that replaces it.
    bool unknown = kit::outcome_unknown(kUnknownOutcomeCodes, code);
    // A refused order says why in its own "sCode" and "sMsg".
    if (auto order = refused_order(response)) {
        code = order->first;
        message = (message.empty() ? std::string() : message + ": ") + order->second;
        unknown = unknown || kit::outcome_unknown(kUnknownOutcomeCodes, code);
    }
    ExchangeError error(kind_of_code(code), std::move(message), code);
    if (unknown)
        error.mark_outcome_unknown();
    return error;
}

} // namespace vx_exchanges::okx::error
