#include "native_classes.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace py = pybind11;

namespace libvorn::bindings {

namespace {

PyTypeObject* rememberedInstanceBase = nullptr;

}  // namespace

void rememberInstanceBase(PyTypeObject* instanceBase) { rememberedInstanceBase = instanceBase; }

// A subtype is never smaller than its base, so the walk ends at the first
// layout smaller than the instance base, which answers most classes at once.
bool derivesFromInstanceBase(PyTypeObject* type) {
    const Py_ssize_t baseSize = rememberedInstanceBase->tp_basicsize;
    for (PyTypeObject* layout = type; layout != nullptr && layout->tp_basicsize >= baseSize;
         layout = layout->tp_base) {
        if (layout == rememberedInstanceBase) return true;
    }
    return false;
}

bool isNativeClass(PyTypeObject* type) {
    if (!derivesFromInstanceBase(type)) return false;
    const auto& registered = py::detail::get_internals().registered_types_py;
    const auto entry = registered.find(type);
    return entry != registered.end() && entry->second.size() == 1 && entry->second.front()->type == type;
}

// pybind11 follows every path, visiting a class once per path; visiting it
// once keeps the order in which each class is first reached, and so the list.
// A class that does not derive from the instance base brings no native class.
NativeClasses nativeClassesUnder(PyObject* bases) {
    NativeClasses found;
    std::vector<PyTypeObject*> pending;
    std::unordered_set<PyTypeObject*> reached;
    const auto reach = [&](PyObject* tuple) {
        forEachClassIn(tuple, [&](PyTypeObject* base) {
            if (derivesFromInstanceBase(base) && reached.insert(base).second) pending.push_back(base);
        });
    };
    reach(bases);
    if (pending.empty()) return found;
    const auto& registered = py::detail::get_internals().registered_types_py;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto entry = registered.find(pending[i]);
        if (entry == registered.end()) {
            reach(pending[i]->tp_bases);
            continue;
        }
        for (py::detail::type_info* info : entry->second) {
            if (std::find(found.begin(), found.end(), info) == found.end()) {
                py::detail::all_type_info_add_base_most_derived_first(found, info);
            }
        }
    }
    return found;
}

const NativeClasses& keepListFor(PyTypeObject* type) {
    static const NativeClasses none;
    if (!derivesFromInstanceBase(type)) return none;
    auto& registered = py::detail::get_internals().registered_types_py;
    auto entry = registered.find(type);
    // Unlike pybind11's own, this entry has no weak reference that drops it.
    if (entry == registered.end()) entry = registered.emplace(type, nativeClassesUnder(type->tp_bases)).first;
    return entry->second;
}

namespace {

destructor typeDealloc = nullptr;

// What pybind11 would drop for the class when the collector found it
// unreachable; a native class's entries are pybind11's metaclass's to drop,
// which it does before it calls this. A class without a list never had an
// object, so no override was looked up on it: it is freed without a walk of
// the whole override cache. Any other class costs the first compare of the
// walk of its layout bases.
void forgetListOnFree(PyObject* object) {
    auto* const type = reinterpret_cast<PyTypeObject*>(object);
    if (!isNativeClass(type)) {
        auto& internals = py::detail::get_internals();
        if (internals.registered_types_py.erase(type) > 0) {
            auto& overrides = internals.inactive_override_cache;
            for (auto it = overrides.begin(); it != overrides.end();) {
                it = it->first == object ? overrides.erase(it) : std::next(it);
            }
        }
    }
    typeDealloc(object);
}

}  // namespace

void keepListsUntilClassesAreFreed() {
    typeDealloc = PyType_Type.tp_dealloc;
    // Interpreters with a lock of their own may free classes meanwhile, so
    // the hook is published after what it reads.
    __atomic_store_n(&PyType_Type.tp_dealloc, &forgetListOnFree, __ATOMIC_RELEASE);
}

bool derivesThroughBases(PyTypeObject* type, PyTypeObject* ancestor) {
    std::vector<PyTypeObject*> pending{type};
    std::unordered_set<PyTypeObject*> reached{type};
    while (!pending.empty()) {
        PyTypeObject* const next = pending.back();
        pending.pop_back();
        if (next == ancestor) return true;
        forEachClassIn(next->tp_bases, [&](PyTypeObject* base) {
            if (reached.insert(base).second) pending.push_back(base);
        });
    }
    return false;
}

std::vector<PyTypeObject*> subclassesOf(PyTypeObject* type) {
    const py::object listed = py::handle(reinterpret_cast<PyObject*>(&PyType_Type))
                                  .attr("__subclasses__")(py::handle(reinterpret_cast<PyObject*>(type)));
    std::vector<PyTypeObject*> subclasses;
    for (const py::handle subclass : listed) {
        if (PyType_Check(subclass.ptr())) {
            subclasses.push_back(reinterpret_cast<PyTypeObject*>(subclass.ptr()));
        }
    }
    return subclasses;
}

}  // namespace libvorn::bindings
