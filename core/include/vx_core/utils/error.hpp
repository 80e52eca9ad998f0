#pragma once

// The engine's generic error value: a root error (a plain message or a typed
// error value that can be taken back out by type) wrapped in any number of
// context messages. Copies share the immutable root, so passing one between
// threads and tasks is cheap and safe.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vx_core::utils {

class Error {
public:
    // A plain message error.
    explicit Error(std::string message);

    // Keeps a typed error value; its text is fmt's "{}" of the value, taken now.
    template <typename E>
    static Error from(E value) {
        std::string text = fmt::format("{}", value);
        return Error(std::make_shared<const Typed<E>>(std::move(value)), std::move(text));
    }

    // Wraps the error in an outer message; the previous outermost text becomes its cause.
    Error context(std::string message) const&;
    Error context(std::string message) &&;

    // Display: the outermost text.
    const std::string& message() const noexcept;
    std::string to_string() const { return message(); }

    // The outermost text followed by its causes, innermost last.
    std::vector<std::string> chain() const;

    // Debug: the outermost text, then "Caused by:" and the causes, one per line
    // (numbered when there are several).
    std::string debug_string() const;

    // The typed root value, when it is an E.
    template <typename E>
    const E* downcast() const noexcept {
        if (typed_ == nullptr || typed_->type() != typeid(E))
            return nullptr;
        return static_cast<const E*>(typed_->get());
    }

    bool has_typed_root() const noexcept { return typed_ != nullptr; }

private:
    struct TypedBase {
        virtual ~TypedBase() = default;
        virtual const std::type_info& type() const noexcept = 0;
        virtual const void* get() const noexcept = 0;
    };
    template <typename E>
    struct Typed final : TypedBase {
        explicit Typed(E v) : value(std::move(v)) {}
        const std::type_info& type() const noexcept override { return typeid(E); }
        const void* get() const noexcept override { return &value; }
        E value;
    };

    Error(std::shared_ptr<const TypedBase> typed, std::string root_text);

    std::shared_ptr<const TypedBase> typed_;
    // Root text first, outermost context last.
    std::vector<std::string> texts_;
};

inline std::ostream& operator<<(std::ostream& os, const Error& error) { return os << error.message(); }

} // namespace vx_core::utils

template <>
struct fmt::formatter<vx_core::utils::Error> {
    bool debug = false;
    constexpr auto parse(format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') {
            debug = true;
            ++it;
        }
        return it;
    }
    template <typename Ctx>
    auto format(const vx_core::utils::Error& error, Ctx& ctx) const {
        return debug ? fmt::format_to(ctx.out(), "{}", error.debug_string())
                     : fmt::format_to(ctx.out(), "{}", error.message());
    }
};
