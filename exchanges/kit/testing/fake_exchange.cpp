#include "kit/testing/fake_exchange.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "vx_core/runtime/engine.hpp"

extern char** environ;

namespace vx_exchanges::kit::testing {

namespace {

constexpr std::chrono::seconds kStartLimit{30};
constexpr std::chrono::seconds kReplyLimit{20};

// Stops the engine once every test has run, before the process destroys its
// statics (the fakes, TLS contexts): a stream whose fake goes away would
// otherwise reconnect, and a venue that asks REST for a connection token
// would open an HTTPS connection on a freed context.
class StopEngineAtEnd : public ::testing::Environment {
public:
    void TearDown() override { (void)vx_core::runtime::stop_for_exit(std::chrono::seconds(2)); }
};
[[maybe_unused]] ::testing::Environment* const kStopEngineAtEnd =
    ::testing::AddGlobalTestEnvironment(new StopEngineAtEnd);

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ADD_FAILURE() << "writing to the fake exchange failed: " << std::strerror(errno);
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

FakeExchange::FakeExchange(std::string module, std::vector<std::string> extra_args) {
    // A fake that died must fail the test with its text, not kill the test
    // process with SIGPIPE on the next command.
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    ca_file_ = std::filesystem::temp_directory_path() /
               ("vx-fake-" + module + "-ca-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".pem");

    std::vector<std::string> args{VX_FAKES_PYTHON, "-m", "tests.fakes." + module, "--port", "0",
                                  "--ca-out",     ca_file_.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, VX_FAKES_SOURCE_ROOT);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    if (spawned != 0) {
        pid_ = -1;
        ADD_FAILURE() << "could not start " << args[0] << ": " << std::strerror(spawned);
        return;
    }

    const std::string ready = read_line();
    boost::system::error_code ec;
    const boost::json::value line = boost::json::parse(ready, ec);
    if (ec || !line.is_object() || !line.as_object().contains("port")) {
        ADD_FAILURE() << "fake exchange " << module << " did not start; it said: " << ready;
        return;
    }
    port_ = static_cast<std::uint16_t>(line.as_object().at("port").to_number<std::int64_t>());
}

FakeExchange::~FakeExchange() {
    if (to_child_ >= 0)
        ::close(to_child_); // end of input: the process stops by itself
    if (pid_ > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (from_child_ >= 0)
        ::close(from_child_);
    std::error_code ignored;
    std::filesystem::remove(ca_file_, ignored);
}

std::string FakeExchange::read_line() {
    const auto deadline =
        std::chrono::steady_clock::now() + (port_ == 0 ? std::chrono::seconds(kStartLimit) : kReplyLimit);
    for (;;) {
        if (const std::size_t eol = buffer_.find('\n'); eol != std::string::npos) {
            std::string line = buffer_.substr(0, eol);
            buffer_.erase(0, eol + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        if (left.count() <= 0 || from_child_ < 0)
            return {};
        pollfd fd{from_child_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char chunk[4096];
        const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

boost::json::object FakeExchange::command(const boost::json::object& request) {
    if (pid_ <= 0)
        return {{"ok", false}, {"error", "the fake exchange is not running"}};
    write_all(to_child_, boost::json::serialize(request) + "\n");
    const std::string line = read_line();
    boost::system::error_code ec;
    boost::json::value reply = boost::json::parse(line, ec);
    if (ec || !reply.is_object()) {
        ADD_FAILURE() << "the fake exchange answered " << boost::json::serialize(request) << " with: " << line;
        return {{"ok", false}, {"error", "no answer"}};
    }
    if (!reply.as_object().contains("ok") || !reply.as_object().at("ok").as_bool())
        ADD_FAILURE() << "the fake exchange refused " << boost::json::serialize(request) << ": " << line;
    return std::move(reply.as_object());
}

void FakeExchange::reset() { command({{"cmd", "reset"}}); }

boost::json::array FakeExchange::requests() {
    boost::json::object reply = command({{"cmd", "requests"}});
    if (auto* list = reply.if_contains("requests"); list != nullptr && list->is_array())
        return std::move(list->as_array());
    return {};
}

void FakeExchange::route_hosts(std::initializer_list<std::string_view> hosts) const {
    std::string overrides;
    for (const std::string_view host : hosts) {
        if (!overrides.empty())
            overrides += ',';
        overrides.append(host).append("=127.0.0.1:").append(std::to_string(port_));
    }
    ::setenv("ZORVANE_HOST_OVERRIDES", overrides.c_str(), 1);
    ::setenv("SSL_CERT_FILE", ca_file_.c_str(), 1);
}

} // namespace vx_exchanges::kit::testing
