// What every model class shares: conversion errors, datetimes and timedeltas,
// the time texts, constructor argument binding and class creation.

#include <Python.h>
#include <datetime.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "models/framework.hpp"

namespace zorvane::models::py {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// The datetime C API lives in a per-file variable; this file is its only user.
bool datetime_api() {
    if (PyDateTimeAPI == nullptr)
        PyDateTime_IMPORT;
    return PyDateTimeAPI != nullptr;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back
// (H. Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t z) noexcept {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

void append_padded(std::string& out, std::int64_t value, int width) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    if (value < 0)
        out.push_back('-');
    for (int pad = width - static_cast<int>(result.ptr - buffer); pad > 0; --pad)
        out.push_back('0');
    out.append(buffer, result.ptr);
}

// The two refusal classes, made on first use and kept for the life of the
// process. Null until then: no refusal can be pending before.
PyObject* g_value_refused = nullptr;
PyObject* g_out_of_range = nullptr;

bool make_refusal_classes() {
    if (g_value_refused == nullptr)
        g_value_refused = PyErr_NewExceptionWithDoc(
            "zorvane.models.FieldValueError", "A value of the right type that a field cannot hold.",
            PyExc_ValueError, nullptr);
    if (g_value_refused == nullptr)
        return false;
    if (g_out_of_range == nullptr) {
        PyObject* bases = PyTuple_Pack(2, g_value_refused, PyExc_OverflowError);
        if (bases == nullptr)
            return false;
        g_out_of_range = PyErr_NewExceptionWithDoc("zorvane.models.FieldRangeError",
                                                   "An integer outside the range of its field.", bases, nullptr);
        Py_DECREF(bases);
    }
    return g_out_of_range != nullptr;
}

// Takes the pending error off and gives its str() text (null, with the new
// error set, when that fails); its class goes to `type` when asked for.
PyObject* take_error_text(PyObject** type_out = nullptr) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* text = PyObject_Str(value);
    if (type_out != nullptr)
        *type_out = type;
    else
        Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return text;
}

} // namespace

void raise_value_refused(const char* text) {
    if (make_refusal_classes())
        PyErr_SetString(g_value_refused, text);
}

void raise_out_of_range(PyObject* index, unsigned long long max) {
    if (make_refusal_classes())
        PyErr_Format(g_out_of_range, "must be an integer from 0 to %llu, got %S", max, index);
}

void name_value_error(const char* name) {
    if (g_value_refused == nullptr || !PyErr_ExceptionMatches(g_value_refused))
        return;
    PyObject* type = nullptr;
    PyObject* text = take_error_text(&type);
    if (text != nullptr) {
        PyErr_Format(type, "`%s` %U", name, text);
        Py_DECREF(text);
    }
    Py_XDECREF(type);
}

void raise_cannot_convert(PyObject* object, const char* target) {
    PyObject* name = PyType_GetQualName(Py_TYPE(object));
    if (name == nullptr)
        return;
    PyErr_Format(PyExc_TypeError, "'%U' object cannot be converted to '%s'", name, target);
    Py_DECREF(name);
}

void wrap_argument_error(const char* name) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError))
        return;
    PyObject *type, *cause, *traceback;
    PyErr_Fetch(&type, &cause, &traceback);
    PyErr_NormalizeException(&type, &cause, &traceback);
    if (traceback != nullptr)
        PyException_SetTraceback(cause, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PyObject* text = PyObject_Str(cause);
    if (text == nullptr) {
        Py_XDECREF(cause);
        return;
    }
    PyErr_Format(PyExc_TypeError, "argument '%s': %U", name, text);
    Py_DECREF(text);
    PyObject *raised_type, *raised, *raised_traceback;
    PyErr_Fetch(&raised_type, &raised, &raised_traceback);
    PyErr_NormalizeException(&raised_type, &raised, &raised_traceback);
    PyException_SetCause(raised, cause); // steals cause
    PyErr_Restore(raised_type, raised, raised_traceback);
}

PyObject* no_constructor(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "No constructor defined");
    return nullptr;
}

const char* short_name(PyTypeObject* type) {
    const char* name = type->tp_name;
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

// ---- times ----

PyObject* timestamp_to_python(const Timestamp& time) {
    if (!datetime_api())
        return nullptr;
    const bool leap = time.nanos >= kNanosPerSecond;
    const std::uint32_t nanos = leap ? time.nanos - static_cast<std::uint32_t>(kNanosPerSecond) : time.nanos;
    const std::int64_t days = floor_div(time.secs, kSecondsPerDay);
    const std::int64_t second_of_day = time.secs - days * kSecondsPerDay;
    const Civil date = civil_from_days(days);
    if (date.year < 1 || date.year > 9999) {
        PyErr_SetString(PyExc_ValueError, "invalid or out-of-range date");
        return nullptr;
    }
    return PyDateTimeAPI->DateTime_FromDateAndTimeAndFold(
        static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day),
        static_cast<int>(second_of_day / 3600), static_cast<int>(second_of_day / 60 % 60),
        static_cast<int>(second_of_day % 60), static_cast<int>(nanos / 1000), PyDateTime_TimeZone_UTC, leap ? 1 : 0,
        PyDateTimeAPI->DateTimeType);
}

bool is_datetime(PyObject* object) { return datetime_api() && PyDateTime_Check(object); }

bool timestamp_from_python(PyObject* object, Timestamp& out) {
    if (!datetime_api())
        return false;
    if (!PyDateTime_Check(object)) {
        raise_cannot_convert(object, "PyDateTime");
        return false;
    }
    PyObject* zone = PyDateTime_DATE_GET_TZINFO(object); // borrowed
    const int utc = zone == Py_None ? 0 : PyObject_RichCompareBool(zone, PyDateTime_TimeZone_UTC, Py_EQ);
    if (utc < 0)
        return false;
    if (utc == 0) {
        PyErr_SetString(PyExc_TypeError, "Not datetime.timezone.utc");
        return false;
    }
    const int second = PyDateTime_DATE_GET_SECOND(object);
    const bool leap = PyDateTime_DATE_GET_FOLD(object) != 0;
    // A fold marks a leap second, which only the last second of a minute has.
    if (leap && second != 59) {
        PyErr_SetString(PyExc_ValueError, "invalid or out-of-range time");
        return false;
    }
    const std::int64_t days =
        days_from_civil(PyDateTime_GET_YEAR(object), static_cast<unsigned>(PyDateTime_GET_MONTH(object)),
                        static_cast<unsigned>(PyDateTime_GET_DAY(object)));
    out.secs = days * kSecondsPerDay + PyDateTime_DATE_GET_HOUR(object) * 3600 +
               PyDateTime_DATE_GET_MINUTE(object) * 60 + second;
    out.nanos = static_cast<std::uint32_t>(PyDateTime_DATE_GET_MICROSECOND(object)) * 1000u +
                (leap ? static_cast<std::uint32_t>(kNanosPerSecond) : 0u);
    return true;
}

PyObject* duration_to_python(const Duration& duration) {
    if (!datetime_api())
        return nullptr;
    const std::int64_t days = floor_div(duration.secs, kSecondsPerDay);
    if (days < -999'999'999 || days > 999'999'999) {
        PyErr_Format(PyExc_OverflowError, "days=%lld; must have magnitude <= 999999999", static_cast<long long>(days));
        return nullptr;
    }
    const std::int64_t seconds = duration.secs - days * kSecondsPerDay;
    return PyDelta_FromDSU(static_cast<int>(days), static_cast<int>(seconds), duration.nanos / 1000);
}

bool duration_from_python(PyObject* object, Duration& out) {
    if (!datetime_api())
        return false;
    if (!PyDelta_Check(object)) {
        raise_cannot_convert(object, "PyDelta");
        return false;
    }
    // timedelta keeps days signed, 0 <= seconds < 86400 and 0 <= microseconds < 1e6.
    out.secs = static_cast<std::int64_t>(PyDateTime_DELTA_GET_DAYS(object)) * kSecondsPerDay +
               PyDateTime_DELTA_GET_SECONDS(object);
    out.nanos = PyDateTime_DELTA_GET_MICROSECONDS(object) * 1000;
    return true;
}

void append_rfc3339(std::string& out, const Timestamp& time) {
    const bool leap = time.nanos >= kNanosPerSecond;
    const std::uint32_t nanos = leap ? time.nanos - static_cast<std::uint32_t>(kNanosPerSecond) : time.nanos;
    const std::int64_t days = floor_div(time.secs, kSecondsPerDay);
    const std::int64_t second_of_day = time.secs - days * kSecondsPerDay;
    const Civil date = civil_from_days(days);
    append_padded(out, date.year, 4);
    out.push_back('-');
    append_padded(out, date.month, 2);
    out.push_back('-');
    append_padded(out, date.day, 2);
    out.push_back('T');
    append_padded(out, second_of_day / 3600, 2);
    out.push_back(':');
    append_padded(out, second_of_day / 60 % 60, 2);
    out.push_back(':');
    append_padded(out, second_of_day % 60 + (leap ? 1 : 0), 2);
    if (nanos != 0) {
        out.push_back('.');
        if (nanos % 1'000'000 == 0)
            append_padded(out, nanos / 1'000'000, 3);
        else if (nanos % 1000 == 0)
            append_padded(out, nanos / 1000, 6);
        else
            append_padded(out, nanos, 9);
    }
    out.push_back('Z');
}

std::optional<std::int64_t> timestamp_nanos(const Timestamp& time) {
    std::int64_t secs = time.secs;
    std::int64_t nanos = time.nanos;
    // Moving a second into the fraction keeps the lowest instants in range.
    if (secs < 0 && nanos != 0) {
        secs += 1;
        nanos -= kNanosPerSecond;
    }
    std::int64_t whole = 0;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(secs, kNanosPerSecond, &whole) || __builtin_add_overflow(whole, nanos, &total))
        return std::nullopt;
    return total;
}

std::int64_t rounded_seconds(const Duration& duration) {
    constexpr std::int32_t kHalf = 500'000'000;
    if (duration.secs >= 0)
        return duration.secs + (duration.nanos >= kHalf ? 1 : 0);
    if (duration.nanos == 0)
        return duration.secs;
    // secs + nanos/1e9 is negative: round its magnitude, half up.
    const std::int64_t whole = -(duration.secs + 1);
    const std::int32_t fraction = static_cast<std::int32_t>(kNanosPerSecond) - duration.nanos;
    return -(whole + (fraction >= kHalf ? 1 : 0));
}

// ---- converters defined out of line ----

bool U64::set(PyObject* object, std::uint64_t& out) {
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr)
        return false;
    const unsigned long long value = PyLong_AsUnsignedLongLong(index);
    const bool failed = value == static_cast<unsigned long long>(-1) && PyErr_Occurred();
    if (failed && PyErr_ExceptionMatches(PyExc_OverflowError)) {
        PyErr_Clear();
        raise_out_of_range(index, std::numeric_limits<std::uint64_t>::max());
    }
    Py_DECREF(index);
    if (failed)
        return false;
    out = value;
    return true;
}

bool U16::set(PyObject* object, std::uint16_t& out) {
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr)
        return false;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (value == -1 && PyErr_Occurred()) {
        Py_DECREF(index);
        return false;
    }
    const bool in_range = overflow == 0 && value >= 0 && value <= std::numeric_limits<std::uint16_t>::max();
    if (!in_range)
        raise_out_of_range(index, std::numeric_limits<std::uint16_t>::max());
    Py_DECREF(index);
    if (!in_range)
        return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool Path::set(PyObject* object, std::string& out) {
    PyObject* bytes = nullptr;
    if (PyUnicode_FSConverter(object, &bytes) == 0) {
        // A NUL inside, or a str the file system's encoding cannot hold.
        if (PyErr_ExceptionMatches(PyExc_ValueError)) {
            PyObject* text = take_error_text();
            if (text == nullptr)
                return false;
            const char* reason = PyUnicode_AsUTF8(text);
            if (reason != nullptr)
                raise_value_refused((std::string("is not a usable path: ") + reason).c_str());
            Py_DECREF(text);
        }
        return false;
    }
    out.assign(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
}

PyObject* StrMap::get(const value_type& value) {
    PyObject* dict = PyDict_New();
    if (dict == nullptr)
        return nullptr;
    for (const auto& [key, text] : value) {
        PyObject* k = Str::get(key);
        PyObject* v = k ? Str::get(text) : nullptr;
        const int stored = v ? PyDict_SetItem(dict, k, v) : -1;
        Py_XDECREF(k);
        Py_XDECREF(v);
        if (stored < 0) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

bool StrMap::set(PyObject* object, value_type& out) {
    if (!PyDict_Check(object)) {
        raise_cannot_convert(object, "PyDict");
        return false;
    }
    value_type entries;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* text = nullptr;
    while (PyDict_Next(object, &position, &key, &text)) {
        std::string k;
        std::string v;
        if (!Str::set(key, k) || !Str::set(text, v))
            return false;
        entries.insert_or_assign(std::move(k), std::move(v));
    }
    out = std::move(entries);
    return true;
}

// ---- constructors ----

bool parse_arguments(const char* class_name, PyObject* args, PyObject* kwargs, std::span<const char* const> names,
                     std::size_t required, std::span<PyObject*> out) {
    // The wording is CPython's own for functions with keyword arguments.
    const auto count = static_cast<Py_ssize_t>(names.size());
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (given > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zd argument%s (%zd given)", class_name, count,
                     count == 1 ? "" : "s", given);
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<Py_ssize_t>(i) < given ? PyTuple_GET_ITEM(args, i) : nullptr;
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            if (!PyUnicode_Check(key)) {
                PyErr_SetString(PyExc_TypeError, "keywords must be strings");
                return false;
            }
            std::size_t index = names.size();
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) {
                    index = i;
                    break;
                }
            }
            if (index == names.size()) {
                PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %s()", key, class_name);
                return false;
            }
            if (static_cast<Py_ssize_t>(index) < given) {
                PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)", class_name,
                             names[index], index + 1);
                return false;
            }
            out[index] = value;
        }
    }
    for (std::size_t i = 0; i < required; ++i) {
        if (out[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", class_name, names[i],
                         i + 1);
            return false;
        }
    }
    return true;
}

// ---- classes ----

PyTypeObject* make_record_type(const char* name, std::size_t basicsize, destructor dealloc, reprfunc repr,
                               newfunc constructor, std::span<const PyGetSetDef> getset) {
    // The PyType_Spec, its name and its slots must outlive the class.
    auto* qualified = new std::string(std::string("zorvane.models.") + name);
    auto* slots = new std::vector<PyType_Slot>{
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
        {Py_tp_getset, const_cast<PyGetSetDef*>(getset.data())},
        {Py_tp_new, reinterpret_cast<void*>(constructor ? constructor : &no_constructor)},
    };
    if (repr != nullptr)
        slots->push_back({Py_tp_repr, reinterpret_cast<void*>(repr)});
    slots->push_back({0, nullptr});
    auto* spec = new PyType_Spec{qualified->c_str(), static_cast<int>(basicsize), 0,
                                 Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots->data()};
    return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(spec));
}

} // namespace zorvane::models::py
