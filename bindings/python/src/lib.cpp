// Module start-up: the top module `zorvane` and its five submodules, which all
// live in this one native file and are registered in sys.modules by hand.

#include <Python.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>

#include <nanobind/nanobind.h>

#include "errors.hpp"
#include "gil.hpp"
#include "logging_bridge.hpp"
#include "modules.hpp"
#include "test_hooks.hpp"
#include "vx_core/runtime/engine.hpp"

namespace zorvane::python {
namespace {

struct ModuleDefinition {
    PyModuleDef def;
    int (*init)(PyObject*);
    std::atomic<bool> created{false};
};

// m_size 0 (not -1): a re-import after deletion from sys.modules calls the
// entry point again instead of copying the old module's dict, so the
// once-only rule below can refuse it.
#define ZORVANE_MODULE_DEF(name, doc) PyModuleDef{PyModuleDef_HEAD_INIT, name, doc, 0, nullptr, nullptr, nullptr, nullptr, nullptr}

int init_top(PyObject* module);

ModuleDefinition g_top{ZORVANE_MODULE_DEF("zorvane", "The main module of the zorvane trading engine, exported to Python."), init_top};
ModuleDefinition g_models{ZORVANE_MODULE_DEF("models", ""), init_models};
ModuleDefinition g_datahub{ZORVANE_MODULE_DEF("datahub", ""), init_datahub};
ModuleDefinition g_market_collector{ZORVANE_MODULE_DEF("market_collector", ""), init_market_collector};
ModuleDefinition g_trader{ZORVANE_MODULE_DEF("trader", ""), init_trader};
ModuleDefinition g_runtime{ZORVANE_MODULE_DEF("runtime", ""), init_runtime};

ModuleDefinition* const g_submodules[] = {&g_models, &g_datahub, &g_market_collector, &g_trader, &g_runtime};

// Creates a module object from its definition and runs its initialiser.
// Returns a new reference, or null with a Python error set.
PyObject* create_module(ModuleDefinition& definition) {
    if (definition.created.exchange(true)) {
        PyErr_Format(PyExc_ImportError, "the zorvane module `%s` may only be initialised once per interpreter process",
                     definition.def.m_name);
        return nullptr;
    }
    PyObject* module = PyModule_Create(&definition.def);
    if (module == nullptr)
        return nullptr;
    if (definition.init(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

PyObject* close_for_exit_callback(PyObject*, PyObject*) {
    close_for_exit();
    // No connection may reconnect, nor any task start, while the process
    // unloads the libraries they use.
    Py_BEGIN_ALLOW_THREADS
    vx_core::runtime::stop_for_exit(std::chrono::seconds(2));
    Py_END_ALLOW_THREADS
    // The engine is still now: what it logged last goes to `logging`.
    close_logging_bridge();
    Py_RETURN_NONE;
}

PyMethodDef g_close_for_exit = {"_close_for_exit", close_for_exit_callback, METH_NOARGS, nullptr};

// Engine threads must be done with the interpreter before it finalises.
int register_exit_hook() {
    PyObject* callback = PyCFunction_New(&g_close_for_exit, nullptr);
    if (callback == nullptr)
        return -1;
    PyObject* atexit = PyImport_ImportModule("atexit");
    PyObject* done = atexit ? PyObject_CallMethod(atexit, "register", "O", callback) : nullptr;
    Py_XDECREF(atexit);
    Py_DECREF(callback);
    if (done == nullptr)
        return -1;
    Py_DECREF(done);
    return 0;
}

int init_top(PyObject* module) {
    remember_interpreter();
    // The bridge imports `logging` first, so that logging's own exit hook
    // (handlers flushed and closed) runs after ours hands the last records over.
    if (install_logging_bridge() < 0)
        return -1;
    if (register_exit_hook() < 0)
        return -1;

    for (ModuleDefinition* definition : g_submodules) {
        PyObject* submodule = create_module(*definition);
        if (submodule == nullptr) {
            PyObject *type, *value, *traceback;
            PyErr_Fetch(&type, &value, &traceback);
            PyObject* text = value ? PyObject_Str(value) : nullptr;
            const char* detail = text ? PyUnicode_AsUTF8(text) : nullptr;
            const std::string message = std::string("failed to create the submodule `") + definition->def.m_name +
                                        "`: " + (detail ? detail : "unknown error");
            Py_XDECREF(text);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            PyErr_Clear();
            raise_fatal(message);
            return -1;
        }
        PyObject* name = PyObject_GetAttrString(submodule, "__name__");
        const char* text = name ? PyUnicode_AsUTF8(name) : nullptr;
        const int added = text ? add_export(module, text, submodule) : -1;
        Py_XDECREF(name);
        Py_DECREF(submodule);
        if (added < 0)
            return -1;
    }

    PyObject* modules = PySys_GetObject("modules"); // borrowed
    if (modules == nullptr || !PyDict_Check(modules)) {
        PyErr_SetString(PyExc_TypeError, "'sys.modules' object cannot be converted to 'PyDict'");
        return -1;
    }
    for (ModuleDefinition* definition : g_submodules) {
        PyObject* submodule = PyObject_GetAttrString(module, definition->def.m_name);
        if (submodule == nullptr)
            return -1;
        const std::string key = std::string("zorvane.") + definition->def.m_name;
        const int stored = PyDict_SetItemString(modules, key.c_str(), submodule);
        Py_DECREF(submodule);
        if (stored < 0)
            return -1;
    }

    if (PyModule_AddStringConstant(module, "__version__", ZORVANE_VERSION) < 0)
        return -1;
    return add_test_hooks(module);
}

} // namespace

int add_export(PyObject* module, const char* name, PyObject* value) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            return -1;
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_XDECREF(all);
            return -1;
        }
    }
    PyObject* text = PyUnicode_FromString(name);
    const int appended = text ? PyList_Append(all, text) : -1;
    Py_XDECREF(text);
    Py_DECREF(all);
    if (appended < 0)
        return -1;
    return PyObject_SetAttrString(module, name, value);
}

} // namespace zorvane::python

namespace {
PyObject* create_entry(zorvane::python::ModuleDefinition& definition) {
    // nanobind keeps its type registry per domain; it must exist before any
    // submodule registers a class.
    nanobind::detail::init(NB_DOMAIN_STR);
    return zorvane::python::create_module(definition);
}
} // namespace

#define ZORVANE_ENTRY(name, definition) \
    extern "C" __attribute__((visibility("default"))) PyObject* PyInit_##name() { return create_entry(definition); }

ZORVANE_ENTRY(zorvane, zorvane::python::g_top)
ZORVANE_ENTRY(models, zorvane::python::g_models)
ZORVANE_ENTRY(datahub, zorvane::python::g_datahub)
ZORVANE_ENTRY(market_collector, zorvane::python::g_market_collector)
ZORVANE_ENTRY(trader, zorvane::python::g_trader)
ZORVANE_ENTRY(runtime, zorvane::python::g_runtime)
