#include "gateio/spotmargin/ws/private/client.hpp"

#include "gateio/common/ws/private_client_impl.hpp"

template class vx_exchanges::gateio::ws::PrivateClient<vx_exchanges::gateio::spotmargin::ws::private_::client::Market>;
