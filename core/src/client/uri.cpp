#include "vx_core/client/uri.hpp"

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

} // namespace vx_core::client
