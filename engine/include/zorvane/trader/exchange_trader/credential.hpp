#pragma once

// The exchange credentials of a live run come from the management service:
// the user's stored secret with the given id, for one exchange and
// environment. Each call connects anew (within the connect deadline), asks
// once (within the call deadline) and closes the connection; nothing is
// cached. The access token and the credential's keys never reach a log line
// or an error text.

#include <optional>
#include <string>

#include "vx_core/domain/exchanges/entities/environment.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "zorvane/error.hpp"

namespace zorvane::trader::exchange_trader {

inline constexpr const char* kManagementApiUrlVariable = "MANAGEMENT_API_URL";

// The service address is api_url when given, else MANAGEMENT_API_URL, which
// must be set either way. Plain http:// is accepted only to loopback or with
// MANAGEMENT_API_ALLOW_PLAINTEXT set.
Task<Result<vx_core::domain::exchanges::entities::ExchangeCredentials>>
fetch_exchange_credential(std::string secret_id, std::string access_token,
                          vx_core::domain::exchanges::entities::Exchange exchange,
                          vx_core::domain::exchanges::entities::Environment environment,
                          std::optional<std::string> api_url);

} // namespace zorvane::trader::exchange_trader
