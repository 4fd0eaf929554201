"""A __class__ assignment on an object, or a __bases__ assignment on a class, that would change which
native classes an object holds is refused with TypeError naming both sides, by every route to Python's
setters, and the object works afterwards. One that keeps the native classes works as in Python."""

import json
import pathlib
import textwrap

import pytest

import gainsette as g
import libvorn_mock as lm
import sim
import tavrik.map as tmap
from robot_doubles import Robot
from support import bound_classes, run_python

# Python's statement, its generic setattr, and the setter's descriptor called directly.
CLASS_ROUTES = ['obj.__class__ = new', 'object.__setattr__(obj, "__class__", new)',
                'object.__dict__["__class__"].__set__(obj, new)']
BASES_ROUTES = ['cls.__bases__ = new', 'type.__dict__["__bases__"].__set__(cls, new)']
# Python refuses type.__setattr__ before the setter on a class whose metaclass is pybind11's, as that
# metaclass has a setattr of its own.
TYPE_SETATTR = 'type.__setattr__(cls, "__bases__", new)'

# Shared by this process and the fresh interpreters.
PRELUDE = textwrap.dedent("""
    import gainsette as g
    import libvorn_mock as lm
    import sim
    import tavrik.map as tmap

    def refusal(statement, names):
        try:
            exec(statement, names)
        except TypeError as error:
            return str(error)
        return "accepted"

    class Both(lm.IMotor, lm.IOdometry):
        def __init__(self):
            lm.IMotor.__init__(self)
            lm.IOdometry.__init__(self)

        def get_port(self):
            return 7

    # Metaclasses that give a class an MRO of their own: Liar's lists MotionTuneConfig, which no
    # class's bases bring here, while Liar.lying holds.
    class Honest(type(g.ToleranceResult)):
        def mro(cls):
            return type.mro(cls)

    class Liar(type(g.ToleranceResult)):
        lying = True

        def mro(cls):
            honest = type.mro(cls)
            return [honest[0], g.MotionTuneConfig, *honest[1:]] if Liar.lying else honest
""")
SHARED = {}
exec(PRELUDE, SHARED)
Both, Honest = SHARED["Both"], SHARED["Honest"]


def holds(old, old_natives, new, new_natives):
    return (f"__class__ assignment: '{old}' object holds {old_natives}, '{new}' object would hold "
            f"{new_natives}")


def derives(cls, old_natives, new_natives):
    return f"__bases__ assignment: '{cls}' derives from {old_natives}, the new bases from {new_natives}"


# id, setup giving obj and new, the refusal, a use of obj afterwards, what the use gives.
RETYPED_OBJECTS = [
    ("gainsette", "obj = g.ToleranceResult(); new = g.MotionTuneConfig",
     holds("ToleranceResult", "native ToleranceResult", "MotionTuneConfig", "native MotionTuneConfig"),
     "(obj.distance_updated, obj.derived_angle_tolerance_rad)", "(False, 0.035)"),
    ("libvorn_mock",
     "sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())\n"
     "obj = lm.SimGyro(); new = lm.WheelOdometry",
     holds("SimGyro", "native SimGyro", "WheelOdometry", "native WheelOdometry"), "obj.read_gyro().z", "0.0"),
    # Freed at exit, the retyped object would crash the process.
    ("sim", "obj = sim.Pose2D(); new = sim.RobotConfig",
     holds("Pose2D", "native Pose2D", "RobotConfig", "native RobotConfig"), "(setattr(obj, 'x', 1.5), obj.x)",
     "(None, 1.5)"),
    ("tavrik.map", "obj = tmap.MapSegment(1, 0, 0, 2, 0); new = tmap.WorldMap",
     holds("MapSegment", "native MapSegment", "WorldMap", "native WorldMap"), "obj.x2", "2.0"),
    ("interface-in-python", "class M(lm.IMotor):\n    def get_port(self): return 3\nobj = M(); new = Both",
     holds("M", "native IMotor", "Both", "native (IMotor, IOdometry)"), "lm.IMotor.get_port(obj)", "3"),
    ("fewer-native-bases", "class E(lm.IMotor): pass\nobj = Both(); new = E",
     holds("Both", "native (IMotor, IOdometry)", "E", "native IMotor"), "lm.IMotor.get_port(obj)", "7"),
    ("other-native-bases", "class F(lm.IMotor, lm.IImu): pass\nobj = Both(); new = F",
     holds("Both", "native (IMotor, IOdometry)", "F", "native (IMotor, IImu)"), "lm.IMotor.get_port(obj)",
     "7"),
]
# id, setup giving obj, its class cls and new bases, the refusal, a use of obj afterwards, what it gives.
REBASED_CLASSES = [
    ("python-subclass", "class A(g.ToleranceResult): pass\nobj = A(); cls = A; new = (g.MotionTuneConfig,)",
     derives("A", "native ToleranceResult", "native MotionTuneConfig"),
     "(obj.angle_updated, obj.derived_distance_tolerance_m)", "(False, 0.01)"),
    ("interface-in-python",
     "class M(lm.IMotor):\n    def __init__(self): super().__init__()\n    def get_port(self): return 3\n"
     "obj = M(); cls = M; new = (lm.IOdometry,)", derives("M", "native IMotor", "native IOdometry"),
     "lm.IMotor.get_port(obj)", "3"),
    ("native-class", "obj = g.ToleranceResult(); cls = g.ToleranceResult; new = (g.MotionTuneConfig,)",
     derives("ToleranceResult", "no native class", "native MotionTuneConfig"),
     "(obj.angle_updated, g.ToleranceResult.__mro__[1].__name__)", "(False, 'pybind11_object')"),
    ("native-bases-order", "obj = Both(); cls = Both; new = (lm.IOdometry, lm.IMotor)",
     derives("Both", "native (IMotor, IOdometry)", "native (IOdometry, IMotor)"), "lm.IMotor.get_port(obj)",
     "7"),
]


def run_routes(setup, routes, use):
    """Runs each route in a fresh interpreter, as an accepted one may crash it, then the use; prints
    each refusal, what the use gives, and whether the object's class and its bases read as before."""
    return run_python(PRELUDE + setup + textwrap.dedent(f"""
        seen = (obj.__class__, type(obj).__bases__, type(obj).__mro__)
        for statement in {routes!r}:
            print(refusal(statement, globals()))
        print({use})
        print(seen == (obj.__class__, type(obj).__bases__, type(obj).__mro__))
    """))


@pytest.mark.parametrize("setup, refused, use, gives", [case[1:] for case in RETYPED_OBJECTS],
                         ids=[case[0] for case in RETYPED_OBJECTS])
def test_a_class_assignment_that_changes_the_native_classes_is_refused_by_every_route(setup, refused, use,
                                                                                     gives):
    done = run_routes(setup, CLASS_ROUTES, use)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [refused] * len(CLASS_ROUTES) + [gives, "True"]


@pytest.mark.parametrize("setup, refused, use, gives", [case[1:] for case in REBASED_CLASSES],
                         ids=[case[0] for case in REBASED_CLASSES])
def test_a_bases_assignment_that_changes_the_native_classes_is_refused_by_every_route(setup, refused, use,
                                                                                     gives):
    done = run_routes(setup, BASES_ROUTES + [TYPE_SETATTR], use)
    assert done.returncode == 0, done.stderr
    by_python = f"can't apply this __setattr__ to {type(g.ToleranceResult).__name__} object"
    assert done.stdout.splitlines() == [refused] * len(BASES_ROUTES) + [by_python, gives, "True"]


def test_every_native_class_refuses_being_retyped_or_rebased_into_every_other():
    # The refusal needs neither a built object nor anything of the subclass but its base.
    done = run_python(PRELUDE + textwrap.dedent(f"""
        import json
        import sys
        sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r})
        from support import bound_classes

        classes = bound_classes([g, sim, sim.mock, lm, tmap]).values()
        seen = []
        for old in classes:
            names = {{"obj": old.__new__(old), "cls": type("S", (old,), {{}})}}
            for new in classes:
                if new is not old:
                    seen.append([old.__qualname__, new.__qualname__,
                                 refusal("obj.__class__ = new", {{**names, "new": new}}),
                                 refusal("cls.__bases__ = new", {{**names, "new": (new,)}})])
        print(json.dumps(seen))
    """))
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout)
    count = len(bound_classes([g, sim, sim.mock, lm, tmap]))
    assert count > 60 and len(seen) == count * (count - 1)
    assert [row for row in seen
            if row[2:] != [holds(row[0], f"native {row[0]}", row[1], f"native {row[1]}"),
                           derives("S", f"native {row[0]}", f"native {row[1]}")]] == []


def python_subclasses_of_one_native_class():
    a, b = (type(name, (g.MotionTuneConfig,), {}) for name in "AB")
    obj = a()
    obj.min_delta = 0.25
    return obj, [(b, 0.25), (a, 0.25)], lambda obj: obj.min_delta


def a_native_object_to_its_python_subclass_and_back():
    # Python itself allows it only where both have one layout and one deallocator: a subclass without
    # slots of a class whose objects the garbage collector tracks, as it does a Python subclass's.
    robot = Robot()
    setter = g.Gainsetter(robot.drive, robot.odometry, robot.motion_pid_config)
    mine = type("Mine", (g.Gainsetter,), {"__slots__": ()})

    def use(obj, robot=robot):  # the robot outlives the Gainsetter
        return obj.set_confirm_callback(None)

    return setter, [(mine, None), (g.Gainsetter, None)], use


def interfaces_subclassed_in_python():
    m1, m2 = (type(f"M{port}", (lm.IMotor,), {"get_port": lambda self, port=port: port}) for port in (1, 2))
    return m1(), [(m2, 2), (m1, 1)], lambda obj: lm.IMotor.get_port(obj)


def two_native_bases_in_one_order():
    same = type("Same", (lm.IMotor, lm.IOdometry), {"get_port": lambda self: 8})
    return Both(), [(same, 8), (Both, 7)], lambda obj: lm.IMotor.get_port(obj)


def plain_python_classes():
    p, q = (type(name, (), {}) for name in "PQ")
    return p(), [(q, "Q"), (p, "P")], lambda obj: type(obj).__name__


@pytest.mark.parametrize("route", CLASS_ROUTES, ids=["statement", "object.__setattr__", "descriptor"])
@pytest.mark.parametrize("case", [python_subclasses_of_one_native_class,
                                  a_native_object_to_its_python_subclass_and_back,
                                  interfaces_subclassed_in_python, two_native_bases_in_one_order,
                                  plain_python_classes])
def test_a_class_assignment_that_keeps_the_native_classes_works_as_in_python(case, route):
    obj, steps, use = case()
    for new, gives in steps:
        exec(route, {"obj": obj, "new": new})
        assert obj.__class__ is new and type(obj) is new
        assert use(obj) == gives


# Python refuses type.__setattr__ on a class whose metaclass is pybind11's.
@pytest.mark.parametrize("native, route", [(native, route) for native in (g.ToleranceResult, lm.IMotor, None)
                                           for route in BASES_ROUTES] + [(None, TYPE_SETATTR)],
                         ids=[f"{kind}-{route}" for kind in ("native", "interface", "plain")
                              for route in ("statement", "descriptor")] + ["plain-type.__setattr__"])
def test_a_bases_assignment_that_keeps_the_native_classes_works_as_in_python(native, route):
    roots = (native,) if native else ()
    first, second = type("First", roots, {}), type("Second", roots, {"mark": 1})
    child = type("Child", (first,), {})
    obj = child()
    exec(route, {"cls": child, "new": (second,)})
    assert child.__bases__ == (second,) and child.__mro__[:3] == (child, second, native or object)
    assert obj.mark == 1 and isinstance(obj, second) and not isinstance(obj, first)
    exec(route, {"cls": child, "new": (first, second)})
    assert child.__bases__ == (first, second)


def lists(cls):
    return f"'{cls}': its MRO lists native MotionTuneConfig, which its bases do not bring"


def runs_mro(cls, metaclass):
    return (f"__bases__ assignment: '{cls}' would take its MRO from the mro() of its metaclass "
            f"'{metaclass}', which may list native classes its bases do not bring")


LYING = ("class A(g.ToleranceResult, metaclass=Liar):\n"
         "    def __init__(self): g.ToleranceResult.__init__(self)\n")
# id, setup, the statement, its refusal. Accepted, each leaves an object obj whose MRO lists
# MotionTuneConfig over storage that holds a ToleranceResult, or opens a way to one.
LYING_MROS = [
    ("created", LYING, "obj = A()", f"cannot create an object of {lists('A')}"),
    ("created-without-init", LYING, "obj = A.__new__(A)", f"cannot create an object of {lists('A')}"),
    ("retyped-into", LYING + "obj = type('P', (g.ToleranceResult,), {})()", "obj.__class__ = A",
     f"__class__ assignment into {lists('A')}"),
    ("metaclass-swapped-then-rebased",
     "class A(g.ToleranceResult, metaclass=Honest): pass\nobj = A()\nA.__class__ = Liar",
     "A.__bases__ = A.__bases__", runs_mro("A", "Liar")),
    ("subclass-rebased",
     "Liar.lying = False\nclass A(g.ToleranceResult): pass\nclass D(A, metaclass=Liar): pass\n"
     "obj = D()\nLiar.lying = True", "A.__bases__ = A.__bases__", runs_mro("D", "Liar")),
    # pybind11's own metaclass takes no mro() of its own, nor do its classes take another metaclass.
    ("default-metaclass-patched", "", "type(g.ToleranceResult).mro = Liar.mro",
     "cannot set 'mro' attribute of immutable type 'pybind11_type'"),
    ("default-metaclass-swapped", "class A(g.ToleranceResult): pass", "A.__class__ = Liar",
     "__class__ assignment only supported for mutable types or ModuleType subclasses"),
]


@pytest.mark.parametrize("setup, statement, refused", [case[1:] for case in LYING_MROS],
                         ids=[case[0] for case in LYING_MROS])
def test_an_mro_that_lists_a_native_class_the_bases_do_not_bring_is_refused(setup, statement, refused):
    done = run_python(PRELUDE + setup + textwrap.dedent(f"""
        print(refusal({statement!r}, globals()))
        if "obj" in globals():  # would write a MotionTuneConfig field past a ToleranceResult
            obj.score_turn_error_breach_per_rad = 1.0
    """))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [refused]


def test_a_metaclass_whose_mro_is_honest_makes_classes_that_work():
    honest = Honest("Honest", (g.ToleranceResult,), {})
    obj, bare = honest(), honest.__new__(honest)
    assert isinstance(obj, g.ToleranceResult) and (obj.distance_updated, obj.derived_angle_tolerance_rad) == (
        False, 0.035)
    with pytest.raises(TypeError, match="not initialised"):
        bare.distance_updated
    other = type("Plain", (g.ToleranceResult,), {})()
    other.__class__ = honest
    assert type(other) is honest and other.derived_distance_tolerance_m == 0.01


# Plain Python code, run where the modules are imported: each prints "ok" as it does without them.
PLAIN_CODE = [
    # A class may answer __subclasses__ with anything; Python's own table lists the real ones.
    ("own-subclasses-answer", """
        class B0: pass
        class B1: pass
        class C(B0):
            @classmethod
            def __subclasses__(cls): return ["registry-entry"]
        class D(C): pass
        C.__bases__ = (B1,)
        print("ok" if D.__mro__ == (D, C, B1, object) else D.__mro__)
    """),
    ("metaclass-answers-subclasses", """
        class Meta(type):
            def __getattribute__(cls, name):
                return (lambda: [42]) if name == "__subclasses__" else super().__getattribute__(name)
        class B0: pass
        class B1: pass
        class C(B0, metaclass=Meta): pass
        C.__bases__ = (B1,)
        print("ok" if C.__mro__ == (C, B1, object) else C.__mro__)
    """),
    # Every path through k levels of diamonds leads to the same few classes.
    ("diamond-tower", """
        top = object
        for level in range(60):
            a, b = type(f"A{level}", (top,), {}), type(f"B{level}", (top,), {})
            top = type(f"X{level}", (a, b), {})
        class P: pass
        obj = P()
        obj.__class__ = top
        top.__bases__ = top.__bases__
        print("ok" if type(obj) is top else type(obj))
    """),
]


@pytest.mark.parametrize("code", [case[1] for case in PLAIN_CODE], ids=[case[0] for case in PLAIN_CODE])
def test_plain_python_code_runs_as_without_the_modules(code):
    done = run_python(PRELUDE + textwrap.dedent(code))
    assert (done.returncode, done.stdout, done.stderr) == (0, "ok\n", "")


# O and N both derive from P(Q, MotionTuneConfig) and ToleranceResult. pybind11 keeps a list per class
# from the first time it needs one, and reads N's with the lists of N's bases it keeps by then: with one
# for P, MotionTuneConfig comes first, without it ToleranceResult does, as it does for O.
CROSSED = textwrap.dedent("""
    A, B = g.ToleranceResult, g.MotionTuneConfig
    class Q: pass
    class P(Q, B): pass
    class O(P, A):
        def __init__(self): A.__init__(self); B.__init__(self)
    class N(P, A): pass
    obj = O()
""")


@pytest.mark.parametrize("before, refused", [
    ("", "accepted"),
    ("P()", holds("O", "native (ToleranceResult, MotionTuneConfig)", "N",
                  "native (MotionTuneConfig, ToleranceResult)")),
], ids=["kept-as-approved", "refused-as-pybind11-reads-it"])
def test_a_class_assignment_is_judged_by_the_lists_pybind11_keeps(before, refused):
    done = run_python(PRELUDE + CROSSED + before + textwrap.dedent("""
        print(refusal("obj.__class__ = N", globals()))
        P()
        print(obj.max_iterations == g.MotionTuneConfig().max_iterations, obj.derived_angle_tolerance_rad)
    """))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [refused, "True 0.035"]


@pytest.mark.parametrize("before", ["", "P()", 'refusal("obj.__class__ = P", globals())'],
                         ids=["no-list-for-P", "P-made", "P-refused-as-a-target"])
def test_a_bases_assignment_that_changes_nothing_is_accepted_whatever_lists_pybind11_keeps(before):
    # Once P has a list, a walk of O's bases meets it and orders O's natives otherwise than O's own list.
    done = run_python(PRELUDE + CROSSED + before + textwrap.dedent("""
        print(refusal("O.__bases__ = O.__bases__", globals()))
        print(obj.max_iterations == g.MotionTuneConfig().max_iterations, obj.derived_angle_tolerance_rad)
    """))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["accepted", "True 0.035"]


def test_an_interpreter_with_a_lock_of_its_own_retypes_plain_objects_beside_the_modules():
    # The other interpreter cannot import the modules, so the guard there must read nothing the main
    # interpreter changes meanwhile: pybind11 enters each Python subclass of a native class into its
    # table when it first makes an object of it, and drops it when the class is freed.
    done = run_python(textwrap.dedent("""
        import _interpreters, threading, time
        import gainsette as g
        other = _interpreters.create()
        swap = '''
        import time
        class P: pass
        class Q: pass
        obj = P()
        end = time.monotonic() + 2
        while time.monotonic() < end:
            obj.__class__ = Q
            obj.__class__ = P
        '''
        worker = threading.Thread(target=_interpreters.run_string, args=(other, swap))
        worker.start()
        while worker.is_alive():
            sub = type("Sub", (g.ToleranceResult,), {})
            sub()
            del sub
        worker.join()
        _interpreters.destroy(other)
        print("ok")
    """))
    assert (done.returncode, done.stdout) == (0, "ok\n"), done.stderr


def test_a_legacy_interpreter_that_shares_the_lock_stays_guarded():
    done = run_python(textwrap.dedent("""
        import _interpreters
        import gainsette
        other = _interpreters.create("legacy")
        _interpreters.run_string(other, '''
        import gainsette as g
        obj = g.ToleranceResult()
        try:
            obj.__class__ = g.MotionTuneConfig
        except TypeError as error:
            print(error)
        ''')
        _interpreters.destroy(other)
    """))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [holds("ToleranceResult", "native ToleranceResult", "MotionTuneConfig",
                                              "native MotionTuneConfig")]
