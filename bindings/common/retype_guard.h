#pragma once

namespace libvorn::bindings {

// From now on, in every interpreter of the process, refuses with TypeError
// naming both sides a __class__ assignment that would change the native
// classes pybind11 finds for an object, or their order, and a __bases__
// assignment that would change those a class's bases bring: an object's
// storage holds one value of each native class, in that order, while Python
// checks only the layout, which every pybind11 class shares. Every route from
// Python reaches the two setters, and each raises an audit event before it
// changes anything, which the hook installed here sees. Installed once per
// process, by whichever module asks first.
void refuseNativeRetyping();

}  // namespace libvorn::bindings
