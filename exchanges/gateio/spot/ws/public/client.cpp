#include "gateio/spot/ws/public/client.hpp"

#include "gateio/common/ws/public_client_impl.hpp"

template class vx_exchanges::gateio::ws::PublicClient<vx_exchanges::gateio::spot::ws::public_::client::Market>;
