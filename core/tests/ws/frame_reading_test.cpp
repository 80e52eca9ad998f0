// Reading frames over a real TLS link from a peer that writes raw bytes: many
// frames in one TLS record (some taken straight from the read-ahead, some
// left to the WebSocket layer), frames right behind the upgrade response,
// frames split over several writes, frames that outlive the reads after
// them, and the broken frames a server must not send.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/error.hpp>

#include "vx_core/client/ws/detail/transport.hpp"
#include "vx_core/runtime/engine.hpp"
#include "vx_core/testing/test_certificate_authority.hpp"
#include "vx_core/testing/wait_until.hpp"
#include "vx_core/testing/ws_frame_bytes.hpp"

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using vx_core::client::ws::detail::Connection;
using vx_core::client::ws::detail::IoError;
using vx_core::client::ws::models::Frame;

using vx_core::testing::ws_frame_bytes;

std::string text(std::string_view payload) { return ws_frame_bytes(0x81, payload); }

// The Sec-WebSocket-Accept value for a key (RFC 6455, 4.2.2).
std::string accept_value(const std::string& key) {
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    std::string encoded(4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1, '\0');
    const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, SHA_DIGEST_LENGTH);
    encoded.resize(static_cast<std::size_t>(size));
    return encoded;
}

// Answers one upgrade by hand, then writes each script entry as one TLS
// write (the first together with the 101 response), then reads what the
// client sends until it goes away.
class RawPeer {
public:
    // `headers` go into the 101 response as they are ("Name: value\r\n" each).
    // With `cut`, the link is cut (TCP closed, no TLS close) after the script.
    RawPeer(const vx_core::testing::TestCertificateAuthority& ca, std::vector<std::string> script,
            std::string headers = {}, bool cut = false)
        : tls_(ca.server_certificate().make_server_context()),
          acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
          script_(std::move(script)),
          headers_(std::move(headers)),
          cut_(cut),
          thread_([this] { serve(); }) {}
    ~RawPeer() {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        thread_.join();
    }

    std::string url() const { return "wss://localhost:" + std::to_string(acceptor_.local_endpoint().port()) + "/"; }

    // The client's upgrade request, as it came.
    std::string upgrade_request() {
        std::lock_guard lock(mutex_);
        return upgrade_request_;
    }

    // Everything the client sent after the upgrade, raw (masked frames).
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve() {
        try {
            tcp::socket socket(io_);
            acceptor_.accept(socket);
            ssl::stream<tcp::socket> stream(std::move(socket), tls_);
            stream.handshake(ssl::stream_base::server);
            std::string request;
            asio::read_until(stream, asio::dynamic_buffer(request), "\r\n\r\n");
            {
                std::lock_guard lock(mutex_);
                upgrade_request_ = request;
            }
            const auto at = request.find("Sec-WebSocket-Key: ");
            const auto key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
            std::string first = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: " +
                                accept_value(key) + "\r\n" + headers_ + "\r\n";
            for (std::size_t i = 0; i < script_.size(); ++i) {
                if (i == 0)
                    first += script_[0];
                const std::string& bytes = i == 0 ? first : script_[i];
                asio::write(stream, asio::buffer(bytes));
                // Separate writes reach the client as separate reads.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (script_.empty())
                asio::write(stream, asio::buffer(first));
            if (cut_) {
                boost::system::error_code ignored;
                stream.next_layer().close(ignored);
                return;
            }
            for (;;) {
                std::array<char, 4096> chunk{};
                boost::system::error_code error;
                const auto read = stream.read_some(asio::buffer(chunk), error);
                if (error)
                    return;
                std::lock_guard lock(mutex_);
                received_.append(chunk.data(), read);
            }
        } catch (const std::exception&) {
            // The client went away.
        }
    }

    asio::io_context io_;
    ssl::context tls_;
    tcp::acceptor acceptor_;
    std::vector<std::string> script_;
    std::string headers_;
    bool cut_ = false;
    std::mutex mutex_;
    std::string upgrade_request_;
    std::string received_;
    std::thread thread_;
};

// What the client saw: the frames read in order, the control frames
// observed, and the error that ended the reading, if any.
struct Outcome {
    std::vector<Frame> frames;
    std::vector<Frame> control;
    std::optional<IoError> error;
};

// Where a connection reads: a strand of the engine's pool, or a run's lane,
// where the read after a frame waits for the lane to run what is ready.
struct Where {
    const char* name;
    bool lane;
};
constexpr Where kPool{"on a strand of the pool", false};
constexpr Where kWheres[] = {kPool, {"on a lane", true}};

// With `hold` false, each frame is copied and the frame read let go at once,
// so the connection may reuse the memory it was read into.
Outcome read_frames(const std::string& url, std::size_t count, bool hold = true,
                    vx_core::client::ws::detail::ConnectionLimits limits = {}, Where where = kPool) {
    asio::any_io_executor strand =
        where.lane ? vx_core::runtime::lane_executor() : asio::make_strand(vx_core::runtime::executor());
    auto connector = vx_core::client::ws::detail::make_tls_connector(std::move(limits));
    auto task = [hold, connector](std::string address, asio::any_io_executor on,
                                  std::size_t wanted) -> asio::awaitable<Outcome> {
        Outcome outcome;
        auto connected = co_await connector->connect(address, on);
        if (!connected) {
            outcome.error = connected.error();
            co_return outcome;
        }
        auto& connection = **connected;
        connection.set_control_observer([&](const Frame& control) { outcome.control.push_back(control); });
        while (outcome.frames.size() < wanted) {
            auto read = co_await connection.read();
            if (!read) {
                outcome.error = read.error();
                break;
            }
            const bool closed = read->is_close();
            if (hold)
                outcome.frames.push_back(std::move(*read));
            else
                outcome.frames.push_back(read->is_text() ? Frame::text(read->payload()) : *read);
            if (closed)
                break;
        }
        connection.abort();
        co_return outcome;
    };
    auto done = asio::co_spawn(strand, task(url, strand, count), asio::use_future);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        throw std::runtime_error("the reads did not finish");
    return done.get();
}

class FrameReading : public ::testing::Test {
protected:
    vx_core::testing::TestCertificateAuthority ca;
    vx_core::testing::CaFile trust = ca.export_as_ssl_cert_file();
};

TEST_F(FrameReading, FramesOfOneRecordArriveWholeAndInOrderWithControlFramesBetween) {
    const std::string big(70'000, 'x');
    // Behind the 101 response in the same write: text, binary, a ping, a
    // message in two fragments, a frame with a 16-bit and one with a 64-bit
    // length, a non-ASCII text, then a close.
    RawPeer peer(ca, {text("first") + ws_frame_bytes(0x82, std::string("\x00\x01\xff", 3)) +
                      ws_frame_bytes(0x89, "are you there") + ws_frame_bytes(0x01, "hel") + ws_frame_bytes(0x80, "lo") +
                      text(std::string(300, 'm')) + text(big) + text("pr\xc3\xa9" "cis") +
                      ws_frame_bytes(0x88, std::string("\x03\xe8" "bye", 5))});
    const auto outcome = read_frames(peer.url(), 10);
    ASSERT_FALSE(outcome.error) << outcome.error->text();
    const std::vector<Frame> expected{Frame::text("first"),
                                      Frame::binary(std::string("\x00\x01\xff", 3)),
                                      Frame::text("hello"),
                                      Frame::text(std::string(300, 'm')),
                                      Frame::text(big),
                                      Frame::text("pr\xc3\xa9" "cis"),
                                      Frame::close(1000, "bye")};
    EXPECT_EQ(outcome.frames, expected);
    EXPECT_EQ(outcome.control, std::vector<Frame>{Frame::ping("are you there")});
    // The ping was answered with a pong of the same payload (masked: 0x8A,
    // then 0x80 | 13).
    ASSERT_TRUE(vx_core::testing::wait_until([&] { return peer.received().size() >= 2; }));
    const std::string sent = peer.received();
    EXPECT_EQ(static_cast<unsigned char>(sent[0]), 0x8A);
    EXPECT_EQ(static_cast<unsigned char>(sent[1]), 0x80 | 13);
}

// A venue's own headers go out on the upgrade request, beside the protocol's.
TEST_F(FrameReading, TheVenuesHeadersGoOutOnTheUpgrade) {
    vx_core::client::ws::detail::ConnectionLimits limits;
    limits.upgrade_headers = {{"X-Gate-Size-Decimal", "1"}, {"X-Other", "a b"}};
    for (const bool with_headers : {false, true}) {
        SCOPED_TRACE(with_headers);
        RawPeer peer(ca, {text("hi")});
        const auto outcome = read_frames(peer.url(), 1, true, with_headers ? limits : decltype(limits){});
        ASSERT_FALSE(outcome.error) << outcome.error->text();
        const std::string request = peer.upgrade_request();
        EXPECT_NE(request.find("\r\nUser-Agent: zorvane\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nSec-WebSocket-Key: "), std::string::npos) << request;
        EXPECT_EQ(request.find("\r\nX-Gate-Size-Decimal: 1\r\n") != std::string::npos, with_headers) << request;
        EXPECT_EQ(request.find("\r\nX-Other: a b\r\n") != std::string::npos, with_headers) << request;
    }
}

TEST_F(FrameReading, FramesBehindALongUpgradeResponseArrive) {
    // A response header longer than one read of the WebSocket layer, then
    // frames in the same write. The first frame's payload is made of bytes
    // that read as frames themselves, so a reading that lost the frame
    // boundary would show; the header's length varies to move the boundary.
    std::string looks_like_frames;
    for (int i = 0; i < 600; ++i)
        looks_like_frames += std::string("\x81\x00", 2);
    for (std::size_t pad = 0; pad < 12; ++pad) {
        SCOPED_TRACE(pad);
        std::string headers;
        for (int i = 0; i < 60; ++i)
            headers += "X-Padding-" + std::to_string(i) + ": " + std::string(60 + (i == 0 ? pad : 0), 'p') + "\r\n";
        RawPeer peer(ca, {ws_frame_bytes(0x82, looks_like_frames) + text("end")}, headers);
        const auto outcome = read_frames(peer.url(), 2);
        ASSERT_FALSE(outcome.error) << outcome.error->text();
        EXPECT_EQ(outcome.frames, (std::vector<Frame>{Frame::binary(looks_like_frames), Frame::text("end")}));
    }
}

TEST_F(FrameReading, FramesSplitOverWritesAreJoined) {
    const std::string whole = text("split in three") + text(std::string(5'000, 'q'));
    for (const Where& where : kWheres) {
        SCOPED_TRACE(where.name);
        RawPeer peer(ca, {whole.substr(0, 1), whole.substr(1, 7), whole.substr(8, 2000), whole.substr(2008)});
        const auto outcome = read_frames(peer.url(), 2, true, {}, where);
        ASSERT_FALSE(outcome.error) << outcome.error->text();
        EXPECT_EQ(outcome.frames,
                  (std::vector<Frame>{Frame::text("split in three"), Frame::text(std::string(5'000, 'q'))}));
    }
}

TEST_F(FrameReading, FramesKeepTheirBytesWhileTheConnectionReadsOn) {
    // Hundreds of frames of different sizes and contents, written in pieces
    // that cut frames apart, far more than one buffer of the connection
    // holds: every frame must still read as sent, whether all of them are
    // kept to the end or each is let go as soon as it is read.
    std::vector<Frame> expected;
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
        std::string payload = std::to_string(i) + ":";
        payload += std::string(static_cast<std::size_t>(50 + (i * 397) % 3000), static_cast<char>('a' + i % 26));
        expected.push_back(Frame::text(payload));
        bytes += text(payload);
    }
    std::vector<std::string> pieces;
    for (std::size_t at = 0, piece = 0; at < bytes.size(); at += pieces.back().size(), ++piece)
        pieces.push_back(bytes.substr(at, 9'000 + (piece * 4'111) % 20'000));
    for (const auto& [hold, where] : {std::pair{true, kPool}, std::pair{false, kPool}, std::pair{false, kWheres[1]}}) {
        SCOPED_TRACE(std::string(hold ? "frames kept, " : "frames let go, ") + where.name);
        RawPeer peer(ca, pieces);
        const auto outcome = read_frames(peer.url(), expected.size(), hold, {}, where);
        ASSERT_FALSE(outcome.error) << outcome.error->text();
        ASSERT_EQ(outcome.frames.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(outcome.frames[i], expected[i]) << "frame " << i;
    }
}

TEST_F(FrameReading, FramesAServerMustNotSendAreNeverDeliveredAndEndTheReading) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::array<unsigned char, 4> key{1, 2, 3, 4};
    const std::vector<Case> cases{
        {"masked", ws_frame_bytes(0x81, "hidden", key)},
        {"invalid UTF-8 text", text("\xc3\x28")},
        {"reserved bits", ws_frame_bytes(0xC1, "compressed?")},
        {"unknown opcode", ws_frame_bytes(0x83, "what")},
        {"continuation without a start", ws_frame_bytes(0x80, "orphan")},
        {"16-bit length for a short frame", std::string("\x81\x7e\x00\x02ok", 6)},
    };
    for (const auto& c : cases) {
        // A good frame first: the broken one comes after it in the same
        // record, or in a record of its own once the reading waits for more.
        for (const bool apart : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (apart ? ", in a record of its own" : ", in the same record"));
            RawPeer peer(ca, apart ? std::vector<std::string>{text("good"), c.bytes}
                                   : std::vector<std::string>{text("good") + c.bytes});
            const auto outcome = read_frames(peer.url(), 2);
            // The WebSocket layer refuses the frame and closes; this peer then
            // cuts the link, which is the error the read reports.
            EXPECT_EQ(outcome.frames, std::vector<Frame>{Frame::text("good")});
            EXPECT_TRUE(outcome.error);
        }
    }
}

// A link cut between frames or inside one is a lost connection, whichever
// layer was reading when it went.
TEST_F(FrameReading, ALinkCutBetweenOrInsideFramesIsALostConnection) {
    const std::string next = text(std::string(3'000, 'n'));
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
        {"between frames", {text("good")}},
        {"inside a frame's header", {text("good"), next.substr(0, 1)}},
        {"inside a frame's payload", {text("good"), next.substr(0, 1'000)}},
        {"inside a fragmented message", {text("good") + ws_frame_bytes(0x01, "hel")}},
    };
    for (const auto& [name, script] : cases) {
        for (const Where& where : kWheres) {
            SCOPED_TRACE(std::string(name) + ", " + where.name);
            RawPeer peer(ca, script, {}, true);
            const auto outcome = read_frames(peer.url(), 2, true, {}, where);
            EXPECT_EQ(outcome.frames, std::vector<Frame>{Frame::text("good")});
            ASSERT_TRUE(outcome.error);
            EXPECT_TRUE(outcome.error->connection_lost) << outcome.error->text();
        }
    }
}

TEST_F(FrameReading, AFrameOverTheLimitEndsTheReadingAtItsHeaderAsAProtocolError) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A 5 MiB text frame announced, of which only the header and a little
    // is sent: the read must not wait for (or keep) the rest.
    std::string header("\x81\x7f", 2);
    const std::uint64_t size = 5ULL * 1024 * 1024;
    for (int shift = 56; shift >= 0; shift -= 8)
        header.push_back(static_cast<char>((size >> shift) & 0xFF));
    const std::vector<Case> cases{
        {"one frame, header and payload in one record", header + std::string(1000, 'x')},
        {"one frame, header alone", header},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(ca, {text("good") + c.bytes});
        const auto outcome = read_frames(peer.url(), 2);
        EXPECT_EQ(outcome.frames, std::vector<Frame>{Frame::text("good")});
        ASSERT_TRUE(outcome.error);
        EXPECT_FALSE(outcome.error->connection_lost);
        EXPECT_EQ(outcome.error->code, boost::beast::websocket::error::message_too_big);
    }
}

} // namespace
