#!/usr/bin/env bash
# Installs what the build needs and is missing: Debian packages, a Python 3.13
# venv at .venv/ and the pinned PyPI packages. A second run only checks.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(g++ libspdlog-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev)

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

# Each probe runs the interpreter: a name or a pyenv folder may not tell its version.
is_313() {
  "$1" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 13))' >/dev/null 2>&1
}

# Debian ships an interpreter's C headers and its ensurepip (which venv needs,
# here and in check_wheels.sh) apart from it, in python3.13-dev and -venv.
has_headers() {
  local include
  include="$("$1" -c 'import sysconfig; print(sysconfig.get_paths()["include"])' 2>/dev/null)" &&
    [ -f "$include/Python.h" ]
}
has_venv() {
  "$1" -c 'import ensurepip, venv' >/dev/null 2>&1
}

candidates() {
  command -v python3.13 || true
  if command -v pyenv >/dev/null 2>&1; then
    printf '%s\n' "$(pyenv root)"/versions/3.13.*/bin/python3.13
  fi
}
# The first complete 3.13, else the python3.13 on PATH if it is 3.13: Debian's
# packages can complete only Debian's own interpreter.
find_python() {
  local candidate
  while IFS= read -r candidate; do
    if [ -x "$candidate" ] && is_313 "$candidate" && has_headers "$candidate" && has_venv "$candidate"; then
      echo "$candidate"; return
    fi
  done < <(candidates)
  candidate="$(command -v python3.13)" && is_313 "$candidate" && echo "$candidate"
}

PYTHON="$(find_python || true)"
if [ -z "$PYTHON" ]; then
  missing+=(python3.13 python3.13-dev python3.13-venv)
else
  has_headers "$PYTHON" || missing+=(python3.13-dev)
  has_venv "$PYTHON" || missing+=(python3.13-venv)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if ! { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"; }; then
    echo "setup: could not install Debian packages: ${missing[*]}" >&2
    exit 1
  fi
  [ -n "$PYTHON" ] || PYTHON="$(find_python || true)"
fi
if [ -z "$PYTHON" ]; then
  echo "setup: no working Python 3.13 found or installable" >&2
  exit 1
fi
# Debian's packages complete only Debian's own interpreter; another may still lack them.
require() {
  "$1" "$PYTHON" || { echo "setup: $PYTHON has no $2" >&2; exit 1; }
}
require has_headers "C headers (Python.h)"
require has_venv "ensurepip, which venv needs"

# A run stopped inside venv or rm can leave a python, even a pip, that looks whole:
# only a venv that venv finished carries the mark.
VENV_MADE=.venv/.made-by-setup
if ! { [ -e "$VENV_MADE" ] && is_313 .venv/bin/python && .venv/bin/python -m pip --version >/dev/null 2>&1; }
then
  echo "setup: creating .venv from $PYTHON"
  rm -f "$VENV_MADE"
  rm -rf .venv
  "$PYTHON" -m venv .venv
  touch "$VENV_MADE"
fi

# pip check is quick; install only when a pin is not met.
if ! .venv/bin/python scripts/pins_met.py requirements.txt; then
  echo "setup: installing pinned PyPI packages"
  if ! .venv/bin/python -m pip install -q --disable-pip-version-check -r requirements.txt; then
    echo "setup: could not install the PyPI packages of requirements.txt" >&2
    exit 1
  fi
fi
