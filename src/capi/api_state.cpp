// What the song and the card show: position, channels, voices, the card,
// and the song's report.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "capi/handle.h"
#include "gf1play/player_view.h"
#include "gf1play/song_load.h"
#include "gf1play/song_report.h"
#include "player/engine/level_meters.h"
#include "player/engine/player_control.h"
#include "player/player_entry.h"

namespace capi = gf1play::capi;
using capi::Access;
using capi::fail;
using capi::guarded;

namespace {

namespace zp = zv::player;

// Fills the caller's struct from a whole one, its size field kept.
template <class T>
void hand(T* to, const T& from) {
  // Each getter fills a fresh struct whose struct_size is 0, so a plain assignment would wipe the
  // caller's size, and the next call with the same struct would fail in sizeHolds.
  const std::size_t size = to->struct_size;
  *to = from;
  to->struct_size = size;
}

// Text longer than the field is cut to N - 1 bytes. The zero fill comes first, so the last byte
// stays 0 and nothing old is left behind a shorter text: ten characters put into char[8] become
// seven and a terminator.
template <std::size_t N>
void putText(char (&to)[N], const std::string& text) {
  std::memset(to, 0, N);
  std::memcpy(to, text.data(), std::min(text.size(), N - 1));
}

// Both ends are allowed. On false the failure is already recorded on the handle, and the caller
// only has to return the code. With a count of 0 the callers pass high as -1, so every value is
// refused, as in "instrument 0 is not from 0 to -1".
bool inRange(gf1play_player* p, int value, int low, int high, const char* what) {
  if (value >= low && value <= high) return true;
  fail(p, GF1PLAY_ERROR_ARGUMENT,
       std::string(what) + " " + std::to_string(value) + " is not from " + std::to_string(low) + " to " +
           std::to_string(high));
  return false;
}

// Reads p->run unchecked, so needSong must have passed before. The report is built anew at each
// call.
gf1play::SongReport report(gf1play_player* p) { return gf1play::reportSong(p->run->player(), p->loadStatus); }

// The report as gf1play --info gives it, with the songs of the order list:
// searched for on a PC of its own, as the run's must keep its clock.
gf1play::SongReport fullReport(gf1play_player* p) {
  gf1play::SongReport r = report(p);
  // The search runs once and its result is kept on the handle. The empty list is stored before the
  // load, so a load that does not give kLoaded leaves a report without songs and is not tried
  // again while that list stays. The pass gets no hooks, so the caller's callbacks hear nothing of
  // it.
  if (!p->subsongs) {
    capi::SongRun pass(p->loadOptions, p->source, p->loadUltrasnd, static_cast<int>(p->loadRate), {});
    p->subsongs.emplace();
    if (pass.load() == zp::kLoaded) *p->subsongs = gf1play::findSubsongs(pass.pc().machine, pass.player(), p->loadOptions);
  }
  r.subsongs = *p->subsongs;
  return r;
}

}  // namespace

extern "C" {

// Access::Get lets a row, port or log callback call this too: the handle's lock is recursive, so
// the thread that already holds it can take it again. The struct is checked before the song, so a
// bad struct is reported even with nothing loaded.
GF1PLAY_API int gf1play_get_position(gf1play_player* p, gf1play_position* position) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, position, "the position")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    capi::SongRun& run = *p->run;
    const zp::ModulePlayer& player = run.player();
    gf1play_position v{};
    {
      // With interrupts held off, order, pattern and row are read as of one moment and belong
      // together. The block ends before the run's own counters are read.
      zv::InterruptsOff off(run.pc().machine);
      const zp::PlayerState& s = player.state;
      v.order = s.currentOrder;
      // An order past the end of the list gives pattern -1 instead of an index outside it.
      v.pattern = s.currentOrder < player.song.orderList.size() ? player.song.orderList[s.currentOrder] : -1;
      v.row = s.currentRow;
      v.speed = s.speed;
      v.bpm = s.bpm;
      v.loop_count = s.songLoopCount;
      v.paused = s.paused != 0;
    }
    // This is the machine's time since playback began, which can be ahead of the sound handed out.
    // At 44100 Hz, a render of 100 frames makes at least 882 ahead.
    v.seconds = run.seconds();
    // Stays 0 after playback has stopped while resampled frames still wait to be rendered.
    v.ended = run.over() ? 1 : 0;
    // Counts the frames handed out since the start or the last seek, as restartSound sets it back
    // to 0.
    v.frames = static_cast<long>(run.framesOut());
    // The caller's struct is written only here, so a call that fails earlier leaves it as it was.
    hand(position, v);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_get_channel(gf1play_player* p, int channel, gf1play_channel* state) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, state, "the channel's state")) return GF1PLAY_ERROR_ARGUMENT;
    if (!inRange(p, channel, 0, GF1PLAY_CHANNELS - 1, "channel")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    const zp::ModulePlayer& player = p->run->player();
    // The range check above has refused negative numbers, so the cast keeps the value.
    const auto k = static_cast<std::uint16_t>(channel);
    gf1play_channel v{};
    // Held to the end of the body, as the calls below read the same channel's state and must agree
    // with c.
    zv::InterruptsOff off(p->run->pc().machine);
    const zp::ChannelState& c = player.channels[k];
    gf1play::ChannelView view{c.instrument != 0xFF, c.noteSemitone, c.noteOctave, c.instrument, c.volume,
                              zp::channelMeters(player, k).level, false};
    // Follows the instrument byte, not the note: 0xFF there means none. The semitone and octave
    // are handed over as they stand either way.
    v.has_note = view.hasInstrument ? 1 : 0;
    v.semitone = c.noteSemitone;
    v.octave = c.noteOctave;
    putText(v.note, gf1play::noteText(view));
    v.instrument = c.instrument == 0xFF ? -1 : c.instrument;
    v.sample = zp::GetChannelSample(player, k);
    v.volume = zp::GetChannelVolume(player, k);
    v.pan = zp::GetChannelPan(player, k);
    v.level = zp::GetChannelLevel(player, k);
    v.effect = zp::GetChannelEffect(player, k);
    v.effect_param = zp::GetChannelParam(player, k);
    v.muted = zp::GetChannelMuted(player, k);
    hand(state, v);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_get_voice(gf1play_player* p, int voice, gf1play_voice* state) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, state, "the voice's state")) return GF1PLAY_ERROR_ARGUMENT;
    if (!inRange(p, voice, 0, zv::Gf1::kVoices - 1, "voice")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    zv::Pc& pc = p->run->pc();
    gf1play_voice v{};
    // The voice is the card's state, so it is read under the device lock, held until the return so
    // that the addresses, volume and control bits match.
    std::lock_guard lock(pc.machine.deviceLock());
    const zv::Gf1Voice& g = std::as_const(pc.gf1).voice(voice);
    v.address = zv::Gf1Voice::byteAddress(g.current);
    v.loop_start = zv::Gf1Voice::byteAddress(g.start);
    v.loop_end = zv::Gf1Voice::byteAddress(g.end);
    v.frequency = g.frequency;
    // Drops the low four bits of the register: 0x8000 becomes 0x0800.
    v.volume = g.volume >> 4;
    v.pan = g.pan;
    v.control = g.control;
    v.volume_control = g.volumeControl;
    v.playing = g.stopped() ? 0 : 1;
    hand(state, v);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_get_card(gf1play_player* p, gf1play_card* state) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, state, "the card's state")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    zv::Pc& pc = p->run->pc();
    gf1play_card v{};
    std::lock_guard lock(pc.machine.deviceLock());
    v.active_voices = pc.gf1.activeVoices();
    // The card's rate is in thousandths of a hertz. The cast comes before the division to keep the
    // fraction: 43243243 becomes 43243.243.
    v.output_rate = static_cast<double>(pc.gf1.outputRateMilliHz()) / 1000;
    v.port = pc.gf1.basePort();
    v.irq = pc.gf1.irqLine();
    v.dma = pc.gf1.dmaChannel();
    hand(state, v);
    return GF1PLAY_OK;
  }));
}

// Reads the values from the loaded player without building a SongReport, unlike the instrument and
// sample calls.
GF1PLAY_API int gf1play_get_info(gf1play_player* p, gf1play_info* info) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, info, "the info")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    const zp::ModulePlayer& player = p->run->player();
    gf1play_info v{};
    putText(v.title, gf1play::songTitle(player));
    v.format = zp::GetFormat(player);
    v.channels = zp::GetChannelCount(player);
    v.file_channels = zp::GetFileChannelCount(player);
    v.orders = zp::GetSongLength(player);
    v.restart_order = zp::GetRestartPosition(player);
    v.patterns = zp::GetPatternsReferenced(player);
    v.instruments = zp::GetInstrumentCount(player);
    v.module_bytes = zp::GetModuleSize(player);
    v.pattern_store_bytes = zp::GetPatternStoreSize(player);
    v.instrument_store_bytes = zp::GetInstrumentStoreSize(player);
    v.card_memory_used = zp::GetCardMemoryUsed(player);
    hand(info, v);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_get_instrument(gf1play_player* p, int instrument, gf1play_instrument* state) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, state, "the instrument")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    // The count comes from the run, so this must follow needSong.
    const int count = zp::GetInstrumentCount(p->run->player());
    if (!inRange(p, instrument, 0, count - 1, "instrument")) return GF1PLAY_ERROR_ARGUMENT;
    // The whole report is built for one entry, so it waits until the number has passed. ins refers
    // into r, which must therefore outlive its last use.
    const gf1play::SongReport r = report(p);
    const gf1play::InstrumentReport& ins = r.instruments[static_cast<std::size_t>(instrument)];
    gf1play_instrument v{};
    putText(v.name, ins.name);
    v.samples = static_cast<int>(ins.samples.size());
    hand(state, v);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_get_sample(gf1play_player* p, int instrument, int sample, gf1play_sample* state) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!capi::sizeHolds(p, state, "the sample")) return GF1PLAY_ERROR_ARGUMENT;
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    const int count = zp::GetInstrumentCount(p->run->player());
    if (!inRange(p, instrument, 0, count - 1, "instrument")) return GF1PLAY_ERROR_ARGUMENT;
    const gf1play::SongReport r = report(p);
    const gf1play::InstrumentReport& ins = r.instruments[static_cast<std::size_t>(instrument)];
    // The limit depends on the instrument, so it can be checked only once the report exists. An
    // instrument without samples refuses every number.
    if (!inRange(p, sample, 0, static_cast<int>(ins.samples.size()) - 1, "sample")) return GF1PLAY_ERROR_ARGUMENT;
    const gf1play::SampleReport& s = ins.samples[static_cast<std::size_t>(sample)];
    gf1play_sample v{};
    putText(v.name, s.name);
    v.length = s.sampleLength;
    v.loop = s.loopMode;
    v.loop_start = s.loopStart;
    v.end = s.sampleEnd;
    v.width = s.sampleWidth;
    v.volume = s.defaultVolume;
    v.pan = s.samplePan;
    v.c4_rate = s.c4Rate;
    v.relative_note = gf1play::semitones(s.relativeNote);
    v.card_address = s.cardAddress;
    v.placed = gf1play::foundNoRoom(s) ? 0 : 1;
    hand(state, v);
    return GF1PLAY_OK;
  }));
}

// Returns the text's full length, or an error code. The first call after a load that has no song
// list yet also pays for the search in fullReport.
GF1PLAY_API long gf1play_info_text(gf1play_player* p, char* buffer, std::size_t size) {
  return guarded(p, Access::Get, [&]() -> long {
    // NULL with size 0 is allowed, so a caller can ask for the length first and then call again
    // with a buffer.
    if (buffer == nullptr && size > 0) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the buffer is NULL but its size is not 0");
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    std::ostringstream text;
    gf1play::writeText(text, p->shownName, fullReport(p));
    return capi::copyOut(text.str(), buffer, size);
  });
}

}  // extern "C"
