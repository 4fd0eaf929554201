"""What making an object of a Python subclass costs: on IMotor alone, and on IMotor and IOdometry
with a Python __init__ that calls both, for the modules' classes, for the same shape in plain
pybind11 (plain_pybind11_bench, built beside the benchmarks) and for plain Python classes. The three
run interleaved, each in a fresh interpreter, for several rounds (run with the build's python/ on
PYTHONPATH)."""

import pathlib
import statistics
import subprocess
import sys
import textwrap

import libvorn_mock

BENCH_DIR = pathlib.Path(libvorn_mock.__file__).resolve().parent.parent / "bench"

TIMING = textwrap.dedent("""
    import sys, timeit
    sys.path.insert(0, sys.argv[2])
    if sys.argv[1] == "ours":
        from libvorn_mock import IMotor, IOdometry
    elif sys.argv[1] == "pybind11":
        from plain_pybind11_bench import IMotor, IOdometry
    else:
        class IMotor: pass
        class IOdometry: pass

    class Motor(IMotor): pass

    class Both(IMotor, IOdometry):
        def __init__(self):
            IMotor.__init__(self)
            IOdometry.__init__(self)

    def per_call(cls, n=50_000):
        if not isinstance(cls(), IOdometry if cls is Both else IMotor):
            sys.exit("the object is not what was made")
        return min(timeit.repeat(cls, number=n, repeat=5)) / n

    print(f"{per_call(Motor) * 1e9:.0f} {per_call(Both) * 1e9:.0f}")
""")

KINDS = ("ours", "pybind11", "python")
LABELS = {"ours": "the modules", "pybind11": "plain pybind11", "python": "plain Python"}
SHAPES = ("IMotor alone", "IMotor and IOdometry, __init__ calling both")
ROUNDS = 7


def main():
    figures = {kind: [] for kind in KINDS}
    for _ in range(ROUNDS):
        for kind in KINDS:
            done = subprocess.run([sys.executable, "-c", TIMING, kind, str(BENCH_DIR)],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit(f"object making benchmark, {kind}: {done.stderr.strip()}")
            figures[kind].append([float(value) for value in done.stdout.split()])
    # The fastest round of each, as other load only slows one down; the ratios are taken within
    # each round, whose three runs stand close in time, and their median given.
    for index, shape in enumerate(SHAPES):
        print(f"{shape}:")
        for kind in KINDS:
            fastest = min(run[index] for run in figures[kind])
            ratio = statistics.median(run[index] / plain[index]
                                      for run, plain in zip(figures[kind], figures["pybind11"]))
            print(f"  {LABELS[kind]:15s}{fastest:6.0f} ns  {ratio:.2f} x plain pybind11")


if __name__ == "__main__":
    main()
