#pragma once

// The vocabulary of the generic REST client: request methods, the reply
// record, the request a venue signer works on, operation labels and the HTTPS
// client handle. The transport itself (Beast, OpenSSL) stays in the .cpp
// files; nothing here pulls it in.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "vx_core/client/uri.hpp"
#include "vx_core/utils/error.hpp"
#include "vx_core/utils/text_form.hpp"

namespace vx_core::client::rest::common {

enum class HTTPMethod : std::uint8_t { Get = 0, Post = 1, Put = 2, Delete = 3, Patch = 4 };

// "GET", "POST", "PUT", "DELETE", "PATCH"; also the display text.
std::string_view as_str(HTTPMethod method) noexcept;
inline std::string_view to_string(HTTPMethod method) noexcept { return as_str(method); }

// Reply headers in arrival order, names lower-cased; a header sent several
// times has several entries. Lookups ignore case.
class HeaderMap {
public:
    using Entry = std::pair<std::string, std::string>;

    void append(std::string_view name, std::string_view value);
    // The first value of `name`.
    std::optional<std::string_view> get(std::string_view name) const;
    std::vector<std::string_view> get_all(std::string_view name) const;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

    friend bool operator==(const HeaderMap&, const HeaderMap&) = default;

private:
    std::vector<Entry> entries_;
};

// {"name": "value", ...}: one entry per value; bytes outside visible ASCII
// and tab as \xNN, quotes and backslashes escaped.
std::string debug_string(const HeaderMap& headers);

// A reply the exchange gave, whatever its status.
struct RestResponse {
    std::uint16_t status = 0;
    std::string content; // the whole body, valid UTF-8
    HeaderMap headers;

    friend bool operator==(const RestResponse&, const RestResponse&) = default;
};

// The most of a reply body that an error text or a log line quotes.
inline constexpr std::size_t kShownContentChars = 1500;

// A body as error texts and log lines quote it: whole up to 1500 bytes, else
// its first 1500 characters followed by " ... (N bytes in all)". `content`
// is valid UTF-8.
std::string body_excerpt(std::string_view content);

// "status: 200, content: {...}, header: {...}", the content as body_excerpt
// quotes it.
std::string debug_string(const RestResponse& response);
// The same with the content replaced by a marker, for replies that carry a
// credential (listen keys, stream tokens).
std::string debug_string_without_content(const RestResponse& response);

// Settings for a venue signer that travel with a request (OKX reads its
// "environment" entry). Ordered, so a copy iterates like the original.
using HeaderParams = std::map<std::string, boost::json::value>;

// The default type of absent request parameters.
struct NoParams {
    friend bool operator==(NoParams, NoParams) noexcept { return true; }
};

// The label of the connector operation behind a request ("get_open_orders",
// "place_order"), shown in brackets in every log line of the request. An
// operation whose bodies carry credentials ("login": listen keys and stream
// tokens) has them left out of the log lines; connectors mark such
// operations with secret(), and "login" is always treated so.
class Operation {
public:
    // The label must outlive the request; connectors pass literals.
    constexpr Operation(const char* name) noexcept : name_(name), secret_(std::string_view(name) == "login") {} // NOLINT
    constexpr explicit Operation(std::string_view name) noexcept : name_(name), secret_(name == "login") {}

    static constexpr Operation secret(std::string_view name) noexcept {
        Operation operation(name);
        operation.secret_ = true;
        return operation;
    }

    // The same operation for a request whose refusal with one of the venue's
    // `codes` its caller recovers from (a cancel tried at one endpoint, then
    // at another): such a refusal is logged at debug level, not as a
    // warning. The request fails with it all the same. The codes must
    // outlive the request; connectors pass static arrays.
    constexpr Operation expecting(std::span<const std::int64_t> codes) const noexcept {
        Operation operation = *this;
        operation.expected_ = codes;
        return operation;
    }

    constexpr std::string_view name() const noexcept { return name_; }
    constexpr bool bodies_are_secret() const noexcept { return secret_; }
    constexpr std::span<const std::int64_t> expected_refusals() const noexcept { return expected_; }

private:
    std::string_view name_;
    bool secret_;
    std::span<const std::int64_t> expected_;
};

// What a request's response and error lines say it was ("Place order for
// ..."). A text that takes work to make (an order's debug text) is made
// only when a line shows it, at most once.
class Description {
public:
    Description(std::string text) : text_(std::move(text)) {} // NOLINT: implicit by design
    Description(const char* text) : text_(text) {}           // NOLINT: implicit by design

    // `make` runs on the request's own task; what it reads must outlive the request.
    template <typename Make>
        requires std::is_invocable_r_v<std::string, Make&>
    static Description lazy(Make make) {
        Description description{std::string()};
        description.make_ = std::move(make);
        return description;
    }

    const std::string& text() const {
        if (make_) {
            text_ = std::exchange(make_, nullptr)();
        }
        return text_;
    }

private:
    mutable std::string text_;
    mutable std::function<std::string()> make_;
};

// Shown in a log line in place of a secret body.
inline constexpr std::string_view kHiddenBody = "<hidden>";

// A header as a signer appends it.
struct Header {
    std::string name;
    std::string value;

    friend bool operator==(const Header&, const Header&) = default;
};

// The part of a request under construction that does not depend on the
// parameter type: what a signer reads (method, URI, the exact body bytes)
// and the headers it appends.
class RequestHead {
public:
    RequestHead(HTTPMethod method, const Uri& uri, std::string_view body) noexcept
        : method_(method), uri_(&uri), body_(body) {}

    HTTPMethod method() const noexcept { return method_; }
    // Signers take path and query from here: the bytes that are sent.
    const Uri& uri() const noexcept { return *uri_; }
    // The body exactly as it is sent (compact JSON, or empty).
    std::string_view body() const noexcept { return body_; }

    // Appends a header. A name that is not an HTTP token, or a value holding
    // a control character other than tab, puts the request into its error
    // state (the first such error is kept) and the request is never sent.
    // The error names the header, never its value: values carry API keys.
    RequestHead& header(std::string_view name, std::string_view value);

    const std::vector<Header>& headers() const noexcept { return headers_; }
    const std::optional<utils::Error>& error() const noexcept { return error_; }

    // The headers, or the error of the first bad one.
    std::expected<std::vector<Header>, utils::Error> finish() &&;

private:
    // A signer's headers and the connection's.
    static constexpr std::size_t kUsualHeaders = 8;

    HTTPMethod method_;
    const Uri* uri_;
    std::string_view body_;
    std::vector<Header> headers_;
    std::optional<utils::Error> error_;
};

// The request a venue signer receives on every attempt (the `Request` of
// the HeadersBuilder hook): the head above plus the request's parameters
// (the caller's, which outlive every attempt; null when there are none) and
// the signer's own copy of the signing options. Parameters are seen, not
// copied: an attempt is signed on the path of every order.
template <typename P>
class RequestBuilder : public RequestHead {
public:
    RequestBuilder(HTTPMethod method, const Uri& uri, std::string_view body, const P* params,
                   std::optional<HeaderParams> header_params)
        : RequestHead(method, uri, body), params_(params), header_params_(std::move(header_params)) {}

    RequestBuilder& header(std::string_view name, std::string_view value) {
        RequestHead::header(name, value);
        return *this;
    }

    const P* params() const noexcept { return params_; }
    const std::optional<HeaderParams>& header_params() const noexcept { return header_params_; }
    std::optional<HeaderParams>& header_params() noexcept { return header_params_; }

private:
    const P* params_;
    std::optional<HeaderParams> header_params_;
};

// Bounds of one request. The defaults are the system's; only tests pass
// others, to keep timing tests short.
struct RequestLimits {
    // The whole request: every attempt, the pauses and reading the reply.
    std::chrono::nanoseconds timeout = std::chrono::seconds(10);
    // After a failed send, before the next attempt.
    std::chrono::nanoseconds retry_pause = std::chrono::milliseconds(20);
    std::size_t max_body_bytes = std::size_t{64} << 20;
};

// The HTTPS client: TLS 1.2+ with peer and host-name verification against
// the system roots (OpenSSL's default paths, so SSL_CERT_FILE adds a CA),
// HTTP/1.1 only, TCP no-delay, and a pool of keep-alive connections per host
// (idle ones closed after 90 s). Shared by every request of one REST client
// and safe to use from many threads.
class Client;

// Builds a new client with its own pool. Reads the root certificates; does
// no network I/O.
std::shared_ptr<Client> create_client();

// "Client": the debug text of the handle, whatever it holds.
std::string_view debug_string(const Client& client) noexcept;

} // namespace vx_core::client::rest::common

template <>
struct fmt::formatter<vx_core::client::rest::common::HTTPMethod>
    : vx_core::utils::DisplayDebugFormatter<vx_core::client::rest::common::HTTPMethod> {};
