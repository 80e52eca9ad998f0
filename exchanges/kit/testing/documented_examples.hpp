#pragma once

// A venue's own example replies and pushes, as its API documentation shows
// them, as a table: each row names its page, holds the example's text and
// checks what the connector's readers and conversions make of it.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "vx_core/json/json.hpp"

namespace vx_exchanges::kit::testing {

struct DocumentedExample {
    const char* source; // the documentation page (or docs-repository file) of the example
    const char* text;
    std::function<void(std::string_view)> check;
};

// Runs every row's check on its text, each under its source.
inline void check_examples(std::span<const DocumentedExample> examples) {
    for (const auto& example : examples) {
        SCOPED_TRACE(example.source);
        example.check(example.text);
    }
}

// The text read as T; a failure to read fails the test with the reader's error.
template <typename T>
T read_example(std::string_view text) {
    auto out = vx_core::json::from_str<T>(text);
    EXPECT_TRUE(out.has_value()) << out.error().to_string();
    return out.value_or(T{});
}

// The reader's refusal of the text as T; empty when it reads.
template <typename T>
std::string read_error(std::string_view text) {
    auto out = vx_core::json::from_str<T>(text);
    return out ? std::string() : out.error().to_string();
}

} // namespace vx_exchanges::kit::testing
