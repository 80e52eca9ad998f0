#include "vx_core/client/rest/common.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "vx_core/utils/ascii.hpp"
#include "vx_core/utils/debug_text.hpp"

namespace vx_core::client::rest::common {

namespace {

// RFC 9110's tchar, by byte: a signed request checks a few header names on
// every attempt.
constexpr std::array<bool, 256> kTokenChars = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (const char c : std::string_view("!#$%&'*+-.^_`|~"))
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool is_token_char(unsigned char c) noexcept { return kTokenChars[c]; }

bool is_valid_header_byte(unsigned char c) noexcept { return (c >= 0x20 || c == '\t') && c != 0x7F; }

// Signatures, keys and timestamps: eight bytes at a time, byte by byte only
// where a word holds a control byte (a tab may be one) or DEL.
bool is_valid_header_value(std::string_view value) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const char* p = value.data();
    const char* const end = p + value.size();
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t del = word ^ (kOnes * 0x7F);
        const std::uint64_t suspect = (((word - kOnes * 0x20) & ~word) | ((del - kOnes) & ~del)) & kHighs;
        if (suspect == 0)
            continue;
        for (int i = 0; i < 8; ++i) {
            if (!is_valid_header_byte(static_cast<unsigned char>(p[i])))
                return false;
        }
    }
    for (; p != end; ++p) {
        if (!is_valid_header_byte(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

// The content as a log line shows it: whole up to 1500 bytes, else its first
// 1500 characters (the content is valid UTF-8, so counting lead bytes works).
std::string_view shown_content(std::string_view content) noexcept {
    if (content.size() <= kShownContentChars)
        return content;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if ((static_cast<unsigned char>(content[i]) & 0xC0) != 0x80) {
            if (chars == kShownContentChars)
                return content.substr(0, i);
            ++chars;
        }
    }
    return content;
}

void append_quoted_header_value(std::string& out, std::string_view value) {
    out.push_back('"');
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"')
            out.append("\\\"");
        else if ((c >= 0x20 && c < 0x7F) || c == '\t')
            out.push_back(ch);
        else
            fmt::format_to(std::back_inserter(out), "\\x{:x}", c);
    }
    out.push_back('"');
}

std::string response_text(const RestResponse& response, std::string_view content) {
    return fmt::format("status: {}, content: {}, header: {}", response.status, content,
                       debug_string(response.headers));
}

} // namespace

std::string_view as_str(HTTPMethod method) noexcept {
    switch (method) {
    case HTTPMethod::Get:
        return "GET";
    case HTTPMethod::Post:
        return "POST";
    case HTTPMethod::Put:
        return "PUT";
    case HTTPMethod::Delete:
        return "DELETE";
    case HTTPMethod::Patch:
        return "PATCH";
    }
    return "GET";
}

void HeaderMap::append(std::string_view name, std::string_view value) {
    entries_.emplace_back(utils::ascii_lowered(name), std::string(value));
}

std::optional<std::string_view> HeaderMap::get(std::string_view name) const {
    for (const auto& [key, value] : entries_) {
        if (utils::ascii_iequals(key, name))
            return value;
    }
    return std::nullopt;
}

std::vector<std::string_view> HeaderMap::get_all(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& [key, value] : entries_) {
        if (utils::ascii_iequals(key, name))
            values.emplace_back(value);
    }
    return values;
}

std::string debug_string(const HeaderMap& headers) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : headers) {
        if (!first)
            out.append(", ");
        first = false;
        out.push_back('"');
        out.append(name);
        out.append("\": ");
        append_quoted_header_value(out, value);
    }
    out.push_back('}');
    return out;
}

std::string body_excerpt(std::string_view content) {
    const std::string_view shown = shown_content(content);
    if (shown.size() == content.size())
        return std::string(content);
    return fmt::format("{} ... ({} bytes in all)", shown, content.size());
}

std::string debug_string(const RestResponse& response) {
    return response_text(response, body_excerpt(response.content));
}

std::string debug_string_without_content(const RestResponse& response) {
    return response_text(response, kHiddenBody);
}

RequestHead& RequestHead::header(std::string_view name, std::string_view value) {
    if (error_)
        return *this;
    bool valid_name = !name.empty();
    for (const char c : name)
        valid_name &= is_token_char(static_cast<unsigned char>(c));
    if (!valid_name) {
        error_.emplace("invalid HTTP header name " + utils::debug_text(name));
        return *this;
    }
    if (!is_valid_header_value(value)) {
        error_.emplace("invalid HTTP header value for " + utils::debug_text(name));
        return *this;
    }
    if (headers_.empty())
        headers_.reserve(kUsualHeaders); // one allocation for a signed request's few
    headers_.push_back(Header{std::string(name), std::string(value)});
    return *this;
}

std::expected<std::vector<Header>, utils::Error> RequestHead::finish() && {
    if (error_)
        return std::unexpected(std::move(*error_));
    return std::move(headers_);
}

} // namespace vx_core::client::rest::common
