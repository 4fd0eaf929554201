"""The summary table of a tune_all result, with the simulator's truth beside what was measured."""

# The speed and acceleration units of each characterized axis.
AXIS_UNITS = {"forward": ("m/s", "m/s²"), "lateral": ("m/s", "m/s²"), "angular": ("rad/s", "rad/s²")}
# Under the table: what its "accepted" column says for each kind of row, and what its
# "simulator truth" column says.
NOTES = (
    '"accepted" says, for vel_lpf, encoder_cal, velocity and tolerances, whether the phase wrote its values;',
    'for firmware_pid, whether the tuned gains stayed in: a "no" leaves the motor its own gains, though one that had',
    "none may keep the starters kp 0.3 ki 2 kd 0;",
    "for static_friction and characterize, which only measure and never write, whether they measured the figure;",
    'for motion, whether its best trial settled cleanly, below score_constraint_breach_base: a "no" still writes its',
    "best gains, though its best trial breached a limit, stalled or timed out.",
    "The simulator truth is shown where the simulator has the figure.",
)


def yes_no(flag):
    return "yes" if flag else "no"


def off_by(measured, true):
    return f"{(measured - true) / true * 100:+.2f} %" if true else "—"


def gains(kp, ki, kd):
    return f"kp {kp:.3g} ki {ki:.3g} kd {kd:.3g}"


def quantity(value, form, unit):
    """The value with its unit; an axis of unknown units gets none."""
    return f"{value:{form}} {unit}".rstrip()


def in_run_order(results, phase, keys):
    """A phase's results by axis or parameter in the order tune_all ran them; the map sorts them by name."""
    prefix = phase + ":"
    ran = [key[len(prefix):] for key in keys if key.startswith(prefix)]
    return sorted(results.items(), key=lambda item: ran.index(item[0]))


def rows(result, keys, truth, believed, calibrated, breach_base):
    """(phase, measured, accepted, truth) for every phase that ran, in the order it ran.

    keys are the phase keys in the order tune_all sends them. believed is the encoder tick angle
    before the run, calibrated the motors' tick angles after it by port. breach_base is the motion
    score that any breach, stall or timeout reaches: a motion whose best score is still there has
    not settled cleanly.
    """
    for port, r in result.vel_lpf.items():
        figures = f"alpha {r.initial_alpha:.2f} → {r.tuned_alpha:.2f}"
        yield f"vel_lpf port {port}", figures, yes_no(r.applied), ""
    for port, r in result.static_friction.items():
        figures = f"kS +{r.ks_positive_pct} % / −{r.ks_negative_pct} %, mean {r.ks_avg_pct} %"
        yield f"static_friction port {port}", figures, yes_no(r.measured), f"kS {truth['breakaway_percent']} %"
    for port, r in result.firmware_pid.items():
        figures = f"{gains(r.kp, r.ki, r.kd)}, ISE {r.baseline_ise:.4g} → {r.tuned_ise:.4g}"
        yield f"firmware_pid port {port}", figures, yes_no(r.accepted), ""
    if result.encoder_cal_ran:
        cal = result.encoder_cal
        true = truth["ticks_to_rad"]
        figures = f"ticks_to_rad {believed:.6g} → " + ", ".join(
            f"port {port}: {t:.6g}" for port, t in calibrated.items())
        if cal.success:
            worst = max(calibrated.values(), key=lambda t: abs(t - true))
            figures += f" (worst {off_by(worst, true)})"
        else:
            figures += f" ({cal.failure_reason})"
        yield "encoder_cal", figures, yes_no(cal.success), f"ticks_to_rad {true:.6g}"
    for axis, r in in_run_order(result.characterize, "characterize", keys):
        speed, acceleration = AXIS_UNITS.get(axis, ("", ""))
        true = truth["max_velocity"].get(axis)
        figures = f"max {quantity(r.max_velocity, '.4f', speed)}"
        if true:
            figures += f" ({off_by(r.max_velocity, true)})"
        figures += (f", accel {quantity(r.acceleration, '.3g', acceleration)}, "
                    f"decel {quantity(r.deceleration, '.3g', acceleration)}")
        known = f"max {quantity(true, '.4f', speed)}" if true else ""
        yield f"characterize:{axis}", figures, yes_no(r.max_velocity > 0), known
    for axis, r in in_run_order(result.velocity, "velocity", keys):
        figures = f"{gains(r.pid.kp, r.pid.ki, r.pid.kd)}, ISE {r.baseline_ise:.4g} → {r.tuned_ise:.4g}"
        if r.plant.method.endswith("+low_dead_time_baseline"):
            figures += ", kept the baseline (no dead time)"
        yield f"velocity:{axis}", figures, yes_no(r.accepted), ""
    for name, r in in_run_order(result.motion, "motion", keys):
        figures = (f"kp {r.initial_kp:.3g} → {r.final_kp:.3g}, kd {r.initial_kd:.3g} → {r.final_kd:.3g}, "
                   f"score {r.initial_score:.3g} → {r.final_score:.3g} in {r.iterations} iterations")
        settled = r.final_score <= r.initial_score and r.final_score < breach_base
        yield f"motion:{name}", figures, yes_no(settled), ""
    if result.tolerances_ran:
        t = result.tolerances
        figures = (f"distance {t.derived_distance_tolerance_m * 1000:.1f} mm, "
                   f"angle {t.derived_angle_tolerance_rad:.4f} rad")
        yield "tolerances", figures, yes_no(t.distance_updated or t.angle_updated), ""


def summary_table(result, keys, truth, believed, calibrated, breach_base):
    """The table as lines of text, with the notes on its columns under it."""
    header = ("phase", "measured", "accepted", "simulator truth")
    table = [header] + list(rows(result, keys, truth, believed, calibrated, breach_base))
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    lines = ["  ".join(cell.ljust(w) for cell, w in zip(row, widths)).rstrip() for row in table]
    lines.insert(1, "  ".join("-" * w for w in widths))
    return lines + ["", *NOTES]
