"""scripts/setup.sh takes the first complete Python 3.13 (every python3.13 on PATH, pyenv's, then
Debian's), names each it passes over and why, completes Debian's from its packages, says so when they
do not complete it, remakes a venv that a stopped run left (also one stopped inside pip install),
makes a kept venv whose pip cannot install anew once, waits for a set-up already running, and on a
second run makes nothing anew. It runs from a copy, against interpreters of the test's making and
with apt-get, sudo and dpkg-query replaced, on a PATH of the test's own, so nothing on the machine
changes or takes part."""

import os
import pathlib
import shutil
import signal
import subprocess
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Answers the set-up's probe from the files beside its bin/ (version, include/Python.h, ensurepip),
# or hangs, or fails as a version manager's shim without that version does. `-m venv` links
# .venv/bin/python to it, as venv does, and marks the venv's pip. pip install writes the packages'
# metadata (what pins_met.py reads) before their programs, and may be told to die in between.
FAKE_PYTHON = """#!/bin/bash
home="$(dirname "$(dirname "$(readlink -f "$0")")")"
venv="$(dirname "$(dirname "$0")")"
[ ! -e "$home/hangs" ] || exec sleep 600
[ ! -e "$home/fails" ] || exit 127
case "$*" in
  *version_info*)
    version="$(cat "$home/version")"
    [ "$version" = 3.13 ] || { echo "$version"; exit; }
    [ -e "$home/include/Python.h" ] || version+=" headers"
    [ -e "$home/ensurepip" ] || version+=" ensurepip"
    echo "$version" ;;
  "-m venv .venv")
    if [ -e "$FAKE/venv-waits" ]; then
      touch "$FAKE/in-venv"
      while [ ! -e "$FAKE/go" ]; do sleep 0.05; done
    fi
    mkdir -p .venv/bin && ln -s "$home/bin/python3.13" .venv/bin/python && touch .venv/pip ;;
  "-m pip --version") [ -e "$venv/pip" ] ;;
  "-m pip install"*)
    [ -e "$venv/pip" ] && [ ! -e "$venv/pip-broken" ] && [ ! -e "$FAKE/no-index" ] || exit 1
    touch "$venv/pins"
    case "$(cat "$FAKE/pip-dies" 2>/dev/null)" in
      pip) rm "$FAKE/pip-dies"; kill -9 $$ ;;
      set-up) rm "$FAKE/pip-dies"; kill -9 $PPID $$ ;;
    esac
    touch "$venv/bin/cmake" ;;
  *pins_met.py*) [ -e "$venv/pins" ] ;;
esac
"""
# Records its arguments and, unless the test says the packages do not help, installs the parts into
# Debian's python3.13.
FAKE_APT_GET = """#!/bin/bash
echo "$*" >> "$FAKE/apt.log"
[ "$1" = install ] && [ -z "$APT_HELPS_NOT" ] || exit 0
for pkg in "$@"; do
  case "$pkg" in
    python3.13) mkdir -p "$FAKE/usr/bin" && cp "$FAKE/python" "$FAKE/usr/bin/python3.13" &&
                echo 3.13 > "$FAKE/usr/version" && rm -f "$FAKE/usr/hangs" "$FAKE/usr/fails" ;;
    python3.13-dev) mkdir -p "$FAKE/usr/include" && touch "$FAKE/usr/include/Python.h" ;;
    python3.13-venv) touch "$FAKE/usr/ensurepip" ;;
  esac
done
"""
# `pyenv root`, or a pyenv that hangs.
FAKE_PYENV = '#!/bin/sh\n[ ! -e "$FAKE/pyenv-hangs" ] || exec sleep 600\necho "$FAKE/pyenv"\n'
STUBS = {
    "apt-get": FAKE_APT_GET,
    "dpkg-query": "#!/bin/sh\necho 'install ok installed'\n",
    "sudo": '#!/bin/sh\nexec "$@"\n',
}
# What the script and the fakes run besides them, linked into the test's PATH.
TOOLS = ["cat", "cp", "dirname", "flock", "grep", "id", "ln", "mkdir", "readlink", "rm", "sha256sum",
         "sleep", "timeout", "touch"]
PROBE_SECONDS = 1


def write_executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)


def add_python(home, version="3.13", headers=True, ensurepip=True, hangs=False, fails=False):
    write_executable(home / "bin" / "python3.13", FAKE_PYTHON)
    (home / "version").write_text(version)
    if headers:
        (home / "include").mkdir()
        (home / "include" / "Python.h").touch()
    for name, present in (("ensurepip", ensurepip), ("hangs", hangs), ("fails", fails)):
        if present:
            (home / name).touch()


def make_machine(tmp_path, debian=None, path=(), pyenv=None, debian_on_path=True):
    """A repo with a copy of setup.sh. Debian's python3.13 in fake/usr, made by add_python(**debian)
    unless debian is None; one more python3.13 on PATH before it for each keywords of path, in
    fake/path<i>; and no pyenv command unless pyenv maps version folders to such keywords."""
    fake = tmp_path / "fake"
    for name, text in STUBS.items():
        write_executable(fake / "bin" / name, text)
    (fake / "tools").mkdir()
    for tool in TOOLS:
        (fake / "tools" / tool).symlink_to(shutil.which(tool))
    write_executable(fake / "python", FAKE_PYTHON)  # what apt-get's python3.13 installs
    if debian is not None:
        add_python(fake / "usr", **debian)
    homes = [fake / f"path{index}" for index in range(len(path))]
    for home, kwargs in zip(homes, path):
        add_python(home, **kwargs)
    if pyenv is not None:
        write_executable(fake / "bin" / "pyenv", FAKE_PYENV)
        for name, kwargs in pyenv.items():
            add_python(fake / "pyenv" / "versions" / name, **kwargs)
    path_dirs = [fake / "bin", *(home / "bin" for home in homes)]
    if debian_on_path:
        path_dirs.append(fake / "usr" / "bin")
    (fake / "PATH").write_text(":".join(map(str, [*path_dirs, fake / "tools"])))
    (tmp_path / "repo" / "scripts").mkdir(parents=True)
    shutil.copy(ROOT / "scripts" / "setup.sh", tmp_path / "repo" / "scripts")
    (tmp_path / "repo" / "requirements.txt").write_text("pybind11==2.13.6\n")


def start_setup(tmp_path, apt_helps=True):
    fake = tmp_path / "fake"
    env = {"PATH": (fake / "PATH").read_text(), "FAKE": str(fake), "HOME": str(tmp_path),
           "SETUP_DEBIAN_PYTHON": str(fake / "usr" / "bin" / "python3.13"),
           "SETUP_PROBE_SECONDS": str(PROBE_SECONDS)}
    if not apt_helps:
        env["APT_HELPS_NOT"] = "1"
    return subprocess.Popen([shutil.which("bash"), str(tmp_path / "repo" / "scripts" / "setup.sh")],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True)


def stop(process):
    """Ends the set-up and whatever it started, a probe that hangs included."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
    process.communicate()


def run_setup(tmp_path, apt_helps=True):
    """The run's result and the package lists of its apt-get install calls."""
    process = start_setup(tmp_path, apt_helps)
    try:
        stdout, stderr = process.communicate(timeout=60)
    finally:
        stop(process)
    done = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
    log = tmp_path / "fake" / "apt.log"
    calls = [line.split() for line in log.read_text().splitlines()] if log.exists() else []
    log.unlink(missing_ok=True)
    installs = [[word for word in call[1:] if not word.startswith("-")]
                for call in calls if call[0] == "install"]
    return done, installs


def python_of(tmp_path, home):
    return tmp_path / "fake" / home / "bin" / "python3.13"


def venv_python(tmp_path):
    return (tmp_path / "repo" / ".venv" / "bin" / "python").resolve()


@pytest.mark.parametrize("has_headers, has_ensurepip, installed", [
    (True, True, []),
    (False, True, [["python3.13-dev"]]),
    (True, False, [["python3.13-venv"]]),
    (False, False, [["python3.13-dev", "python3.13-venv"]]),
])
def test_what_debians_python_lacks_is_installed(tmp_path, has_headers, has_ensurepip, installed):
    make_machine(tmp_path, debian=dict(headers=has_headers, ensurepip=has_ensurepip))
    done, installs = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    assert installs == installed
    assert venv_python(tmp_path) == python_of(tmp_path, "usr")


@pytest.mark.parametrize("has_headers, has_ensurepip, package, missing", [
    (False, True, "python3.13-dev", "C headers (Python.h)"),
    (True, False, "python3.13-venv", "ensurepip, which venv needs"),
])
def test_a_python_that_debians_packages_do_not_complete_is_named(tmp_path, has_headers, has_ensurepip,
                                                                 package, missing):
    make_machine(tmp_path, debian=dict(headers=has_headers, ensurepip=has_ensurepip))
    done, installs = run_setup(tmp_path, apt_helps=False)
    assert (done.returncode, installs) == (1, [[package]])
    assert done.stderr == f"setup: {python_of(tmp_path, 'usr')} has no {missing}\n"
    assert not (tmp_path / "repo" / ".venv").exists()


ALL_PARTS = ["python3.13", "python3.13-dev", "python3.13-venv"]
NO_ENSUREPIP = dict(ensurepip=False)
PY_312 = dict(version="3.12")
HANGS = dict(hangs=True)
SHIM = dict(fails=True)  # a version manager's shim whose global version is another


# taken: the home of the python the venv is made from, within the fake folder.
@pytest.mark.parametrize("debian, path, pyenv, installed, taken", [
    (None, [], {"3.13.0": NO_ENSUREPIP, "3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (None, [], {"3.13.0": dict(headers=False), "3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (None, [NO_ENSUREPIP], {"3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (PY_312, [], {"3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (None, [HANGS], {"3.13.1": {}}, [], "pyenv/versions/3.13.1"),
    (None, [SHIM, HANGS, {}], None, [], "path2"),
    (NO_ENSUREPIP, [{}], None, [], "path0"),
    # Debian's python3.13 is the one its packages complete; a pyenv build they cannot.
    (PY_312, [], None, [ALL_PARTS], "usr"),
    (None, [], {"3.13.0": NO_ENSUREPIP}, [ALL_PARTS], "usr"),
    (None, [SHIM], None, [ALL_PARTS], "usr"),
    (dict(headers=False), [SHIM, PY_312], None, [["python3.13-dev"]], "usr"),
])
def test_the_first_complete_313_is_taken_before_debian_is_asked(tmp_path, debian, path, pyenv,
                                                                installed, taken):
    make_machine(tmp_path, debian, path, pyenv)
    done, installs = run_setup(tmp_path)
    assert (done.returncode, installs) == (0, installed), done.stderr
    assert f"setup: creating .venv from {python_of(tmp_path, taken)}\n" in done.stdout
    assert venv_python(tmp_path) == python_of(tmp_path, taken)


@pytest.mark.parametrize("python, why", [
    (PY_312, "is 3.12, not 3.13"),
    (dict(headers=False), "has no C headers (Python.h)"),
    (NO_ENSUREPIP, "has no ensurepip, which venv needs"),
    (dict(headers=False, ensurepip=False),
     "has no C headers (Python.h) and no ensurepip, which venv needs"),
    (HANGS, f"did not answer within {PROBE_SECONDS} s"),
    (SHIM, "did not run"),
])
def test_each_python_passed_over_is_named_with_why(tmp_path, python, why):
    make_machine(tmp_path, debian={}, path=[python])
    done, _ = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[:2] == [f"setup: skipping {python_of(tmp_path, 'path0')}: {why}",
                                            f"setup: creating .venv from {python_of(tmp_path, 'usr')}"]


def test_a_pyenv_that_does_not_answer_is_passed_over(tmp_path):
    make_machine(tmp_path, debian={}, pyenv={"3.13.1": {}})
    (tmp_path / "fake" / "pyenv-hangs").touch()
    started = time.monotonic()
    done, _ = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    assert time.monotonic() - started < 30
    assert done.stdout.startswith(
        f"setup: skipping pyenv: `pyenv root` failed or did not answer within {PROBE_SECONDS} s\n")
    assert venv_python(tmp_path) == python_of(tmp_path, "usr")


# Debian's python3.13 found after its packages installed it, behind a failing shim, also when PATH
# does not hold /usr/bin.
def test_debians_python_is_looked_at_where_debian_puts_it(tmp_path):
    make_machine(tmp_path, path=[SHIM], debian_on_path=False)
    done, installs = run_setup(tmp_path)
    assert (done.returncode, installs) == (0, [ALL_PARTS]), done.stderr
    assert venv_python(tmp_path) == python_of(tmp_path, "usr")


@pytest.mark.parametrize("debian, pyenv", [
    (PY_312, None),
    (None, {"3.13.0": NO_ENSUREPIP}),
])
def test_no_313_that_debian_cannot_bring_is_taken(tmp_path, debian, pyenv):
    make_machine(tmp_path, debian, pyenv=pyenv)
    done, installs = run_setup(tmp_path, apt_helps=False)
    assert (done.returncode, installs) == (1, [ALL_PARTS])
    assert done.stderr == "setup: no working Python 3.13 found or installable\n"
    assert not (tmp_path / "repo" / ".venv").exists()


# A run stopped inside venv, before or after it installed pip, or inside rm -rf .venv.
@pytest.mark.parametrize("with_pip", [False, True])
def test_a_venv_that_a_stopped_run_left_is_made_anew(tmp_path, with_pip):
    make_machine(tmp_path, debian={})
    venv = tmp_path / "repo" / ".venv"
    (venv / "bin").mkdir(parents=True)
    (venv / "bin" / "python").symlink_to(python_of(tmp_path, "usr"))
    if with_pip:
        (venv / "pip").touch()
    done, _ = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    assert "setup: creating .venv from" in done.stdout
    assert (venv / "pins").exists()


# pip is killed, alone or with the set-up, after it wrote the packages' metadata and before their
# programs: the metadata says installed, so only the set-up's own mark can tell.
@pytest.mark.parametrize("killed", ["pip", "set-up"])
def test_an_install_stopped_inside_pip_is_done_again(tmp_path, killed):
    make_machine(tmp_path, debian={})
    (tmp_path / "fake" / "pip-dies").write_text(killed)
    stopped, _ = run_setup(tmp_path)
    assert stopped.returncode != 0
    venv = tmp_path / "repo" / ".venv"
    assert (venv / "pins").exists() and not (venv / "bin" / "cmake").exists()
    again, _ = run_setup(tmp_path)
    assert again.returncode == 0, again.stderr
    assert "setup: creating .venv from" in again.stdout
    assert "setup: installing pinned PyPI packages" in again.stdout
    assert (venv / "bin" / "cmake").exists()
    assert run_setup(tmp_path)[0].stdout == ""


def break_pip(tmp_path):
    (tmp_path / "repo" / ".venv" / "pip-broken").touch()
    (tmp_path / "repo" / ".venv" / "pins").unlink()


def change_pins(tmp_path):
    (tmp_path / "repo" / "requirements.txt").write_text("pybind11==2.13.7\n")


# Between two runs: what changed, and what the second run then says it did.
@pytest.mark.parametrize("change, says", [
    (break_pip, ["setup: installing pinned PyPI packages",
                 "setup: the kept .venv could not install them; making it anew",
                 "setup: creating .venv from {python}",
                 "setup: installing pinned PyPI packages"]),
    (change_pins, ["setup: creating .venv from {python}",
                   "setup: installing pinned PyPI packages"]),
])
def test_a_kept_venv_that_cannot_meet_the_pins_is_made_anew(tmp_path, change, says):
    make_machine(tmp_path, debian={})
    assert run_setup(tmp_path)[0].returncode == 0
    change(tmp_path)
    done, _ = run_setup(tmp_path)
    assert done.returncode == 0, done.stderr
    python = python_of(tmp_path, "usr")
    assert done.stdout.splitlines() == [line.format(python=python) for line in says]
    assert run_setup(tmp_path)[0].stdout == ""


def test_a_kept_venv_is_made_anew_once_when_no_install_succeeds(tmp_path):
    make_machine(tmp_path, debian={})
    assert run_setup(tmp_path)[0].returncode == 0
    break_pip(tmp_path)
    (tmp_path / "fake" / "no-index").touch()
    done, _ = run_setup(tmp_path)
    assert done.returncode == 1
    assert done.stdout.count("setup: creating .venv from") == 1
    assert done.stderr == "setup: could not install the PyPI packages of requirements.txt\n"


def test_a_second_set_up_at_once_waits_for_the_first(tmp_path):
    make_machine(tmp_path, debian={})
    fake = tmp_path / "fake"
    (fake / "venv-waits").touch()
    first = start_setup(tmp_path)
    try:
        deadline = time.monotonic() + 30
        while not (fake / "in-venv").exists():
            assert time.monotonic() < deadline and first.poll() is None, first.stderr
            time.sleep(0.05)
        second = start_setup(tmp_path)
        try:
            assert second.stdout.readline() == "setup: waiting for another set-up of this clone to finish\n"
            (fake / "go").touch()
            assert first.wait(timeout=30) == 0
            rest, errors = second.communicate(timeout=30)
            assert (second.returncode, rest, errors) == (0, "", "")
        finally:
            stop(second)
    finally:
        stop(first)


@pytest.mark.parametrize("debian, pyenv", [
    ({}, None),
    (PY_312, {"3.13.1": {}}),
])
def test_a_second_run_makes_nothing_anew(tmp_path, debian, pyenv):
    make_machine(tmp_path, debian, pyenv=pyenv)
    first, _ = run_setup(tmp_path)
    assert first.returncode == 0, first.stderr
    assert "setup: installing pinned PyPI packages" in first.stdout
    second, installs = run_setup(tmp_path)
    assert (second.returncode, second.stdout, installs) == (0, "", [])
