#include "gateio/common/error.hpp"

#include <optional>
#include <string>
#include <utility>

#include "kit/text_params.hpp"
#include "kit/unknown_outcome.hpp"
#include "vx_core/json/json.hpp"
#include "vx_core/json/raw.hpp"

namespace vx_exchanges::gateio::error {

namespace {

// The explanation comes as "message" or, as Gate.io documents, "detail";
// a label with neither is not a refusal.
struct Err {
    std::string label;
    std::optional<vx_core::json::RawJson> message;
    std::optional<vx_core::json::RawJson> detail;
};

constexpr auto json_record(vx_core::json::For<Err>) {
    namespace json = vx_core::json;
    return json::record("Err", json::field("label", &Err::label), json::field("message", &Err::message).or_default(),
                        json::field("detail", &Err::detail).or_default());
}

struct Row {
    std::string_view label;
    ExchangeErrorKind kind;
};

// Every family: parameters and authentication.
constexpr Row kCommonLabels[] = {
    {"INVALID_PARAM_VALUE", ExchangeErrorKind::UnviableParameter},
    {"INVALID_PROTOCOL", ExchangeErrorKind::UnviableParameter},
    {"INVALID_ARGUMENT", ExchangeErrorKind::UnviableParameter},
    {"INVALID_REQUEST_BODY", ExchangeErrorKind::UnviableParameter},
    {"MISSING_REQUIRED_PARAM", ExchangeErrorKind::UnviableParameter},
    {"BAD_REQUEST", ExchangeErrorKind::UnviableParameter},
    {"INVALID_CONTENT_TYPE", ExchangeErrorKind::UnviableParameter},
    {"NOT_ACCEPTABLE", ExchangeErrorKind::UnviableParameter},
    {"NOT_FOUND", ExchangeErrorKind::UnviableParameter},
    {"INVALID_CREDENTIALS", ExchangeErrorKind::Authentication},
    {"INVALID_KEY", ExchangeErrorKind::Authentication},
    {"IP_FORBIDDEN", ExchangeErrorKind::Authentication},
    {"READ_ONLY", ExchangeErrorKind::Authentication},
    {"INVALID_SIGNATURE", ExchangeErrorKind::Authentication},
    {"MISSING_REQUIRED_HEADER", ExchangeErrorKind::Authentication},
    {"REQUEST_EXPIRED", ExchangeErrorKind::Authentication},
    {"ACCOUNT_LOCKED", ExchangeErrorKind::Authentication},
    {"FORBIDDEN", ExchangeErrorKind::Authentication},
};

// Spot and margin order refusals.
constexpr Row kSpotLabels[] = {
    {"INVALID_CURRENCY", ExchangeErrorKind::InvalidOrder},
    {"ORDER_NOT_FOUND", ExchangeErrorKind::InvalidOrder},
    {"ORDER_CLOSED", ExchangeErrorKind::InvalidOrder},
    {"ORDER_CANCELLED", ExchangeErrorKind::InvalidOrder},
    {"QUANTITY_NOT_ENOUGH", ExchangeErrorKind::InvalidOrder},
    {"AMOUNT_TOO_LITTLE", ExchangeErrorKind::InvalidOrder},
    {"AMOUNT_TOO_MUCH", ExchangeErrorKind::InvalidOrder},
    {"BALANCE_NOT_ENOUGH", ExchangeErrorKind::InsufficientFunds},
    {"INSUFFICIENT_AVAILABLE", ExchangeErrorKind::InsufficientFunds},
};

// Futures order refusals.
constexpr Row kFuturesLabels[] = {
    {"ORDER_NOT_FOUND", ExchangeErrorKind::InvalidOrder}, {"ORDER_NOT_OWNED", ExchangeErrorKind::InvalidOrder},
    {"ORDER_FINISHED", ExchangeErrorKind::InvalidOrder},  {"TOO_MANY_ORDERS", ExchangeErrorKind::InvalidOrder},
    {"SIZE_TOO_LARGE", ExchangeErrorKind::InvalidOrder},  {"SIZE_TOO_SMALL", ExchangeErrorKind::InvalidOrder},
    {"INSUFFICIENT_AVAILABLE", ExchangeErrorKind::InsufficientFunds},
};

template <std::size_t N>
const Row* find(const Row (&rows)[N], std::string_view label) noexcept {
    for (const Row& row : rows) {
        if (row.label == label)
            return &row;
    }
    return nullptr;
}

} // namespace

ExchangeErrorKind kind_of_label(std::string_view label, bool futures) noexcept {
    const Row* row = find(kCommonLabels, label);
    if (row == nullptr)
        row = futures ? find(kFuturesLabels, label) : find(kSpotLabels, label);
    return row != nullptr ? row->kind : ExchangeErrorKind::Unknown;
}

std::optional<ExchangeError> ErrorHandlerGateIo::check_error(const RestResponse& response) const {
    auto body = vx_core::json::from_str<Err>(response.content);
    if (!body || (!body->message && !body->detail))
        return std::nullopt;
    const ExchangeErrorKind kind = kind_of_label(body->label, futures);
    // The explanation as Gate.io wrote it: a text, or whatever JSON it sent.
    const vx_core::json::RawJson& said = body->message ? *body->message : *body->detail;
    auto text = vx_core::json::from_str<std::string>(said.text);
    std::string explanation = text ? std::move(*text) : said.text;
    std::string message = explanation.empty() || explanation == "null" ? body->label : body->label + ": " + explanation;
    return kit::with_outcome(ExchangeError(kind, std::move(message), std::nullopt), kUnknownOutcomeLabels,
                             std::string_view(body->label));
}

std::optional<std::chrono::nanoseconds> ErrorHandlerGateIo::rate_limit_wait(const RestResponse& response) const {
    const auto header = response.headers.get("X-Gate-RateLimit-Reset-Timestamp");
    if (!header)
        return std::nullopt;
    const auto stamp = kit::parse_i64(*header);
    if (!stamp || *stamp <= 0)
        return std::nullopt;
    // Seconds, as Gate.io sends it; a value of milliseconds is taken as such.
    constexpr std::int64_t kMillisFrom = 100'000'000'000;
    const std::chrono::milliseconds reset(*stamp < kMillisFrom ? *stamp * 1000 : *stamp);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return reset > now ? std::chrono::nanoseconds(reset - now) : std::chrono::nanoseconds::zero();
}

std::string_view label_of(const ExchangeError& error) noexcept {
    const std::string_view message = error.message();
    return message.substr(0, message.find(": "));
}

} // namespace vx_exchanges::gateio::error
