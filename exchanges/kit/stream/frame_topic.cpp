#include "kit/stream/frame_topic.hpp"

#include <cstddef>

namespace vx_exchanges::kit::stream {

namespace {

bool blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::optional<std::string_view> string_member(std::string_view text, std::string_view key) noexcept {
    std::size_t from = 0;
    while (true) {
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos)
            return std::nullopt;
        const std::size_t end = quote + 1 + key.size();
        if (end >= text.size())
            return std::nullopt;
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
        if (at >= text.size() || text[at] != '"')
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
