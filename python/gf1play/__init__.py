"""gf1play: the GF1 wavetable module player, from Python.

A Module holds one emulated PC with its GF1 card and one module (MOD, S3M or
XM) loaded into the card's memory, as the gf1play program loads it. render()
moves the machine on in virtual time and hands over the card's sound,
resampled to the rate asked for: interleaved stereo frames, the same as
`gf1play --render` writes for the same module and settings.

    import gf1play
    with gf1play.Module("song.xm", rate=48000) as song:
        print(song.info().title, song.duration())
        while len(block := song.render(4096)):
            ...

render() returns a NumPy array of shape (frames, 2) when NumPy can be
imported, else bytes.

The module reaches the player through its C library, libgf1play.so.0, with
ctypes, loaded at the first use. It is looked for in this order, and the
LibraryError that ends a fruitless search names each place and its failure:
the file that the GF1PLAY_LIBRARY variable names, alone, when it is set;
else the library that the build recorded in _library.py beside this file
(the build tree's for the build tree's copy, the installed one, relative to
this folder, for the installed copy), this folder, and the dynamic loader's
own search (LD_LIBRARY_PATH, the system's folders).
"""

import ctypes
import dataclasses
import logging
import os
import threading

try:
    import numpy
except ImportError:
    numpy = None

__all__ = [
    "Module", "Error", "LibraryError", "Position", "Row", "PortAccess", "Channel", "Voice", "Card",
    "Info", "Instrument", "Sample", "library", "library_path", "version",
]

LIBRARY_NAME = "libgf1play.so.0"
LIBRARY_VARIABLE = "GF1PLAY_LIBRARY"

_log = logging.getLogger("gf1play")


class Error(Exception):
    """A call of the player failed. code is the library's result (below 0);
    load_status the loader's status behind a failed load (1 cannot open,
    3 out of memory, 4 not a module, 5 XM too old, 6 read error), else 0."""

    def __init__(self, message, code):
        super().__init__(message)
        self.code = code
        self.load_status = -code - 100 if code <= -100 else 0


class LibraryError(OSError):
    """The C library could not be found or loaded."""


# --- the library


def _recorded_library():
    """The library that the build recorded beside this file: the build
    tree's, or the installed one's path relative to this folder."""
    try:
        from . import _library
    except ImportError:
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _library.PATH))


def _candidates():
    """(path, where it comes from) for each place the library is looked
    for, in the order the module's description gives."""
    given = os.environ.get(LIBRARY_VARIABLE)
    if given:
        return [(given, LIBRARY_VARIABLE)]
    found = []
    recorded = _recorded_library()
    if recorded:
        found.append((recorded, "the path recorded at build time"))
    found.append((os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME), "beside the module"))
    found.append((LIBRARY_NAME, "the dynamic loader's search path"))
    return found


_lib = None
_lib_path = None
_lib_lock = threading.Lock()


def library():
    """The loaded C library (a ctypes.CDLL), loaded on the first call.
    Raises LibraryError naming every place tried and why it failed."""
    global _lib, _lib_path
    with _lib_lock:
        if _lib is None:
            tried = []
            for path, where in _candidates():
                if os.sep in path and not os.path.exists(path):
                    tried.append(f"{path} ({where}): no such file")
                    continue
                try:
                    lib = ctypes.CDLL(path)
                except OSError as e:
                    tried.append(f"{path} ({where}): {e}")
                    continue
                _declare(lib)
                _lib, _lib_path = lib, path
                break
            else:
                raise LibraryError(
                    f"gf1play: cannot load the player's library {LIBRARY_NAME}; tried "
                    + "; ".join(tried)
                    + f". Set {LIBRARY_VARIABLE} to the library's path.")
        return _lib


def library_path():
    """The path of the C library in use (loading it first), or its name
    alone when the dynamic loader found it."""
    library()
    return _lib_path


def version():
    """The C library's version, such as "0.1.0"."""
    return library().gf1play_version_string().decode()


# --- the C structs


class _Position(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("order", ctypes.c_int), ("pattern", ctypes.c_int),
                ("row", ctypes.c_int), ("speed", ctypes.c_int), ("bpm", ctypes.c_int),
                ("seconds", ctypes.c_double), ("loop_count", ctypes.c_int), ("paused", ctypes.c_int),
                ("ended", ctypes.c_int), ("frames", ctypes.c_long)]


class _Channel(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("has_note", ctypes.c_int), ("semitone", ctypes.c_int),
                ("octave", ctypes.c_int), ("note", ctypes.c_char * 4), ("instrument", ctypes.c_int),
                ("sample", ctypes.c_int), ("volume", ctypes.c_int), ("pan", ctypes.c_int), ("level", ctypes.c_int),
                ("effect", ctypes.c_int), ("effect_param", ctypes.c_int), ("muted", ctypes.c_int)]


class _Voice(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("address", ctypes.c_uint32), ("loop_start", ctypes.c_uint32),
                ("loop_end", ctypes.c_uint32), ("frequency", ctypes.c_int), ("volume", ctypes.c_int),
                ("pan", ctypes.c_int), ("control", ctypes.c_int), ("volume_control", ctypes.c_int),
                ("playing", ctypes.c_int)]


class _Card(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("active_voices", ctypes.c_int), ("output_rate", ctypes.c_double),
                ("port", ctypes.c_int), ("irq", ctypes.c_int), ("dma", ctypes.c_int)]


class _Info(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("title", ctypes.c_char * 64), ("format", ctypes.c_int),
                ("channels", ctypes.c_int), ("file_channels", ctypes.c_int), ("orders", ctypes.c_int),
                ("restart_order", ctypes.c_int), ("patterns", ctypes.c_int), ("instruments", ctypes.c_int),
                ("module_bytes", ctypes.c_uint32), ("pattern_store_bytes", ctypes.c_uint32),
                ("instrument_store_bytes", ctypes.c_uint32), ("card_memory_used", ctypes.c_uint32)]


class _Instrument(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("name", ctypes.c_char * 64), ("samples", ctypes.c_int)]


class _Sample(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("name", ctypes.c_char * 64), ("length", ctypes.c_uint32),
                ("loop", ctypes.c_int), ("loop_start", ctypes.c_uint32), ("end", ctypes.c_uint32),
                ("width", ctypes.c_int), ("volume", ctypes.c_int), ("pan", ctypes.c_int), ("c4_rate", ctypes.c_int),
                ("relative_note", ctypes.c_int), ("card_address", ctypes.c_uint32), ("placed", ctypes.c_int)]


class _Row(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("order", ctypes.c_int), ("pattern", ctypes.c_int),
                ("row", ctypes.c_int), ("speed", ctypes.c_int), ("bpm", ctypes.c_int), ("seconds", ctypes.c_double)]


class _PortAccess(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("seconds", ctypes.c_double), ("port", ctypes.c_uint),
                ("reg", ctypes.c_int), ("value", ctypes.c_uint), ("bits", ctypes.c_int), ("write", ctypes.c_int)]


_RowCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_Row))
_PortCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(_PortAccess))
_LogCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


def _declare(lib):
    """The signatures of the functions used, so that ctypes converts every
    argument and result to its C type."""
    handle = ctypes.c_void_p
    c_int, c_long, c_size_t, c_char_p, c_void_p = ctypes.c_int, ctypes.c_long, ctypes.c_size_t, ctypes.c_char_p, \
        ctypes.c_void_p
    functions = {
        "gf1play_version_string": (c_char_p, []),
        "gf1play_strerror": (c_char_p, [c_int]),
        "gf1play_create": (c_int, [ctypes.POINTER(handle)]),
        "gf1play_destroy": (None, [handle]),
        "gf1play_error_message": (c_char_p, [handle]),
        "gf1play_set_int": (c_int, [handle, c_char_p, c_long]),
        "gf1play_get_int": (c_int, [handle, c_char_p, ctypes.POINTER(c_long)]),
        "gf1play_set_double": (c_int, [handle, c_char_p, ctypes.c_double]),
        "gf1play_get_double": (c_int, [handle, c_char_p, ctypes.POINTER(ctypes.c_double)]),
        "gf1play_set_string": (c_int, [handle, c_char_p, c_char_p]),
        "gf1play_get_string": (c_long, [handle, c_char_p, c_char_p, c_size_t]),
        "gf1play_load_file": (c_int, [handle, c_char_p]),
        "gf1play_load_memory": (c_int, [handle, c_void_p, c_size_t]),
        "gf1play_render": (c_long, [handle, c_void_p, c_size_t]),
        "gf1play_get_position": (c_int, [handle, ctypes.POINTER(_Position)]),
        "gf1play_get_duration": (c_int, [handle, ctypes.POINTER(ctypes.c_double), ctypes.POINTER(c_int)]),
        "gf1play_seek_order": (c_int, [handle, c_int, c_int]),
        "gf1play_seek_seconds": (c_int, [handle, ctypes.c_double]),
        "gf1play_command": (c_int, [handle, c_int, c_int]),
        "gf1play_command_text": (c_int, [handle, c_char_p]),
        "gf1play_get_channel": (c_int, [handle, c_int, ctypes.POINTER(_Channel)]),
        "gf1play_get_voice": (c_int, [handle, c_int, ctypes.POINTER(_Voice)]),
        "gf1play_get_card": (c_int, [handle, ctypes.POINTER(_Card)]),
        "gf1play_get_info": (c_int, [handle, ctypes.POINTER(_Info)]),
        "gf1play_get_instrument": (c_int, [handle, c_int, ctypes.POINTER(_Instrument)]),
        "gf1play_get_sample": (c_int, [handle, c_int, c_int, ctypes.POINTER(_Sample)]),
        "gf1play_info_text": (c_long, [handle, c_char_p, c_size_t]),
        "gf1play_set_row_callback": (c_int, [handle, _RowCallback, c_void_p]),
        "gf1play_set_port_callback": (c_int, [handle, _PortCallback, c_void_p]),
        "gf1play_set_log_callback": (c_int, [handle, _LogCallback, c_void_p]),
    }
    for name, (result, arguments) in functions.items():
        try:
            f = getattr(lib, name)
        except AttributeError:
            raise LibraryError(f"gf1play: the library {lib._name} has no function {name}: it is not "
                               f"{LIBRARY_NAME}, or an older one") from None
        f.restype = result
        f.argtypes = arguments


# --- what the calls return


def _fields(struct):
    """The struct's fields past struct_size, with text decoded."""
    out = {}
    for name, _ in struct._fields_[1:]:
        value = getattr(struct, name)
        out[name] = value.decode("utf-8", "replace") if isinstance(value, bytes) else value
    return out


@dataclasses.dataclass(frozen=True)
class Position:
    """Where the song stands: the order (from 0), its pattern, the row, the
    tempo, the seconds of music since the start, how often the song wrapped
    or jumped back (255 after a speed-0 stop), pause and end, and the frames
    rendered since the start or the last seek."""
    order: int
    pattern: int
    row: int
    speed: int
    bpm: int
    seconds: float
    loop_count: int
    paused: bool
    ended: bool
    frames: int


@dataclasses.dataclass(frozen=True)
class Row:
    """A row tick: the order, its pattern (-1 for an order outside the
    list), the row, the tempo, and the machine time of the row in seconds."""
    order: int
    pattern: int
    row: int
    speed: int
    bpm: int
    seconds: float


@dataclasses.dataclass(frozen=True)
class PortAccess:
    """An access to the card's ports: the machine time, the port, the GF1
    register selected (for the data ports, else -1), the value, 8 or 16
    bits, and whether it was a write."""
    seconds: float
    port: int
    reg: int
    value: int
    bits: int
    write: bool


@dataclasses.dataclass(frozen=True)
class Channel:
    """What a channel plays: its note ("C-4", "---" before the first), the
    instrument and sample (from 0, -1 for none), volume 0..64, the final pan
    0..255, the level meter 0..64, the internal effect code (127 none) and
    its parameter, and whether a command muted it."""
    has_note: bool
    semitone: int
    octave: int
    note: str
    instrument: int
    sample: int
    volume: int
    pan: int
    level: int
    effect: int
    effect_param: int
    muted: bool


@dataclasses.dataclass(frozen=True)
class Voice:
    """The registers of a card voice: addresses in card memory, the frequency
    register (1/1024 samples per output frame), the 12-bit logarithmic
    volume, the pan 0..15, the two control registers, whether it plays."""
    address: int
    loop_start: int
    loop_end: int
    frequency: int
    volume: int
    pan: int
    control: int
    volume_control: int
    playing: bool


@dataclasses.dataclass(frozen=True)
class Card:
    """The card: its active voices, its own output rate in Hz, and where it
    sits (port 0 when off the bus, irq and dma -1 for none)."""
    active_voices: int
    output_rate: float
    port: int
    irq: int
    dma: int


@dataclasses.dataclass(frozen=True)
class Sample:
    """A sample as the load left it. loop is "none", "forward" or
    "pingpong"; width 8, 16, or "16 as 8" (16-bit data kept as 8-bit);
    lengths and addresses in bytes."""
    name: str
    length: int
    loop: str
    loop_start: int
    end: int
    width: object
    volume: int
    pan: int
    c4_rate: int
    relative_note: int
    card_address: int
    placed: bool


@dataclasses.dataclass(frozen=True)
class Instrument:
    name: str
    samples: list


@dataclasses.dataclass(frozen=True)
class Info:
    """The song as gf1play --info reports it; format is "MOD", "S3M" or
    "XM", instruments a list of Instrument."""
    title: str
    format: str
    channels: int
    file_channels: int
    orders: int
    restart_order: int
    patterns: int
    module_bytes: int
    pattern_store_bytes: int
    instrument_store_bytes: int
    card_memory_used: int
    instruments: list


_FORMATS = {1: "MOD", 2: "S3M", 3: "XM"}
_LOOPS = {0: "none", 1: "forward", 2: "pingpong"}
_WIDTHS = {0: 8, 1: 16, 2: "16 as 8"}

# The library's output formats: NumPy's type and the bytes of a frame.
_FRAME_FORMATS = {0: ("int16", 4), 1: ("float32", 8)}

_COMMANDS = {"pause": 0, "next": 1, "prev": 2, "restart": 3, "order": 4, "mute": 5, "unmute": 6, "volume": 7,
             "speed": 8, "bpm": 9, "tempo": 10, "separation": 11}


def _whole(name, value):
    """value as an int, refusing floats that are not whole and non-numbers."""
    if isinstance(value, bool) or not isinstance(value, int):
        if isinstance(value, float) and value.is_integer():
            return int(value)
        raise ValueError(f"{name} must be a whole number, not {value!r}")
    return value


def _one_of(names):
    def convert(key, value):
        if value not in names:
            raise ValueError(f"{key} must be one of {', '.join(names)}, not {value!r}")
        return names[value]
    return convert


def _auto_or_whole(auto, word):
    return lambda key, value: auto if value == word else _whole(key, value)


# The Module's keywords as the library's settings: the type of the setting
# and the conversion of the value (which names what is wrong with it).
_SETTINGS = {
    "rate": ("int", _auto_or_whole(0, "native")),
    "format": ("int", _one_of({"int16": 0, "float32": 1})),
    "timer": ("int", _one_of({"card": 1, "pc": 0})),
    "volume": ("int", _auto_or_whole(-1, "auto")),
    "separation": ("int", _whole),
    "offset": ("int", _whole),
    "loops": ("int", _whole),
    "start_order": ("int", _whole),
    "dma": ("int", lambda key, value: int(bool(value))),
    "speed_zero_ends": ("int", lambda key, value: int(bool(value))),
    "pan_effects": ("int", lambda key, value: int(bool(value))),
    "speed_only_f": ("int", lambda key, value: int(bool(value))),
    "amiga_limits": ("int", lambda key, value: int(bool(value))),
    "seconds": ("double", lambda key, value: float(value)),
    "ultrasnd": ("string", lambda key, value: str(value)),
    "name": ("string", lambda key, value: str(value)),
}


class Module:
    """One module loaded into an emulated GF1 card, ready to render.

    source is a path (str or os.PathLike) or the module's bytes (bytes,
    bytearray, memoryview). The keywords set the player as gf1play's options
    do; one left at None keeps the library's default:

      rate             frames per second, 8000..192000 or "native" (the
                       card's own rate); default 44100
      format           "int16" (default) or "float32" (each int16 / 32768)
      timer            "card" (the card's timer 1, default) or "pc"
      volume           "auto" (by the channel count, default) or -16..50
      separation       stereo width of the start panning, -128..127 (36)
      ultrasnd         the card's setting as ULTRASND gives it
                       ("220,1,1,5,7")
      dma              True (default): samples go to the card by DMA
      offset           the module's first byte in the file or bytes (0)
      loops            passes through the song before it ends, 1..1000 (1)
      seconds          the cap on the run in seconds of music (1200)
      speed_zero_ends  whether a speed of 0 ends the song (True)
      pan_effects      whether the panning effects act (True)
      speed_only_f     every Fxx effect read as a speed (False)
      amiga_limits     periods kept within 453..3424 (False)
      start_order      the order to start at, 0..255 (the song's start)
      name             the module's name in info_text()
      on_row, on_port, on_log   callbacks, as the properties of those names

    A bad module raises Error with the file and the cause; a value out of
    range raises Error (from the library) or ValueError.
    """

    def __init__(self, source, *, rate=None, format=None, timer=None, volume=None, separation=None,
                 ultrasnd=None, dma=None, offset=None, loops=None, seconds=None, speed_zero_ends=None,
                 pan_effects=None, speed_only_f=None, amiga_limits=None, start_order=None, name=None,
                 on_row=None, on_port=None, on_log=None):
        self._lib = library()
        self._handle = None
        # What a callback raised, kept per thread: a callback runs on the
        # thread of the call that plays, which raises it.
        self._pending = threading.local()
        self._on_row = self._on_port = None
        self._on_log = _log_to_logging
        self._row_thunk = self._port_thunk = self._log_thunk = None
        handle = ctypes.c_void_p()
        self._check(self._lib.gf1play_create(ctypes.byref(handle)))
        self._handle = handle
        try:
            self._configure(dict(rate=rate, format=format, timer=timer, volume=volume, separation=separation,
                                 ultrasnd=ultrasnd, dma=dma, offset=offset, loops=loops, seconds=seconds,
                                 speed_zero_ends=speed_zero_ends, pan_effects=pan_effects,
                                 speed_only_f=speed_only_f, amiga_limits=amiga_limits, start_order=start_order,
                                 name=name))
            self.on_log = on_log if on_log is not None else _log_to_logging
            self.on_row = on_row
            self.on_port = on_port
            if isinstance(source, (bytes, bytearray, memoryview)):
                data = bytes(source)
                self._check(self._lib.gf1play_load_memory(self._handle, data, len(data)))
            else:
                self._check(self._lib.gf1play_load_file(self._handle, os.fsencode(source)))
            # The frames per second that render() gives.
            self.output_rate = self._get_int("output_rate")
            self._format = _FRAME_FORMATS[self._get_int("format")]
        except BaseException:
            self.close()
            raise

    def _configure(self, settings):
        for key, value in settings.items():
            if value is None:
                continue  # the library's default
            kind, convert = _SETTINGS[key]
            value = convert(key, value)
            if kind == "int":
                self._check(self._lib.gf1play_set_int(self._handle, key.encode(), value))
            elif kind == "double":
                self._check(self._lib.gf1play_set_double(self._handle, key.encode(), value))
            else:
                self._check(self._lib.gf1play_set_string(self._handle, key.encode(), value.encode()))

    # --- the handle

    def close(self):
        """Releases the player and its song; the Module is unusable after."""
        if self._handle is not None:
            self._lib.gf1play_destroy(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()

    def _check(self, result):
        """Raises what a callback raised during the call, else Error for a
        result below 0; returns the result."""
        pending = getattr(self._pending, "error", None)
        if pending is not None:
            self._pending.error = None
            raise pending
        if result < 0:
            message = self._lib.gf1play_error_message(self._handle) if self._handle else None
            if not message:
                message = self._lib.gf1play_strerror(result)
            raise Error(message.decode("utf-8", "replace"), result)
        return result

    def _live(self):
        if self._handle is None:
            raise ValueError("the Module is closed")
        return self._handle

    def _get_int(self, key):
        value = ctypes.c_long()
        self._check(self._lib.gf1play_get_int(self._live(), key.encode(), ctypes.byref(value)))
        return value.value

    def _fill(self, function, struct_type, *arguments):
        struct = struct_type(struct_size=ctypes.sizeof(struct_type))
        self._check(function(self._live(), *arguments, ctypes.byref(struct)))
        return struct

    # --- rendering

    def render(self, frames):
        """The next frames, at most frames of them (1 to 2**24): fewer only at
        the run's end, none once it is over. A NumPy array of shape (n, 2)
        (int16 or float32) when NumPy is present, else the interleaved
        little-endian bytes."""
        frames = _whole("frames", frames)
        if not 1 <= frames <= 1 << 24:
            raise ValueError(f"frames must be from 1 to {1 << 24}, not {frames}")
        dtype, frame_bytes = self._format
        if numpy is not None:
            out = numpy.empty((frames, 2), dtype=dtype)
            n = self._check(self._lib.gf1play_render(self._live(), out.ctypes.data, frames))
            return out[:n]
        buffer = ctypes.create_string_buffer(frames * frame_bytes)
        n = self._check(self._lib.gf1play_render(self._live(), buffer, frames))
        return buffer.raw[:n * frame_bytes]

    # --- position, duration, seeking

    @property
    def position(self):
        """Where the song stands now (a Position)."""
        p = _fields(self._fill(self._lib.gf1play_get_position, _Position))
        p["paused"], p["ended"] = bool(p["paused"]), bool(p["ended"])
        return Position(**p)

    def duration(self):
        """(seconds, ended): the run's length in seconds of music as the
        player finds its end (the loops, at most the seconds cap), and
        whether the song ends by itself rather than by the cap. The first
        call plays the song through on a PC of its own."""
        seconds, ended = ctypes.c_double(), ctypes.c_int()
        self._check(self._lib.gf1play_get_duration(self._live(), ctypes.byref(seconds), ctypes.byref(ended)))
        return seconds.value, bool(ended.value)

    def seek(self, seconds):
        """Moves to a time in seconds of music from the run's start, playing
        on silently so that every effect and tempo on the way counts."""
        self._check(self._lib.gf1play_seek_seconds(self._live(), float(seconds)))

    def seek_order(self, order, row=0):
        """Moves to a row of an order (orders from 0)."""
        self._check(self._lib.gf1play_seek_order(self._live(), _whole("order", order), _whole("row", row)))

    # --- the listener's commands

    def command(self, text):
        """A command as gf1play --script gives it: "pause", "next", "prev",
        "restart", "order N", "mute N", "unmute N", "volume 0..64",
        "speed 1..255", "bpm 1..255", "tempo", "separation -128..127"."""
        self._check(self._lib.gf1play_command_text(self._live(), str(text).encode()))

    def _command(self, name, value=0):
        self._check(self._lib.gf1play_command(self._live(), _COMMANDS[name], value))

    def pause(self):
        """Pauses the song, or plays on when it is paused."""
        self._command("pause")

    def mute(self, channel):
        """Mutes a channel, counted from 1."""
        self._command("mute", _whole("channel", channel))

    def unmute(self, channel):
        """Unmutes a channel, counted from 1."""
        self._command("unmute", _whole("channel", channel))

    # --- the song, its channels and the card

    def info(self):
        """The song as gf1play --info reports it (an Info)."""
        info = _fields(self._fill(self._lib.gf1play_get_info, _Info))
        info["format"] = _FORMATS.get(info["format"], str(info["format"]))
        instruments = []
        for i in range(info.pop("instruments")):
            instrument = _fields(self._fill(self._lib.gf1play_get_instrument, _Instrument, i))
            samples = []
            for s in range(instrument["samples"]):
                sample = _fields(self._fill(self._lib.gf1play_get_sample, _Sample, i, s))
                sample["loop"] = _LOOPS.get(sample["loop"], sample["loop"])
                sample["width"] = _WIDTHS.get(sample["width"], sample["width"])
                sample["placed"] = bool(sample["placed"])
                samples.append(Sample(**sample))
            instruments.append(Instrument(instrument["name"], samples))
        return Info(**info, instruments=instruments)

    def info_text(self):
        """The report as gf1play --info prints it."""
        size = self._check(self._lib.gf1play_info_text(self._live(), None, 0))
        buffer = ctypes.create_string_buffer(size + 1)
        self._check(self._lib.gf1play_info_text(self._live(), buffer, size + 1))
        return buffer.value.decode("utf-8", "replace")

    def channel(self, channel):
        """What channel 0..31 plays now (a Channel)."""
        c = _fields(self._fill(self._lib.gf1play_get_channel, _Channel, _whole("channel", channel)))
        c["has_note"], c["muted"] = bool(c["has_note"]), bool(c["muted"])
        return Channel(**c)

    def voice(self, voice):
        """The registers of card voice 0..31 (a Voice)."""
        v = _fields(self._fill(self._lib.gf1play_get_voice, _Voice, _whole("voice", voice)))
        v["playing"] = bool(v["playing"])
        return Voice(**v)

    def card(self):
        """The card's voices, rate and settings (a Card)."""
        return Card(**_fields(self._fill(self._lib.gf1play_get_card, _Card)))

    # --- callbacks
    #
    # They run inside the call that plays (the load, render and seek), on
    # its thread. What a callback raises ends nothing at once:
    # the first exception is raised by that call once it returns.

    def _guarded(self, callback, make):
        def thunk(_user, value):
            if getattr(self._pending, "error", None) is not None:
                return
            try:
                callback(make(value))
            except BaseException as e:
                self._pending.error = e
        return thunk

    @property
    def on_row(self):
        """Called with a Row at every row tick of the run, also for the rows
        that a seek plays silently (not for duration()'s pass, which plays
        the song on a PC of its own); None for none."""
        return self._on_row

    @on_row.setter
    def on_row(self, callback):
        thunk = None
        if callback is not None:
            thunk = _RowCallback(self._guarded(callback, lambda p: Row(**_fields(p.contents))))
        self._check(self._lib.gf1play_set_row_callback(self._live(), thunk or _RowCallback(), None))
        self._on_row, self._row_thunk = callback, thunk

    @property
    def on_port(self):
        """Called with a PortAccess at every access to the card's ports, from
        the load on, as gf1play --register-log writes them; None for none."""
        return self._on_port

    @on_port.setter
    def on_port(self, callback):
        thunk = None
        if callback is not None:
            def make(p):
                a = _fields(p.contents)
                a["write"] = bool(a["write"])
                return PortAccess(**a)
            thunk = _PortCallback(self._guarded(callback, make))
        self._check(self._lib.gf1play_set_port_callback(self._live(), thunk or _PortCallback(), None))
        self._on_port, self._port_thunk = callback, thunk

    @property
    def on_log(self):
        """Called with a line of text where the library has more to say than
        a result (a card setting that names no port, a render stopped by the
        cap). By default the lines go to the "gf1play" logger as warnings;
        None drops them."""
        return self._on_log

    @on_log.setter
    def on_log(self, callback):
        thunk = None
        if callback is not None:
            thunk = _LogCallback(self._guarded(callback, lambda text: text.decode("utf-8", "replace")))
        self._check(self._lib.gf1play_set_log_callback(self._live(), thunk or _LogCallback(), None))
        self._on_log, self._log_thunk = callback, thunk


def _log_to_logging(text):
    _log.warning("%s", text)
