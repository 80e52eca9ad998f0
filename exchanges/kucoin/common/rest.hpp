#pragma once

// The steps every KuCoin REST client shares: the signed REST client of a
// family, labels of a request, the client order id of an order, numbers as
// KuCoin reads them, and the flag and enumeration checks of the extra
// parameters.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/signed_send.hpp"
#include "kucoin/common/api.hpp"
#include "kucoin/common/error.hpp"
#include "kucoin/common/headers_builder.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "vx_core/domain/exchanges/entities/exchange.hpp"
#include "vx_core/domain/exchanges/entities/order/order_request.hpp"
#include "vx_core/domain/exchanges/unified.hpp"

namespace vx_exchanges::kucoin::rest {

namespace ent = vx_core::domain::exchanges::entities;
using vx_core::domain::exchanges::SymbolInfoMap;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPIPassphrase<std::string, std::string>;
using RestClient =
    vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerKucoin,
                                                           headers_builder::HeadersBuilderKucoin>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using HTTPMethod = vx_core::client::rest::common::HTTPMethod;
using Params = std::optional<ent::order::ExtraParams>;
template <typename T>
using Result = kit::Result<T>;

// The client's name (the configured one, else "kucoin-" and the family) and
// its signed REST client for the market; the config's key version is one
// headers_builder::key_version takes.
std::pair<std::string, RestClient> signed_client(API api, ent::Exchange exchange, const RestConfig& config,
                                                 RequestLimits limits);

// The request's client order id, else a fresh UUID (36 characters).
std::string client_oid(const ent::order::OrderRequest& request);

// Numbers as KuCoin reads them in text: the shortest decimal that reads back, no exponent.
std::string number_text(double value);

// "true" or "false", else "Unable to parse {key} value: "{value}", error: ParseBoolError".
Result<std::string> flag_text(std::string_view key, const std::string& value);

} // namespace vx_exchanges::kucoin::rest
