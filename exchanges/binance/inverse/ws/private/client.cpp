#include "binance/inverse/ws/private/client.hpp"

#include "binance/common/ws/user_data_client_impl.hpp"

template class vx_exchanges::binance::ws::UserDataClient<vx_exchanges::binance::inverse::ws::private_::client::Market>;
