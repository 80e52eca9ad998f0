#include "binance/inverse/ws/private/client.hpp"

#include <fmt/format.h>

#include "binance/common/ws/user_data_client_impl.hpp"

namespace vx_exchanges::binance::inverse::ws::private_::client {

std::string Market::describe(const OrderRecord& record) {
    return fmt::format("{} order {} {} at {}", record.payload.symbol, record.payload.exchange_order_id,
                       vx_core::domain::exchanges::entities::order::debug_string(record.payload.order_status), record.event_time);
}

} // namespace vx_exchanges::binance::inverse::ws::private_::client

template class vx_exchanges::binance::ws::UserDataClient<vx_exchanges::binance::inverse::ws::private_::client::Market>;
