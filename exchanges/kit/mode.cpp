#include "kit/mode.hpp"

namespace vx_exchanges::kit {

std::string_view to_string(Mode mode) noexcept {
    switch (mode) {
    case Mode::Rest: return "rest";
    case Mode::WebsocketPublic: return "websocket-public";
    case Mode::WebsocketPrivate: return "websocket-private";
    }
    return "rest";
}

} // namespace vx_exchanges::kit
