#pragma once

// Bybit's spot market traded on margin (BybitSpotMargin): the spot client's
// requests, every order flagged "isLeverage" 1, over the spot instrument
// list and its cache entry. See spot/rest/client.hpp.
// https://bybit-exchange.github.io/docs/v5/order/create-order

#include <memory>
#include <optional>
#include <string_view>

#include "bybit/spot/rest/client.hpp"

namespace vx_exchanges::bybit::spotmargin::rest::client {

namespace ent = vx_core::domain::exchanges::entities;
using v5::RequestLimits;
using v5::RestConfig;
template <typename T>
using Result = v5::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::bybit::spotmargin::rest::client";

// SpotV5, "spot", BybitSpotMargin, 5000 ms, the flat error hook.
const v5::Market& market() noexcept;

class Client final : public spot::rest::client::SpotFamilyClient {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(v5::Parts<models::GetSpotSymbolData> parts)
        : spot::rest::client::SpotFamilyClient(market(), true, std::move(parts)) {}
};

// GET /v5/market/instruments-info with category spot: one page, logged
// under this client's target.
boost::asio::awaitable<Result<models::GetSpotSymbolResult>> get_symbol_info(
    std::string_view base_url, const v5::RestClient& rest_client, std::optional<ent::CurrencyPair> symbol,
    std::optional<ent::order::ExtraParams> extra_params);

} // namespace vx_exchanges::bybit::spotmargin::rest::client
