# One-command entry points; each installs what is missing first. Paths are
# quoted, as a clone may stand in a folder whose name has spaces.
VENV_PY := .venv/bin/python
CMAKE   := .venv/bin/cmake
BUILD   := build
ASAN    := build-sanitize
JOBS    ?= $(shell nproc)

# The Python modules and the libraries they load, without the tests and benchmarks.
MODULES := gainsette sim libvorn_mock map

.PHONY: setup configure build modules test test-cpp test-python test-sanitize check-wheels bench demo clean

setup:
	@bash scripts/setup.sh

configure: setup
	@$(CMAKE) -S . -B $(BUILD) -G Ninja -DCMAKE_MAKE_PROGRAM="$(CURDIR)/.venv/bin/ninja" \
	    -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$(CURDIR)/$(VENV_PY)" >/dev/null

build: configure
	@$(CMAKE) --build $(BUILD) -j $(JOBS)
	@$(VENV_PY) scripts/link_build.py "$(CURDIR)/$(BUILD)/python"

modules: configure
	@$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(MODULES)
	@$(VENV_PY) scripts/link_build.py "$(CURDIR)/$(BUILD)/python"

test-cpp: build
	@.venv/bin/ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-python: build
	@$(VENV_PY) -m pytest tests/python

test: test-cpp test-python

# The C++ tests and the Python suite under AddressSanitizer and
# UndefinedBehaviorSanitizer. The interpreter is not instrumented: it starts
# with the ASan runtime preloaded, and libstdc++ with it, or ASan finds no
# __cxa_throw to intercept once a module throws. A sanitizer report aborts the
# run; pytest captures at the Python level only, so the report stays visible.
ASAN_PRELOAD = $(shell g++ -print-file-name=libasan.so) $(shell g++ -print-file-name=libstdc++.so)

test-sanitize: setup
	@$(CMAKE) -S . -B $(ASAN) -G Ninja -DCMAKE_MAKE_PROGRAM="$(CURDIR)/.venv/bin/ninja" \
	    -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_PYTHON_MODULES=ON \
	    -DPython_EXECUTABLE="$(CURDIR)/$(VENV_PY)" >/dev/null
	@$(CMAKE) --build $(ASAN) -j $(JOBS)
	@.venv/bin/ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	@LD_PRELOAD="$(ASAN_PRELOAD)" ASAN_OPTIONS=detect_leaks=0 \
	    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 PYTHONPATH="$(CURDIR)/$(ASAN)/python" \
	    $(VENV_PY) -m pytest tests/python --capture=sys

# The product wheel and the stand-in wheel, installed into a fresh venv.
check-wheels: setup
	@bash scripts/check_wheels.sh

# A benchmark that did none of its work fails its program, and the target with it.
bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b || exit 1; done
	@for s in bench/*/*.py; do $(VENV_PY) $$s || exit 1; done

demo: modules
	@QUICK=$(QUICK) $(VENV_PY) examples/demo.py

clean:
	rm -rf $(BUILD) $(ASAN)
