#include "test_hooks.hpp"

#include <thread>

#include "vx_core/log/log.hpp"

namespace zorvane::python {
namespace {

// _emit_log(level, target, message, from_engine_thread=False): level is one of
// "error", "warn", "info", "debug", "trace". With from_engine_thread the record
// is written from a fresh native thread, as engine workers do.
PyObject* emit_log(PyObject*, PyObject* args) {
    const char* level_text = nullptr;
    const char* target = nullptr;
    const char* message = nullptr;
    int from_thread = 0;
    if (!PyArg_ParseTuple(args, "sss|p", &level_text, &target, &message, &from_thread))
        return nullptr;
    using vx_core::log::Level;
    const std::string_view name(level_text);
    Level level;
    if (name == "error") level = Level::Error;
    else if (name == "warn") level = Level::Warn;
    else if (name == "info") level = Level::Info;
    else if (name == "debug") level = Level::Debug;
    else if (name == "trace") level = Level::Trace;
    else {
        PyErr_Format(PyExc_ValueError, "unknown level `%s`", level_text);
        return nullptr;
    }
    const std::string target_text(target);
    const std::string message_text(message);
    auto write = [&] { VX_LOG(level, target_text, "{}", message_text); };
    if (from_thread) {
        Py_BEGIN_ALLOW_THREADS
        std::thread(write).join();
        Py_END_ALLOW_THREADS
    } else {
        write();
    }
    Py_RETURN_NONE;
}

PyMethodDef g_methods[] = {
    {"_emit_log", emit_log, METH_VARARGS, "_emit_log(level, target, message, from_engine_thread=False)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

int add_test_hooks(PyObject* module) { return PyModule_AddFunctions(module, g_methods); }

} // namespace zorvane::python
