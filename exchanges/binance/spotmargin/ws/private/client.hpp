#pragma once

// Binance's cross-margin user-data stream: the margin account's execution
// reports, on the WebSocket API with a listen token
// (POST /sapi/v1/userListenToken, then userDataStream.subscribe.listenToken).
// Binance retired the margin listen keys (POST /sapi/v1/userDataStream) on
// 2026-02-20.
// https://developers.binance.com/docs/margin_trading/trade-data-stream/Listen-Token-Websocket-API

#include <string>
#include <string_view>

#include "binance/common/ws/user_data_client.hpp"
#include "binance/spotmargin/rest/client.hpp"

namespace vx_exchanges::binance::spotmargin::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderRecord = binance::ws::models::OrderUpdate;
    using OrderRecords = binance::ws::models::OrderCommissions;
    static constexpr API api = API::Spot;
    static constexpr binance::ws::ent::Exchange exchange = binance::ws::ent::Exchange::BinanceSpotMargin;
    static constexpr bool ws_api = true;
    static constexpr std::string_view listen_token_path = rest::client::kListenTokenPath;
    static constexpr std::string_view order_event = "executionReport";
    static constexpr bool positions = false;
    static constexpr std::string_view target_root = "vx_exchanges::binance::spotmargin::ws::private::";
    static std::string describe(const OrderRecord& record);
};

using Client = binance::ws::UserDataClient<Market>;
using Config = binance::ws::PrivateConfig;

} // namespace vx_exchanges::binance::spotmargin::ws::private_::client

extern template class vx_exchanges::binance::ws::UserDataClient<vx_exchanges::binance::spotmargin::ws::private_::client::Market>;
