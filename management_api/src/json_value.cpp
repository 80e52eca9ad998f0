#include "vxapi_management/json_value.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <fmt/format.h>

namespace vxapi_management {

JsonValue JsonValue::boolean(bool value) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = value;
    return v;
}

JsonValue JsonValue::int64(std::int64_t value) {
    JsonValue v;
    v.kind_ = Kind::Int64;
    v.int_ = value;
    return v;
}

JsonValue JsonValue::uint64(std::uint64_t value) {
    JsonValue v;
    v.kind_ = Kind::Uint64;
    v.uint_ = value;
    return v;
}

JsonValue JsonValue::number(double value) {
    JsonValue v;
    v.kind_ = Kind::Double;
    v.double_ = value;
    return v;
}

JsonValue JsonValue::string(std::string value) {
    JsonValue v;
    v.kind_ = Kind::String;
    v.string_ = std::move(value);
    return v;
}

JsonValue JsonValue::array(std::vector<JsonValue> items) {
    JsonValue v;
    v.kind_ = Kind::Array;
    v.items_ = std::move(items);
    return v;
}

JsonValue JsonValue::object() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

double JsonValue::to_double() const noexcept {
    switch (kind_) {
    case Kind::Int64: return static_cast<double>(int_);
    case Kind::Uint64: return static_cast<double>(uint_);
    case Kind::Double: return double_;
    default: return 0;
    }
}

void JsonValue::push_back(JsonValue value) { items_.push_back(std::move(value)); }

void JsonValue::add_member(std::string key, JsonValue value) {
    keys_.push_back(std::move(key));
    items_.push_back(std::move(value));
}

std::string_view JsonValue::kind_name() const noexcept {
    switch (kind_) {
    case Kind::Null: return "null";
    case Kind::Bool: return "boolean";
    case Kind::Int64:
    case Kind::Uint64: return "integer";
    case Kind::Double: return "floating point";
    case Kind::String: return "string";
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
    }
    return "value";
}

namespace {

namespace bj = boost::json;

// Builds JsonValue trees from the SAX events of Boost.JSON's parser.
class TreeBuilder {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    bool on_document_begin(bj::error_code&) { return true; }
    bool on_document_end(bj::error_code&) { return true; }
    bool on_object_begin(bj::error_code&) {
        stack_.push_back(JsonValue::object());
        return true;
    }
    bool on_object_end(std::size_t, bj::error_code&) { return close(); }
    bool on_array_begin(bj::error_code&) {
        stack_.push_back(JsonValue::array());
        return true;
    }
    bool on_array_end(std::size_t, bj::error_code&) { return close(); }
    bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
        text_.append(s.data(), s.size());
        keys_.push_back(std::move(text_));
        text_.clear();
        return true;
    }
    bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
        text_.append(s.data(), s.size());
        JsonValue value = JsonValue::string(std::move(text_));
        text_.clear();
        return add(std::move(value));
    }
    bool on_number_part(bj::string_view, bj::error_code&) { return true; }
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) { return add(JsonValue::int64(i)); }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) { return add(JsonValue::uint64(u)); }
    bool on_double(double d, bj::string_view, bj::error_code&) { return add(JsonValue::number(d)); }
    bool on_bool(bool b, bj::error_code&) { return add(JsonValue::boolean(b)); }
    bool on_null(bj::error_code&) { return add(JsonValue::null()); }
    bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
    bool on_comment(bj::string_view, bj::error_code&) { return true; }

    JsonValue take() && { return std::move(root_); }

private:
    bool add(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (stack_.back().is_array()) {
            stack_.back().push_back(std::move(value));
        } else {
            stack_.back().add_member(std::move(keys_.back()), std::move(value));
            keys_.pop_back();
        }
        return true;
    }

    bool close() {
        JsonValue done = std::move(stack_.back());
        stack_.pop_back();
        return add(std::move(done));
    }

    std::vector<JsonValue> stack_;
    std::vector<std::string> keys_;
    std::string text_;
    JsonValue root_;
};

} // namespace

std::expected<JsonValue, JsonError> parse_json(std::string_view text) {
    bj::parse_options options;
    options.max_depth = 512;
    bj::basic_parser<TreeBuilder> parser(options);
    bj::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used != text.size())
        ec = bj::error::extra_data;
    if (ec)
        return std::unexpected(JsonError(fmt::format("malformed JSON at byte {}: {}", used, ec.message())));
    return std::move(parser.handler()).take();
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(kHex[byte >> 4]);
                out.push_back(kHex[byte & 0xF]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

} // namespace vxapi_management
