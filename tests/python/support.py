"""Helpers shared by the Python test files."""

import struct
import subprocess
import sys
import textwrap


def float32(value):
    """The float32 nearest to value, widened back to a Python float."""
    return struct.unpack("f", struct.pack("f", value))[0]


def run_python(code):
    """Runs code in a fresh interpreter, so what is imported there does not depend on this session."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=60)


def bound_classes(modules):
    """Every class the modules register, nested ones included, by full name."""
    found = {}
    pending = [vars(module) for module in modules]
    while pending:
        for value in pending.pop().values():
            if isinstance(value, type) and type(value).__name__ == "pybind11_type":
                if value not in found.values():
                    found[f"{value.__module__}.{value.__qualname__}"] = value
                    pending.append(vars(value))
    return found
