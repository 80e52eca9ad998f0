#include "bybit/linear/ws/public/client.hpp"

#include "bybit/common/ws/public_client_impl.hpp"

template class vx_exchanges::bybit::ws::PublicClient<vx_exchanges::bybit::linear::ws::public_::client::Market>;
