#pragma once

// OKX's spot market traded on margin (OkxSpotMargin): the spot client's
// requests over the spot instrument list and its cache entry, every order
// naming its margin currency (the quote for a buy, the base for a sell) and
// borrowing automatically, a market buy sized in the quote currency. See
// spot/rest/client.hpp.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-post-place-order

#include <memory>
#include <string_view>

#include "okx/spot/rest/client.hpp"

namespace vx_exchanges::okx::spotmargin::rest::client {

namespace models = okx::models;
using okx::rest::RequestLimits;
using okx::rest::RestConfig;
template <typename T>
using Result = okx::rest::Result<T>;

inline constexpr std::string_view kLogTarget = "vx_exchanges::okx::spotmargin::rest::client";

// Spot, OkxSpotMargin, "SPOT".
const okx::rest::Market& market() noexcept;

class Client final : public spot::rest::client::SpotFamilyClient {
public:
    static boost::asio::awaitable<Result<std::unique_ptr<Client>>> create(RestConfig config,
                                                                          RequestLimits limits = {});

    explicit Client(okx::rest::Parts<models::SymbolInfoResult> parts)
        : spot::rest::client::SpotFamilyClient(market(), true, std::move(parts)) {}
};

} // namespace vx_exchanges::okx::spotmargin::rest::client
