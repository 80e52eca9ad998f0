#include "vx_core/client/ws/models.hpp"

#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "vx_core/utils/utf8.hpp"

namespace vx_core::client::ws::models {

Frame Frame::close(std::optional<std::uint16_t> code, std::string_view reason) {
    Frame frame(Kind::Close, code ? reason : std::string_view());
    frame.close_code_ = code;
    return frame;
}

std::string display_text(const Frame& frame) {
    switch (frame.kind()) {
    case Frame::Kind::Text:
    case Frame::Kind::Close:
        return std::string(frame.payload());
    case Frame::Kind::Binary:
    case Frame::Kind::Ping:
    case Frame::Kind::Pong:
        if (vx_core::utils::is_valid_utf8(frame.payload()))
            return std::string(frame.payload());
        return fmt::format("Binary Data<length={}>", frame.payload().size());
    }
    return {};
}

std::string heartbeat_text(const Frame& frame) {
    switch (frame.kind()) {
    case Frame::Kind::Text:
        return std::string(frame.payload());
    case Frame::Kind::Ping:
        return "Ping frame";
    case Frame::Kind::Pong:
        return "Pong frame";
    case Frame::Kind::Binary:
    case Frame::Kind::Close:
        break;
    }
    return {};
}

std::string_view to_string(Frame::Kind kind) noexcept {
    switch (kind) {
    case Frame::Kind::Text:
        return "Text";
    case Frame::Kind::Binary:
        return "Binary";
    case Frame::Kind::Ping:
        return "Ping";
    case Frame::Kind::Pong:
        return "Pong";
    case Frame::Kind::Close:
        return "Close";
    }
    return "Unknown";
}

void ReconnectOptions::hijack_on_connect_callback(Callback callback) {
    on_connect = [first = std::move(callback), previous = std::move(on_connect)] {
        first();
        if (previous)
            previous();
    };
}

} // namespace vx_core::client::ws::models
