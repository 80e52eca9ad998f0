/*
 * Gives the CSV source tests fixed times, files on disk and a blocking way to run a coroutine.
 * Times are milliseconds since the epoch, so a test adds kHour or kDay to kT and passes the sum to
 * at(). Files come from the data folder of the tests or from the fixture's own folder, which
 * exists between SetUp and TearDown.
 */
#pragma once

// Files for the CSV source tests and a context that runs one source call.

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "vx_core/utils/time/date_time.hpp"
#include "zorvane/error.hpp"

namespace zorvane::datahub::testing {

using vx_core::utils::time::UtcDateTime;

// 2024-01-01T00:00:00Z.
inline constexpr std::int64_t kT = 1'704'067'200'000;
inline constexpr std::int64_t kSecond = 1'000;
inline constexpr std::int64_t kHour = 3'600'000;
inline constexpr std::int64_t kDay = 86'400'000;

inline UtcDateTime at(std::int64_t millis) { return UtcDateTime(std::chrono::milliseconds(millis)); }

inline std::filesystem::path data_file(const std::string& name) {
    return std::filesystem::path(ZORVANE_ENGINE_TESTS_DIR) / "datahub" / "data" / name;
}

// A folder of its own per test, removed afterwards.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized tests carry slashes in their names; left in, they would nest folders.
        // Suite/0 becomes Suite_0.
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir_ = std::filesystem::path(::testing::TempDir()) / ("zorvane_datahub_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) {
        const auto path = dir_ / name;
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::filesystem::path dir_;
};

template <typename T>
T run(boost::asio::awaitable<T> task) {
    boost::asio::io_context context;
    std::optional<T> out;
    boost::asio::co_spawn(context, std::move(task), [&](std::exception_ptr error, T value) {
        // Thrown inside the handler, the error leaves context.run() and reaches the caller, so out
        // is read only after a success.
        if (error)
            std::rethrow_exception(error);
        out.emplace(std::move(value));
    });
    context.run();
    return std::move(*out);
}

} // namespace zorvane::datahub::testing
