#include "vx_core/client/uri_builder.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <boost/url/authority_view.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse_path.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <fmt/format.h>

namespace vx_core::client::uri_builder {

namespace {

namespace urls = boost::urls;

// What a query key or value may carry unescaped: RFC 3986 query characters
// minus the ones that split or end a query ("&", "=", "#") and "+", which
// form-decoding servers read as a space.
constexpr urls::grammar::lut_chars kQueryComponentChars = urls::unreserved_chars + "!$'()*,;:@/?";

template <typename Chars>
void append_encoded(std::string& out, std::string_view text, const Chars& allowed) {
    const urls::string_view source(text.data(), text.size());
    const std::size_t size = urls::encoded_size(source, allowed);
    if (size == text.size()) {
        out.append(text);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + size);
    urls::encode(out.data() + at, size, source, allowed);
}

} // namespace

void append_percent_encoded(std::string& out, std::string_view text) {
    append_encoded(out, text, urls::unreserved_chars);
}

namespace {

urls::string_view to_url_view(std::string_view text) { return urls::string_view(text.data(), text.size()); }

// URIs without a query, already checked and parsed: a connector asks for the
// same few (an order's POST) over and over. Per thread, so without a lock;
// bounded, as hosts may come from the caller.
class QuerylessUris {
public:
    const Uri* find(std::string_view host, std::string_view path) const {
        for (const auto& entry : entries_)
            if (entry.host == host && entry.path == path)
                return &entry.uri;
        return nullptr;
    }
    void add(std::string_view host, std::string_view path, const Uri& uri) {
        if (entries_.size() == kMaxEntries)
            entries_.erase(entries_.begin());
        entries_.push_back(Entry{std::string(host), std::string(path), uri});
    }

private:
    static constexpr std::size_t kMaxEntries = 32;
    struct Entry {
        std::string host;
        std::string path;
        Uri uri;
    };
    std::vector<Entry> entries_;
};

} // namespace

UriBuilder::UriBuilder(std::size_t capacity, std::string_view path) {
    buffer_.reserve(std::max(capacity, path.size() + 1));
    buffer_.append(path);
    buffer_.push_back('?');
    query_start_ = buffer_.size();
}

UriBuilder& UriBuilder::add_kv(std::string_view key, std::string_view value) {
    if (buffer_.size() > query_start_)
        buffer_.push_back('&');
    append_encoded(buffer_, key, kQueryComponentChars);
    buffer_.push_back('=');
    append_encoded(buffer_, value, kQueryComponentChars);
    return *this;
}

std::expected<std::pair<Uri, std::string>, utils::Error> UriBuilder::build_uri_and_query(std::string_view host,
                                                                                         bool include_query) && {
    const std::string_view whole(buffer_);
    std::string_view path = whole.substr(0, query_start_ - 1);
    const std::string_view query = whole.substr(query_start_);
    if (path.empty())
        path = "/";

    const bool queryless = !include_query || query.empty();
    thread_local QuerylessUris known;
    if (queryless) {
        if (const Uri* uri = known.find(host, path))
            return std::pair<Uri, std::string>(*uri, std::string(query));
    }

    // The path goes out as given, so it must already be a valid URI path:
    // a "?" or "#" in it would move the boundary between path and query.
    if (path.front() != '/')
        return std::unexpected(
            utils::Error("Unable create PathAndQuery from UriQueryBuilder: the path must start with \"/\""));
    if (const auto parsed = urls::parse_path(to_url_view(path)); !parsed)
        return std::unexpected(utils::Error(
            fmt::format("Unable create PathAndQuery from UriQueryBuilder: {}", parsed.error().message())));

    const auto authority = urls::parse_authority(to_url_view(host));
    if (!authority)
        return std::unexpected(
            utils::Error(fmt::format("Unable build authority for url: {}", authority.error().message())));
    if (authority->has_userinfo() || authority->encoded_host().empty())
        return std::unexpected(utils::Error("Unable build authority for url: not a host and port"));

    std::string text;
    text.reserve(8 + host.size() + whole.size());
    text.append("https://").append(host).append(path);
    if (include_query && !query.empty())
        text.append("?").append(query);
    auto uri = Uri::parse(text);
    if (!uri)
        return std::unexpected(
            utils::Error(fmt::format("Unable build url from parts: {}", uri.error().message())));
    if (queryless)
        known.add(host, path, *uri);
    return std::pair<Uri, std::string>(std::move(*uri), std::string(query));
}

std::expected<Uri, utils::Error> UriBuilder::build_uri(std::string_view host, bool include_query) && {
    auto built = std::move(*this).build_uri_and_query(host, include_query);
    if (!built)
        return std::unexpected(std::move(built.error()));
    return std::move(built->first);
}

} // namespace vx_core::client::uri_builder
