#pragma once

// OKX's private stream for inverse swaps: the account's orders and
// positions of instrument type "SWAP", converted as inverse swaps. OKX pushes
// that type every swap of the account: the linear ones are left out.
// https://www.okx.com/docs-v5/en/#order-book-trading-trade-ws-order-channel

#include <string_view>

#include "okx/inverse/rest/client.hpp"
#include "okx/common/ws/private_client.hpp"

namespace vx_exchanges::okx::inverse::ws::private_::client {

struct Market {
    using RestClient = okx::inverse::rest::client::Client;
    // Its REST market, whose stops say whether algo orders are followed.
    static const okx::rest::Market& rest_market() noexcept { return okx::inverse::rest::client::market(); }
    static constexpr API api = API::InverseContract;
    static constexpr okx::ws::ent::Exchange exchange = okx::ws::ent::Exchange::OkxInverse;
    static constexpr okx::ws::ent::Exchange spelling = okx::ws::ent::Exchange::OkxInverse;
    static constexpr std::string_view inst_type = "SWAP";
    static constexpr okx::ContractType contract_type = okx::ContractType::Inverse;
    static constexpr std::string_view target_root = "vx_exchanges::okx::inverse::ws::private::";
    static constexpr bool positions = true;
};

using Client = okx::ws::PrivateClient<Market>;

} // namespace vx_exchanges::okx::inverse::ws::private_::client

extern template class vx_exchanges::okx::ws::PrivateClient<vx_exchanges::okx::inverse::ws::private_::client::Market>;
