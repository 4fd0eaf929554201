/*
 * Exposes DriveCharacterizer to Python: a constructor from the chassis objects, plus single-axis
 * and multi-axis characterization, each method wrapped by releasedMethod.
 */
#include <pybind11/stl.h>

#include "characterize_drive.h"
#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::DriveCharacterizer;

void bindDriveCharacterizer(py::module_& module) {
    py::class_<DriveCharacterizer> cls(module, "DriveCharacterizer");
    // Called with no extra parameter name, unlike the MotionTuner and Gainsetter constructors,
    // which add a third config argument.
    defChassisInit(
        cls,
        "Construct a DriveCharacterizer.\n\nParameters\n----------\ndrive : Drive\n    Chassis drive "
        "controller.\nodometry : IOdometry\n    Odometry source.\n");
    // characterize takes a list of axis names, and its docstring gives a dict keyed by axis name
    // as the result; stl.h converts such standard containers by copying them in both directions.
    cls.def("characterize_axis", releasedMethod(&DriveCharacterizer::characterize_axis), py::arg("axis"),
            py::arg("cfg"),
            "Characterize a single axis (\"forward\", \"lateral\", or \"angular\").\n\nReleases the GIL for "
            "the full sampling loop.\n\nReturns\n-------\nAxisResult\n    Median max_velocity, acceleration, "
            "and deceleration.")
        .def("characterize", releasedMethod(&DriveCharacterizer::characterize), py::arg("axes"),
             py::arg("cfg"),
             "Characterize multiple axes in sequence.\n\nReleases the GIL for the full sampling "
             "loop.\n\nReturns\n-------\ndict[str, AxisResult]\n    Map from axis name to AxisResult.");
}

}  // namespace libvorn::bindings
