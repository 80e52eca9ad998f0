#pragma once

// Zoomex's REST client for USDT contracts (family LinearContract, market
// ZoomexLinear). Its construction is complete: signer, REST client, host,
// the key that signs its private parameters, and the symbol list from the
// shared cache or one request. Its order and account requests (the Zoomex
// subsystem) are not written yet and refuse.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "kit/hmac_sha256.hpp"
#include "kit/pending_operations.hpp"
#include "kit/unified_rest_adapter.hpp"
#include "vx_core/client/rest/exchange_client.hpp"
#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "zoomex/common/api.hpp"
#include "zoomex/common/headers_builder.hpp"
#include "zoomex/linear/rest/error.hpp"
#include "zoomex/linear/rest/models.hpp"

namespace vx_exchanges::zoomex::linear::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using RequestLimits = vx_core::client::rest::common::RequestLimits;
using RestClient = vx_core::client::rest::exchange_client::ExchangeClient<error::ErrorHandlerZoomex,
                                                                          headers_builder::HeadersBuilderZoomex>;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::zoomex::linear::rest::client";
inline constexpr std::uint64_t kDefaultRecvWindow = 1500;

class Client final : public kit::UnifiedRestAdapter<Client>, public kit::PendingRestOperations<Client> {
public:
    struct Parts {
        RestClient rest_client;
        std::string base_url;
        std::string client_id;
        std::string api_key;
        std::uint64_t recv_window;
        kit::HmacSha256Key rkey;
        std::unordered_map<std::string, models::SymbolInfoResult> symbol_info;
        vx_core::domain::exchanges::SymbolInfoMap unified_symbol_info;
    };

    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    boost::asio::awaitable<std::string> base_url() const override;
    std::string client_id() const override { return parts_.client_id; }
    ent::Exchange exchange() const override { return ent::Exchange::ZoomexLinear; }
    std::string debug_string() const override;

    boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;

    const RestClient& rest_client() const noexcept { return parts_.rest_client; }
    std::uint64_t recv_window() const noexcept { return parts_.recv_window; }
    const std::unordered_map<std::string, models::SymbolInfoResult>& symbol_records() const noexcept {
        return parts_.symbol_info;
    }
    const vx_core::domain::exchanges::SymbolInfoMap& unified_symbols() const noexcept {
        return parts_.unified_symbol_info;
    }

    explicit Client(Parts parts) : parts_(std::move(parts)) {}

private:
    Parts parts_;
};

// GET /public/v1/symbols, no query; the whole envelope.
boost::asio::awaitable<Result<models::Response<std::vector<models::SymbolInfoResult>>>> get_symbol_info(
    std::string_view base_url, const RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

} // namespace vx_exchanges::zoomex::linear::rest::client
