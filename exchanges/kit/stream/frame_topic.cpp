#include "kit/stream/frame_topic.hpp"

#include <cstddef>

namespace vx_exchanges::kit::stream {

namespace {

bool blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the value of the first member `"key":` starts (its first character
// after blanks), or npos.
std::size_t value_of(std::string_view text, std::string_view key) noexcept {
    std::size_t from = 0;
    while (true) {
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos)
            return std::string_view::npos;
        const std::size_t end = quote + 1 + key.size();
        if (end >= text.size())
            return std::string_view::npos;
        if (text.compare(quote + 1, key.size(), key) != 0 || text[end] != '"') {
            from = quote + 1;
            continue;
        }
        std::size_t at = end + 1;
        while (at < text.size() && blank(text[at]))
            ++at;
        if (at >= text.size() || text[at] != ':') {
            from = end; // a value that happens to read like the key
            continue;
        }
        ++at;
        while (at < text.size() && blank(text[at]))
            ++at;
        return at < text.size() ? at : std::string_view::npos;
    }
}

} // namespace

std::optional<std::string_view> string_member(std::string_view text, std::string_view key) noexcept {
    const std::size_t at = value_of(text, key);
    if (at == std::string_view::npos || text[at] != '"')
        return std::nullopt;
    const std::size_t start = at + 1;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\\')
            return std::nullopt;
        if (text[i] == '"')
            return text.substr(start, i - start);
    }
    return std::nullopt;
}

std::optional<std::string_view> object_member(std::string_view text, std::string_view key) noexcept {
    const std::size_t at = value_of(text, key);
    if (at == std::string_view::npos || text[at] != '{')
        return std::nullopt;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return text.substr(at, i - at + 1);
        }
    }
    return std::nullopt;
}

std::uint32_t request_id(std::string_view kind, std::string_view topic) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const std::string_view part : {kind, std::string_view(":"), topic}) {
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
    }
    return hash;
}

} // namespace vx_exchanges::kit::stream
