"""Objects made by __new__ alone, a second __init__, result records that keep their values, and
read-only properties."""

import json
import pathlib

import pytest

import gainsette
import libvorn_mock as robot
import sim
import tavrik.map as tmap
from robot_doubles import Robot
from support import bound_classes, run_python

MODULES = [gainsette, sim, sim.mock, robot, tmap]
CLASSES = bound_classes(MODULES)


def test_every_module_is_walked():
    names = set(CLASSES)
    assert {"gainsette.GainsetteConfig", "sim.SimWorld", "libvorn_mock.Drive",
            "libvorn_mock.TrapezoidalProfile.State", "tavrik.map.WorldMap"} <= names


def uses_of(cls, blank):
    """Each property read, and each method with 0 to 5 arguments (None), one of which is its own count."""
    for klass in cls.__mro__:
        for attr, value in vars(klass).items():
            if type(value) is property:  # not pybind11's static properties, which read the class
                yield attr, [lambda attr=attr: getattr(blank, attr)]
            elif type(value).__name__ == "instancemethod" and (attr in ("__repr__", "__int__")
                                                                 or not attr.startswith("_")):
                yield attr, [lambda value=value, n=n: value.__func__(blank, *[None] * n) for n in range(6)]


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_an_object_without_init_refuses_every_use(name):
    cls = CLASSES[name]
    blank = cls.__new__(cls)
    for attr, tries in uses_of(cls, blank):
        messages = []
        for use in tries:
            with pytest.raises(TypeError) as raised:
                use()
            messages.append(str(raised.value))
        # A wrong argument count is refused as such; the right one reaches self, which is refused.
        assert all("not initialised" in m or "incompatible function arguments" in m for m in messages), attr
        assert any("not initialised" in m for m in messages), (attr, messages)


@pytest.mark.parametrize(
    "cls, method, args",
    [
        (sim.SimWorld, "tick", (0.1,)),
        (robot.Drive, "update", (0.01,)),
        (robot.IMotor, "get_port", ()),
        (robot.IKinematics, "motors", ()),
    ],
)
def test_methods_of_an_object_without_init_raise(cls, method, args):
    with pytest.raises(TypeError, match="not initialised"):
        getattr(cls, method)(cls.__new__(cls), *args)


def test_init_after_new_builds_the_default_record():
    config = gainsette.GainsetteConfig.__new__(gainsette.GainsetteConfig)
    config.__init__()
    assert config.max_velocities == {} and config.vel_lpf_cfg.alpha_min == gainsette.VelLpfConfig().alpha_min


def test_a_second_init_resets_a_record_to_its_defaults():
    config = gainsette.GainsetteConfig()
    view = config.vel_lpf_cfg
    config.tune_motion = not config.tune_motion
    config.characterize_axes = ["forward"]
    config.max_bemf_speeds = {0: 100}
    view.alpha_min = 0.5
    config.__init__()
    fresh = gainsette.GainsetteConfig()
    assert config.tune_motion == fresh.tune_motion
    assert config.characterize_axes == [] and config.max_bemf_speeds is None
    assert view.alpha_min == fresh.vel_lpf_cfg.alpha_min  # the view reads the reset record


@pytest.mark.parametrize(
    "make, reinit, expected",
    [
        (lambda: sim.Pose2D(1.0, 2.0, 3.0), lambda p: p.__init__(4.0, 5.0), lambda p: (p.x, p.y, p.theta) == (4, 5, 0)),
        (lambda: sim.Pose2D(1.0, 2.0, 3.0), lambda p: p.__init__(), lambda p: (p.x, p.y, p.theta) == (0, 0, 0)),
        (lambda: robot.PidGains(1.0, 2.0, 3.0), lambda g: g.__init__(), lambda g: (g.kp, g.ki, g.kd) == (0, 0, 0)),
        (lambda: tmap.WorldMap(10.0, 20.0, [tmap.MapSegment()]), lambda m: m.__init__(),
         lambda m: (m.width_cm, m.segments) == (0, [])),
    ],
)
def test_a_second_init_of_other_records_takes_the_new_value(make, reinit, expected):
    record = make()
    reinit(record)
    assert expected(record)


def tuned_result():
    """A pipeline result whose static friction map holds an entry for each of the robot's two motors."""
    cfg = gainsette.GainsetteConfig()
    for phase in ("vel_lpf", "firmware_pid", "encoder_cal", "characterize", "velocity", "motion", "tolerances"):
        setattr(cfg, "tune_" + phase, False)
    friction = cfg.static_friction_cfg
    friction.dwell_ms, friction.start_pct, friction.max_pct = 0, 10, 10
    bot = Robot()
    return gainsette.Gainsetter(bot.drive, bot.odometry, bot.motion_pid_config).tune_all(cfg)


def is_record(value):
    return type(type(value)).__name__ == "pybind11_type"


def fields(record):
    """A record's property values by name, nested records and dicts as their own fields, the rest as
    their texts."""
    def state(value):
        if is_record(value):
            return fields(value)
        return {key: state(item) for key, item in value.items()} if isinstance(value, dict) else repr(value)
    return {attr: state(getattr(record, attr)) for klass in type(record).__mro__
            for attr, value in vars(klass).items() if type(value) is property}


def views_of(owner):
    """(path, read, view) for each record that owner hands out into its own storage, the elements of
    its dicts included: a view reads as the same object while it lives, a copy as a new one."""
    for klass in type(owner).__mro__:
        for attr, value in vars(klass).items():
            if type(value) is not property:
                continue
            try:
                read = lambda attr=attr: getattr(owner, attr)
                value = read()
            except TypeError:
                continue
            if is_record(value) and read() is value:
                yield attr, read, value
            elif isinstance(value, dict):
                for key, item in value.items():
                    if is_record(item) and read()[key] is item:
                        yield f"{attr}[{key!r}]", lambda read=read, key=key: read()[key], item


def owners_of_views():
    """Every default-built object of the modules, a simulated robot and a result with filled dicts."""
    from sim import mock
    mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
    owners = {"libvorn_mock.SimRobot": robot.SimRobot(), "tuned GainsetteResult": tuned_result()}
    for name, cls in CLASSES.items():
        try:
            owners.setdefault(name, cls())
        except TypeError:
            pass
    return owners


def reinitialise_every_view():
    """What a second __init__ of each view does: "reset" when the owner reads the record's default
    through the same view afterwards, else what went wrong."""
    outcomes = {}
    for name, owner in owners_of_views().items():
        for path, read, view in views_of(owner):
            try:
                default = fields(type(view)())
            except TypeError:
                continue  # not a record built without arguments
            try:
                view.__init__()
            except TypeError as refused:
                outcomes[f"{name}.{path}"] = f"refused: {refused}"
                continue
            reset = read() is view and fields(read()) == default
            outcomes[f"{name}.{path}"] = "reset" if reset else "cut loose"
    return outcomes


def test_a_second_init_of_a_view_resets_the_parents_record_in_place():
    folder = pathlib.Path(__file__).parent
    run = run_python(f"""
        import json, sys
        sys.path.insert(0, {str(folder)!r})
        import test_record_lifetime
        print(json.dumps(test_record_lifetime.reinitialise_every_view()))
    """)
    assert run.returncode == 0, run.stderr[-2000:]
    outcomes = json.loads(run.stdout.splitlines()[-1])
    assert {"gainsette.GainsetteConfig.motion_cfg", "gainsette.VelocityTuneResult.plant",
            "libvorn_mock.UnifiedMotionPidConfig.heading_pid", "libvorn_mock.AxisVelocityConfig.pid",
            "sim.SimWorld.map", "libvorn_mock.SimRobot.motion_pid_config",
            "gainsette.GainsetteResult.encoder_cal", "tuned GainsetteResult.static_friction[1]"} <= set(outcomes)
    assert {path: outcome for path, outcome in outcomes.items() if outcome != "reset"} == {}


def test_a_view_initialised_again_stays_a_view_of_its_parent():
    config = gainsette.GainsetteConfig()
    motion = config.motion_cfg
    motion.sample_hz = 7
    motion.__init__()
    assert config.motion_cfg.sample_hz == gainsette.MotionTuneConfig().sample_hz
    motion.sample_hz = 5
    assert config.motion_cfg.sample_hz == 5


def test_a_result_refuses_a_second_init_as_the_records_read_from_its_dicts_refer_to_its_elements():
    result = tuned_result()
    views = result.static_friction
    texts = [repr(view) for view in views.values()]
    assert len(texts) == 2
    with pytest.raises(TypeError, match="^a built GainsetteResult cannot be initialised again: the records read "
                                        "from its dicts refer to its elements$"):
        result.__init__()
    assert [repr(view) for view in views.values()] == texts and result.static_friction_ran

    blank = gainsette.GainsetteResult.__new__(gainsette.GainsetteResult)
    blank.__init__()
    with pytest.raises(TypeError, match="cannot be initialised again"):
        blank.__init__()
    with pytest.raises(TypeError, match="cannot be initialised again"):
        gainsette.GainsetteResult().__init__()


def test_nested_gains_of_a_result_read_as_copies():
    result = gainsette.VelocityTuneResult()
    result.pid.kp = 5.0
    result.ff.kV = 7.0
    assert result.pid.kp == robot.PidGains().kp
    assert result.ff.kV == gainsette.VelocityTuneResult().ff.kV


def test_nested_records_of_a_configuration_stay_views():
    config = gainsette.GainsetteConfig()
    config.velocity_cfg.sample_hz = 123
    assert config.velocity_cfg.sample_hz == 123


def test_writing_a_read_only_property_names_the_property_and_the_class():
    unnamed = []
    checked = 0
    for name, cls in CLASSES.items():
        blank = cls.__new__(cls)
        for klass in cls.__mro__:
            for attr, value in vars(klass).items():
                if type(value) is not property or value.fset is not None:
                    continue
                checked += 1
                with pytest.raises(AttributeError) as raised:
                    setattr(blank, attr, None)
                if str(raised.value) != f"property '{attr}' of '{cls.__qualname__}' object has no setter":
                    unnamed.append((name, attr, str(raised.value)))
    assert unnamed == []
    assert checked > 50


def test_a_wrongly_typed_write_names_the_field_and_the_class():
    unnamed = []
    checked = set()
    for name, owner in owners_of_views().items():
        for klass in type(owner).__mro__:
            for attr, value in vars(klass).items():
                if type(value) is not property or value.fset is None:
                    continue
                checked.add((klass, attr))
                with pytest.raises(TypeError) as raised:
                    setattr(owner, attr, object())
                if not str(raised.value).startswith(f"{klass.__qualname__}.{attr}(): incompatible function "
                                                    "arguments"):
                    unnamed.append((name, attr, str(raised.value)))
    assert unnamed == []
    assert len(checked) > 100


def test_the_named_write_error_lists_the_accepted_type():
    with pytest.raises(TypeError) as raised:
        gainsette.GainsetteConfig().tune_vel_lpf = "no"
    assert str(raised.value).startswith(
        "GainsetteConfig.tune_vel_lpf(): incompatible function arguments. The following argument types are "
        "supported:\n    1. (self: gainsette.GainsetteConfig, arg0: bool) -> None\n")
