#include "gateio/linear/ws/private/client.hpp"

#include "gateio/common/ws/private_client_impl.hpp"

template class vx_exchanges::gateio::ws::PrivateClient<vx_exchanges::gateio::linear::ws::private_::client::Market>;
