"""scripts/setup.sh takes the first complete Python 3.13 (on PATH, then pyenv's), completes a python3.13
that lacks its C headers or its ensurepip from Debian's packages, says so when they do not complete it,
remakes a venv that a stopped run left, and on a second run makes nothing anew. It runs
from a copy, against interpreters of the test's making and with apt-get, sudo and dpkg-query replaced,
on a PATH of the test's own, so nothing on the machine changes or takes part."""

import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Answers the set-up's probes from the files beside its bin/ (version, include/Python.h, ensurepip).
# `-m venv` links .venv/bin/python to it, as venv does, and marks the venv's pip; pip install marks
# the pins as met.
FAKE_PYTHON = """#!/bin/bash
home="$(dirname "$(dirname "$(readlink -f "$0")")")"
venv="$(dirname "$(dirname "$0")")"
case "$*" in
  *version_info*) [ "$(cat "$home/version")" = 3.13 ] ;;
  *sysconfig*) echo "$home/include" ;;
  *ensurepip*) [ -e "$home/ensurepip" ] ;;
  "-m venv .venv") mkdir -p .venv/bin && ln -s "$home/bin/python3.13" .venv/bin/python && touch .venv/pip ;;
  "-m pip --version") [ -e "$venv/pip" ] ;;
  "-m pip install"*) [ -e "$venv/pip" ] && touch "$venv/pins" ;;
  *pins_met.py*) [ -e "$venv/pins" ] ;;
esac
"""
# Records its arguments and, unless the test says the packages do not help, installs the parts into
# the python3.13 on PATH, as Debian's would.
FAKE_APT_GET = """#!/bin/bash
echo "$*" >> "$FAKE/apt.log"
[ "$1" = install ] && [ -z "$APT_HELPS_NOT" ] || exit 0
for pkg in "$@"; do
  case "$pkg" in
    python3.13) cp "$FAKE/python" "$FAKE/bin/python3.13" && echo 3.13 > "$FAKE/version" ;;
    python3.13-dev) mkdir -p "$FAKE/include" && touch "$FAKE/include/Python.h" ;;
    python3.13-venv) touch "$FAKE/ensurepip" ;;
  esac
done
"""
STUBS = {
    "apt-get": FAKE_APT_GET,
    "dpkg-query": "#!/bin/sh\necho 'install ok installed'\n",
    "sudo": '#!/bin/sh\nexec "$@"\n',
}
# What the script and the fakes run besides them, linked into the test's PATH.
TOOLS = ["cat", "cp", "dirname", "grep", "id", "ln", "mkdir", "readlink", "rm", "touch"]


def write_executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)


def add_python(home, version="3.13", headers=True, ensurepip=True):
    write_executable(home / "bin" / "python3.13", FAKE_PYTHON)
    (home / "version").write_text(version)
    if headers:
        (home / "include").mkdir()
        (home / "include" / "Python.h").touch()
    if ensurepip:
        (home / "ensurepip").touch()


def make_machine(tmp_path, on_path=None, pyenv=None):
    """A repo with a copy of setup.sh; a python3.13 on PATH made by add_python(**on_path) unless
    on_path is None, and without a pyenv command unless pyenv maps version folders to such keywords."""
    fake = tmp_path / "fake"
    for name, text in STUBS.items():
        write_executable(fake / "bin" / name, text)
    (fake / "tools").mkdir()
    for tool in TOOLS:
        (fake / "tools" / tool).symlink_to(shutil.which(tool))
    write_executable(fake / "python", FAKE_PYTHON)  # what apt-get's python3.13 puts on PATH
    if on_path is not None:
        add_python(fake, **on_path)
    if pyenv is not None:
        write_executable(fake / "bin" / "pyenv", '#!/bin/sh\necho "$FAKE/pyenv"\n')  # as `pyenv root`
        for name, kwargs in pyenv.items():
            add_python(fake / "pyenv" / "versions" / name, **kwargs)
    (tmp_path / "repo" / "scripts").mkdir(parents=True)
    shutil.copy(ROOT / "scripts" / "setup.sh", tmp_path / "repo" / "scripts")


def run_setup(tmp_path, apt_helps=True):
    """The run's result and the package lists of its apt-get install calls."""
    fake = tmp_path / "fake"
    env = {"PATH": f"{fake / 'bin'}:{fake / 'tools'}", "FAKE": str(fake), "HOME": str(tmp_path)}
    if not apt_helps:
        env["APT_HELPS_NOT"] = "1"
    done = subprocess.run([shutil.which("bash"), str(tmp_path / "repo" / "scripts" / "setup.sh")],
                          env=env, capture_output=True, text=True, timeout=60)
    log = fake / "apt.log"
    calls = [line.split() for line in log.read_text().splitlines()] if log.exists() else []
    log.unlink(missing_ok=True)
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
    make_machine(tmp_path, on_path=dict(headers=has_headers, ensurepip=has_ensurepip))
    done, installs = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    assert installs == installed
    assert (tmp_path / "repo" / ".venv" / "bin" / "python").exists()


@pytest.mark.parametrize("has_headers, has_ensurepip, package, missing", [
    (False, True, "python3.13-dev", "C headers (Python.h)"),
    (True, False, "python3.13-venv", "ensurepip, which venv needs"),
])
def test_a_python_that_debians_packages_do_not_complete_is_named(tmp_path, has_headers, has_ensurepip,
                                                                 package, missing):
    make_machine(tmp_path, on_path=dict(headers=has_headers, ensurepip=has_ensurepip))
    done, installs = run_setup(tmp_path, apt_helps=False)
    assert (done.returncode, installs) == (1, [[package]])
    assert done.stderr == f"setup: {tmp_path / 'fake' / 'bin' / 'python3.13'} has no {missing}\n"
    assert not (tmp_path / "repo" / ".venv").exists()


ALL_PARTS = ["python3.13", "python3.13-dev", "python3.13-venv"]
NO_ENSUREPIP = dict(ensurepip=False)
PY_312 = dict(version="3.12")


# taken: the home of the python the venv is made from, within the fake folder.
@pytest.mark.parametrize("on_path, pyenv, installed, taken", [
    (None, {"3.13.0": NO_ENSUREPIP, "3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (None, {"3.13.0": dict(headers=False), "3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (NO_ENSUREPIP, {"3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (PY_312, {"3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    # Debian's python3.13 is the one its packages complete; a pyenv build they cannot.
    (PY_312, None, [ALL_PARTS], "."),
    (None, {"3.13.0": NO_ENSUREPIP}, [ALL_PARTS], "."),
])
def test_the_first_complete_313_is_taken_before_debian_is_asked(tmp_path, on_path, pyenv, installed, taken):
    make_machine(tmp_path, on_path, pyenv)
    done, installs = run_setup(tmp_path)
    assert (done.returncode, installs) == (0, installed), done.stderr
    python = tmp_path / "fake" / taken / "bin" / "python3.13"
    assert f"setup: creating .venv from {python}\n" in done.stdout
    assert (tmp_path / "repo" / ".venv" / "bin" / "python").resolve() == python.resolve()


@pytest.mark.parametrize("on_path, pyenv", [
    (PY_312, None),
    (None, {"3.13.0": NO_ENSUREPIP}),
])
def test_no_313_that_debian_cannot_bring_is_taken(tmp_path, on_path, pyenv):
    make_machine(tmp_path, on_path, pyenv)
    done, installs = run_setup(tmp_path, apt_helps=False)
    assert (done.returncode, installs) == (1, [ALL_PARTS])
    assert done.stderr == "setup: no working Python 3.13 found or installable\n"
    assert not (tmp_path / "repo" / ".venv").exists()


# A run stopped inside venv, before or after it installed pip, or inside rm -rf .venv.
@pytest.mark.parametrize("with_pip", [False, True])
def test_a_venv_that_a_stopped_run_left_is_made_anew(tmp_path, with_pip):
    make_machine(tmp_path, on_path={})
    venv = tmp_path / "repo" / ".venv"
    (venv / "bin").mkdir(parents=True)
    (venv / "bin" / "python").symlink_to(tmp_path / "fake" / "bin" / "python3.13")
    if with_pip:
        (venv / "pip").touch()
    done, _ = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    assert "setup: creating .venv from" in done.stdout
    assert (venv / "pins").exists()


@pytest.mark.parametrize("on_path, pyenv", [
    ({}, None),
    (PY_312, {"3.13.1": {}}),
])
def test_a_second_run_makes_nothing_anew(tmp_path, on_path, pyenv):
    make_machine(tmp_path, on_path, pyenv)
    first, _ = run_setup(tmp_path)
    assert first.returncode == 0, first.stderr
    assert "setup: installing pinned PyPI packages" in first.stdout
    second, installs = run_setup(tmp_path)
    assert (second.returncode, second.stdout, installs) == (0, "", [])
