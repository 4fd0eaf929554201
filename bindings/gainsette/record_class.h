#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "result_texts.h"

namespace libvorn::bindings {

// A record class whose only constructor takes no argument and yields the
// native defaults. No dynamic attributes, so a misspelt field name fails.
template <class Record>
pybind11::class_<Record> recordClass(pybind11::module_& module, const char* name, const char* doc = nullptr) {
    pybind11::class_<Record> cls(module, name, doc);
    cls.def(pybind11::init<>());
    return cls;
}

// __repr__ of a result record: its one-line text.
template <class Record>
std::string resultRepr(const Record& record) {
    return gainsette::resultText(record);
}

}  // namespace libvorn::bindings
