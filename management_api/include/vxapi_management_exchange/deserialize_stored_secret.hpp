#pragma once

// Turns stored secrets of the management service into exchange credentials.
// A stored exchange secret has values "type" = "exchange" and "data" = the
// credentials' JSON object ("exchange", "api_key", "api_secret",
// "environment", "api_passphrase" for OKX and KuCoin, and for KuCoin the
// optional "api_key_version").

#include <expected>
#include <span>
#include <vector>

#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/utils/error.hpp"
#include "vxapi_management/protos.hpp"

namespace vxapi_management_exchange {

using vx_core::domain::exchanges::entities::ExchangeCredentials;

// One credential per exchange secret, in input order; secrets of other kinds
// (no "data", or "type" not the string "exchange") are skipped. An exchange
// secret whose data does not read as credentials fails the whole call with an
// error naming the secret's id (never its content).
std::expected<std::vector<ExchangeCredentials>, vx_core::utils::Error>
deserialize_stored_secret(std::span<const vxapi_management::protos::models::SecretWithValue> secrets);

} // namespace vxapi_management_exchange
