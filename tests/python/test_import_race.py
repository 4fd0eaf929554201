"""An interpreter with a lock of its own cannot import the modules; when it tries while another
interpreter imports the same module, each import ends as it would one after the other: the other
interpreter gets its ImportError, and the process lives on with the module working."""

import textwrap

import pytest

from support import run_python

MODULES = ["gainsette", "sim", "libvorn_mock", "tavrik.map"]

# Who imports at once: the main interpreter beside one other, or two others while the main one waits.
RACES = {
    "main and another": (1, True),
    "two others": (2, False),
}

RACE = textwrap.dedent("""
    import _interpreters, importlib, threading
    others = [_interpreters.create() for _ in range({count})]
    # One write per line, as the others write at the same time.
    attempt = '''
    import os
    try:
        import {module}
    except ImportError as error:
        refused = "does not support loading in subinterpreters" in str(error)
        os.write(1, (("refused" if refused else str(error)) + os.linesep).encode())
    '''
    workers = [threading.Thread(target=_interpreters.run_string, args=(other, attempt)) for other in others]
    for worker in workers:
        worker.start()
    if {main_imports}:
        importlib.import_module("{module}")
    for worker in workers:
        worker.join()
    for other in others:
        _interpreters.destroy(other)
    print(importlib.import_module("{module}").__name__)
""")


@pytest.mark.parametrize("race", RACES)
@pytest.mark.parametrize("module", MODULES)
def test_an_import_racing_one_in_another_interpreter_ends_as_one_after_the_other(module, race):
    count, main_imports = RACES[race]
    # The race went wrong every time before; a few tries show it.
    for _ in range(3):
        done = run_python(RACE.format(module=module, count=count, main_imports=main_imports))
        assert done.returncode == 0, done.stderr
        assert done.stdout.splitlines() == ["refused"] * count + [module]
