"""Make the venv import the modules straight from the build tree (an editable install)."""
import pathlib
import sys
import sysconfig

build_dir = pathlib.Path(sys.argv[1]).resolve()
pth = pathlib.Path(sysconfig.get_paths()["purelib"]) / "libvorn_build.pth"
text = f"{build_dir}\n"
if not pth.exists() or pth.read_text() != text:
    pth.write_text(text)
