"""What the retype guard costs code that involves no native class: a __class__ assignment between
plain classes, the same between classes of abc.ABCMeta atop a tower of 200 diamonds, and
sys._getframe(), whose audit event the guard's hook also sees. Each is timed in a fresh interpreter
without the modules and with them (run with the build's python/ on PYTHONPATH)."""

import subprocess
import sys
import textwrap

TIMING = textwrap.dedent("""
    import abc, sys, timeit
    if sys.argv[1] == "with":
        import gainsette as g
        try:
            g.ToleranceResult().__class__ = g.MotionTuneConfig
            sys.exit("the guard is not installed")
        except TypeError:
            pass

    def swapper(P, Q):
        obj = P()

        def swap():
            obj.__class__ = Q
            obj.__class__ = P

        swap()
        if type(obj) is not P:
            sys.exit("the assignments did not happen")
        return swap

    def tower(levels):
        top = abc.ABC
        for level in range(levels):
            left = abc.ABCMeta(f"L{level}", (top,), {})
            right = abc.ABCMeta(f"R{level}", (top,), {})
            top = abc.ABCMeta(f"J{level}", (left, right), {})
        return top

    def per_call(function, n):
        return min(timeit.repeat(function, number=n, repeat=5)) / n

    class P: pass
    class Q: pass

    top = tower(200)
    per_swap = per_call(swapper(P, Q), 500_000) / 2
    per_tower_swap = per_call(swapper(abc.ABCMeta("P", (top,), {}), abc.ABCMeta("Q", (top,), {})), 5_000) / 2
    per_frame = per_call(sys._getframe, 500_000)
    print(f"{per_swap * 1e9:.0f} {per_tower_swap * 1e9:.0f} {per_frame * 1e9:.0f}")
""")

CASES = ("plain __class__ assignment", "ABCMeta, 200 diamonds", "sys._getframe()")


def main():
    figures = {}
    for case in ("without", "with"):
        done = subprocess.run([sys.executable, "-c", TIMING, case], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"retype guard benchmark, modules {case}: {done.stderr.strip()}")
        figures[case] = [float(value) for value in done.stdout.split()]
    for index, label in enumerate(CASES):
        without, with_modules = figures["without"][index], figures["with"][index]
        print(f"{label + ':':30s}{without:7.0f} ns without the modules, {with_modules:7.0f} ns with them")


if __name__ == "__main__":
    main()
