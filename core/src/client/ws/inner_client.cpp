// The one translation unit of the stream client that includes Beast and
// OpenSSL: a WebSocket connection, over TLS (wss) or plain TCP (ws), behind
// the Connection interface.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "vx_core/client/host_override.hpp"
#include "vx_core/client/uri.hpp"
#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/runtime/continuation.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/runtime/latency_probe.hpp"
#include "vx_core/runtime/nothrow.hpp"
#include "vx_core/utils/utf8.hpp"

// g++ 12 takes the coroutine frame's sized delete of Asio's awaitables for a
// mismatch with its operator new (a false positive of that compiler).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace vx_core::client::ws::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using models::Frame;

using vx_core::runtime::nothrow;

// TCP connect and TLS handshake together.
constexpr std::chrono::seconds kConnectTimeout{10};
// A silent link is probed after this long, then every interval; after the
// count of unanswered probes the kernel reports it dead.
constexpr int kKeepAliveIdleSeconds = 30;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 3;
// A read buffer grown past this by a large message is given back after it.
constexpr std::size_t kKeptReadBuffer = 256 * 1024;

// Completes once the lane running the caller has nothing else ready (see
// runtime::post_when_idle); only where runtime::idles_here().
template <typename Token>
auto lane_idle(Token&& token) {
    return asio::async_initiate<Token, void()>(
        [](auto handler) {
            runtime::post_when_idle([handler = std::move(handler)]() mutable { asio::post(std::move(handler)); });
        },
        token);
}

// What a refusal's text may show of the server's answer.
constexpr std::size_t kShownReason = 40;
constexpr std::size_t kShownBody = 200;
// Pieces of the address shorter than this are not looked for in the answer:
// they would match by chance, and no key or token is that short.
constexpr std::size_t kShortestEchoedPiece = 8;

// Untrusted text as one bounded line: control characters as spaces, runs of
// spaces as one, at most `limit` bytes of it and nothing from the first byte
// that is not UTF-8 on; " ... (N bytes in all)" when it was cut.
std::string one_line(std::string_view text, std::size_t limit) {
    const std::string_view valid = text.substr(0, utils::valid_utf8_prefix(text));
    std::string out;
    for (const char ch : valid) {
        const auto c = static_cast<unsigned char>(ch);
        const char shown = c < 0x20 || c == 0x7F ? ' ' : ch;
        if (shown == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(shown);
        if (out.size() > limit)
            break;
    }
    const bool cut = out.size() > limit || valid.size() < text.size();
    if (out.size() > limit) {
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (cut)
        out += " ... (" + std::to_string(text.size()) + " bytes in all)";
    return out;
}

// `text` with every occurrence of the pieces (longest first) as "***".
std::string without_pieces(std::string text, const std::vector<std::string>& pieces) {
    for (const auto& piece : pieces) {
        if (piece.size() < kShortestEchoedPiece)
            continue;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 3))
            text.replace(at, piece.size(), "***");
    }
    return text;
}

// The answer to a declined upgrade, as error texts may show it: a server may
// echo the address it was asked for, listen key and all.
UpgradeRefusal refusal_of(const websocket::response_type& response, const std::vector<std::string>& hidden) {
    const std::string_view reason(response.reason().data(), response.reason().size());
    return UpgradeRefusal{response.result_int(), one_line(without_pieces(std::string(reason), hidden), kShownReason),
                          one_line(without_pieces(response.body(), hidden), kShownBody)};
}

bool is_protocol_error(const error_code& code) {
    static const auto& websocket_category = websocket::make_error_code(websocket::error::closed).category();
    return code.category() == websocket_category && code != websocket::error::closed;
}

IoError io_error(const error_code& code) { return IoError{code, !is_protocol_error(code)}; }

IoError invalid_address() { return IoError{asio::error::invalid_argument, true}; }

// Requests go out at once (no Nagle delay), and a peer that vanished without
// closing is noticed within about a minute. Failures only lose those extras.
void configure_socket(tcp::socket& socket) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPIDLE>(kKeepAliveIdleSeconds), ignored);
    socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPINTVL>(kKeepAliveIntervalSeconds),
                      ignored);
    socket.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_KEEPCNT>(kKeepAliveProbes), ignored);
#endif
}

// The header of the WebSocket frame at the front of `bytes` (RFC 6455, 5.2):
// its size and the payload's, or nothing while not all of it has arrived.
struct FrameHead {
    std::size_t header = 0;
    std::uint64_t payload = 0;
    unsigned char first = 0;  // FIN, RSV1-3, opcode
    unsigned char second = 0; // MASK, length
    bool minimal = true;      // the length in its shortest form, as required
};

std::optional<FrameHead> frame_head(const unsigned char* bytes, std::size_t size) {
    if (size < 2)
        return std::nullopt;
    FrameHead head{2, static_cast<std::uint64_t>(bytes[1] & 0x7F), bytes[0], bytes[1]};
    std::size_t extended = 0;
    if (head.payload == 126)
        extended = 2;
    else if (head.payload == 127)
        extended = 8;
    const std::size_t key = (bytes[1] & 0x80) != 0 ? 4 : 0;
    if (size < 2 + extended + key)
        return std::nullopt;
    if (extended > 0) {
        head.payload = 0;
        for (std::size_t i = 0; i < extended; ++i)
            head.payload = (head.payload << 8) | bytes[2 + i];
        head.minimal = extended == 2 ? head.payload >= 126 : head.payload > 0xFFFF && (head.payload >> 63) == 0;
    }
    head.header = 2 + extended + key;
    return head;
}

// Bytes read ahead, in blocks that the frames taken from them share: such a
// frame keeps its block alive rather than copying its payload out. Bytes
// before the front may belong to frames and are never written again, so a
// block still shared is left for a fresh one once its room runs out.
class SharedBytes {
public:
    asio::const_buffer data() const noexcept { return {block_.get() + begin_, end_ - begin_}; }
    std::size_t size() const noexcept { return end_ - begin_; }

    // All the room after the bytes, at least `least`.
    asio::mutable_buffer prepare(std::size_t least) {
        if (capacity_ - end_ < least) {
            const std::size_t held = size();
            if (block_ && unshared() && capacity_ - held >= least) {
                std::memmove(block_.get(), block_.get() + begin_, held);
            } else {
                const std::size_t capacity = std::max(kBlock, held + least);
                auto fresh = std::make_shared_for_overwrite<char[]>(capacity);
                if (held > 0)
                    std::memcpy(fresh.get(), block_.get() + begin_, held);
                block_ = std::move(fresh);
                capacity_ = capacity;
            }
            begin_ = 0;
            end_ = held;
        }
        return {block_.get() + end_, capacity_ - end_};
    }
    void commit(std::size_t count) noexcept { end_ += std::min(count, capacity_ - end_); }
    void consume(std::size_t count) noexcept {
        begin_ += std::min(count, size());
        if (begin_ == end_ && block_ && unshared())
            begin_ = end_ = 0;
    }

    // Lets go of the bytes and of the block.
    void clear() noexcept {
        block_.reset();
        capacity_ = begin_ = end_ = 0;
    }

    // The bytes from `offset` on, kept alive by sharing the block.
    std::shared_ptr<const char[]> share(std::size_t offset) const {
        return std::shared_ptr<const char[]>(block_, block_.get() + begin_ + offset);
    }

private:
    // A block of 64 KB takes about four TLS records (16 KB each) before
    // another is needed.
    static constexpr std::size_t kBlock = 64 * 1024;

    // No frame holds the block any more, and none can start to: only this
    // buffer shares it. The fence orders the frames' last reads before the
    // writes that may follow.
    bool unshared() const noexcept {
        if (block_.use_count() != 1)
            return false;
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }

    std::shared_ptr<char[]> block_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// A stream layer that reads ahead: one read of the layer below takes as
// much as is there (a TLS record holds up to 16 KB, a dozen book frames),
// so that most frames can be taken straight from memory. The WebSocket
// layer above reads through it as before, but is never given more than the
// HTTP response or the frame at hand, so what follows always starts here at
// a frame boundary. A read served from memory still completes through a
// post, never inside the call that started it.
template <typename Next>
class ReadAhead {
public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;

    template <typename... Args>
    explicit ReadAhead(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }

    // A frame over the limit ended the reading.
    bool over_limit() const noexcept { return too_big_; }

    // The upgrade succeeded: from here on the bytes are frames, none with a
    // payload over `limit`. A frame announced larger fails the read at its
    // header, before any of its payload is taken in.
    void frames(std::uint64_t limit) noexcept {
        mode_ = Mode::Frames;
        frame_limit_ = limit;
    }

    // A whole unfragmented text or binary frame at the front, sent unmasked
    // as a server must, of at most `limit` bytes, and valid UTF-8 if text,
    // taken as a frame that shares the buffer's bytes. Anything else
    // (control frames, fragments, a frame not all here, a broken one) is
    // left for the WebSocket layer, which reads, answers or refuses it as
    // usual.
    std::optional<Frame> take_data_frame(std::uint64_t limit) {
        FrameHead head;
        if (data_front(limit, head) != Front::Whole)
            return std::nullopt;
        const auto* bytes = static_cast<const unsigned char*>(ahead_.data().data());
        const unsigned opcode = head.first & 0x0F;
        const std::string_view payload(reinterpret_cast<const char*>(bytes) + head.header,
                                       static_cast<std::size_t>(head.payload));
        if (opcode == 1 && !utils::is_valid_utf8(payload))
            return std::nullopt;
        auto frame = Frame::data_in(opcode == 1 ? Frame::Kind::Text : Frame::Kind::Binary, ahead_.share(head.header),
                                    payload.size());
        ahead_.consume(head.header + payload.size());
        return frame;
    }

    // Nothing is here yet, or only the start of a frame that take_data_frame
    // would take once the rest arrives: reading on below is then all the
    // WebSocket layer would do, and the stream does it without that layer.
    bool awaits_data_frame(std::uint64_t limit) const noexcept {
        FrameHead head;
        return !too_big_ && !pending_ && data_front(limit, head) == Front::Partial;
    }

    // The room for one read below (into_room()), and what it brought
    // (took()). A failure is not reported there: it is kept for the
    // WebSocket layer's next read, which then fails with it as if it had
    // read itself, so that layer's state (a failed link is not closed with
    // a handshake) stays true. False when the read failed.
    asio::mutable_buffer into_room() { return ahead_.prepare(kChunk); }
    bool took(const error_code& error, std::size_t read) {
        if (read > 0)
            runtime::latency_probe::frame_read();
        ahead_.commit(read);
        if (error)
            pending_ = error;
        return !error;
    }

    template <typename MutableBuffers, typename Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return asio::async_initiate<Token, void(error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& into) {
                using Handler = std::decay_t<decltype(handler)>;
                ReadOp<Handler, MutableBuffers>(std::move(handler), *this, into);
            },
            token, buffers);
    }

    template <typename ConstBuffers, typename Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return next_.async_write_some(buffers, std::forward<Token>(token));
    }

private:
    // What the front of the buffer is to take_data_frame: such a frame whole
    // (`head` set), the start of one or nothing yet, or something else.
    enum class Front : std::uint8_t { Whole, Partial, Other };
    Front data_front(std::uint64_t limit, FrameHead& head) const noexcept {
        if (mode_ != Mode::Frames || frame_left_ != 0)
            return Front::Other;
        const auto* bytes = static_cast<const unsigned char*>(ahead_.data().data());
        const std::size_t size = ahead_.size();
        // FIN set, no reserved bits, text or binary; unmasked.
        if (size > 0) {
            const unsigned opcode = bytes[0] & 0x0F;
            if ((bytes[0] & 0xF0) != 0x80 || (opcode != 1 && opcode != 2))
                return Front::Other;
        }
        if (size > 1 && (bytes[1] & 0x80) != 0)
            return Front::Other;
        const auto parsed = frame_head(bytes, size);
        if (!parsed)
            return Front::Partial; // its length is not all here yet
        if (!parsed->minimal || parsed->payload > limit)
            return Front::Other;
        head = *parsed;
        return head.header + head.payload > size ? Front::Partial : Front::Whole;
    }

    enum class Mode : std::uint8_t {
        Response,     // looking for the end of the upgrade response's header
        ResponseTail, // the rest of that header, up to its end
        Through,      // a refused upgrade's body: everything
        Frames,
    };

    // One read below has at least this much room; a TLS record holds at
    // most 16 KB.
    static constexpr std::size_t kChunk = 17 * 1024;

    // How many buffered bytes the layer above may take now; nullopt when a
    // frame header must be read whole first. Sets too_big_ instead when the
    // frame at hand is over the limit.
    std::optional<std::size_t> servable() {
        const auto* bytes = static_cast<const unsigned char*>(ahead_.data().data());
        const std::size_t size = ahead_.size();
        switch (mode_) {
        case Mode::Response: {
            // Bytes already looked at (and not yet taken) are not looked at again.
            static constexpr char kEnd[] = "\r\n\r\n";
            for (std::size_t i = scanned_; i < size; ++i) {
                const char c = static_cast<char>(bytes[i]);
                response_match_ = c == kEnd[response_match_] ? response_match_ + 1 : (c == '\r' ? 1 : 0);
                if (response_match_ == 4) {
                    mode_ = Mode::ResponseTail;
                    response_left_ = i + 1;
                    return response_left_;
                }
            }
            scanned_ = size;
            return size;
        }
        case Mode::ResponseTail:
            return std::min(size, response_left_);
        case Mode::Through:
            return size;
        case Mode::Frames:
            if (frame_left_ == 0) {
                if (size == 0)
                    return 0;
                const auto head = frame_head(bytes, size);
                if (!head)
                    return std::nullopt;
                if (head->payload > frame_limit_) {
                    too_big_ = true;
                    return std::nullopt;
                }
                const std::uint64_t total = head->header + head->payload;
                frame_left_ = total < head->payload ? std::numeric_limits<std::uint64_t>::max() : total;
            }
            return static_cast<std::size_t>(std::min<std::uint64_t>(size, frame_left_));
        }
        return size;
    }

    template <typename Handler, typename MutableBuffers>
    class ReadOp : public beast::async_base<Handler, executor_type> {
    public:
        ReadOp(Handler&& handler, ReadAhead& stream, const MutableBuffers& into)
            : beast::async_base<Handler, executor_type>(std::move(handler), stream.get_executor()),
              stream_(stream),
              into_(into) {
            if (beast::buffer_bytes(into_) == 0) {
                this->complete(false, error_code(), 0);
                return;
            }
            if (const auto ready = stream_.servable(); ready && *ready > 0) {
                const std::size_t taken = take(*ready);
                this->complete(false, error_code(), taken);
                return;
            }
            if (stream_.too_big_) {
                this->complete(false, websocket::error::message_too_big, 0);
                return;
            }
            if (stream_.pending_) {
                const error_code error = *stream_.pending_;
                stream_.pending_.reset();
                this->complete(false, error, 0);
                return;
            }
            stream_.next_.async_read_some(stream_.ahead_.prepare(kChunk), std::move(*this));
        }

        void operator()(error_code error, std::size_t read) {
            if (read > 0)
                runtime::latency_probe::frame_read();
            stream_.ahead_.commit(read);
            if (const auto ready = stream_.servable(); ready && *ready > 0) {
                const std::size_t taken = take(*ready);
                this->complete(true, error_code(), taken);
                return;
            }
            if (stream_.too_big_) {
                stream_.ahead_.clear();
                this->complete(true, websocket::error::message_too_big, 0);
                return;
            }
            if (error) {
                this->complete(true, error, 0);
                return;
            }
            // Part of a frame header only: read on.
            stream_.next_.async_read_some(stream_.ahead_.prepare(kChunk), std::move(*this));
        }

    private:
        std::size_t take(std::size_t ready) {
            const std::size_t taken = asio::buffer_copy(into_, asio::buffer(stream_.ahead_.data(), ready));
            stream_.ahead_.consume(taken);
            switch (stream_.mode_) {
            case Mode::Response:
                stream_.scanned_ -= taken;
                break;
            case Mode::ResponseTail:
                stream_.response_left_ -= taken;
                if (stream_.response_left_ == 0)
                    stream_.mode_ = Mode::Through;
                break;
            case Mode::Through:
                break;
            case Mode::Frames:
                stream_.frame_left_ -= taken;
                break;
            }
            return taken;
        }

        ReadAhead& stream_;
        MutableBuffers into_;
    };

    Next next_;
    SharedBytes ahead_;
    Mode mode_ = Mode::Response;
    int response_match_ = 0;
    std::size_t scanned_ = 0;       // of the buffered bytes, while looking for the header's end
    std::size_t response_left_ = 0; // of the header, once its end is found
    std::uint64_t frame_left_ = 0; // of the frame the layer above is reading
    std::uint64_t frame_limit_ = std::numeric_limits<std::uint64_t>::max();
    bool too_big_ = false; // a frame over the limit was announced: the link is done
    std::optional<error_code> pending_; // a failure met reading below, for the layer above
};

// The WebSocket layer closes through the layer below.
template <typename Next>
void teardown(beast::role_type role, ReadAhead<Next>& stream, error_code& error) {
    using beast::teardown;
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), error);
}

template <typename Next, typename Handler>
void async_teardown(beast::role_type role, ReadAhead<Next>& stream, Handler&& handler) {
    using beast::async_teardown;
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

using TlsStream = websocket::stream<ReadAhead<ssl::stream<beast::tcp_stream>>>;
using PlainStream = websocket::stream<ReadAhead<beast::tcp_stream>>;

template <typename Stream>
class InnerClient final : public Connection {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    template <typename... TlsContext>
    InnerClient(const asio::any_io_executor& executor, ConnectionLimits limits, TlsContext&... tls)
        : ws_(executor, tls...), limits_(limits) {
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            if (kind == websocket::frame_type::close) {
                // The library answers and then waits for the peer to close
                // TCP; a peer that never does must not hold the read for ever.
                close_seen_ = true;
                beast::get_lowest_layer(ws_).expires_after(limits_.handshake);
            } else if (kind == websocket::frame_type::ping)
                observe_control(Frame::ping(std::string_view(payload.data(), payload.size())));
            else if (kind == websocket::frame_type::pong)
                observe_control(Frame::pong(std::string_view(payload.data(), payload.size())));
        });
    }

    // `hidden`: the pieces of the address the server's answer must not show.
    asio::awaitable<std::expected<void, IoError>> open(std::string host, std::string port, std::string target,
                                                       std::vector<std::string> hidden) {
        tcp::resolver resolver(ws_.get_executor());
        auto [resolve_error, endpoints] = co_await resolver.async_resolve(host, port, nothrow);
        if (resolve_error)
            co_return std::unexpected(io_error(resolve_error));

        auto& socket = beast::get_lowest_layer(ws_);
        socket.expires_after(kConnectTimeout);
        auto [connect_error, endpoint] = co_await socket.async_connect(endpoints, nothrow);
        if (connect_error)
            co_return std::unexpected(io_error(connect_error));
        configure_socket(socket.socket());

        if constexpr (kTls) {
            auto& tls = ws_.next_layer().next_layer();
            error_code address_error;
            asio::ip::make_address(host, address_error);
            // SNI names hosts, never addresses.
            if (address_error && !SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
                co_return std::unexpected(
                    io_error(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category())));
            tls.set_verify_mode(ssl::verify_peer);
            tls.set_verify_callback(ssl::host_name_verification(host));
            auto [tls_error] = co_await tls.async_handshake(ssl::stream_base::client, nothrow);
            if (tls_error)
                co_return std::unexpected(io_error(tls_error));
        }

        // From here the WebSocket layer keeps its own time: the upgrade and
        // a closing handshake we start are bounded. Without the keep-alive
        // option a read has no time limit (the library would re-arm a timer
        // on every frame); a dead peer is found by the TCP keep-alive probes
        // instead, and a closing handshake the library starts after a
        // protocol violation waits for the peer. With it, silence is probed
        // with pings and that handshake is bounded too.
        socket.expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = limits_.handshake;
        timeouts.idle_timeout =
            limits_.keep_alive ? std::chrono::steady_clock::duration(*limits_.keep_alive) : websocket::stream_base::none();
        timeouts.keep_alive_pings = limits_.keep_alive.has_value();
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [headers = limits_.upgrade_headers](websocket::request_type& request) {
                request.set(beast::http::field::user_agent, "zorvane");
                for (const auto& [name, value] : headers)
                    request.set(name, value);
            }));
        ws_.read_message_max(limits_.max_frame);
        // The answer is kept for a refusal's text: its status and body say
        // why (a proxy's 403, a venue's region block).
        websocket::response_type response;
        auto [handshake_error] = co_await ws_.async_handshake(response, host + ":" + port, target, nothrow);
        if (handshake_error) {
            auto error = io_error(handshake_error);
            if (handshake_error == websocket::error::upgrade_declined)
                error.refusal = refusal_of(response, hidden);
            co_return std::unexpected(std::move(error));
        }
        ws_.next_layer().frames(limits_.max_frame);
        co_return std::expected<void, IoError>();
    }

    asio::awaitable<std::expected<Frame, IoError>> read() override {
        // A data frame is read into the buffer and taken from there; the
        // WebSocket layer reads the rest (control frames, fragments, broken
        // frames, failures). A close that starts meanwhile takes that read
        // back first: the closing handshake reads through that layer. Not
        // with keep-alive pings: the WebSocket layer counts a link silent
        // unless it reads itself.
        if (!limits_.keep_alive) {
            auto& ahead = ws_.next_layer();
            while (!closing_) {
                if (auto ready = ahead.take_data_frame(limits_.max_frame)) {
                    handed_frame_ = true;
                    co_return std::move(*ready);
                }
                if (!ahead.awaits_data_frame(limits_.max_frame))
                    break;
                // After a frame, the read below (TLS, a syscall) waits until
                // what that frame set off on this lane has run: up to the
                // handler it leads to, which it would otherwise delay.
                if (std::exchange(handed_frame_, false) && runtime::idles_here(co_await asio::this_coro::executor)) {
                    co_await lane_idle(asio::use_awaitable);
                    if (closing_)
                        break;
                }
                reading_below_ = true;
                auto [error, read] = co_await ahead.next_layer().async_read_some(
                    ahead.into_room(),
                    runtime::as_continuation(asio::bind_cancellation_slot(below_.slot(), nothrow)));
                reading_below_ = false;
                if (closing_ && error == asio::error::operation_aborted) {
                    (void)ahead.took({}, read);
                    break;
                }
                if (!ahead.took(error, read))
                    break;
            }
        }
        buffer_.clear();
        auto [error, size] = co_await ws_.async_read(buffer_, runtime::as_continuation(nothrow));
        // Whatever the layers above made of it, the link broke on a frame too
        // large to take: a protocol violation, reported as one.
        if (error && ws_.next_layer().over_limit())
            co_return std::unexpected(IoError{websocket::error::message_too_big, false});
        // A close frame arrived, but the closing handshake broke (the peer
        // cut TCP at once, or never closed it): the peer closed all the same.
        if (error == websocket::error::closed || (error && close_seen_)) {
            peer_closed_ = true;
            const auto& reason = ws_.reason();
            if (reason.code == websocket::close_code::none)
                co_return Frame::close();
            co_return Frame::close(static_cast<std::uint16_t>(reason.code),
                                   std::string_view(reason.reason.data(), reason.reason.size()));
        }
        if (error)
            co_return std::unexpected(io_error(error));
        const std::string_view data(static_cast<const char*>(buffer_.data().data()), size);
        auto frame = ws_.got_text() ? Frame::text(data) : Frame::binary(data);
        if (buffer_.capacity() > kKeptReadBuffer) {
            buffer_.clear();
            buffer_.shrink_to_fit();
        }
        co_return frame;
    }

    asio::awaitable<std::expected<void, IoError>> write(Frame frame) override {
        error_code error;
        const std::string_view payload = frame.payload();
        switch (frame.kind()) {
        case Frame::Kind::Text:
        case Frame::Kind::Binary:
            ws_.text(frame.is_text());
            std::tie(error, std::ignore) = co_await ws_.async_write(asio::buffer(payload.data(), payload.size()), nothrow);
            break;
        case Frame::Kind::Ping:
        case Frame::Kind::Pong: {
            if (payload.size() > websocket::ping_data::static_capacity)
                co_return std::unexpected(io_error(websocket::error::bad_control_size));
            const websocket::ping_data data(payload.data(), payload.size());
            if (frame.is_ping())
                std::tie(error) = co_await ws_.async_ping(data, nothrow);
            else
                std::tie(error) = co_await ws_.async_pong(data, nothrow);
            break;
        }
        case Frame::Kind::Close:
            co_return co_await close_with(frame);
        }
        if (error)
            co_return std::unexpected(io_error(error));
        co_return std::expected<void, IoError>();
    }

    asio::awaitable<std::expected<void, IoError>> close() override { co_return co_await close_with(Frame::close()); }

    void abort() noexcept override {
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    asio::awaitable<std::expected<void, IoError>> close_with(Frame frame) {
        if (peer_closed_ || !ws_.is_open())
            co_return std::expected<void, IoError>();
        closing_ = true;
        if (reading_below_)
            below_.emit(asio::cancellation_type::terminal);
        websocket::close_reason reason;
        if (frame.close_code()) {
            reason.code = *frame.close_code();
            reason.reason = std::string(frame.payload());
        }
        auto [error] = co_await ws_.async_close(reason, nothrow);
        if (error && error != websocket::error::closed)
            co_return std::unexpected(io_error(error));
        co_return std::expected<void, IoError>();
    }

    Stream ws_;
    ConnectionLimits limits_;
    beast::flat_buffer buffer_;
    bool peer_closed_ = false;
    bool close_seen_ = false;
    // A read of the layer below the WebSocket layer (see read()) is under
    // way, and what takes it back when we close.
    bool reading_below_ = false;
    bool closing_ = false;
    bool handed_frame_ = false; // the last read returned a data frame
    asio::cancellation_signal below_;
};

// "host", "host:port" or "[v6]:port" into host and port; port empty when absent.
std::pair<std::string, std::string> split_authority(std::string_view authority) {
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return {std::string(authority), {}};
        const auto rest = authority.substr(close + 1);
        return {std::string(authority.substr(1, close - 1)), rest.starts_with(':') ? std::string(rest.substr(1)) : ""};
    }
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find(':') != colon)
        return {std::string(authority), {}};
    return {std::string(authority.substr(0, colon)), std::string(authority.substr(colon + 1))};
}

// The host and port to dial for `uri`, after ZORVANE_HOST_OVERRIDES.
std::pair<std::string, std::string> destination(const client::Uri& uri, std::string_view default_port) {
    auto [host, port] = split_authority(uri.authority());
    if (port.empty())
        port = std::string(default_port);
    const std::string replacement = client::host_override(host);
    if (replacement != host) {
        auto [new_host, new_port] = split_authority(replacement);
        host = std::move(new_host);
        if (!new_port.empty())
            port = std::move(new_port);
    }
    return {std::move(host), std::move(port)};
}

template <typename Stream, typename... TlsContext>
asio::awaitable<std::expected<std::unique_ptr<Connection>, IoError>> open_connection(
    const client::Uri& uri, std::string_view default_port, const asio::any_io_executor& executor,
    ConnectionLimits limits, TlsContext&... tls) {
    auto [host, port] = destination(uri, default_port);
    auto connection = std::make_unique<InnerClient<Stream>>(executor, limits, tls...);
    std::vector<std::string> hidden;
    for (const auto piece : client::masked_pieces(uri))
        hidden.emplace_back(piece);
    auto opened = co_await connection->open(std::move(host), std::move(port), std::string(uri.path_and_query()),
                                            std::move(hidden));
    if (!opened)
        co_return std::unexpected(opened.error());
    co_return std::unique_ptr<Connection>(std::move(connection));
}

class TlsConnector final : public Connector {
public:
    explicit TlsConnector(ConnectionLimits limits) : tls_(ssl::context::tls_client), limits_(std::move(limits)) {
        // Honours SSL_CERT_FILE and SSL_CERT_DIR.
        tls_.set_default_verify_paths();
        tls_.set_verify_mode(ssl::verify_peer);
    }

    asio::awaitable<std::expected<std::unique_ptr<Connection>, IoError>> connect(
        const std::string& url, asio::any_io_executor executor) override {
        auto uri = client::Uri::parse(url);
        if (!uri || uri->scheme() != "wss")
            co_return std::unexpected(invalid_address());
        co_return co_await open_connection<TlsStream>(*uri, "443", executor, limits_, tls_);
    }

private:
    ssl::context tls_;
    ConnectionLimits limits_;
};

class PlainConnector final : public Connector {
public:
    explicit PlainConnector(ConnectionLimits limits) : limits_(std::move(limits)) {}

    asio::awaitable<std::expected<std::unique_ptr<Connection>, IoError>> connect(
        const std::string& url, asio::any_io_executor executor) override {
        auto uri = client::Uri::parse(url);
        if (!uri || uri->scheme() != "ws")
            co_return std::unexpected(invalid_address());
        co_return co_await open_connection<PlainStream>(*uri, "80", executor, limits_);
    }

private:
    ConnectionLimits limits_;
};

} // namespace

std::shared_ptr<Connector> make_tls_connector(ConnectionLimits limits) {
    return std::make_shared<TlsConnector>(std::move(limits));
}

std::shared_ptr<Connector> make_plain_connector(ConnectionLimits limits) {
    return std::make_shared<PlainConnector>(std::move(limits));
}

std::string loggable_address(const std::string& url) {
    auto uri = client::Uri::parse(url);
    if (!uri)
        return "<invalid address>";
    return client::to_string(*uri);
}

std::string shown_address(const std::string& url) {
    auto uri = client::Uri::parse(url);
    if (!uri)
        return "<invalid address>";
    std::string out = client::to_masked_string(*uri);
    const std::string_view default_port = uri->scheme() == "ws" ? "80" : "443";
    auto [own_host, own_port] = split_authority(uri->authority());
    if (own_port.empty())
        own_port = std::string(default_port);
    const auto [host, port] = destination(*uri, default_port);
    if (host != own_host || port != own_port)
        out += " via " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    return out;
}

std::string IoError::text() const {
    std::string out = code.message();
    if (!refusal)
        return out;
    out += ": HTTP " + std::to_string(refusal->status);
    if (!refusal->reason.empty())
        out += " " + refusal->reason;
    if (!refusal->body.empty())
        out += ": " + refusal->body;
    return out;
}

} // namespace vx_core::client::ws::detail
