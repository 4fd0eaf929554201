/*
 * Exposes VelocityTuner to Python. It is constructed from a drive and an odometry that the
 * instance keeps alive, and it tunes one axis or several with the interpreter lock released.
 */
#include <pybind11/stl.h>

#include "released_call.h"
#include "robot_object_init.h"
#include "tuner_bindings.h"
#include "velocity_tune.h"

namespace py = pybind11;

namespace libvorn::bindings {

using gainsette::VelocityTuner;

void bindVelocityTuner(py::module_& module) {
    py::class_<VelocityTuner> cls(module, "VelocityTuner", "Step-response-based velocity PID tuner.");
    // This uses the two-argument overload, so only drive and odometry are tied to the instance's
    // lifetime and no motion config is taken.
    defChassisInit(cls,
                   "Construct a VelocityTuner.\n\nParameters\n----------\ndrive : Drive\n    Chassis drive "
                   "controller.\nodometry : IOdometry\n    Odometry source.\n");
    // releasedMethod copies every argument while the lock is still held; for tune this includes
    // the axes list and the max_velocities map, copied whole as native containers. It also keeps
    // motors handed out by the kinematics alive until the call returns, so the sampling loop runs
    // without the lock.
    cls.def("tune_axis", releasedMethod(&VelocityTuner::tune_axis), py::arg("axis"), py::arg("max_velocity"),
            py::arg("cfg"),
            "Tune a single velocity axis (\"vx\", \"vy\", or \"wz\").\n\nReleases the GIL for the full "
            "sampling loop.\n\nReturns\n-------\nVelocityTuneResult\n    Plant params, gains, ISE metrics, "
            "and acceptance flag.")
        .def(
            "tune", releasedMethod(&VelocityTuner::tune), py::arg("axes"), py::arg("max_velocities"),
            py::arg("cfg"),
            "Tune multiple axes in sequence.\n\nReleases the GIL for the full sampling "
            "loop.\n\nParameters\n----------\naxes : list[str]\n    Axes to tune.\nmax_velocities : "
            "dict[str, float]\n    Maximum physical velocity per axis.\ncfg : VelocityTuneConfig\n    Shared "
            "tuning configuration.\n\nReturns\n-------\ndict[str, VelocityTuneResult]\n    Map from axis "
            "name "
            "to result.");
}

}  // namespace libvorn::bindings
