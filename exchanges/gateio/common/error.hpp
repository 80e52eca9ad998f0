#pragma once

// The error decoder of the Gate.io REST clients. Gate.io answers a refused
// request with {"label": "...", "message": "..."} ("detail" in place of
// "message" in some answers, as its documentation says); the decoder reads the body
// alone (the generic mapping has already settled 401, 429, 503 and 504) and
// gives the kind the label stands for, with "label: explanation" as the
// message, so that the caller learns what Gate.io found wrong ("Invalid
// parameter `text` with value: abc"). A body that is not such a record is an
// answer, left to the calling operation.
// https://www.gate.io/docs/developers/apiv4/en/#error-handling

#include <chrono>
#include <optional>
#include <string_view>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"

namespace vx_exchanges::gateio::error {

using vx_core::client::rest::common::RestResponse;
using vx_core::domain::exchanges::common::ExchangeError;
using vx_core::domain::exchanges::common::ExchangeErrorKind;

// The labels Gate.io lists as server errors, "Internal server error": the
// request reached Gate.io and failed there, so an order may stand. TOO_BUSY
// ("Server is too busy at the moment") is a refusal and not listed.
// https://www.gate.io/docs/developers/apiv4/en/#error-handling
inline constexpr std::string_view kUnknownOutcomeLabels[] = {"INTERNAL", "SERVER_ERROR"};

// Exactly, letter case included; Unknown for a label the table lacks. The
// futures interface names its order refusals with labels of its own.
ExchangeErrorKind kind_of_label(std::string_view label, bool futures = false) noexcept;

struct ErrorHandlerGateIo {
    bool futures = false;

    std::optional<ExchangeError> check_error(const RestResponse& response) const;
    // After a 429: until X-Gate-RateLimit-Reset-Timestamp, "the timestamp
    // indicating when your request limit resets" (seconds; milliseconds
    // read as such); none without it.
    // https://www.gate.io/docs/developers/apiv4/en/#frequency-limit-rule
    std::optional<std::chrono::nanoseconds> rate_limit_wait(const RestResponse& response) const;
};

// The label of a Gate.io refusal made by the decoder, the message's text
// before ": "; the whole message when it has no explanation.
std::string_view label_of(const ExchangeError& error) noexcept;

} // namespace vx_exchanges::gateio::error
