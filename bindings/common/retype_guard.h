#pragma once

namespace libvorn::bindings {

// From now on, in every interpreter of the process, refuses with TypeError
// naming both sides a __class__ assignment that would change the native
// classes of an object, or their order, as pybind11 keeps them for its class
// and the new one, and a __bases__ assignment that would change those a
// class's bases bring, or their order, as its bases now bring them: an
// object's storage holds one value of each native class, in that order, while
// Python checks only the layout, which every pybind11 class shares. The lists
// pybind11 keeps last until their classes are freed (native_classes.h), so
// what an object holds never changes under it. Every route from
// Python reaches the two setters, and each raises an audit event before it
// changes anything, which the hook installed here sees.
// Likewise refuses an MRO that lists a native class the bases do not bring,
// which a metaclass's mro() can return: the object is not created, nor
// retyped into such a class, and no __bases__ assignment runs a metaclass's
// own mro() on a pybind11 class. pybind11's metaclass becomes immutable, so
// the check costs its classes one pointer compare. Classes that do not derive
// from pybind11's instance base cost a walk of their layout bases down to the
// first one smaller than that base, and read nothing of pybind11's. Installed
// once per process, by whichever module asks first.
void refuseNativeRetyping();

}  // namespace libvorn::bindings
