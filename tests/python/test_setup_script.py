"""scripts/setup.sh completes a python3.13 that lacks its C headers or its ensurepip from Debian's
packages, and says so when they do not complete it. It runs from a copy, against a python3.13 of
the test's making and with apt-get, sudo and dpkg-query replaced, so nothing on the machine changes."""

import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Answers the set-up's probes from what exists under $FAKE; `-m venv` makes a venv whose python
# says yes to everything, so the run ends there.
FAKE_PYTHON = """#!/bin/bash
case "$*" in
  *sysconfig*) echo "$FAKE/include" ;;
  *ensurepip*) [ -e "$FAKE/ensurepip" ] ;;
  "-m venv .venv") mkdir -p .venv/bin && echo '#!/bin/sh' > .venv/bin/python && chmod +x .venv/bin/python ;;
esac
"""
# Records its arguments and, unless the test says the packages do not help, installs the parts.
FAKE_APT_GET = """#!/bin/bash
echo "$*" >> "$FAKE/apt.log"
[ "$1" = install ] && [ -z "$APT_HELPS_NOT" ] || exit 0
for pkg in "$@"; do
  case "$pkg" in
    python3.13-dev) mkdir -p "$FAKE/include" && touch "$FAKE/include/Python.h" ;;
    python3.13-venv) touch "$FAKE/ensurepip" ;;
  esac
done
"""
STUBS = {
    "python3.13": FAKE_PYTHON,
    "apt-get": FAKE_APT_GET,
    "dpkg-query": "#!/bin/sh\necho 'install ok installed'\n",
    "sudo": '#!/bin/sh\nexec "$@"\n',
}


def run_setup(tmp_path, has_headers, has_ensurepip, apt_helps=True):
    fake = tmp_path / "fake"
    (fake / "bin").mkdir(parents=True)
    for name, text in STUBS.items():
        (fake / "bin" / name).write_text(text)
        (fake / "bin" / name).chmod(0o755)
    if has_headers:
        (fake / "include").mkdir()
        (fake / "include" / "Python.h").touch()
    if has_ensurepip:
        (fake / "ensurepip").touch()
    (tmp_path / "repo" / "scripts").mkdir(parents=True)
    shutil.copy(ROOT / "scripts" / "setup.sh", tmp_path / "repo" / "scripts")
    env = {"PATH": f"{fake / 'bin'}:/usr/bin:/bin", "FAKE": str(fake), "HOME": str(tmp_path)}
    if not apt_helps:
        env["APT_HELPS_NOT"] = "1"
    done = subprocess.run(["bash", str(tmp_path / "repo" / "scripts" / "setup.sh")], env=env,
                          capture_output=True, text=True, timeout=60)
    log = fake / "apt.log"
    calls = [line.split() for line in log.read_text().splitlines()] if log.exists() else []
    installs = [[word for word in call[1:] if not word.startswith("-")]
                for call in calls if call[0] == "install"]
    return done, installs


@pytest.mark.parametrize("has_headers, has_ensurepip, installed", [
    (True, True, []),
    (False, True, [["python3.13-dev"]]),
    (True, False, [["python3.13-venv"]]),
    (False, False, [["python3.13-dev", "python3.13-venv"]]),
])
def test_what_the_python_lacks_is_installed(tmp_path, has_headers, has_ensurepip, installed):
    done, installs = run_setup(tmp_path, has_headers, has_ensurepip)
    assert done.returncode == 0, done.stderr
    assert installs == installed
    assert (tmp_path / "repo" / ".venv" / "bin" / "python").exists()


@pytest.mark.parametrize("has_headers, has_ensurepip, package, missing", [
    (False, True, "python3.13-dev", "C headers (Python.h)"),
    (True, False, "python3.13-venv", "ensurepip, which venv needs"),
])
def test_a_python_that_debians_packages_do_not_complete_is_named(tmp_path, has_headers, has_ensurepip,
                                                                 package, missing):
    done, installs = run_setup(tmp_path, has_headers, has_ensurepip, apt_helps=False)
    assert (done.returncode, installs) == (1, [[package]])
    assert done.stderr == f"setup: {tmp_path / 'fake' / 'bin' / 'python3.13'} has no {missing}\n"
    assert not (tmp_path / "repo" / ".venv").exists()
