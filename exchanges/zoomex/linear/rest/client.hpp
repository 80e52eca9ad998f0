#pragma once

// Zoomex's REST client for USDT contracts (family LinearContract, market
// ZoomexLinear). It reads the symbol list once, from the shared cache or one
// public request, and keeps it: a placement is checked against it (pair
// listed, quantity within the lot-size bounds, cut to the minimum's decimal
// places) and sent as one signed JSON body; symbol information is answered
// from it. Replacement, cancel-all, positions and order books are
// not offered by Zoomex through this client and refuse without sending.
// Zoomex OpenAPI v1: private/v1/order/create/usdt and the shared operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "zoomex/common/rest.hpp"
#include "zoomex/linear/rest/models.hpp"

namespace vx_exchanges::zoomex::linear::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using zoomex::rest::RequestLimits;
using zoomex::rest::RestClient;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::zoomex::linear::rest::client";
inline constexpr std::uint64_t kDefaultRecvWindow = zoomex::rest::kDefaultRecvWindow;

class Client final : public zoomex::rest::ClientBase<Client, models::GetOrderResultData> {
public:
    using SymbolRecords = std::unordered_map<std::string, models::SymbolInfoResult>;

    // The symbol list from the cache under the REST host + "_symbol_info",
    // or from GET public/v1/symbols, stored there as a bare array.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    Client(zoomex::rest::RestCore core, SymbolRecords records, vx_core::domain::exchanges::SymbolInfoMap unified)
        : ClientBase(std::move(core), {"/private/v1/order/cancel/usdt", "/private/v1/order/list/usdt", true}),
          symbol_info_(std::move(records)),
          unified_symbol_info_(std::move(unified)) {}

    std::string debug_string() const override;

    // The body a placement sends, or the refusal made before sending.
    Result<kit::Body> order_body(const ent::order::OrderRequest& request) const;

    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest) const {
        return refuse_replace<models::CreateOrderResult>();
    }
    boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;

    static std::optional<bool> reduce_only_of(const models::GetOrderResultData& data) { return data.reduce_only; }
    static zoomex::rest::OrderProgress progress_of(const models::GetOrderResultData& data) {
        return {data.cum_exec_qty, data.order_link_id, data.created_time, data.updated_time};
    }

    std::uint64_t recv_window() const noexcept { return core_.recv_window(); }
    const SymbolRecords& symbol_records() const noexcept { return symbol_info_; }
    const vx_core::domain::exchanges::SymbolInfoMap& unified_symbols() const noexcept { return unified_symbol_info_; }

private:
    SymbolRecords symbol_info_;
    vx_core::domain::exchanges::SymbolInfoMap unified_symbol_info_;
};

} // namespace vx_exchanges::zoomex::linear::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::linear::rest::client::Client>;
extern template class vx_exchanges::zoomex::rest::ClientBase<vx_exchanges::zoomex::linear::rest::client::Client, vx_exchanges::zoomex::linear::rest::models::GetOrderResultData>;
