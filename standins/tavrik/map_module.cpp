// The tavrik.map module: the field-map value types, bound in pybind11's shared
// registry so that other modules take and return them, and the scene reader.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "map_reader.h"
#include "module_entry.h"
#include "record_init.h"
#include "world_map.h"

namespace py = pybind11;
using libvorn::bindings::recordInit;
using libvorn::map::MapParseError;
using libvorn::map::MapSegment;
using libvorn::map::WorldMap;

namespace {

// pybind11 tries __init__ overloads in registration order. The recordInit overload without a
// factory is therefore tried before the keyword form.
void bindMapSegment(py::module_& m) {
    py::class_<MapSegment>(m, "MapSegment")
        .def("__init__", recordInit<MapSegment>())
        .def("__init__",
             recordInit<MapSegment>([](std::uint8_t kind, float x1, float y1, float x2, float y2,
                                       float width) { return MapSegment{kind, x1, y1, x2, y2, width}; }),
             py::arg("kind"), py::arg("x1"), py::arg("y1"), py::arg("x2"), py::arg("y2"),
             py::arg("width_cm") = 0.0f,
             "A segment: kind 0 is a line on the floor, 1 a wall; end points and width in cm.")
        .def_readwrite("kind", &MapSegment::kind)
        .def_readwrite("x1", &MapSegment::x1)
        .def_readwrite("y1", &MapSegment::y1)
        .def_readwrite("x2", &MapSegment::x2)
        .def_readwrite("y2", &MapSegment::y2)
        .def_readwrite("width_cm", &MapSegment::width_cm);
    // Exporting the kind values as LINE and WALL lets Python compare against the same constants
    // that the reader writes into each segment.
    m.attr("LINE") = libvorn::map::kLineSegment;
    m.attr("WALL") = libvorn::map::kWallSegment;
}

void bindWorldMap(py::module_& m) {
    py::class_<WorldMap>(m, "WorldMap")
        .def("__init__", recordInit<WorldMap>())
        .def("__init__",
             recordInit<WorldMap>([](float width, float height, std::vector<MapSegment> segments) {
                 // The converted list is moved into the map rather than copied again.
                 return WorldMap{width, height, std::move(segments)};
             }),
             py::arg("width_cm"), py::arg("height_cm"), py::arg("segments") = std::vector<MapSegment>{},
             "A field of width_cm by height_cm from the origin (0 for no boundary walls) and its segments.")
        .def_readwrite("width_cm", &WorldMap::width_cm)
        .def_readwrite("height_cm", &WorldMap::height_cm)
        // Reads give copies; an assignment replaces the whole list.
        .def_property(
            "segments", [](const WorldMap& map) { return map.segments; },
            [](WorldMap& map, std::vector<MapSegment> segments) { map.segments = std::move(segments); });
}

void bindReader(py::module_& m) {
    // Leaked on purpose: the exception class must outlive every translator call.
    static const auto* parseError =
        new py::object(py::exception<MapParseError>(m, "PlandraParseError", PyExc_ValueError));
    // This translator is local to the module, so it sees only exceptions raised by this module's
    // functions. Any exception other than MapParseError escapes the catch, and pybind11 passes it
    // on to the next translator.
    py::register_local_exception_translator([](std::exception_ptr raised) {
        try {
            std::rethrow_exception(raised);
        } catch (const MapParseError& e) {
            // Calling the exception class builds an instance that carries the full "line N: ..."
            // message. The line number is then attached as an attribute, so callers need not parse
            // the text.
            py::object error = (*parseError)(e.what());
            error.attr("line") = e.line();
            // Setting the instance itself, rather than just the class and a message, keeps the
            // line attribute on the object that Python raises.
            PyErr_SetObject(parseError->ptr(), error.ptr());
        }
    });
    // Scene text may come as bytes too: the reader checks every byte itself.
    m.def(
        "loads",
        [](const std::variant<std::string, py::bytes>& text) {
            if (const auto* str = std::get_if<std::string>(&text)) return libvorn::map::parseWorldMap(*str);
            return libvorn::map::parseWorldMap(std::get<py::bytes>(text));
        },
        py::arg("text"),
        "Read a field map from scene text (str or bytes). Raises PlandraParseError naming the line.");
    m.def(
        "load",
        [](const std::filesystem::path& path) {
            // loadWorldMap throws std::system_error when a file cannot be opened or read, and
            // MapParseError when its text is bad. Only the first is caught here; the second
            // reaches the translator above.
            try {
                return libvorn::map::loadWorldMap(path.string());
            } catch (const std::system_error& e) {
                // PyErr_SetFromErrnoWithFilename reads errno, so the stored code is put back there
                // first. Python picks the OSError subclass from that code: ENOENT gives
                // FileNotFoundError, while the NUL-path check's EINVAL gives a plain OSError.
                errno = e.code().value();
                PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
                // The Python error is already set, and error_already_set carries it out of the
                // binding unchanged.
                throw py::error_already_set();
            }
        },
        py::arg("path"), "Read a field map from a scene file. Raises PlandraParseError naming the line.");
}

void body(py::module_& m) {
    m.doc() = "Field maps and the reader of the scene file format (scenes/README.md).";
    bindMapSegment(m);
    bindWorldMap(m);
    bindReader(m);
}

}  // namespace

VORN_PYTHON_MODULE_ENTRY(map, body)
