"""What tune_all will do and roughly how long it takes: the phase keys in order and their durations.

The estimates follow the configured recordings, trials and pauses; where a phase
ends on what the robot does (a ramp that finds motion, a motion that settles),
they assume a well-behaved robot.
"""

import time

# The back-EMF check before the velocity filter phase: 300 ms at power, 100 ms stopped.
BEMF_CHECK_S = 0.4
# The wait for the motors to stop coasting before a filter recording or a
# firmware trial: 0.4 s at least, a little more on a motor still turning.
REST_WAIT_S = 0.5
# Ramp levels a static-friction direction takes before the motor moves.
FRICTION_LEVELS = 3
# A characterization trial stops accelerating at the plateau, usually within this.
PLATEAU_S = 0.5
# A motion trial's own run time, before its settle pause; turns and short moves take about this.
MOTION_TRIAL_S = 1.2
# Probes per Hooke-Jeeves iteration: kp and kd up, and often down too.
PROBES_PER_ITERATION = 3


def default_lists(lateral):
    """The axes and parameters tune_all takes when the configuration leaves its lists empty."""
    if lateral:
        return ["forward", "lateral", "angular"], ["vx", "vy", "wz"], ["distance", "lateral", "heading"]
    return ["forward", "angular"], ["vx", "wz"], ["distance", "heading"]


def phase_keys(cfg, lateral):
    """The confirm keys in the order tune_all sends them, if every phase finds something to do."""
    characterize, velocity, motion = default_lists(lateral)
    steps = [
        (cfg.tune_vel_lpf, ["vel_lpf"]),
        (cfg.tune_static_friction, ["static_friction"]),
        (cfg.tune_firmware_pid, ["firmware_pid"]),
        (cfg.tune_encoder_cal, ["encoder_cal"]),
        (cfg.tune_characterize, ["characterize:" + a for a in list(cfg.characterize_axes) or characterize]),
        (cfg.tune_velocity, ["velocity:" + a for a in list(cfg.velocity_axes) or velocity]),
        (cfg.tune_motion, ["motion:" + p for p in list(cfg.motion_params) or motion]),
        (cfg.tune_tolerances and cfg.tune_motion, ["tolerances"]),
    ]
    return [key for enabled, keys in steps if enabled for key in keys]


def estimated_seconds(key, cfg, motors):
    """Roughly how long the phase that follows this key takes."""
    phase = key.split(":")[0]
    if phase == "vel_lpf":
        return BEMF_CHECK_S + motors * (REST_WAIT_S + cfg.vel_lpf_cfg.measure_duration_s)
    if phase == "static_friction":
        c = cfg.static_friction_cfg
        level_s = (c.dwell_ms + 5 * c.samples_per_step) / 1000
        return motors * (0.4 + 2 * FRICTION_LEVELS * level_s)
    if phase == "firmware_pid":
        # All motors at once: three plant steps with a 1 s coast, then three
        # baseline and three tuned validation steps, each with a 300 ms pause
        # and the wait for rest.
        step = cfg.firmware_pid_cfg.step_duration_s
        return 3 * (step + 1.3 + REST_WAIT_S) + 6 * (step + 0.3 + REST_WAIT_S)
    if phase == "encoder_cal":
        c = cfg.encoder_cal_cfg
        return 0.3 + abs(c.total_angle_rad / c.angular_velocity_rad_s) + c.settle_s
    if phase == "characterize":
        c = cfg.characterize_cfg
        # The coast-down always runs its whole timeout.
        return c.trials * (0.05 + min(c.accel_timeout, PLATEAU_S) + c.decel_timeout + 0.5) + 1.0
    if phase == "velocity":
        # Baseline and tuned steps, 300 ms after each, 500 ms after the axis.
        return 2 * (cfg.velocity_cfg.step_duration_s + 0.3) + 0.5
    if phase == "motion":
        c = cfg.motion_cfg
        trials = 1 + PROBES_PER_ITERATION * c.max_iterations
        return trials * (0.05 + MOTION_TRIAL_S + c.settle_s) + 0.5
    return 0.0


class Progress:
    """The confirm callback: prints each key with the time since the start and an estimate of what is left."""

    def __init__(self, keys, estimate, out=print):
        self._keys = list(keys)
        self._estimate = estimate
        self._out = out
        self._started = time.monotonic()
        self._next = 0

    def __call__(self, key):
        # An exception here would end tune_all, so an unplanned key only loses its estimate.
        elapsed = time.monotonic() - self._started
        if key in self._keys[self._next:]:
            self._next = self._keys.index(key, self._next) + 1
            left = sum(self._estimate(k) for k in self._keys[self._next - 1:])
            step = f"{self._next:2d}/{len(self._keys)}"
            self._out(f"[{elapsed:6.1f} s] {step}  {key:<22} about {left:4.0f} s left")
        else:
            self._out(f"[{elapsed:6.1f} s]    ?   {key}")
