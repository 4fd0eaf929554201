#!/usr/bin/env bash
# Builds the product wheel and the stand-in wheel from this tree, installs them
# one after the other into a fresh temporary venv and checks what a user gets:
# the product alone holds gainsette, sim and libvorn.libs/, gainsette imports
# without the stand-ins, and sim works once the stand-ins are installed beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
PY="$(.venv/bin/python -c 'import sys; print(sys._base_executable)')"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

.venv/bin/python -m pip wheel -q --no-build-isolation --no-deps -w "$work/wheels" . ./standins
"$PY" -m venv "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-index --no-deps "$work"/wheels/libvorn-[0-9]*.whl

site="$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')"
"$work/venv/bin/python" - "$site" <<'PY'
import pathlib, sys
site = pathlib.Path(sys.argv[1])
ours = sorted(p.name for p in site.iterdir() if p.name not in {"pip"} and not p.name.startswith("pip-"))
top = [n for n in ours if not n.endswith(".dist-info")]
assert [n.split(".")[0] for n in top] == ["gainsette", "libvorn", "sim"], top
assert top[1] == "libvorn.libs", top
import gainsette
gainsette.GainsetteConfig()
try:
    import sim
except ImportError as e:
    assert str(e) == "initialization failed", e
else:
    raise AssertionError("sim imported without its map package")
PY

"$work/venv/bin/python" -m pip install -q --no-index --no-deps "$work"/wheels/libvorn_standins-*.whl
"$work/venv/bin/python" - <<'PY'
import sim, libvorn_mock, gainsette
sim.mock.configure(sim.RobotConfig(), sim.SimMotorMap(), sim.WorldMap(), sim.Pose2D())
sim.mock.set_motor_command(0, 100)
sim.mock.tick(0.1)
assert sim.mock.pose().theta != 0.0
PY
# The load checks of the test suite, on the installed layout.
"$work/venv/bin/python" -m pip install -q "$(grep '^pytest==' requirements.txt)"
(cd "$work" && "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$OLDPWD/tests/python/test_loading.py")
echo "wheels: product and stand-ins install and load as expected"
