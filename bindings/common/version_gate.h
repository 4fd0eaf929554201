#pragma once

namespace libvorn::bindings {

// The interpreter series the modules are built for.
inline constexpr const char* kSupportedPythonSeries = "3.13";

// True when `version` (as Py_GetVersion gives it) starts with "3.13" and the
// next character is not a digit, so "3.13.5+" passes and "3.130" does not.
bool interpreterVersionSupported(const char* version);

}  // namespace libvorn::bindings
