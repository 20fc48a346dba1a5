/*
 * gf1play: the GF1 wavetable module player as a library.
 *
 * A player handle holds one emulated PC with its GF1 card: a module (MOD,
 * S3M or XM) is loaded into the card's memory as the player loads it, and
 * each render call moves the machine on in virtual time and hands over what
 * the card made of the player's register writes, resampled to the rate asked
 * for. The frames equal those of `gf1play --render` for the same module and
 * settings, byte for byte.
 *
 * Usage, in short:
 *
 *     gf1play_player *p;
 *     if (gf1play_create(&p) != GF1PLAY_OK) ...;
 *     gf1play_set_int(p, "rate", 48000);
 *     if (gf1play_load_file(p, "song.xm") != GF1PLAY_OK)
 *       fprintf(stderr, "%s\n", gf1play_error_message(p));
 *     int16_t frames[2 * 1024];
 *     long n;
 *     while ((n = gf1play_render(p, frames, 1024)) > 0) ...;
 *     gf1play_destroy(p);
 *
 * Errors. Every call that can fail returns an int (or long) below 0 on
 * failure, one of the GF1PLAY_ERROR_ codes; gf1play_error_message tells the
 * handle's last failure in a sentence that names the cause (and the file),
 * gf1play_strerror a code's general text. Nothing is printed, nothing exits
 * or aborts: every failure inside comes back as a code. After
 * GF1PLAY_ERROR_MEMORY or GF1PLAY_ERROR_INTERNAL the handle has no song.
 *
 * Structs that the library fills begin with a struct_size field: set it to
 * sizeof the struct before the call. A later version that adds fields at the
 * end fills only what the caller's size holds.
 *
 * Threads. Handles are independent: calls on different handles may run at
 * the same time in different threads, each handle with its own emulated PC.
 * The calls on one handle are serialised by a lock inside it, so one thread
 * may read the position or a channel's state while another renders (each
 * waits for the other); gf1play_destroy must not overlap any other call on
 * its handle. gf1play_version, gf1play_version_string and gf1play_strerror
 * may be called at any time from any thread.
 *
 * Callbacks (rows, port accesses, log lines) run on the thread of the call
 * that plays (load, render, seek), inside it: they may call the
 * gf1play_get_ functions of the same handle (gf1play_get_duration aside) and
 * gf1play_info_text, and nothing else of it (other calls return
 * GF1PLAY_ERROR_STATE there).
 *
 * Usable from C99 and C++; no C++ types or exceptions cross it.
 */
#ifndef GF1PLAY_GF1PLAY_H
#define GF1PLAY_GF1PLAY_H

#include <stddef.h>
#include <stdint.h>

#if defined(GF1PLAY_BUILDING) && defined(__GNUC__)
#define GF1PLAY_API __attribute__((visibility("default")))
#else
#define GF1PLAY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- version */

#define GF1PLAY_VERSION_MAJOR 0
#define GF1PLAY_VERSION_MINOR 1
#define GF1PLAY_VERSION_PATCH 0
/* major << 16 | minor << 8 | patch */
#define GF1PLAY_VERSION ((GF1PLAY_VERSION_MAJOR << 16) | (GF1PLAY_VERSION_MINOR << 8) | GF1PLAY_VERSION_PATCH)

/* The library's version as GF1PLAY_VERSION gives it, and as "0.1.0". */
GF1PLAY_API unsigned gf1play_version(void);
GF1PLAY_API const char *gf1play_version_string(void);

/* --- results */

#define GF1PLAY_OK 0
#define GF1PLAY_ERROR_NULL_HANDLE (-1) /* the handle given is NULL */
#define GF1PLAY_ERROR_ARGUMENT (-2)    /* a NULL pointer, a bad size, a value out of its range */
#define GF1PLAY_ERROR_KEY (-3)         /* no setting of that name and type */
#define GF1PLAY_ERROR_STATE (-4)       /* no song loaded, or a call from inside a callback */
#define GF1PLAY_ERROR_MEMORY (-5)      /* the host's memory ran out */
#define GF1PLAY_ERROR_INTERNAL (-6)    /* anything else that failed inside; the message says what */
/* The loader's statuses (1, 3 to 6) as codes: -(100 + status). */
#define GF1PLAY_ERROR_CANNOT_OPEN (-101)   /* the file cannot be opened */
#define GF1PLAY_ERROR_OUT_OF_MEMORY (-103) /* the song does not fit into the PC's free memory */
#define GF1PLAY_ERROR_NOT_MODULE (-104)    /* not a recognised module, or outside its format's limits */
#define GF1PLAY_ERROR_XM_TOO_OLD (-105)    /* an XM of a version below 1.04 */
#define GF1PLAY_ERROR_READ (-106)          /* a read error: the file is truncated or cannot be read */
/* The loader's status behind a code at or below -100, 0 for any other code. */
#define GF1PLAY_LOAD_STATUS(code) ((code) <= -100 ? -(code) - 100 : 0)

/* The general text of a code ("the file cannot be opened", ...); never NULL. */
GF1PLAY_API const char *gf1play_strerror(int code);

/* --- the handle */

typedef struct gf1play_player gf1play_player;

/* Makes a player with every setting at its default and no song. */
GF1PLAY_API int gf1play_create(gf1play_player **player);
/* Releases the player and its song; NULL is allowed. */
GF1PLAY_API void gf1play_destroy(gf1play_player *player);

/* The handle's last failure as a sentence, "" when its last call succeeded;
 * valid until the next call on the handle. For NULL, the text of
 * GF1PLAY_ERROR_NULL_HANDLE. */
GF1PLAY_API const char *gf1play_error_message(const gf1play_player *player);

/* --- settings
 *
 * Named settings with typed setters and getters. A load takes them as they
 * stand; a change waits for the next load (what may change while a song
 * plays is a command, below). A value out of range is refused with
 * GF1PLAY_ERROR_ARGUMENT and the setting keeps its value.
 *
 * int settings:
 *   "rate"            frames per second of the output: 8000 to 192000, or
 *                     GF1PLAY_RATE_CARD, the card's own rate when the song
 *                     starts (617,400 / active voices); default 44100
 *   "format"          GF1PLAY_FORMAT_S16 (default) or GF1PLAY_FORMAT_F32
 *   "timer"           GF1PLAY_TIMER_CARD (default: the card's timer 1, 1250
 *                     interrupts a second, as the demo) or GF1PLAY_TIMER_PC
 *                     (the PC timer, 1000 a second)
 *   "volume"          -1 (default: chosen by the song's channel count) or
 *                     -16 to 50, where 48 is the card's full scale
 *   "separation"      stereo width of the start panning, -128 to 127 (36)
 *   "loops"           passes through the song before it ends, 1 to 1000 (1)
 *   "dma"             1 (default): samples go to the card by DMA; 0 by ports
 *   "offset"          the module's first byte in the file or block (0)
 *   "speed_zero_ends" 1 (default): a speed of 0 ends the song
 *   "pan_effects"     1 (default): the panning effects act
 *   "speed_only_f"    1: the load reads every Fxx effect as a speed (0)
 *   "amiga_limits"    1: periods kept within 453..3424 (0)
 *   "start_order"     -1 (default: the song's start) or 0 to 255
 *   read only, once a song is loaded:
 *   "output_rate"     the frames per second that render gives
 *   "load_status"     the loader's status of the last load (0 loaded)
 *
 * double settings:
 *   "seconds"         the run's cap in seconds of music, 0.001 to 86400: a
 *                     song that goes on longer ends there (default 1200)
 *
 * string settings:
 *   "ultrasnd"        the card's setting as the ULTRASND variable gives it,
 *                     "port,dma,dma,irq,irq" (default "220,1,1,5,7"); a
 *                     value naming no port leaves the card off the bus: the
 *                     song loads and plays silence (the log says so)
 *   "name"            the module's name in gf1play_info_text (default: the
 *                     path for gf1play_load_file, "memory" for a block)
 */
#define GF1PLAY_RATE_CARD 0
#define GF1PLAY_RATE_MIN 8000
#define GF1PLAY_RATE_MAX 192000
#define GF1PLAY_FORMAT_S16 0 /* interleaved stereo int16_t, left first */
#define GF1PLAY_FORMAT_F32 1 /* interleaved stereo float: each int16_t sample / 32768.0f */
#define GF1PLAY_TIMER_PC 0
#define GF1PLAY_TIMER_CARD 1

GF1PLAY_API int gf1play_set_int(gf1play_player *player, const char *key, long value);
GF1PLAY_API int gf1play_get_int(gf1play_player *player, const char *key, long *value);
GF1PLAY_API int gf1play_set_double(gf1play_player *player, const char *key, double value);
GF1PLAY_API int gf1play_get_double(gf1play_player *player, const char *key, double *value);
GF1PLAY_API int gf1play_set_string(gf1play_player *player, const char *key, const char *value);
/* Copies the value with its closing zero into buffer (cut to size - 1
 * characters when longer) and returns the value's full length; buffer may be
 * NULL when size is 0, to learn the length. */
GF1PLAY_API long gf1play_get_string(gf1play_player *player, const char *key, char *buffer, size_t size);

/* --- loading
 *
 * A load makes a fresh PC for the song (an earlier song goes), loads the
 * module into the card's memory and starts the run: the first render plays
 * from the song's start. On a failure the handle has no song. */

/* The module in the file at path (the module starts at "offset"). */
GF1PLAY_API int gf1play_load_file(gf1play_player *player, const char *path);
/* The module in size bytes at data; the bytes are copied, and the caller may
 * free them once the call returns. size 0 is a bad size. */
GF1PLAY_API int gf1play_load_memory(gf1play_player *player, const void *data, size_t size);
/* Stops the song and releases it; the settings stay. */
GF1PLAY_API int gf1play_unload(gf1play_player *player);

/* --- rendering */

/* At most one render call asks for more frames than this. */
#define GF1PLAY_MAX_RENDER_FRAMES (1L << 24)

/* Writes the next frames (at most frames of them, 1 to
 * GF1PLAY_MAX_RENDER_FRAMES) into buffer, in the "format" of the load, and
 * returns how many it wrote: fewer than asked only at the run's end, 0 once
 * the run is over (the song's end, or the cap). Below 0 on a failure. */
GF1PLAY_API long gf1play_render(gf1play_player *player, void *buffer, size_t frames);
/* Bytes of one frame: 4 for GF1PLAY_FORMAT_S16, 8 for GF1PLAY_FORMAT_F32. */
#define GF1PLAY_FRAME_BYTES(format) ((format) == GF1PLAY_FORMAT_F32 ? 8 : 4)

/* --- position, duration, seeking */

typedef struct gf1play_position {
  size_t struct_size;
  int order;          /* the order playing, from 0 */
  int pattern;        /* the pattern of that order */
  int row;            /* the row playing */
  int speed;          /* ticks per row */
  int bpm;
  double seconds;     /* music played since the start of the run */
  int loop_count;     /* how often the song wrapped or jumped back; 255 after a speed-0 stop */
  int paused;         /* 1 while the pause command holds the song */
  int ended;          /* 1 once the run is over: render gives 0 */
  long frames;        /* frames rendered since the start (or the last seek) */
} gf1play_position;

/* Where the emulated song stands: as far as the machine has played, which is
 * ahead of the last frame rendered by the frames made but not yet handed
 * out (at most some 50 ms of music; render makes at least 20 ms at a time). */
GF1PLAY_API int gf1play_get_position(gf1play_player *player, gf1play_position *position);

/* The run's length in seconds of music as the player finds its end (the
 * "loops" passes, at most the "seconds" cap), found by playing the song on a
 * PC of its own in virtual time, with the load's settings; the first call
 * after a load takes as long as a render without its resampling, later ones
 * are free. *ended is set to 1 when the
 * song ends by itself, 0 when the cap cuts it (ended may be NULL). */
GF1PLAY_API int gf1play_get_duration(gf1play_player *player, double *seconds, int *ended);

/* Moves to row of order (orders from 0): the song jumps to the order's
 * start, as the order command does, then plays on silently to the row. The
 * end is looked for afresh from there. A row past the pattern's end stops at
 * the row after the pattern's last. After the run's end, the run starts again
 * (from the load's settings) and moves there. */
GF1PLAY_API int gf1play_seek_order(gf1play_player *player, int order, int row);
/* Moves to a time in seconds of music from the run's start, by playing on
 * silently in virtual time (from the start again for an earlier time), so
 * that every effect and tempo on the way counts. A time past the run's end
 * ends the run. */
GF1PLAY_API int gf1play_seek_seconds(gf1play_player *player, double seconds);

/* --- the listener's commands, as gf1play's keys and --script give them */

enum {
  GF1PLAY_COMMAND_PAUSE = 0,   /* toggles; value unused */
  GF1PLAY_COMMAND_NEXT,        /* the next order */
  GF1PLAY_COMMAND_PREV,        /* the order before the one playing */
  GF1PLAY_COMMAND_RESTART,     /* the order playing, from its row 0 */
  GF1PLAY_COMMAND_ORDER,       /* value: the order, 0 to 255 */
  GF1PLAY_COMMAND_MUTE,        /* value: the channel, 1 to 32 */
  GF1PLAY_COMMAND_UNMUTE,      /* value: the channel, 1 to 32 */
  GF1PLAY_COMMAND_VOLUME,      /* value: the master volume, 0 to 64 */
  GF1PLAY_COMMAND_SPEED,       /* value: ticks per row, 1 to 255 */
  GF1PLAY_COMMAND_BPM,         /* value: 1 to 255 */
  GF1PLAY_COMMAND_TEMPO,       /* the song's own speed and BPM again */
  GF1PLAY_COMMAND_SEPARATION   /* value: -128 to 127 */
};

/* Gives the song a command now; it sounds from the next frames rendered. */
GF1PLAY_API int gf1play_command(gf1play_player *player, int command, int value);
/* The same as text, as gf1play --script writes it: "pause", "order 3",
 * "mute 2", "volume 40", "tempo", ... */
GF1PLAY_API int gf1play_command_text(gf1play_player *player, const char *text);

/* --- channels and voices, for pictures */

#define GF1PLAY_CHANNELS 32

typedef struct gf1play_channel {
  size_t struct_size;
  int has_note;        /* a note has named an instrument on it since the start */
  int semitone;        /* 0 (C) to 11 */
  int octave;          /* 0 to 9 */
  char note[4];        /* "C-4", "F#2"; "---" when has_note is 0 */
  int instrument;      /* from 0; -1 for none */
  int sample;          /* of the instrument, from 0 */
  int volume;          /* 0 to 64 */
  int pan;             /* the final pan, 0 (left) to 255 (right) */
  int level;           /* the level meter, 0 to 64 */
  int effect;          /* the internal effect code, 127 for none */
  int effect_param;
  int muted;           /* 1 when muted by a command */
} gf1play_channel;

/* The state of channel 0 to GF1PLAY_CHANNELS - 1. */
GF1PLAY_API int gf1play_get_channel(gf1play_player *player, int channel, gf1play_channel *state);

typedef struct gf1play_voice {
  size_t struct_size;
  uint32_t address;    /* the current byte address in card memory */
  uint32_t loop_start; /* the start (loop start) byte address */
  uint32_t loop_end;   /* the end byte address */
  int frequency;       /* the frequency register's value: 1/1024 samples per output frame */
  int volume;          /* the volume register's 12-bit logarithmic value (bits 15-4) */
  int pan;             /* 0 (left) to 15 (right) */
  int control;         /* the voice control register */
  int volume_control;  /* the volume ramp control register */
  int playing;         /* 1 unless the voice is stopped */
} gf1play_voice;

/* The registers of card voice 0 to 31. */
GF1PLAY_API int gf1play_get_voice(gf1play_player *player, int voice, gf1play_voice *state);

typedef struct gf1play_card {
  size_t struct_size;
  int active_voices;   /* 14 to 32 */
  double output_rate;  /* the card's own rate in Hz: 617,400 / active voices */
  int port;            /* the base port, 0 when the card is off the bus */
  int irq;             /* the PC IRQ line, -1 for none */
  int dma;             /* the DMA channel, -1 for none */
} gf1play_card;

GF1PLAY_API int gf1play_get_card(gf1play_player *player, gf1play_card *state);

/* --- the song's report, as gf1play --info gives it */

#define GF1PLAY_FORMAT_MOD 1
#define GF1PLAY_FORMAT_S3M 2
#define GF1PLAY_FORMAT_XM 3

typedef struct gf1play_info {
  size_t struct_size;
  char title[64];              /* UTF-8, bytes above 7Fh taken as Latin-1 */
  int format;                  /* GF1PLAY_FORMAT_MOD, _S3M or _XM */
  int channels;                /* the channels the player plays */
  int file_channels;           /* the channels in the file */
  int orders;
  int restart_order;
  int patterns;                /* patterns the order list refers to */
  int instruments;
  uint32_t module_bytes;
  uint32_t pattern_store_bytes;
  uint32_t instrument_store_bytes;
  uint32_t card_memory_used;
} gf1play_info;

typedef struct gf1play_instrument {
  size_t struct_size;
  char name[64];
  int samples;
} gf1play_instrument;

#define GF1PLAY_LOOP_NONE 0
#define GF1PLAY_LOOP_FORWARD 1
#define GF1PLAY_LOOP_PINGPONG 2
#define GF1PLAY_WIDTH_8 0
#define GF1PLAY_WIDTH_16 1
#define GF1PLAY_WIDTH_16_AS_8 2

typedef struct gf1play_sample {
  size_t struct_size;
  char name[64];
  uint32_t length;       /* bytes of sample data in the file */
  int loop;              /* GF1PLAY_LOOP_NONE, _FORWARD or _PINGPONG */
  uint32_t loop_start;   /* in bytes from the sample's start */
  uint32_t end;          /* where playback ends (or loops back), in bytes from the start */
  int width;             /* GF1PLAY_WIDTH_8, _16 or _16_AS_8 (16-bit data kept as 8-bit) */
  int volume;            /* the default volume, 0 to 64 */
  int pan;               /* 0 to 255 */
  int c4_rate;           /* Hz */
  int relative_note;     /* the transpose in semitones */
  uint32_t card_address; /* where the sample starts in card memory */
  int placed;            /* 0 when the card's memory had no room for it */
} gf1play_sample;

GF1PLAY_API int gf1play_get_info(gf1play_player *player, gf1play_info *info);
/* Instruments from 0 to info.instruments - 1. */
GF1PLAY_API int gf1play_get_instrument(gf1play_player *player, int instrument, gf1play_instrument *state);
/* Samples of an instrument from 0 to its samples - 1. */
GF1PLAY_API int gf1play_get_sample(gf1play_player *player, int instrument, int sample, gf1play_sample *state);
/* The report as gf1play --info prints it, with the "name" setting as the
 * file's name; copied as gf1play_get_string copies, returning its length. */
GF1PLAY_API long gf1play_info_text(gf1play_player *player, char *buffer, size_t size);

/* --- callbacks
 *
 * One of each kind per handle; NULL removes it. They stay across loads. */

typedef struct gf1play_row {
  size_t struct_size;
  int order;
  int pattern;         /* -1 for an order outside the list */
  int row;
  int speed;
  int bpm;
  double seconds;      /* machine time of the row, from the run's start */
} gf1play_row;

/* At every row tick that belongs to the run, inside the player's interrupt
 * handler, at the machine time the row is played; also for rows played
 * silently by a seek (gf1play_get_duration's pass, on a PC of its own,
 * calls no callbacks). */
typedef void (*gf1play_row_callback)(void *user, const gf1play_row *row);
GF1PLAY_API int gf1play_set_row_callback(gf1play_player *player, gf1play_row_callback callback, void *user);

typedef struct gf1play_port_access {
  size_t struct_size;
  double seconds;      /* machine time since the PC was made */
  unsigned port;       /* 0x2X0 to 0x2XF, 0x3X2 to 0x3X7 */
  int reg;             /* the GF1 register selected, for the data ports 3X4h and 3X5h; else -1 */
  unsigned value;
  int bits;            /* 8 or 16 */
  int write;           /* 1 out, 0 in */
} gf1play_port_access;

/* At every access of the program to the card's ports, as gf1play
 * --register-log writes them, from the load (the upload) on. */
typedef void (*gf1play_port_callback)(void *user, const gf1play_port_access *access);
GF1PLAY_API int gf1play_set_port_callback(gf1play_player *player, gf1play_port_callback callback, void *user);

/* Lines where the library has more to say than a result code (a card
 * setting that names no port, a render stopped by the cap). */
typedef void (*gf1play_log_callback)(void *user, const char *message);
GF1PLAY_API int gf1play_set_log_callback(gf1play_player *player, gf1play_log_callback callback, void *user);

#ifdef __cplusplus
}
#endif

#endif /* GF1PLAY_GF1PLAY_H */
