#pragma once

// The REST client factory: one set of credentials and the shared
// symbol-info cache in, the REST connector of the credentials' exchange
// market out, behind the unified interface. The one place where a REST
// connector type is chosen; every caller holds only UnifiedRestClient.

#include <expected>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "vx_core/cache/cache.hpp"
#include "vx_core/domain/exchanges/entities/exchange_credentials.hpp"
#include "vx_core/domain/exchanges/rest_caller/unified_rest_client.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_exchanges::client {

// The refusal of a market whose connector does not exist yet.
inline constexpr std::string_view kNoSupportYet = "This exchange is has no support yet";

class Client {
public:
    using Boxed = std::unique_ptr<vx_core::domain::exchanges::rest_caller::UnifiedRestClient>;

    // Lazy: calling it only captures the two arguments; the connector is
    // built when the result is awaited. The connector's construction error
    // comes back unchanged. The factory gives the connector its own
    // reference to the cache and keeps none after it completes.
    static boost::asio::awaitable<std::expected<Boxed, vx_core::utils::Error>> unified_rest_client(
        vx_core::domain::exchanges::entities::ExchangeCredentials credentials, vx_core::cache::SharedCache cache);

    // Whether unified_rest_client builds a connector for the market today.
    static bool serves(vx_core::domain::exchanges::entities::Exchange exchange) noexcept;
};

} // namespace vx_exchanges::client
