"""The tavrik.map stand-in: field-map values and the scene reader."""

import pathlib
import random

import pytest

import tavrik.map as tmap

SCENES = pathlib.Path(__file__).resolve().parents[2] / "scenes"


def test_values_build_and_copy():
    seg = tmap.MapSegment(tmap.WALL, 1, 2, 3.5, 4, width_cm=2)
    field = tmap.WorldMap(200, 100, [seg, tmap.MapSegment(tmap.LINE, 0, 0, 5, 5)])
    assert (field.width_cm, field.height_cm) == (200.0, 100.0)
    assert [(s.kind, s.x2, s.width_cm) for s in field.segments] == [(1, 3.5, 2.0), (0, 5.0, 0.0)]
    # Segments read as copies; assignment replaces the list.
    field.segments[0].x1 = 99
    field.segments.append(seg)
    assert field.segments[0].x1 == 1.0 and len(field.segments) == 2
    field.segments = (seg,)
    assert len(field.segments) == 1
    with pytest.raises(TypeError):
        seg.kind = 256
    with pytest.raises(TypeError):
        field.segments = "wall"


@pytest.mark.parametrize("scene", sorted(SCENES.glob("*.map")), ids=lambda p: p.name)
def test_every_sample_scene_loads(scene):
    field = tmap.load(scene)
    assert field.width_cm > 0 and field.segments
    assert len(tmap.loads(scene.read_text()).segments) == len(field.segments)


def test_load_from_a_file_and_from_bytes(tmp_path):
    path = tmp_path / "small.map"
    path.write_bytes(b"field 10 20\r\nline 0 0 10 0 2 # edge\n")
    assert tmap.load(str(path)).segments[0].width_cm == 2.0
    assert tmap.loads(path.read_bytes()).height_cm == 20.0
    with pytest.raises(FileNotFoundError):
        tmap.load(tmp_path / "missing.map")


@pytest.mark.parametrize(
    ("text", "line", "message"),
    [
        ("field 1 1\ndoor 1 2 3 4", 2, "line 2: unknown keyword 'door'"),
        ("wall 1 2 3", 1, "line 1: 'wall' takes 4 or 5 numbers, got 3"),
        ("\nline 1 2 x 4", 2, "line 2: 'x' is not a number"),
        ("wall nan 2 3 4", 1, "line 1: 'nan' is not finite"),
        ("wall 1 2 3 4 -1", 1, "line 1: negative width '-1'"),
        (b"wall 1 2 3 \xff\x00", 1, "line 1: '\\xff\\x00' is not a number"),
        ("w\u00e4ll 1 2 3 4", 1, "line 1: unknown keyword 'w\\xc3\\xa4ll'"),
    ],
)
def test_malformed_input_raises_with_its_line(text, line, message):
    with pytest.raises(tmap.PlandraParseError) as raised:
        tmap.loads(text)
    assert str(raised.value) == message
    assert raised.value.line == line
    assert isinstance(raised.value, ValueError)


def test_arbitrary_bytes_give_a_map_or_the_parse_error():
    rng = random.Random(1234)
    scenes = [p.read_bytes() for p in SCENES.glob("*.map")]
    for i in range(2000):
        if i % 2:
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(80)))
        else:
            data = bytearray(rng.choice(scenes))
            for _ in range(3):
                data[rng.randrange(len(data))] = rng.randrange(256)
            data = bytes(data)
        try:
            field = tmap.loads(data)
        except tmap.PlandraParseError as e:
            assert str(e).startswith(f"line {e.line}: ")
        else:
            assert all(s.kind in (tmap.LINE, tmap.WALL) for s in field.segments)
