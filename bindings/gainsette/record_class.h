#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "record_init.h"
#include "result_texts.h"

namespace libvorn::bindings {

// A record class whose only constructor takes no argument and yields the
// native defaults; called again, it resets the record to them or refuses
// (SecondInit, record_init.h). No dynamic attributes, so a misspelt field name
// fails.
template <class Record, SecondInit second = SecondInit::Resets>
pybind11::class_<Record> recordClass(pybind11::module_& module, const char* name, const char* doc = nullptr) {
    pybind11::class_<Record> cls(module, name, doc);
    cls.def("__init__", recordInit<Record, second>());
    return cls;
}

// A read-only field of a result record whose value is a record with writable
// fields: each read is a copy, so the result keeps its values.
template <class Record, class Field>
void defReadonlyCopy(pybind11::class_<Record>& cls, const char* name, Field Record::*member,
                     const char* doc) {
    cls.def_property_readonly(
        name, [member](const Record& record) { return record.*member; }, doc);
}

// __repr__ of a result record: its one-line text.
template <class Record>
std::string resultRepr(const Record& record) {
    return gainsette::resultText(record);
}

}  // namespace libvorn::bindings
