#include "vx_core/domain/exchanges/common/websocket_error.hpp"

#include "vx_core/log/log.hpp"

namespace vx_core::domain::exchanges::common {

namespace {

std::string json_debug(const json::Error& error) {
    return fmt::format("Error(\"{}\", line: {}, column: {})", log::escape_debug(error.message()), error.line(),
                       error.column());
}

} // namespace

std::string to_string(const WebsocketError& error) {
    using K = WebsocketError::Kind;
    switch (error.kind()) {
    case K::Websocket: return fmt::format("Websocket error: {}", error.transport_error()->message());
    case K::WebsocketClient: return fmt::format("Websocket client: {}", error.error()->message());
    case K::SerDe: return fmt::format("Serialization error: {}", error.json_error()->to_string());
    case K::InvalidMessage: return "Received a non-text message from the websocket stream";
    case K::InvalidParams: return fmt::format("Invalid params: {}", *error.text());
    case K::InitialBaseUrl: return fmt::format("Failed to construct base url: {}", *error.text());
    case K::Unknown: return fmt::format("Unknown: {}", error.error()->message());
    }
    return "Unknown";
}

std::string debug_string(const WebsocketError& error) {
    using K = WebsocketError::Kind;
    switch (error.kind()) {
    case K::Websocket: {
        const auto& ec = *error.transport_error();
        return fmt::format("Websocket({}:{} \"{}\")", ec.category().name(), ec.value(),
                           log::escape_debug(ec.message()));
    }
    case K::WebsocketClient: return fmt::format("WebsocketClient({})", error.error()->debug_string());
    case K::SerDe: return fmt::format("SerDe({})", json_debug(*error.json_error()));
    case K::InvalidMessage: return "InvalidMessage";
    case K::InvalidParams: return fmt::format("InvalidParams(\"{}\")", log::escape_debug(*error.text()));
    case K::InitialBaseUrl: return fmt::format("InitialBaseUrl(\"{}\")", log::escape_debug(*error.text()));
    case K::Unknown: return fmt::format("Unknown({})", error.error()->debug_string());
    }
    return "Unknown";
}

} // namespace vx_core::domain::exchanges::common
