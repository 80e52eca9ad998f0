#pragma once

// A cheap look at one string member of a venue frame ("topic", "op"), so a
// stream can pass over frames of other topics before reading any of them;
// the reading of a frame into a record; the ids of requests.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vx_core/json/json.hpp"

namespace vx_exchanges::kit::stream {

// The value of the first member `"key": "value"` in the text, when the value
// is a string without escapes; none otherwise. Venues put their routing keys
// at the top of a frame, ahead of any nested data.
std::optional<std::string_view> string_member(std::string_view text, std::string_view key) noexcept;

// The text of the first member `"key": {...}` whose value is an object,
// braces included; none when there is none or the object is cut short.
std::optional<std::string_view> object_member(std::string_view text, std::string_view key) noexcept;

// A frame's text read as the record M, or the reader's error text.
template <typename M>
std::expected<M, std::string> read_frame(std::string_view text) {
    auto message = vx_core::json::from_str<M>(text);
    if (!message)
        return std::unexpected(message.error().to_string());
    return std::move(*message);
}

// The id of a request that a venue echoes in its answer, drawn from what it
// asks for ("subscribe" and the topic): a 32-bit FNV-1a hash, so that the
// answer is known again without remembering the request.
std::uint32_t request_id(std::string_view kind, std::string_view topic) noexcept;

} // namespace vx_exchanges::kit::stream
