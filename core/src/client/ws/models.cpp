#include "vx_core/client/ws/models.hpp"

#include <cstddef>
#include <utility>

#include <fmt/format.h>

namespace vx_core::client::ws::models {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

} // namespace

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
        if (is_utf8(frame.payload()))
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
