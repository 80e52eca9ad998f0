#pragma once

// Binance's spot user-data stream: the account's execution reports, on the
// WebSocket API (userDataStream.subscribe.signature). Binance retired the
// listen-key endpoints (POST /api/v3/userDataStream) on 2026-02-20.
// https://developers.binance.com/docs/binance-spot-api-docs/user-data-stream
// https://developers.binance.com/docs/binance-spot-api-docs/websocket-api/user-data-stream-requests

#include <string>
#include <string_view>

#include "binance/common/ws/user_data_client.hpp"
#include "binance/spot/rest/client.hpp"

namespace vx_exchanges::binance::spot::ws::private_::client {

struct Market {
    using RestClient = rest::client::Client;
    using OrderRecord = binance::ws::models::OrderUpdate;
    using OrderRecords = binance::ws::models::OrderCommissions;
    static constexpr API api = API::Spot;
    static constexpr binance::ws::ent::Exchange exchange = binance::ws::ent::Exchange::BinanceSpot;
    static constexpr bool ws_api = true;
    static constexpr std::string_view order_event = "executionReport";
    static constexpr bool positions = false;
    static constexpr std::string_view target_root = "vx_exchanges::binance::spot::ws::private::";
    static std::string describe(const OrderRecord& record);
};

using Client = binance::ws::UserDataClient<Market>;
using Config = binance::ws::PrivateConfig;

} // namespace vx_exchanges::binance::spot::ws::private_::client

extern template class vx_exchanges::binance::ws::UserDataClient<vx_exchanges::binance::spot::ws::private_::client::Market>;
