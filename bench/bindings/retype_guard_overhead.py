"""What the retype guard costs code that involves no native class: a __class__ assignment between
plain classes, and sys._getframe(), whose audit event the guard's hook also sees. Each is timed in a
fresh interpreter without the modules and with them (run with the build's python/ on PYTHONPATH)."""

import subprocess
import sys
import textwrap

TIMING = textwrap.dedent("""
    import sys, timeit
    if sys.argv[1] == "with":
        import gainsette as g
        try:
            g.ToleranceResult().__class__ = g.MotionTuneConfig
            sys.exit("the guard is not installed")
        except TypeError:
            pass

    class P: pass
    class Q: pass

    obj = P()

    def swap(obj=obj, P=P, Q=Q):
        obj.__class__ = Q
        obj.__class__ = P

    swap()
    if type(obj) is not P:
        sys.exit("the assignments did not happen")
    n = 500_000
    per_swap = min(timeit.repeat(swap, number=n, repeat=5)) / n / 2
    per_frame = min(timeit.repeat("_getframe()", "from sys import _getframe", number=n, repeat=5)) / n
    print(f"{per_swap * 1e9:.0f} {per_frame * 1e9:.0f}")
""")


def main():
    figures = {}
    for case in ("without", "with"):
        done = subprocess.run([sys.executable, "-c", TIMING, case], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"retype guard benchmark, modules {case}: {done.stderr.strip()}")
        figures[case] = [float(value) for value in done.stdout.split()]
    for index, label in enumerate(("plain __class__ assignment", "sys._getframe()")):
        without, with_modules = figures["without"][index], figures["with"][index]
        print(f"{label + ':':30s}{without:6.0f} ns without the modules, {with_modules:6.0f} ns with them")


if __name__ == "__main__":
    main()
