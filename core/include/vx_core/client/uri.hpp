#pragma once

// An absolute request address as the REST client sends it: scheme, authority
// (host and optional port), path and the query exactly as it goes on the
// wire. The query is never re-encoded after it was built, so what a signer
// reads from query() is what the server receives.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vx_core/utils/error.hpp"

namespace vx_core::client {

class Uri {
public:
    // Parses an absolute URI ("https://host[:port]/path?query"). A fragment
    // is refused rather than dropped: it would make the signed text differ
    // from the sent one.
    static std::expected<Uri, utils::Error> parse(std::string_view text);

    std::string_view scheme() const noexcept { return view(0, scheme_end_); }
    // Host and port as written, e.g. "api.bybit.com" or "localhost:8443".
    std::string_view authority() const noexcept { return view(scheme_end_ + 3, path_start_); }
    // The host alone; an IPv6 literal without its brackets.
    std::string_view host() const noexcept { return host_; }
    // The explicit port, or the scheme's default (443 for https, 80 for http).
    std::uint16_t port() const noexcept { return port_; }
    // "/" when the URI was written without a path.
    std::string_view path() const noexcept { return view(path_start_, query_start_); }
    // Without the "?"; empty when there is none.
    std::string_view query() const noexcept {
        return query_start_ < text_.size() ? view(query_start_ + 1, text_.size()) : std::string_view();
    }
    // The request target: path, then "?" and the query when there is one.
    std::string_view path_and_query() const noexcept { return view(path_start_, text_.size()); }

    const std::string& as_string() const noexcept { return text_; }

    friend bool operator==(const Uri& a, const Uri& b) noexcept { return a.text_ == b.text_; }

private:
    Uri() = default;
    std::string_view view(std::size_t from, std::size_t to) const noexcept {
        return std::string_view(text_).substr(from, to - from);
    }

    std::string text_;
    std::size_t scheme_end_ = 0; // index of ':'
    std::size_t path_start_ = 0; // index of the path's first '/'
    std::size_t query_start_ = 0; // index of '?', or the end
    std::string host_;
    std::uint16_t port_ = 0;
};

// Only the scheme and the authority: a query may carry a signature or a
// listen key, and addresses end up in error texts.
std::string to_string(const Uri& uri);

// Scheme, authority and path, with every query value and every path segment
// longer than a venue's path words (over 16 characters: listen keys, tokens)
// shown as "***", for texts that must say which of a venue's addresses was
// meant. Parameter names stay: "/?token=***&connectId=***".
std::string to_masked_string(const Uri& uri);

// The pieces of the address that to_masked_string hides, longest first.
std::vector<std::string_view> masked_pieces(const Uri& uri);

} // namespace vx_core::client
