#include "vx_core/client/uri.hpp"

#include <algorithm>
#include <charconv>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <fmt/format.h>

namespace vx_core::client {

std::expected<Uri, utils::Error> Uri::parse(std::string_view text) {
    // Fragments are refused by the grammar: a "#" would make the signed
    // query differ from the sent one.
    const auto parsed = boost::urls::parse_absolute_uri(boost::urls::string_view(text.data(), text.size()));
    if (!parsed)
        return std::unexpected(utils::Error(fmt::format("invalid URI: {}", parsed.error().message())));
    const boost::urls::url_view& url = *parsed;
    if (!url.has_authority() || url.encoded_host().empty())
        return std::unexpected(utils::Error("invalid URI: no host"));
    if (url.has_userinfo())
        return std::unexpected(utils::Error("invalid URI: user information is not allowed"));

    Uri uri;
    const auto scheme = url.scheme();
    const auto authority = url.encoded_host_and_port();
    const auto path = url.encoded_path();
    uri.text_.reserve(text.size() + 1);
    // Schemes are case-insensitive; the lower-case form is the canonical one.
    for (const char c : scheme)
        uri.text_.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    uri.scheme_end_ = uri.text_.size();
    uri.text_.append("://");
    uri.text_.append(authority.data(), authority.size());
    uri.path_start_ = uri.text_.size();
    if (path.empty())
        uri.text_.push_back('/');
    else
        uri.text_.append(path.data(), path.size());
    uri.query_start_ = uri.text_.size();
    if (url.has_query()) {
        const auto query = url.encoded_query();
        uri.text_.push_back('?');
        uri.text_.append(query.data(), query.size());
    }

    const auto host = url.encoded_host_address();
    uri.host_.assign(host.data(), host.size());
    if (url.has_port()) {
        const auto port = url.port();
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::unexpected(utils::Error("invalid URI: port out of range"));
        uri.port_ = static_cast<std::uint16_t>(value);
    } else {
        uri.port_ = uri.scheme() == "http" ? 80 : 443;
    }
    return uri;
}

std::string to_string(const Uri& uri) { return fmt::format("{}://{}", uri.scheme(), uri.authority()); }

namespace {

constexpr std::string_view kMask = "***";
// The longest path segment shown: a venue's path words ("business",
// "private", "v5") are short, its listen keys and tokens long.
constexpr std::size_t kLongestShownSegment = 16;

bool hidden_segment(std::string_view segment) noexcept { return segment.size() > kLongestShownSegment; }

// Calls `piece` with each piece of `text` between the separators `by`, in
// order, and `separator()` between two pieces.
template <typename Piece, typename Separator>
void each_piece(std::string_view text, char by, Piece&& piece, Separator&& separator) {
    for (std::size_t from = 0;;) {
        const auto to = std::min(text.find(by, from), text.size());
        piece(text.substr(from, to - from));
        if (to == text.size())
            return;
        separator();
        from = to + 1;
    }
}

} // namespace

std::string to_masked_string(const Uri& uri) {
    std::string out = to_string(uri);
    each_piece(
        uri.path(), '/', [&](std::string_view segment) { out += hidden_segment(segment) ? kMask : segment; },
        [&] { out += '/'; });
    if (uri.query().empty())
        return out;
    out += '?';
    each_piece(
        uri.query(), '&',
        [&](std::string_view parameter) {
            const auto equals = parameter.find('=');
            // A parameter without a value may be a bare token.
            if (equals == std::string_view::npos)
                out += parameter.empty() ? std::string_view() : kMask;
            else
                out.append(parameter.substr(0, equals + 1)).append(kMask);
        },
        [&] { out += '&'; });
    return out;
}

std::vector<std::string_view> masked_pieces(const Uri& uri) {
    std::vector<std::string_view> pieces;
    each_piece(
        uri.path(), '/',
        [&](std::string_view segment) {
            if (hidden_segment(segment))
                pieces.push_back(segment);
        },
        [] {});
    each_piece(
        uri.query(), '&',
        [&](std::string_view parameter) {
            const auto equals = parameter.find('=');
            const auto value = equals == std::string_view::npos ? parameter : parameter.substr(equals + 1);
            if (!value.empty())
                pieces.push_back(value);
        },
        [] {});
    std::ranges::stable_sort(pieces, [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    return pieces;
}

} // namespace vx_core::client
