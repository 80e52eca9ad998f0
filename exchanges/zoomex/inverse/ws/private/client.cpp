#include "zoomex/inverse/ws/private/client.hpp"

#include "bybit/common/ws/private_client_impl.hpp"

template class vx_exchanges::bybit::ws::PrivateClient<vx_exchanges::zoomex::inverse::ws::private_::client::Market>;
