"""The Python module gf1play against the gf1play program: the rows of its row
callback are the rows of `gf1play --trace`, its frames those of `gf1play
--render`, its info() and info_text() what `gf1play --info` reports; and its
settings, commands, seeks, callbacks and errors as the module promises.

Run with ZV_BUILD_DIR set (the programs), ZV_SOURCE_DIR (the small
modules' maker), and the module on PYTHONPATH. ZV_NUMPY=0 hides NumPy from
the module, which then renders bytes; ZV_NUMPY=1 requires it.
"""
import importlib.util
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

NUMPY = os.environ.get("ZV_NUMPY")
if NUMPY == "0":
    sys.modules["numpy"] = None  # an import of numpy now fails

import gf1play

try:
    import numpy
except ImportError:
    if NUMPY == "1":
        raise
    numpy = None

BUILD = os.environ["ZV_BUILD_DIR"]
SOURCE = os.environ.get("ZV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PLAYER = os.path.join(BUILD, "gf1play")

# Real modules of Debian packages the set-up installs, one per format.
DEBIAN_MODULES = [
    "/usr/share/games/tecnoballz/musics/area1-game.mod",
    "/usr/share/pachi/music/menu.s3m",
    "/usr/share/games/solarwolf/data/music/aster2_sw.xm",
]


def small_modules(folder):
    """Writes the small XMs of tests/cli/gf1play_modules.py into folder."""
    spec = importlib.util.spec_from_file_location("gf1play_modules",
                                                  os.path.join(SOURCE, "tests", "cli", "gf1play_modules.py"))
    maker = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(maker)
    paths = {}
    for name, song in maker.MODULES.items():
        paths[name] = os.path.join(folder, name + ".xm")
        with open(paths[name], "wb") as f:
            f.write(maker.xm(name, **song))
    return paths


def run_player(*args):
    done = subprocess.run([PLAYER, *args], capture_output=True, check=True)
    return done.stdout


def as_bytes(block):
    """A render's result as bytes, whichever it was."""
    return block.tobytes() if numpy is not None else block


def peak(block):
    """The largest magnitude of 16-bit frames."""
    data = as_bytes(block)
    return max(abs(v) for v in struct.unpack(f"<{len(data) // 2}h", data))


def render_all(song, block=4096):
    out = bytearray()
    while True:
        frames = song.render(block)
        if len(frames) == 0:
            return bytes(out)
        out += as_bytes(frames)


def wav_data(path):
    with wave.open(path, "rb") as w:
        return w.getframerate(), w.readframes(w.getnframes())


def trace_line(row):
    pattern = "" if row.pattern < 0 else str(row.pattern)
    return f"{row.seconds:.6f},{row.order},{pattern},{row.row},{row.speed},{row.bpm}"


class Base(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.modules = small_modules(cls.folder.name)
        cls.modules["zwipo"] = os.path.join(BUILD, "zwipo.xm")
        for path in DEBIAN_MODULES:
            if os.path.exists(path):
                cls.modules[os.path.basename(path)] = path

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def path(self, name):
        if name not in self.modules:
            self.skipTest(f"{name} is not installed")
        return self.modules[name]


class AgainstTheProgram(Base):
    # module | Module keywords | the same as gf1play's options
    CASES = [
        ("zwipo", {}, []),
        ("plain", {"loops": 3}, ["--loops", "3"]),
        ("plain", {"timer": "pc"}, ["--timer", "pc"]),
        ("jump_back", {"loops": 2}, ["--loops", "2"]),
        ("pattern_loop", {}, []),
        ("pattern_delay", {}, []),
        ("three_orders", {"start_order": 1}, ["--start-order", "1"]),
        ("speed_zero", {"speed_zero_ends": False}, ["--speed-zero-ends", "off"]),
        ("f40", {"speed_only_f": True}, ["--speed-only-f"]),
        ("tempo_3_150", {"seconds": 0.5}, ["--seconds", "0.5"]),
        ("area1-game.mod", {}, []),
        ("menu.s3m", {}, []),
        ("aster2_sw.xm", {}, []),
    ]

    def test_rows_of_the_row_callback_are_the_trace(self):
        for name, keywords, options in self.CASES:
            with self.subTest(module=name, options=options):
                path = self.path(name)
                rows, lines = [], []
                with gf1play.Module(path, on_row=rows.append, on_log=lines.append, **keywords) as song:
                    render_all(song)
                    seconds, _ = song.duration()  # on a PC of its own: no rows
                trace = run_player("--trace", *options, path).decode().splitlines()
                self.assertEqual(trace[0], "time_s,order,pattern,row,speed,bpm")
                self.assertEqual([trace_line(r) for r in rows], trace[1:-1])
                self.assertEqual(f"end,{seconds:.6f}", trace[-1])

    def test_frames_are_the_render(self):
        # Module keywords | gf1play's options
        cases = [
            ({}, []),
            ({"rate": 48000}, ["--rate", "48000"]),
            ({"rate": "native", "timer": "pc"}, ["--rate", "native", "--timer", "pc"]),
            ({"volume": 40, "separation": -64, "dma": False}, ["--volume", "40", "--separation", "-64",
                                                               "--dma", "off"]),
            ({"pan_effects": False, "amiga_limits": True}, ["--pan-effects", "off", "--amiga-limits"]),
        ]
        path = self.path("zwipo")
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.wav")
            for keywords, options in cases:
                with self.subTest(options=options):
                    run_player("--render", out, "--seconds", "20", *options, path)
                    rate, want = wav_data(out)
                    with gf1play.Module(path, seconds=20, **keywords) as song:
                        self.assertEqual(song.output_rate, rate)
                        self.assertEqual(render_all(song, 10000), want)

    def test_float_frames_are_the_16_bit_ones_scaled(self):
        path = self.path("zwipo")
        with gf1play.Module(path, seconds=5) as whole, gf1play.Module(path, seconds=5, format="float32") as floats:
            ints = render_all(whole)
            got = render_all(floats)
        self.assertEqual(len(got), 2 * len(ints))
        scaled = struct.pack(f"<{len(ints) // 2}f", *(v / 32768.0 for v in struct.unpack(f"<{len(ints) // 2}h", ints)))
        self.assertEqual(got, scaled)

    def test_bytes_load_as_the_file_does(self):
        path = self.path("menu.s3m")
        with open(path, "rb") as f:
            data = f.read()
        with gf1play.Module(path, seconds=3) as from_file, gf1play.Module(data, seconds=3) as from_bytes, \
                gf1play.Module(b"\0" * 100 + data, offset=100, seconds=3) as at_offset:
            want = render_all(from_file)
            self.assertEqual(render_all(from_bytes), want)
            self.assertEqual(render_all(at_offset), want)

    def test_info_is_the_report(self):
        for name in ("zwipo", "area1-game.mod", "menu.s3m", "aster2_sw.xm"):
            with self.subTest(module=name):
                path = self.path(name)
                report = json.loads(run_player("--info", "--json", path))
                with gf1play.Module(path) as song:
                    info = song.info()
                    text = song.info_text()
                self.assertEqual(text, run_player("--info", path).decode())
                self.assertEqual(
                    (info.title, info.format, info.channels, info.file_channels, info.orders, info.restart_order,
                     info.patterns, info.module_bytes, info.pattern_store_bytes, info.instrument_store_bytes,
                     info.card_memory_used),
                    (report["songName"], {1: "MOD", 2: "S3M", 3: "XM"}[report["formatCode"]], report["channelCount"],
                     report["fileChannelCount"], report["songLength"], report["restartPosition"],
                     report["patternsReferenced"], report["moduleByteSize"], report["patternStoreSize"],
                     report["instrumentStoreSize"], report["cardMemoryUsed"]))
                self.assertEqual([i.name for i in info.instruments], [i["name"] for i in report["instruments"]])
                got = [(s.name, s.length, s.loop, s.loop_start, s.end, s.width, s.volume, s.pan, s.c4_rate,
                        s.relative_note, s.card_address)
                       for i in info.instruments for s in i.samples]
                want = [(s["name"], s["sampleLength"], ["none", "forward", "pingpong"][s["loopMode"]], s["loopStart"],
                         s["sampleEnd"], [8, 16, "16 as 8"][s["sampleWidth"]], s["defaultVolume"], s["samplePan"],
                         s["c4Rate"], s["relativeNote"], s["cardAddress"])
                        for i in report["instruments"] for s in i["samples"]]
                self.assertEqual(got, want)


class TheModule(Base):
    def test_render_gives_numpy_arrays_or_bytes(self):
        with gf1play.Module(self.path("plain")) as song, \
                gf1play.Module(self.path("plain"), format="float32") as floats:
            block, float_block = song.render(1000), floats.render(1000)
            if numpy is None:
                self.assertIsInstance(block, bytes)
                self.assertEqual(len(block), 4000)
                self.assertEqual(len(float_block), 8000)
            else:
                self.assertEqual((block.shape, block.dtype), ((1000, 2), numpy.int16))
                self.assertEqual((float_block.shape, float_block.dtype), ((1000, 2), numpy.float32))
                self.assertTrue(numpy.array_equal(float_block, block / numpy.float32(32768)))

    def test_render_ends_with_fewer_frames_then_none(self):
        with gf1play.Module(self.path("tempo_3_150")) as song:
            seconds, ended = song.duration()
            self.assertTrue(ended)
            lengths = []
            while not lengths or lengths[-1]:
                lengths.append(len(as_bytes(song.render(10000))) // 4)
            self.assertTrue(song.position.ended)
        self.assertLess(lengths[-2], 10000)
        self.assertEqual(lengths[-1], 0)
        self.assertAlmostEqual(sum(lengths) / 44100, seconds, delta=0.01)

    def test_position_follows_the_rows(self):
        with gf1play.Module(self.path("three_orders")) as song:
            rows = []
            song.on_row = rows.append
            song.render(44100)
            p = song.position
            self.assertEqual((p.order, p.pattern, p.row, p.speed, p.bpm), (rows[-1].order, rows[-1].pattern,
                                                                          rows[-1].row, 6, 125))
            self.assertEqual(p.frames, 44100)
            self.assertAlmostEqual(p.seconds, 1.0, delta=0.01)
            self.assertFalse(p.paused or p.ended)

    def test_seeks_and_commands_move_the_song(self):
        # what is done | where the song stands then (order, row)
        cases = [
            (lambda s: s.seek_order(2), (2, 0)),
            (lambda s: s.seek_order(1, 5), (1, 5)),
            (lambda s: s.command("order 2"), (2, 0)),
            (lambda s: s.command("next"), (1, 0)),
        ]
        for act, target in cases:
            with self.subTest(target=target), gf1play.Module(self.path("three_orders")) as song:
                song.render(1000)
                rows = []
                song.on_row = rows.append
                act(song)
                self.assertEqual((song.position.order, song.position.row), target)
                song.render(20000)
                # The rows from there on, whether a seek played the target
                # row silently or the next render plays it.
                seen = [(r.order, r.row) for r in rows]
                self.assertIn(target, seen)
                self.assertEqual(seen[seen.index(target) + 1], (target[0], target[1] + 1))

    def test_seek_to_a_time(self):
        with gf1play.Module(self.path("three_orders")) as song:
            song.seek(2.5)
            self.assertAlmostEqual(song.position.seconds, 2.5, delta=0.01)
            song.seek(0.5)
            self.assertAlmostEqual(song.position.seconds, 0.5, delta=0.01)
            song.seek(100)
            self.assertTrue(song.position.ended)
            self.assertEqual(len(song.render(100)), 0)

    def test_mute_silences_a_channel(self):
        with gf1play.Module(self.path("one_channel")) as song, gf1play.Module(self.path("one_channel")) as muted:
            muted.mute(1)
            self.assertTrue(muted.channel(0).muted)
            loud, quiet = peak(song.render(20000)), peak(muted.render(20000))
            # A muted voice sits at the card's lowest volume, which is not
            # quite nothing.
            self.assertGreater(loud, 2000)
            self.assertLess(quiet, loud / 50)
            muted.unmute(1)
            self.assertFalse(muted.channel(0).muted)
            self.assertGreater(peak(muted.render(20000)), 2000)

    def test_pause_holds_the_song(self):
        with gf1play.Module(self.path("plain")) as song:
            song.render(1000)
            song.pause()
            self.assertTrue(song.position.paused)
            row = song.position.row
            song.render(44100)
            self.assertEqual(song.position.row, row)
            song.pause()
            self.assertFalse(song.position.paused)

    def test_channels_voices_and_card(self):
        with gf1play.Module(self.path("plain"), ultrasnd="240,3,3,11,7") as song:
            song.render(10000)
            c = song.channel(0)
            self.assertEqual((c.has_note, c.note, c.instrument, c.muted), (True, "C-4", 0, False))
            self.assertFalse(song.channel(1).has_note)
            self.assertEqual(song.channel(1).note, "---")
            self.assertTrue(any(song.voice(v).playing for v in range(32)))
            card = song.card()
            self.assertEqual((card.port, card.irq, card.dma), (0x240, 11, 3))
            self.assertAlmostEqual(card.output_rate, 617400 / card.active_voices)

    def test_callbacks_of_ports_and_log(self):
        accesses, lines = [], []
        with gf1play.Module(self.path("plain"), on_port=accesses.append, seconds=0.2, on_log=lines.append) as song:
            self.assertTrue(any(a.write for a in accesses))  # the upload
            render_all(song)
        self.assertTrue(all(0x200 <= a.port < 0x400 for a in accesses))
        self.assertTrue(lines)  # the cap cut the song short
        lines.clear()
        with gf1play.Module(self.path("plain"), ultrasnd="", on_log=lines.append) as song:
            self.assertEqual(song.card().port, 0)
        self.assertTrue(lines)

    def test_what_a_callback_raises_comes_out_of_the_call(self):
        def fail(row):
            raise KeyError(row.row)

        with gf1play.Module(self.path("plain")) as song:
            song.on_row = fail
            with self.assertRaises(KeyError):
                song.render(44100)
            song.on_row = None
            self.assertGreater(len(song.render(1000)), 0)

    def test_bad_input_is_an_error_naming_the_cause(self):
        missing = os.path.join(self.folder.name, "no such.xm")
        not_module = os.path.join(self.folder.name, "text.xm")
        with open(not_module, "wb") as f:
            f.write(b"not a module\n" * 200)
        # source | keywords | exception | load status | words in the message
        cases = [
            (missing, {}, gf1play.Error, 1, ["no such.xm"]),
            (not_module, {}, gf1play.Error, 4, ["text.xm"]),
            (b"not a module" * 200, {}, gf1play.Error, 4, []),
            (self.path("plain"), {"volume": 51}, gf1play.Error, 0, ["volume"]),
            (self.path("plain"), {"rate": 1000}, gf1play.Error, 0, ["rate"]),
            (self.path("plain"), {"format": "int8"}, ValueError, None, ["format"]),
            (self.path("plain"), {"timer": "rtc"}, ValueError, None, ["timer"]),
            (self.path("plain"), {"loops": 1.5}, ValueError, None, ["loops"]),
        ]
        for source, keywords, kind, status, words in cases:
            with self.subTest(source=str(source)[:40], keywords=keywords):
                with self.assertRaises(kind) as caught:
                    gf1play.Module(source, **keywords)
                if status is not None:
                    self.assertEqual(caught.exception.load_status, status)
                    self.assertLess(caught.exception.code, 0)
                for word in words:
                    self.assertIn(word, str(caught.exception))
        with gf1play.Module(self.path("plain")) as song:
            with self.assertRaises(gf1play.Error):
                song.command("louder")
            with self.assertRaises(ValueError):
                song.render(0)
        with self.assertRaises(ValueError):
            song.render(100)  # closed

    def test_the_library_is_found_or_named(self):
        found = gf1play.library_path()
        self.assertTrue(os.path.exists(found), found)
        self.assertRegex(gf1play.version(), r"^\d+\.\d+\.\d+$")
        probe = "import gf1play; print(gf1play.library_path())"
        env = dict(os.environ, GF1PLAY_LIBRARY=found)
        done = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True, check=True)
        self.assertEqual(done.stdout.strip(), found)
        wrong = os.path.join(self.folder.name, "libgf1play.so.0")
        env = dict(os.environ, GF1PLAY_LIBRARY=wrong)
        done = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("LibraryError", done.stderr)
        self.assertIn(wrong, done.stderr)
        self.assertIn("GF1PLAY_LIBRARY", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
