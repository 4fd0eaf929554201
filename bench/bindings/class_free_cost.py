"""What freeing a Python subclass of IMotor costs beside many live classes whose objects had their
overrides looked up, so that pybind11's cache of missing overrides is large: a subclass that never
had an object, and one that had. Each size runs in a fresh interpreter (run with the build's python/
on PYTHONPATH)."""

import subprocess
import sys
import textwrap

TIMING = textwrap.dedent("""
    import gc, sys, time, weakref
    import libvorn_mock as m

    LOOKED_UP = ("get_port", "get_bemf", "stop", "reset", "get_calibration")
    FREED_PER_ROUND = 200

    def look_up_overrides(obj):
        for name in LOOKED_UP:
            try:
                getattr(m.IMotor, name)(obj)
                sys.exit(f"{name} found an override")
            except RuntimeError:
                pass  # looked up and found missing, which pybind11 caches

    live = []
    for index in range(int(sys.argv[1])):
        obj = type(f"Live{index}", (m.IMotor,), {})()
        look_up_overrides(obj)
        live.append(obj)

    def collect_seconds(instantiate):
        classes = [type(f"Freed{index}", (m.IMotor,), {}) for index in range(FREED_PER_ROUND)]
        if instantiate:
            objects = [cls() for cls in classes]
            del objects
        alive = [weakref.ref(cls) for cls in classes]
        del classes
        start = time.perf_counter()
        gc.collect()
        seconds = time.perf_counter() - start
        if any(ref() is not None for ref in alive):
            sys.exit("the classes were not freed")
        return seconds

    def empty_collect_seconds():
        start = time.perf_counter()
        gc.collect()
        return time.perf_counter() - start

    def per_class(instantiate):
        gc.collect()
        baseline = min(empty_collect_seconds() for _ in range(5))  # the collection itself
        return (min(collect_seconds(instantiate) for _ in range(5)) - baseline) / FREED_PER_ROUND

    gc.disable()
    gc.freeze()  # the collections below then walk only what they free
    print(f"{per_class(False) * 1e6:.1f} {per_class(True) * 1e6:.1f}")
""")

LIVE_CLASSES = (0, 2_000, 10_000)


def main():
    for live in LIVE_CLASSES:
        done = subprocess.run([sys.executable, "-c", TIMING, str(live)], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"class free benchmark, {live} live classes: {done.stderr.strip()}")
        never, had = (float(value) for value in done.stdout.split())
        print(f"beside {live:6,d} live classes ({live * 5:6,d} cache entries): a class freed in "
              f"{never:8.1f} µs that never had an object, {had:8.1f} µs that had one")


if __name__ == "__main__":
    main()
