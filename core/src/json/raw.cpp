/*
 * Reads and writes JSON values that have no fixed shape. RawJson keeps the source text of a value
 * once skip() has checked its grammar. A boost::json::value is built as a tree instead: read_any()
 * reports each piece to a TreeBuilder, which puts it into the innermost open container. Writing
 * sends the kept text out unchanged or walks the tree recursively.
 */
#include "vx_core/json/raw.hpp"

#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

namespace vx_core::json {

namespace {

// Builds a boost::json::value from the pieces the reader hands out.
class TreeBuilder final : public AnyVisitor {
public:
    explicit TreeBuilder(boost::json::value& root) : root_(root) {}

    void null() override { place(boost::json::value(nullptr)); }
    void boolean(bool value) override { place(boost::json::value(value)); }
    void number(const Number& value) override {
        switch (value.kind) {
        case Number::Kind::U64: place(boost::json::value(value.u)); break;
        case Number::Kind::I64: place(boost::json::value(value.i)); break;
        case Number::Kind::F64: place(boost::json::value(value.f)); break;
        }
    }
    void string(std::string_view value) override { place(boost::json::value(boost::json::string(value))); }
    void begin_array() override { open(boost::json::value(boost::json::array())); }
    void end_array() override { open_.pop_back(); }
    void begin_object() override { open(boost::json::value(boost::json::object())); }
    void key(std::string_view key) override { key_.assign(key); }
    void end_object() override { open_.pop_back(); }

private:
    // Stores a value as the root, at the end of the open array, or under key_ in the open object,
    // and returns its address there. A repeated key overwrites the earlier value, so the last one
    // wins.
    boost::json::value* place(boost::json::value value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        boost::json::value& parent = *open_.back();
        if (parent.is_array()) {
            auto& array = parent.get_array();
            array.push_back(std::move(value));
            return &array.back();
        }
        auto& object = parent.get_object();
        return &(object[key_] = std::move(value));
    }
    // For {"a":[1]} the root object is pushed first, then the array stored under a. The 1 lands in
    // that array, and the two end calls pop both.
    void open(boost::json::value container) { open_.push_back(place(std::move(container))); }

    boost::json::value& root_;
    // The addresses stay valid because a container grows only after those opened inside it have
    // been closed and popped.
    std::vector<boost::json::value*> open_;
    // One string is enough, since place() uses the key before a nested object can bring the next.
    std::string key_;
};

} // namespace

bool Codec<RawJson>::read(Reader& r, RawJson& out) {
    r.peek_ws();
    const std::size_t begin = r.offset();
    if (!r.skip())
        return false;
    out.text.assign(r.text().substr(begin, r.offset() - begin));
    return true;
}

void Codec<RawJson>::write(Writer& w, const RawJson& value) {
    // Empty text becomes null, because writing nothing would leave a hole in the surrounding JSON.
    if (value.text.empty())
        w.null();
    else
        w.raw(value.text);
}

bool Codec<boost::json::value>::read(Reader& r, boost::json::value& out) {
    TreeBuilder builder(out);
    return r.read_any(builder);
}

void Codec<boost::json::value>::write(Writer& w, const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::null: w.null(); break;
    case boost::json::kind::bool_: w.boolean(value.get_bool()); break;
    case boost::json::kind::int64: w.integer(value.get_int64()); break;
    case boost::json::kind::uint64: w.integer(value.get_uint64()); break;
    case boost::json::kind::double_: w.number(value.get_double()); break;
    case boost::json::kind::string: w.string(value.get_string()); break;
    case boost::json::kind::array: {
        w.put('[');
        bool first = true;
        for (const auto& item : value.get_array()) {
            if (!first)
                w.put(',');
            first = false;
            write(w, item);
        }
        w.put(']');
        break;
    }
    case boost::json::kind::object: {
        w.put('{');
        bool first = true;
        for (const auto& entry : value.get_object()) {
            if (!first)
                w.put(',');
            first = false;
            w.key(entry.key());
            write(w, entry.value());
        }
        w.put('}');
        break;
    }
    }
}

} // namespace vx_core::json
