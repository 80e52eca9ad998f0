#pragma once

// The transports a venue's clients speak; their texts make the clients'
// default names and cache keys.

#include <cstdint>
#include <string_view>

namespace vx_exchanges::kit {

enum class Mode : std::uint8_t { Rest = 0, WebsocketPublic = 1, WebsocketPrivate = 2 };

// "rest", "websocket-public", "websocket-private".
std::string_view to_string(Mode mode) noexcept;

} // namespace vx_exchanges::kit
