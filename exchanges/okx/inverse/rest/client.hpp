#pragma once

// OKX's inverse perpetual swaps (OkxInverse, settled in the base coin,
// BTC-USD-SWAP): the swap family of linear/rest/client.hpp with the inverse
// rules: contracts are not divided by the multiplier, only market orders
// are held to the market-order limit, client order ids are checked, and
// there is no amendment.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order

#include <memory>
#include <string_view>

#include "okx/linear/rest/client.hpp"

namespace vx_exchanges::okx::inverse::rest::client {

namespace models = okx::models;
using okx::rest::RequestLimits;
using okx::rest::RestConfig;
template <typename T>
using Result = okx::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::okx::inverse::rest::client";

// InverseContract, OkxInverse, "SWAP".
const okx::rest::Market& market() noexcept;
const linear::rest::client::SwapRules& rules() noexcept;

class Client final : public linear::rest::client::SwapFamilyClient {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(okx::rest::Parts<models::SymbolInfoResult> parts)
        : linear::rest::client::SwapFamilyClient(market(), rules(), std::move(parts)) {}
};

} // namespace vx_exchanges::okx::inverse::rest::client
