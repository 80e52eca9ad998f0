#pragma once

// The client's WebSocket connection, re-established when it is lost. The
// reader and the writer share it; every call is made on the client's strand,
// so its state needs no lock and a reconnection runs inside whichever call
// found the link gone, while the other call waits for it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/client/ws/models.hpp"
#include "vx_core/utils/error.hpp"

namespace vx_core::client::ws::detail {

class ReconnectingStream {
public:
    struct Config {
        std::string name; // the client's name, for log lines
        models::ReconnectOptions options;
        // Asked anew before every attempt (some venues hand out a fresh token).
        std::function<boost::asio::awaitable<std::expected<std::string, utils::Error>>()> endpoint;
        std::shared_ptr<Connector> connector;
        std::uint64_t jitter_seed = 0; // 0: random
    };

    struct ReadResult {
        enum class Kind : std::uint8_t { Frame, Error, End };
        Kind kind = Kind::End;
        models::Frame frame = models::Frame::close();
        std::string error; // Error: the protocol error's text
    };

    struct WriteError {
        // Stopped: the stream is shutting down; the frame was not sent and
        // nobody needs to hear about it. LinkGone: a frame for this link only
        // met a lost link (or none) and was not carried over.
        enum class Kind : std::uint8_t { Failed, Stopped, LinkGone };
        Kind kind = Kind::Failed;
        std::string text;
    };

    // The first connection, on `strand`: one attempt per wait of the retry
    // schedule and a final one, on_connect after success. Fails with the last
    // attempt's error text.
    static boost::asio::awaitable<std::expected<std::shared_ptr<ReconnectingStream>, std::string>> connect(
        boost::asio::any_io_executor strand, Config config);

    ReconnectingStream(boost::asio::any_io_executor strand, Config config);
    // What connect() does, for a stream made beforehand; on the strand.
    boost::asio::awaitable<std::expected<void, std::string>> connect_first();
    ~ReconnectingStream();
    ReconnectingStream(const ReconnectingStream&) = delete;
    ReconnectingStream& operator=(const ReconnectingStream&) = delete;

    // Data frames. A lost link, or one the venue closed, is re-established
    // underneath; End once the stream was closed or shut down.
    boost::asio::awaitable<ReadResult> read();

    // Which links a frame may go out on. A login and the subscriptions sent
    // for one connection belong to it: carried over, the next link would get
    // them twice (once more from its own login round), and a venue counts
    // each (a refused login twice, a subscription as a duplicate).
    enum class Link : std::uint8_t { Any, Current };

    // Sends one frame; while the link is being re-established it waits, and
    // a frame whose send met a lost link goes out first on the next one.
    // `Link::Current`: only on the link that is up now; LinkGone if there is
    // none or it goes away before the frame is out.
    boost::asio::awaitable<std::expected<void, WriteError>> write(models::Frame frame, Link link = Link::Any);

    // A close frame and the closing handshake, once; no reconnection after
    // it. Between two connections it completes at once.
    boost::asio::awaitable<std::expected<void, IoError>> close();

    // No reconnection from now on; waiting calls wake up and end. The open
    // link stays for close().
    void shutdown();
    bool is_shut_down() const noexcept;

    // Drops the open link (the venue refused what the client needs on it);
    // the next read reconnects, logging `cause`.
    void drop(std::string cause);
    // The open link is in use: the next loss starts the waits of the
    // reconnect options afresh. Until then they keep growing from one
    // reconnection to the next.
    void settle();

    // Pings and pongs read from any connection of this stream.
    void set_control_observer(std::function<void(const models::Frame&)> observer);

    // Connections made so far, the first included.
    std::uint64_t connections() const noexcept;

    // Why reconnecting stopped when the address itself could not be had (a
    // venue that keeps refusing the token or key the address is made of) for
    // the options' refusal limit: reads end, and the owner ends the stream
    // with this text. Empty otherwise.
    const std::string& given_up() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vx_core::client::ws::detail
