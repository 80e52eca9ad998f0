/*
 * Renders REST client errors as text. A non-null exchange() marks a failed call; otherwise the
 * error is taken to hold a parse failure, so serde() is dereferenced without a test.
 */
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client_error.hpp"

#include "vx_core/log/log.hpp"

namespace vx_core::domain::exchanges::rest_caller {

std::string to_string(const UnifiedRestClientError& error) {
    if (const utils::Error* e = error.exchange())
        return fmt::format("An error occurred while calling the exchange's rest API: {}", e->message());
    return fmt::format("An error occurred while parsing the response from the exchange's rest API: {}",
                       error.serde()->to_string());
}

std::string debug_string(const UnifiedRestClientError& error) {
    if (const utils::Error* e = error.exchange())
        return fmt::format("Exchange({})", e->debug_string());
    const json::Error& j = *error.serde();
    // The message is escaped because it is printed between quotes, which its own quotes would
    // otherwise end early.
    return fmt::format("SerDe(Error(\"{}\", line: {}, column: {}))", log::escape_debug(j.message()), j.line(),
                       j.column());
}

} // namespace vx_core::domain::exchanges::rest_caller
