#include "okx/spotmargin/ws/private/client.hpp"

#include "okx/common/ws/private_client_impl.hpp"

template class vx_exchanges::okx::ws::PrivateClient<vx_exchanges::okx::spotmargin::ws::private_::client::Market>;
