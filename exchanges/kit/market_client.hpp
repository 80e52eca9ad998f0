#pragma once

// The client of one market M over the request steps its venue shares
// between markets (a "state" S), written once: construction, the BaseClient
// operations and the unified interface. S supplies
//   using Config = ...;   struct Parts;
//   static awaitable<Result<Parts>> build_parts(const Market&, Config, RequestLimits);
//   S(const Market&, Parts);   // protected is enough
//   base_url_, client_id_ and state_debug_string(), reachable from here,
// and the nine venue operations of UnifiedRestAdapter; M supplies
// `static const Market& market()` with the market's `exchange`.

#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "kit/signed_send.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/client/rest/common.hpp"

namespace vx_exchanges::kit {

template <typename S, typename M>
class MarketClient final : public UnifiedRestAdapter<MarketClient<S, M>>, public S {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<MarketClient>>> create(
        typename S::Config config, vx_core::client::rest::common::RequestLimits limits = {}) {
        auto parts = co_await S::build_parts(M::market(), std::move(config), limits);
        if (!parts)
            co_return std::unexpected(std::move(parts.error()));
        co_return std::unique_ptr<MarketClient>(new MarketClient(std::move(*parts)));
    }

    // --- BaseClient -------------------------------------------------------
    boost::asio::awaitable<std::string> base_url() const override { co_return this->base_url_; }
    std::string client_id() const override { return this->client_id_; }
    vx_core::domain::exchanges::entities::Exchange exchange() const override { return M::market().exchange; }
    std::string debug_string() const override { return this->state_debug_string(); }

private:
    explicit MarketClient(typename S::Parts parts) : S(M::market(), std::move(parts)) {}
};

} // namespace vx_exchanges::kit
