#pragma once

// How a model class is made: a plain struct held by value inside the Python
// object, one field table that drives both the properties and the JSON text,
// and converters that turn a field type into Python values and back. Every
// caller holds the interpreter lock.
//
// A converter C has
//   using value_type;
//   static PyObject* get(const value_type&);      new reference or null + error
//   static bool set(PyObject*, value_type&);      false with a Python error set
//   static bool write(JsonOut&, const value_type&);   false with out.error set

#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/enums.hpp"
#include "models/types.hpp"
#include "vx_core/json/writer.hpp"

namespace zorvane::models::py {

// Successful property assignments to any object of a record type so far: a
// cache of many objects looks at each one only when this moved.
template <typename T>
inline std::uint64_t g_type_mutations = 0;

template <typename T>
struct Box {
    PyObject_HEAD
    // Successful property assignments so far: lets a cache of objects handed
    // to Python notice that the user changed one.
    std::uint32_t mutations;
    T value;
};

// A JSON text being written; a field writer that cannot write its value
// leaves the reason in `error` and returns false.
struct JsonOut {
    std::string text;
    vx_core::json::Writer w{text};
    std::string error;

    JsonOut() { text.reserve(128); }
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;
};

// ---- errors ----

// TypeError "'int' object cannot be converted to 'PyString'".
void raise_cannot_convert(PyObject* object, const char* target);
// Re-raises a pending TypeError as "argument '{name}: {text}"; any other
// error is left as it is.
void wrap_argument_error(const char* name);
// TypeError "No constructor defined".
PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*);
// A value of the right type that a field cannot hold: a ValueError whose
// text starts with what the value must be ("must not be empty"), for
// `name_value_error` to put the field's name in front of.
void raise_value_refused(const char* text);
// "must be an integer from 0 to 65535, got -1", an integer object after
// `__index__`. Also an OverflowError, which Python's own integer conversions
// raise for such a value.
void raise_out_of_range(PyObject* index, unsigned long long max);
// Re-raises a pending refusal of the two above as "`{name}` {text}"; any
// other error is left as it is.
void name_value_error(const char* name);

// ---- times (values.cpp owns the datetime C API) ----

// A timezone-aware datetime in UTC; microseconds, the rest dropped.
PyObject* timestamp_to_python(const Timestamp& time);
// Only a datetime whose tzinfo equals datetime.timezone.utc.
bool timestamp_from_python(PyObject* object, Timestamp& out);
bool is_datetime(PyObject* object);
PyObject* duration_to_python(const Duration& duration);
bool duration_from_python(PyObject* object, Duration& out);

// RFC 3339 with Z; a fraction of 3, 6 or 9 digits only when not zero.
void append_rfc3339(std::string& out, const Timestamp& time);
// Signed nanoseconds since the epoch; absent when they overflow 64 bits.
std::optional<std::int64_t> timestamp_nanos(const Timestamp& time);
// Whole seconds, half away from zero.
std::int64_t rounded_seconds(const Duration& duration);

// ---- enum objects (enums.cpp) ----

struct EnumObject {
    PyObject_HEAD
    std::uint8_t value;
};

// The class of an enum, made on first use. Null with an error set.
PyTypeObject* enum_type(EnumId id);
// A new value object (not the class attribute). Null with an error set.
PyObject* enum_new(EnumId id, std::uint8_t value);

// ---- records ----

// Specialised for every record type by ZORVANE_MODELS_RECORD below; defined
// in the record's own source file.
template <typename T>
struct Record;

template <typename T>
struct FieldSpec {
    const char* name; // the property
    const char* key;  // the JSON member; null when not written
    const char* doc;
    getter get;
    setter set;
    bool (*write)(JsonOut&, const T&);
};

template <typename T>
T& value_of(PyObject* self) noexcept {
    return reinterpret_cast<Box<T>*>(self)->value;
}

// A new Python object holding `value`. Null with an error set.
template <typename T>
PyObject* wrap(T value) {
    PyTypeObject* type = Record<T>::type();
    if (type == nullptr)
        return nullptr;
    auto* box = PyObject_New(Box<T>, type);
    if (box == nullptr)
        return nullptr;
    box->mutations = 0;
    new (&box->value) T(std::move(value));
    return reinterpret_cast<PyObject*>(box);
}

// The value inside an instance of exactly T's class, else null (no error).
template <typename T>
T* unwrap(PyObject* object) {
    PyTypeObject* type = Record<T>::type();
    if (type == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    return Py_TYPE(object) == type ? &value_of<T>(object) : nullptr;
}

template <typename T>
void dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    value_of<T>(self).~T();
    type->tp_free(self);
    Py_DECREF(type);
}

template <typename T>
bool write_fields(JsonOut& out, const T& value, std::span<const FieldSpec<T>> fields) {
    out.w.put('{');
    bool first = true;
    for (const FieldSpec<T>& field : fields) {
        if (field.key == nullptr)
            continue;
        if (!first)
            out.w.put(',');
        first = false;
        out.w.key(field.key);
        if (!field.write(out, value))
            return false;
    }
    out.w.put('}');
    return true;
}

// The class's name for messages: "Candle".
const char* short_name(PyTypeObject* type);

template <typename T>
PyObject* repr(PyObject* self) {
    JsonOut out;
    if (!Record<T>::write(out, value_of<T>(self))) {
        PyErr_Format(PyExc_Exception, "Failed to serialize %s into JSON: %s", short_name(Py_TYPE(self)),
                     out.error.c_str());
        return nullptr;
    }
    return PyUnicode_FromStringAndSize(out.text.data(), static_cast<Py_ssize_t>(out.text.size()));
}

struct TypeOptions {
    bool repr = true;
    newfunc constructor = nullptr; // null: "No constructor defined"
};

// Builds a final, immutable class "zorvane.models.<name>". The field table
// must outlive the process. Null with an error set.
PyTypeObject* make_record_type(const char* name, std::size_t basicsize, destructor dealloc, reprfunc repr,
                               newfunc constructor, std::span<const PyGetSetDef> getset);

template <typename T>
PyTypeObject* make_type(const char* name, std::span<const FieldSpec<T>> fields, TypeOptions options) {
    // Kept for the life of the process, as the class is.
    auto* getset = new PyGetSetDef[fields.size() + 1]{};
    // The closure is the property's name, for the setter's refusals.
    for (std::size_t i = 0; i < fields.size(); ++i)
        getset[i] = PyGetSetDef{fields[i].name, fields[i].get, fields[i].set, fields[i].doc,
                                const_cast<char*>(fields[i].name)};
    return make_record_type(name, sizeof(Box<T>), &dealloc<T>, options.repr ? &repr<T> : nullptr,
                            options.constructor, std::span<const PyGetSetDef>(getset, fields.size() + 1));
}

// ---- field table entries ----

template <typename M>
struct MemberTraits;
template <typename T, typename V>
struct MemberTraits<V T::*> {
    using owner = T;
    using value = V;
};

template <auto Member, typename C>
PyObject* get_field(PyObject* self, void*) {
    using T = typename MemberTraits<decltype(Member)>::owner;
    return C::get(value_of<T>(self).*Member);
}

template <auto Member, typename C>
int set_field(PyObject* self, PyObject* value, void* name) {
    using T = typename MemberTraits<decltype(Member)>::owner;
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    typename C::value_type converted{};
    if (!C::set(value, converted)) {
        name_value_error(static_cast<const char*>(name));
        return -1; // the field keeps its value
    }
    value_of<T>(self).*Member = std::move(converted);
    ++reinterpret_cast<Box<T>*>(self)->mutations;
    ++g_type_mutations<T>;
    return 0;
}

template <auto Member, typename C>
bool write_field(JsonOut& out, const typename MemberTraits<decltype(Member)>::owner& value) {
    return C::write(out, value.*Member);
}

// One property; `key` null leaves it out of the JSON text.
template <auto Member, typename C>
constexpr FieldSpec<typename MemberTraits<decltype(Member)>::owner> field(const char* name, const char* key,
                                                                         const char* doc = nullptr) {
    static_assert(std::is_same_v<typename MemberTraits<decltype(Member)>::value, typename C::value_type>);
    return {name, key, doc, &get_field<Member, C>, &set_field<Member, C>, &write_field<Member, C>};
}

// ---- converters ----

// A float, read through Python's float conversion; written as a JSON number
// (non-finite as null).
struct F64 {
    using value_type = double;
    static PyObject* get(double value) { return PyFloat_FromDouble(value); }
    static bool set(PyObject* object, double& out) {
        const double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred())
            return false;
        out = value;
        return true;
    }
    static bool write(JsonOut& out, double value) {
        out.w.number(value);
        return true;
    }
};

// A float written as its plain decimal text in a JSON string ("100", "NaN").
struct F64Text : F64 {
    static bool write(JsonOut& out, double value) {
        vx_core::json::PlainFloatText::write(out.w, value);
        return true;
    }
};

// Only a float (or subclass): the constructor arguments that refuse an int.
struct StrictF64 : F64 {
    static bool set(PyObject* object, double& out) {
        if (!PyFloat_Check(object)) {
            raise_cannot_convert(object, "PyFloat");
            return false;
        }
        out = PyFloat_AS_DOUBLE(object);
        return true;
    }
};

struct U64 {
    using value_type = std::uint64_t;
    static PyObject* get(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
    static bool set(PyObject* object, std::uint64_t& out);
    static bool write(JsonOut& out, std::uint64_t value) {
        out.w.integer(value);
        return true;
    }
};

struct U16 {
    using value_type = std::uint16_t;
    static PyObject* get(std::uint16_t value) { return PyLong_FromLong(value); }
    static bool set(PyObject* object, std::uint16_t& out);
    static bool write(JsonOut& out, std::uint16_t value) {
        out.w.integer(value);
        return true;
    }
};

// Only an int (or subclass), then the range check.
struct StrictU16 : U16 {
    static bool set(PyObject* object, std::uint16_t& out) {
        if (!PyLong_Check(object)) {
            raise_cannot_convert(object, "PyLong");
            return false;
        }
        return U16::set(object, out);
    }
};

struct Bool {
    using value_type = bool;
    static PyObject* get(bool value) { return Py_NewRef(value ? Py_True : Py_False); }
    static bool set(PyObject* object, bool& out) {
        if (object == Py_True || object == Py_False) {
            out = object == Py_True;
            return true;
        }
        raise_cannot_convert(object, "PyBool");
        return false;
    }
    static bool write(JsonOut& out, bool value) {
        out.w.boolean(value);
        return true;
    }
};

struct Str {
    using value_type = std::string;
    static PyObject* get(const std::string& value) {
        return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    }
    static bool set(PyObject* object, std::string& out) {
        if (!PyUnicode_Check(object)) {
            raise_cannot_convert(object, "PyString");
            return false;
        }
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(object, &size);
        if (data == nullptr)
            return false;
        out.assign(data, static_cast<std::size_t>(size));
        return true;
    }
    static bool write(JsonOut& out, const std::string& value) {
        out.w.string(value);
        return true;
    }
};

// An order id: a str that is not empty, which no venue or strategy can
// tell apart from "no id".
struct Id : Str {
    static bool set(PyObject* object, std::string& out) {
        if (!Str::set(object, out))
            return false;
        if (out.empty()) {
            raise_value_refused("must not be empty");
            return false;
        }
        return true;
    }
};

// A file path: a str, bytes or os.PathLike, kept in the file system's
// encoding (os.fsencode) and read back as os.fsdecode gives it.
struct Path {
    using value_type = std::string;
    static PyObject* get(const std::string& value) {
        return PyUnicode_DecodeFSDefaultAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    }
    static bool set(PyObject* object, std::string& out);
    static bool write(JsonOut& out, const std::string& value) { return Str::write(out, value); }
};

// A UTC timestamp written as RFC 3339 text.
struct Time {
    using value_type = Timestamp;
    static PyObject* get(const Timestamp& value) { return timestamp_to_python(value); }
    static bool set(PyObject* object, Timestamp& out) { return timestamp_from_python(object, out); }
    static bool write(JsonOut& out, const Timestamp& value) {
        out.w.put('"');
        append_rfc3339(out.text, value);
        out.w.put('"');
        return true;
    }
};

inline constexpr const char* kNanosOutOfRange = "value out of range for a timestamp with nanosecond precision";

// A UTC timestamp written as its nanosecond count in a JSON string.
struct TimeNanos : Time {
    static bool write(JsonOut& out, const Timestamp& value) {
        const auto nanos = timestamp_nanos(value);
        if (!nanos) {
            out.error = kNanosOutOfRange;
            return false;
        }
        out.w.put('"');
        out.w.integer(*nanos);
        out.w.put('"');
        return true;
    }
};

// A timedelta, written as whole seconds.
struct Span {
    using value_type = Duration;
    static PyObject* get(const Duration& value) { return duration_to_python(value); }
    static bool set(PyObject* object, Duration& out) { return duration_from_python(object, out); }
    static bool write(JsonOut& out, const Duration& value) {
        out.w.integer(rounded_seconds(value));
        return true;
    }
};

template <ModelEnum E>
struct Enum {
    using value_type = E;
    static PyObject* get(E value) { return enum_new(EnumTraits<E>::id, static_cast<std::uint8_t>(value)); }
    static bool set(PyObject* object, E& out) {
        PyTypeObject* type = enum_type(EnumTraits<E>::id);
        if (type == nullptr)
            return false;
        if (Py_TYPE(object) != type) {
            raise_cannot_convert(object, enum_info(EnumTraits<E>::id).name);
            return false;
        }
        out = static_cast<E>(reinterpret_cast<EnumObject*>(object)->value);
        return true;
    }
    static bool write(JsonOut& out, E value) {
        out.w.string(to_text(value));
        return true;
    }
};

// A nested record, copied in and out.
template <typename R>
struct Rec {
    using value_type = R;
    static PyObject* get(const R& value) { return wrap<R>(R(value)); }
    static bool set(PyObject* object, R& out) {
        PyTypeObject* type = Record<R>::type();
        if (type == nullptr)
            return false;
        if (Py_TYPE(object) != type) {
            raise_cannot_convert(object, short_name(type));
            return false;
        }
        out = value_of<R>(object);
        return true;
    }
    static bool write(JsonOut& out, const R& value) { return Record<R>::write(out, value); }
};

template <typename C>
struct Opt {
    using value_type = std::optional<typename C::value_type>;
    static PyObject* get(const value_type& value) { return value ? C::get(*value) : Py_NewRef(Py_None); }
    static bool set(PyObject* object, value_type& out) {
        if (object == Py_None) {
            out.reset();
            return true;
        }
        typename C::value_type inner{};
        if (!C::set(object, inner))
            return false;
        out = std::move(inner);
        return true;
    }
    static bool write(JsonOut& out, const value_type& value) {
        if (!value) {
            out.w.null();
            return true;
        }
        return C::write(out, *value);
    }
};

// Any sequence but a str, item by item.
template <typename C>
struct List {
    using value_type = std::vector<typename C::value_type>;
    static PyObject* get(const value_type& value) {
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(value.size()));
        if (list == nullptr)
            return nullptr;
        for (std::size_t i = 0; i < value.size(); ++i) {
            PyObject* item = C::get(value[i]);
            if (item == nullptr) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        return list;
    }
    static bool set(PyObject* object, value_type& out) {
        if (PyUnicode_Check(object)) {
            PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
            return false;
        }
        if (!PySequence_Check(object)) {
            raise_cannot_convert(object, "Sequence");
            return false;
        }
        const Py_ssize_t size = PySequence_Size(object);
        if (size < 0)
            return false;
        value_type items;
        items.reserve(static_cast<std::size_t>(size));
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* item = PySequence_GetItem(object, i);
            if (item == nullptr)
                return false;
            typename C::value_type converted{};
            const bool ok = C::set(item, converted);
            Py_DECREF(item);
            if (!ok)
                return false;
            items.push_back(std::move(converted));
        }
        out = std::move(items);
        return true;
    }
    static bool write(JsonOut& out, const value_type& value) {
        out.w.put('[');
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i != 0)
                out.w.put(',');
            if (!C::write(out, value[i]))
                return false;
        }
        out.w.put(']');
        return true;
    }
};

// A dict of str to str, kept in byte order of the keys.
struct StrMap {
    using value_type = std::map<std::string, std::string>;
    static PyObject* get(const value_type& value);
    static bool set(PyObject* object, value_type& out);
    static bool write(JsonOut& out, const value_type& value) {
        out.w.put('{');
        bool first = true;
        for (const auto& [key, text] : value) {
            if (!first)
                out.w.put(',');
            first = false;
            out.w.key(key);
            out.w.string(text);
        }
        out.w.put('}');
        return true;
    }
};

// A tuple of exactly two items.
template <typename C>
struct Pair {
    using value_type = std::array<typename C::value_type, 2>;
    static PyObject* get(const value_type& value) {
        PyObject* first = C::get(value[0]);
        if (first == nullptr)
            return nullptr;
        PyObject* second = C::get(value[1]);
        if (second == nullptr) {
            Py_DECREF(first);
            return nullptr;
        }
        PyObject* tuple = PyTuple_Pack(2, first, second);
        Py_DECREF(first);
        Py_DECREF(second);
        return tuple;
    }
    static bool set(PyObject* object, value_type& out) {
        if (!PyTuple_Check(object)) {
            raise_cannot_convert(object, "PyTuple");
            return false;
        }
        const Py_ssize_t size = PyTuple_GET_SIZE(object);
        if (size != 2) {
            PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", size);
            return false;
        }
        value_type items{};
        for (Py_ssize_t i = 0; i < 2; ++i) {
            if (!C::set(PyTuple_GET_ITEM(object, i), items[static_cast<std::size_t>(i)]))
                return false;
        }
        out = std::move(items);
        return true;
    }
    static bool write(JsonOut& out, const value_type& value) {
        out.w.put('[');
        if (!C::write(out, value[0]))
            return false;
        out.w.put(',');
        if (!C::write(out, value[1]))
            return false;
        out.w.put(']');
        return true;
    }
};

// ---- constructors ----

// Python's argument binding for a constructor: `names` in parameter order, the
// first `required` of them required. Each slot of `out` is the argument or
// null when omitted. False with Python's usual TypeError set.
bool parse_arguments(const char* class_name, PyObject* args, PyObject* kwargs,
                     std::span<const char* const> names, std::size_t required, std::span<PyObject*> out);

// Converts one argument; a TypeError or a refused value of the conversion
// names the parameter.
template <typename C>
bool argument(PyObject* object, const char* name, typename C::value_type& out) {
    if (C::set(object, out))
        return true;
    wrap_argument_error(name);
    name_value_error(name);
    return false;
}

// The same for an optional parameter: omitted or None leaves `out` absent.
template <typename C>
bool optional_argument(PyObject* object, const char* name, std::optional<typename C::value_type>& out) {
    if (object == nullptr || object == Py_None) {
        out.reset();
        return true;
    }
    typename C::value_type value{};
    if (!argument<C>(object, name, value))
        return false;
    out = std::move(value);
    return true;
}

} // namespace zorvane::models::py

// Every record class, in module order.
#define ZORVANE_MODELS_RECORDS(X)                                                                                      \
    X(ExchangeConfig)                                                                                                  \
    X(OrderBookSubscriptionParams)                                                                                     \
    X(Symbol)                                                                                                          \
    X(Candle)                                                                                                          \
    X(Trade)                                                                                                           \
    X(OrderResponse)                                                                                                   \
    X(OrderUpdate)                                                                                                     \
    X(Position)                                                                                                        \
    X(PositionData)                                                                                                    \
    X(ExchangePosition)                                                                                                \
    X(Balance)                                                                                                         \
    X(Order)                                                                                                           \
    X(Level)                                                                                                           \
    X(LocalOrderBookUpdate)                                                                                            \
    X(OrderSize)                                                                                                       \
    X(DatahubConfig)                                                                                                   \
    X(RuntimeConfig)                                                                                                   \
    X(StopParams)                                                                                                      \
    X(OrderParams)                                                                                                     \
    X(OpenedTrade)                                                                                                     \
    X(ClosedTrade)                                                                                                     \
    X(MaxDrawdown)                                                                                                     \
    X(SharpeRatioData)                                                                                                 \
    X(SharpeRatio)                                                                                                     \
    X(MonteCarloData)                                                                                                  \
    X(MonteCarlo)                                                                                                      \
    X(FloatWithTime)                                                                                                   \
    X(Performance)                                                                                                     \
    X(CopyTradeUpdate)

namespace zorvane::models::py {
#define ZORVANE_MODELS_RECORD(T)                                                                                       \
    template <>                                                                                                        \
    struct Record<::zorvane::models::T> {                                                                              \
        /* The class, made on first use; null with an error set. */                                                    \
        static PyTypeObject* type();                                                                                   \
        static bool write(JsonOut& out, const ::zorvane::models::T& value);                                            \
    };
ZORVANE_MODELS_RECORDS(ZORVANE_MODELS_RECORD)
#undef ZORVANE_MODELS_RECORD
} // namespace zorvane::models::py

// Defines Record<T> in T's own source file from its field table.
#define ZORVANE_MODELS_DEFINE_RECORD(T, fields, options)                                                               \
    PyTypeObject* Record<T>::type() {                                                                                  \
        static PyTypeObject* type = nullptr;                                                                           \
        if (type == nullptr)                                                                                           \
            type = make_type<T>(#T, std::span<const FieldSpec<T>>(fields), options);                                   \
        return type;                                                                                                   \
    }                                                                                                                  \
    bool Record<T>::write(JsonOut& out, const T& value) {                                                              \
        return write_fields<T>(out, value, std::span<const FieldSpec<T>>(fields));                                     \
    }
