#pragma once

// The error mapper and request logger every REST client holds. It writes the
// request line of each send attempt and the response line of each reply, and
// judges every reply: a few statuses have fixed answers (some only on
// particular venues), every other reply goes to the venue's decoder, and each
// error that comes out is logged once with the request's context.
//
// The venue decoder EH has one operation:
//   std::optional<ExchangeError> check_error(const RestResponse&) const;
// It sees successful replies too and answers no error for a body that is not
// its venue's error reply. Many requests call it at once. A venue that
// announces the wait of a rate limit in its own header adds
//   std::optional<std::chrono::nanoseconds> rate_limit_wait(const RestResponse&) const;
// which comes before the standard Retry-After; either fills the wait of a
// rate-limit error that has none.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "vx_core/client/rest/common.hpp"
#include "vx_core/domain/exchanges/common/exchange_error.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"

namespace vx_core::domain::exchanges::common {

// The target of the request, response and error lines.
inline constexpr std::string_view kRestLogTarget = "vx_core::domain::exchanges::common";

class ExchangeErrorHandlerBase {
public:
    ExchangeErrorHandlerBase(std::string exchange_account_id, entities::Exchange exchange, bool accept_empty_content)
        : exchange_account_id_(std::move(exchange_account_id)),
          exchange_(exchange),
          accept_empty_content_(accept_empty_content) {}

    const std::string& exchange_account_id() const noexcept { return exchange_account_id_; }
    entities::Exchange exchange() const noexcept { return exchange_; }
    bool accept_empty_content() const noexcept { return accept_empty_content_; }

    // INFO "REQUEST: [{}] on {}, with body: {}, uri: {}, request_id: {} at {}";
    // `uri` is the path alone.
    void request_log(std::string_view operation, const boost::uuids::uuid& request_id, const std::int64_t& start_time,
                     std::string_view body, std::string_view uri) const;

    // Whether response_log writes anything: its params text is made only then.
    bool logs_responses() const noexcept;

    // INFO "RESPONSE: [{}] on {}, {}, | params {}, request_id: {} at {} took {}ns".
    // The clock is read on every call, before the level check.
    void response_log(std::string_view operation, std::string_view params,
                      const client::rest::common::RestResponse& response, const boost::uuids::uuid& request_id,
                      const std::int64_t& start_time, bool hide_content = false) const;

protected:
    // The answers decided by status and venue alone, each with the reply's
    // body, the venue's own words; a Binance 418 is logged here as well.
    std::optional<ExchangeError> fixed_rest_error(const client::rest::common::RestResponse& response) const;

    // The standard Retry-After header in whole seconds (Binance documents it
    // on 418 and 429); a date or anything else is no wait.
    static std::optional<std::chrono::nanoseconds> retry_after(const client::rest::common::RestResponse& response);

    // The one record of every error: field log_msg, ERROR for rate limits,
    // missing funds, invalid orders and authentication, WARN otherwise;
    // DEBUG for a refusal the caller said it expects.
    void log_rest_error(const ExchangeError& error, const client::rest::common::RestResponse& response,
                        std::string_view params, const boost::uuids::uuid& request_id, bool hide_content,
                        bool expected = false) const;

private:
    std::string exchange_account_id_;
    entities::Exchange exchange_;
    bool accept_empty_content_;
};

template <typename EH>
class ExchangeErrorHandler : public ExchangeErrorHandlerBase {
public:
    ExchangeErrorHandler(std::string exchange_account_id, entities::Exchange exchange, bool accept_empty_content,
                         EH decoder = EH{})
        : ExchangeErrorHandlerBase(std::move(exchange_account_id), exchange, accept_empty_content),
          decoder_(std::move(decoder)) {}

    // No error, or the error the request fails with, logged once. With
    // hide_content the logged reply leaves its content out; an error whose
    // code is among `expected` (refusals the caller recovers from) is
    // logged at debug level. `params` is made into text only when there is
    // an error.
    std::optional<ExchangeError> get_rest_error(const client::rest::common::RestResponse& response,
                                                const client::rest::common::Description& params,
                                                const boost::uuids::uuid& request_id, bool hide_content = false,
                                                std::span<const std::int64_t> expected = {}) const {
        std::optional<ExchangeError> error = fixed_rest_error(response);
        if constexpr (requires { decoder_.check_rate_limit(response); }) {
            if (error && response.status == 429)
                if (auto own = decoder_.check_rate_limit(response))
                    error = std::move(own);
        }
        if (!error) {
            if (response.content.empty() && accept_empty_content())
                return std::nullopt;
            error = decoder_.check_error(response);
            if (!error)
                return std::nullopt;
        }
        if (error->kind() == ExchangeErrorKind::RateLimit && !error->error_type().retry_after) {
            std::optional<std::chrono::nanoseconds> wait;
            if constexpr (requires { decoder_.rate_limit_wait(response); })
                wait = decoder_.rate_limit_wait(response);
            if (!wait)
                wait = retry_after(response);
            if (wait)
                error = ExchangeError(ExchangeErrorType::rate_limit(*wait), error->message(), error->code());
        }
        // The server failed after the request reached it: whatever the body
        // says, the venue may have carried it out.
        if (response.status >= 500 || response.status == 408)
            error->mark_outcome_unknown();
        const bool recovered =
            error->code() && std::find(expected.begin(), expected.end(), *error->code()) != expected.end();
        log_rest_error(*error, response, params.text(), request_id, hide_content, recovered);
        return error;
    }

    const EH& decoder() const noexcept { return decoder_; }

private:
    EH decoder_;
};

// "ExchangeErrorHandler", whatever the handler holds.
std::string_view debug_string(const ExchangeErrorHandlerBase& handler) noexcept;

} // namespace vx_core::domain::exchanges::common
