#pragma once

// Zoomex's REST client for coin-settled contracts (family InverseContract,
// market ZoomexInverse). It keeps no symbol list: a placement sends the
// request's values as they are, all in one signed JSON body, and symbol
// information is not offered yet (the list is fetched and read, then
// refused). Replacement, cancel-all, positions and order books refuse
// without sending.
//
// Built without a key or secret, it uses the defaults of the settings
// ZORVANE_ZOOMEX_INVERSE_API_KEY and ZORVANE_ZOOMEX_INVERSE_API_SECRET
// (placeholders the venue refuses), never a credential of the code's own.
// Zoomex OpenAPI v1: private/v1/order/create/inverse and the shared operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "vx_core/domain/exchanges/config/rest_config.hpp"
#include "zoomex/common/rest.hpp"
#include "zoomex/inverse/rest/models.hpp"

namespace vx_exchanges::zoomex::inverse::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using RestConfig = vx_core::domain::exchanges::config::RestConfigCachedWithAPI<std::string, std::string>;
using zoomex::rest::RequestLimits;
template <typename T>
using Result = kit::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::zoomex::inverse::rest::client";
inline constexpr std::string_view kApiKeySetting = "ZORVANE_ZOOMEX_INVERSE_API_KEY";
inline constexpr std::string_view kApiSecretSetting = "ZORVANE_ZOOMEX_INVERSE_API_SECRET";
inline constexpr std::string_view kDefaultApiKey = "FUEPPKR CKA JJV";
inline constexpr std::string_view kDefaultApiSecret = "KDQHOAI BRP DDBJME";

class Client final : public zoomex::rest::ClientBase<Client, models::GetOrderResultData> {
public:
    // Sends nothing; fails only for Demo.
    static Result<std::unique_ptr<Client>> make(Environment environment, std::optional<std::string> api_key,
                                                std::optional<std::string> api_secret,
                                                std::optional<std::uint64_t> recv_window,
                                                std::optional<std::string> client_id, RequestLimits limits = {});
    // The factory's form: the configuration's environment, key and secret;
    // the cache is not used.
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(zoomex::rest::RestCore core)
        : ClientBase(std::move(core), {"/private/v1/order/cancel/inverse", "/private/v1/order/list/inverse", false}) {}

    std::string debug_string() const override { return core_.debug_string(""); }

    // The body of a placement before signing, in the JSON types of Zoomex's
    // parameter table; a quantity that is not a whole number of contracts or
    // an extra parameter of the wrong form is refused before sending.
    static Result<kit::Body> order_body(const ent::order::OrderRequest& request);

    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> place_order(
        ent::order::OrderRequest request) const;
    boost::asio::awaitable<Result<ent::order::UnifiedOrder<models::CreateOrderResult>>> replace_order(
        ent::order::ReplaceOrderRequest) const {
        return refuse_replace<models::CreateOrderResult>();
    }
    boost::asio::awaitable<Result<vx_core::domain::exchanges::SymbolInfoMap>> get_symbol_info(
        std::optional<ent::CurrencyPair> symbol, std::optional<ent::order::ExtraParams> params) const;

    // The inverse open order has no reduce-only flag.
    static std::optional<bool> reduce_only_of(const models::GetOrderResultData&) { return std::nullopt; }
    // The inverse list gives no time of the last change.
    static zoomex::rest::OrderProgress progress_of(const models::GetOrderResultData& data) {
        return {data.cumulative_executed_quantity, data.order_link_id, data.created_at, {}};
    }
};

} // namespace vx_exchanges::zoomex::inverse::rest::client

// Made once, in client.cpp, not in every unit that holds a client.
extern template class vx_exchanges::kit::UnifiedRestAdapter<vx_exchanges::zoomex::inverse::rest::client::Client>;
extern template class vx_exchanges::zoomex::rest::ClientBase<vx_exchanges::zoomex::inverse::rest::client::Client, vx_exchanges::zoomex::inverse::rest::models::GetOrderResultData>;
