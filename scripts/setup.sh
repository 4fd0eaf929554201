#!/usr/bin/env bash
# Installs what the build needs and is missing: Debian packages, a Python 3.13
# venv at .venv/ and the pinned PyPI packages. A second run only checks.
set -euo pipefail
cd "$(dirname "$0")/.."

# Two set-ups of one clone at once (make test beside make demo) would make and
# remove the same .venv under each other: the second waits for the first.
exec 9<.
if ! flock -n 9; then
  echo "setup: waiting for another set-up of this clone to finish"
  flock 9
fi

DEBIAN_PACKAGES=(g++ libspdlog-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev)
# Debian's own interpreter, the one its python3.13-dev and -venv complete.
DEBIAN_PYTHON="${SETUP_DEBIAN_PYTHON:-/usr/bin/python3.13}"
# Every probe is bounded: an interpreter or pyenv that never answers is passed over.
PROBE_SECONDS="${SETUP_PROBE_SECONDS:-20}"

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done

bounded() {
  timeout -k 2 "$PROBE_SECONDS" "$@"
}

# One run of the interpreter tells what it is, as a name or a pyenv folder may
# not: "3.13" and what it lacks of the C headers and ensurepip (which venv
# needs, here and in check_wheels.sh), or the version it is instead.
PROBE='
import os, sys, sysconfig
if sys.version_info[:2] != (3, 13):
    sys.exit(print("%d.%d" % sys.version_info[:2]))
lacks = []
if not os.path.isfile(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    lacks.append("headers")
try:
    import ensurepip, venv
except ImportError:
    lacks.append("ensurepip")
print("3.13", *lacks)
'
describe() {
  local answer rc=0
  answer="$(bounded "$1" -c "$PROBE" 2>/dev/null)" || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo silent
  elif [ "$rc" -ne 0 ] || [ -z "$answer" ]; then
    echo failed
  else
    echo "$answer"
  fi
}
# What a 3.13 may lack, the Debian package that brings it and how it is named.
declare -A PART_PACKAGE=([headers]=python3.13-dev [ensurepip]=python3.13-venv)
declare -A PART_TEXT=([headers]="C headers (Python.h)" [ensurepip]="ensurepip, which venv needs")
# Why an answer of describe is not a complete 3.13.
reason() {
  local lack text=""
  case "$1" in
    silent) echo "did not answer within $PROBE_SECONDS s" ;;
    failed) echo "did not run" ;;
    "3.13 "*)
      for lack in ${1#3.13 }; do text+="${text:+ and }no ${PART_TEXT[$lack]}"; done
      echo "has $text" ;;
    *) echo "is $1, not 3.13" ;;
  esac
}

# Every python3.13 on PATH, as a version manager's shim that fails may stand
# before a complete one; pyenv's 3.13 builds; Debian's own.
list_candidates() {
  CANDIDATES=()
  local line root
  while IFS= read -r line; do CANDIDATES+=("$line"); done < <(type -ap python3.13 || true)
  if command -v pyenv >/dev/null 2>&1; then
    if root="$(bounded pyenv root 2>/dev/null)"; then
      CANDIDATES+=("$root"/versions/3.13.*/bin/python3.13)
    else
      echo "setup: skipping pyenv: \`pyenv root\` failed or did not answer within $PROBE_SECONDS s"
    fi
  fi
  CANDIDATES+=("$DEBIAN_PYTHON")
}

# PYTHON: the first complete 3.13 among the candidates, each interpreter tried
# once, or empty; DEBIAN_ANSWER: what Debian's own answered.
find_python() {
  PYTHON="" DEBIAN_ANSWER=""
  list_candidates
  local -A seen=()
  local candidate real answer debian_real
  debian_real="$(readlink -f "$DEBIAN_PYTHON" || true)"
  for candidate in "${CANDIDATES[@]}"; do
    [ -f "$candidate" ] && [ -x "$candidate" ] || continue
    real="$(readlink -f "$candidate")"
    [ -z "${seen[$real]:-}" ] || continue
    seen[$real]=1
    answer="$(describe "$candidate")"
    [ "$real" != "$debian_real" ] || DEBIAN_ANSWER="$answer"
    if [ "$answer" = 3.13 ]; then
      PYTHON="$candidate"
      return
    fi
    echo "setup: skipping $candidate: $(reason "$answer")"
  done
}

install_debian_packages() {
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; }; then
    echo "setup: could not install Debian packages: ${missing[*]}" >&2
    exit 1
  fi
  missing=()
}

# A venv from the first complete 3.13, or from Debian's once its packages
# completed it. A run stopped inside venv or rm can leave a python, even a pip,
# that looks whole: only a venv that venv finished carries the mark.
VENV_MADE=.venv/.made-by-setup
make_venv() {
  local lack
  find_python
  if [ -z "$PYTHON" ]; then
    case "$DEBIAN_ANSWER" in
      "3.13 "*) for lack in ${DEBIAN_ANSWER#3.13 }; do missing+=("${PART_PACKAGE[$lack]}"); done ;;
      *) missing+=(python3.13 python3.13-dev python3.13-venv) ;;
    esac
  fi
  install_debian_packages
  [ -n "$PYTHON" ] || find_python
  if [ -z "$PYTHON" ]; then
    case "$DEBIAN_ANSWER" in
      "3.13 "*) echo "setup: $DEBIAN_PYTHON $(reason "$DEBIAN_ANSWER")" >&2 ;;
      *) echo "setup: no working Python 3.13 found or installable" >&2 ;;
    esac
    exit 1
  fi
  echo "setup: creating .venv from $PYTHON"
  rm -f "$VENV_MADE" "$PINS_MADE"
  rm -rf .venv
  "$PYTHON" -m venv .venv
  touch "$VENV_MADE"
}

# pip writes a package's metadata before its files, so what pip and pins_met.py
# read as installed may be half of it: only an install that pip finished
# writes this mark, with the digest of the requirements it installed.
PINS_MADE=.venv/.pins-installed
PINS="$(sha256sum requirements.txt)"
venv_kept() {
  [ -e "$VENV_MADE" ] && [ "$(cat "$PINS_MADE" 2>/dev/null)" = "$PINS" ] &&
    [[ "$(describe .venv/bin/python)" == "3.13"* ]] &&
    bounded .venv/bin/python -m pip --version >/dev/null 2>&1
}
install_pins() {
  echo "setup: installing pinned PyPI packages"
  rm -f "$PINS_MADE"
  .venv/bin/python -m pip install -q --disable-pip-version-check -r requirements.txt || return
  echo "$PINS" > "$PINS_MADE"
}

if venv_kept; then
  install_debian_packages
  if bounded .venv/bin/python scripts/pins_met.py requirements.txt || install_pins; then
    exit 0
  fi
  # A kept venv whose pip cannot install is made anew, once.
  echo "setup: the kept .venv could not install them; making it anew"
fi
make_venv
install_pins || { echo "setup: could not install the PyPI packages of requirements.txt" >&2; exit 1; }
