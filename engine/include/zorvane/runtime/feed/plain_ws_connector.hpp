#pragma once

// WebSocket without TLS, for ws:// addresses: Tardis Machine is usually run
// next to the engine and serves plain ws. The stream client's own connector
// speaks wss only.

#include <memory>

#include "vx_core/client/ws/detail/transport.hpp"

namespace zorvane::runtime::feed {

// Opens ws:// addresses (the host through ZORVANE_HOST_OVERRIDES first);
// anything else fails as an invalid argument.
std::shared_ptr<vx_core::client::ws::detail::Connector> make_plain_ws_connector();

} // namespace zorvane::runtime::feed
