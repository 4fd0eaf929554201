#pragma once

#include <Python.h>

#include <unordered_set>

namespace libvorn::bindings {

using RegisteredTypes = std::unordered_set<PyTypeObject*>;

// The classes pybind11's shared registry holds now.
RegisteredTypes registeredTypes();

// For every class registered since `before`:
// - an instance made by `Cls.__new__(Cls)` without __init__ refuses every use
//   with TypeError; left to pybind11, it would run on uninitialised memory;
// - an __init__ written with recordInit (record_init.h) is reached again on a
//   built instance, where pybind11 would skip any second __init__;
// - an __init__ called on an instance of a native class derived from its own
//   raises TypeError naming both classes; left to pybind11, it would abort;
// - every property knows its name, which AttributeError names on a write to a
//   read-only one, and a write of the wrong type raises a TypeError that
//   begins with "<Class>.<field>()";
// - no __class__ or __bases__ assignment changes the native classes that an
//   object of it, or of a class derived from it, holds (retype_guard.h).
// initModule runs it after each module body.
void guardNewClasses(const RegisteredTypes& before);

// After a failed module body: drops the classes it registered since `before`
// (those whose __module__ is `moduleName` or one of its submodules) from
// pybind11's registry, so a later import can register them again instead of
// failing with "already registered". Classes of other modules imported
// meanwhile stay. Keeps the Python error that is set.
void forgetNewClasses(const RegisteredTypes& before, const char* moduleName);

}  // namespace libvorn::bindings
