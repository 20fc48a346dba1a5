// Loading, rendering, seeking and the listener's commands.
#include <algorithm>
#include <cmath>

#include "capi/handle.h"
#include "gf1play/song_load.h"
#include "player/player_entry.h"

namespace capi = gf1play::capi;
using capi::Access;
using capi::fail;
using capi::guarded;

namespace {

namespace zp = zv::player;

// Frames converted to float at a time.
constexpr std::size_t kFloatChunk = 4096;

double secondsOf(zv::Nanos t) { return static_cast<double>(t) / static_cast<double>(zv::kNanosPerSecond); }

// The run's hooks reach the handle's callbacks as they stand at each call.
capi::RunHooks hooksFor(gf1play_player* p, capi::SongRun** run) {
  // The hooks take the address of a slot, not the run, because they are made before the run
  // exists. Until makeRun fills the slot, the row and port hooks return at once; the log hook
  // needs no run and works from the start.
  capi::RunHooks h;
  h.onRow = [p, run](const gf1play::RowTick& tick) {
    if (!p->rowCallback || !*run) return;
    const zp::ModulePlayer& player = (*run)->player();
    gf1play_row row{};
    row.struct_size = sizeof row;
    row.order = tick.order;
    // An order past the end of the list gives pattern -1 instead of a read outside it.
    row.pattern = tick.order < player.song.orderList.size() ? player.song.orderList[tick.order] : -1;
    row.row = tick.row;
    row.speed = player.state.speed;
    row.bpm = player.state.bpm;
    row.seconds = secondsOf(tick.time - (*run)->playback().startTime());
    // The guard lives to the end of the lambda, so it covers the whole callback.
    capi::InCallback in(p);
    p->rowCallback(p->rowUser, &row);
  };
  h.onPort = [p, run](const zv::PortAccess& a) {
    if (!p->portCallback || !*run) return;
    // The watch keeps its state in the handle and may make nothing of an access; then no callback
    // is made. makeRun clears that state, so nothing carries over from one run to the next.
    const auto c = p->portWatch.take((*run)->player().card.cardPort, a);
    if (!c) return;
    gf1play_port_access access{};
    access.struct_size = sizeof access;
    access.seconds = secondsOf((*run)->pc().machine.now());
    access.port = c->port;
    access.reg = c->reg;
    access.value = c->value;
    access.bits = c->bits;
    access.write = c->write ? 1 : 0;
    capi::InCallback in(p);
    p->portCallback(p->portUser, &access);
  };
  h.onLog = [p](const std::string& line) {
    if (!p->logCallback) return;
    capi::InCallback in(p);
    p->logCallback(p->logUser, line.c_str());
  };
  return h;
}

// Load statuses become negative codes from -100 down: status 1 is -101 and status 4 is -104.
int loadCode(std::uint16_t status) { return -(100 + static_cast<int>(status)); }

// gf1play_command casts the public number straight to CommandKind, so the two lists must agree. A
// shift in either of these two values stops the build.
static_assert(GF1PLAY_COMMAND_SEPARATION == static_cast<int>(gf1play::CommandKind::Separation) &&
              GF1PLAY_COMMAND_ORDER == static_cast<int>(gf1play::CommandKind::Order));

}  // namespace

namespace gf1play::capi {

// Makes the run for the handle's song, loads it and starts it.
int makeRun(gf1play_player* p) {
  // The old run goes first, so any failure below leaves the handle with no run. What the new one
  // needs is in the handle's load fields, which lets the seeks call this again without a new load.
  p->run.reset();
  p->portWatch = gf1play::PortWatch();
  // The hooks reach the run through the handle once it is there; during the
  // load they see it through this pointer.
  auto holder = std::make_unique<SongRun*>(nullptr);
  SongRun** slot = holder.get();
  // This local is declared after the holder and so is destroyed before it. On an early return the
  // hooks are gone before the slot they point to.
  auto run = std::make_unique<SongRun>(p->loadOptions, p->source, p->loadUltrasnd, static_cast<int>(p->loadRate),
                                       hooksFor(p, slot));
  *slot = run.get();
  // Set before the load, so that the load's own port accesses can be seen.
  run->watchPorts(p->portCallback != nullptr);
  // Stored before the test, so that "load_status" also tells of a load that failed.
  p->loadStatus = run->load();
  if (p->loadStatus != zp::kLoaded) {
    return fail(p, loadCode(p->loadStatus),
                p->shownName + ": " + statusMessage(p->loadStatus, zp::GetFormat(run->player())));
  }
  // The song's length is known only after the load, so the start order is checked here. Orders
  // count from 0: a song of 12 accepts 0 to 11. A refusal leaves the load status at loaded, though
  // the handle gets no run.
  const std::uint16_t orders = zp::GetSongLength(run->player());
  if (p->loadOptions.startOrder && *p->loadOptions.startOrder >= orders) {
    return fail(p, GF1PLAY_ERROR_ARGUMENT,
                p->shownName + ": \"start_order\" " + std::to_string(*p->loadOptions.startOrder) +
                    ": the song has " + std::to_string(orders) + " orders (0 to " + std::to_string(orders - 1) + ")");
  }
  run->start(true);
  // Moving the pointer leaves the run where it is in memory, so the address in the slot stays
  // right. The holder follows into the handle because the hooks use the slot for as long as the
  // run lives.
  p->run = std::move(run);
  p->runSlot = std::move(holder);
  return GF1PLAY_OK;
}

}  // namespace gf1play::capi

namespace {

// Copies the settings that a run needs into the handle. Later changes to them wait for the next
// load, and a restart by a seek repeats the song as it was loaded. The cached duration goes too,
// since it belongs to the old song.
int load(gf1play_player* p, capi::ModuleSource source, const std::string& file, const std::string& shown) {
  p->run.reset();
  p->durationSeconds.reset();
  p->subsongs.reset();
  p->loadOptions = capi::runOptions(p->settings, file);
  p->source = std::move(source);
  p->loadUltrasnd = p->settings.ultrasnd;
  p->loadRate = p->settings.rate;
  p->format = p->settings.format;
  p->shownName = p->settings.name.value_or(shown);
  return capi::makeRun(p);
}

}  // namespace

extern "C" {

GF1PLAY_API int gf1play_load_file(gf1play_player* p, const char* path) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    // Both checks come before load(), so a bad path leaves the present song in place.
    if (path == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the module's path is NULL");
    if (*path == '\0') return fail(p, GF1PLAY_ERROR_ARGUMENT, "the module's path is empty");
    capi::ModuleSource source;
    source.path = path;
    return load(p, std::move(source), path, path);
  }));
}

GF1PLAY_API int gf1play_load_memory(gf1play_player* p, const void* data, std::size_t size) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (data == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the module's data is NULL");
    if (size == 0) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the module's size is 0");
    // DOS positions in a file are 32 bits.
    if (size > 0xFFFF'FFFFu) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the module is larger than 4 GB");
    capi::ModuleSource source;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are copied, so the caller may free its buffer after the call. They are held by a
    // shared pointer, which lets later runs of the same song read one copy.
    source.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
    return load(p, std::move(source), "", "memory");
  }));
}

GF1PLAY_API int gf1play_unload(gf1play_player* p) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    p->run.reset();
    // Drops the handle's share of the module's bytes. The settings and callbacks stay for the next
    // load.
    p->source = {};
    p->durationSeconds.reset();
    return GF1PLAY_OK;
  }));
}

// Returns the frames written, which can be fewer than asked for. A frame is two samples, so the
// buffer needs 4 bytes a frame for 16-bit output and 8 for float.
GF1PLAY_API long gf1play_render(gf1play_player* p, void* buffer, std::size_t frames) {
  return guarded(p, Access::Play, [&]() -> long {
    if (buffer == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the buffer is NULL");
    if (frames == 0 || frames > static_cast<std::size_t>(GF1PLAY_MAX_RENDER_FRAMES)) {
      return fail(p, GF1PLAY_ERROR_ARGUMENT,
                  "a render asks for 1 to " + std::to_string(GF1PLAY_MAX_RENDER_FRAMES) + " frames, not " +
                      std::to_string(frames));
    }
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    // This is the format copied at load time, not the present setting.
    if (p->format == GF1PLAY_FORMAT_S16) {
      return static_cast<long>(p->run->render(static_cast<std::int16_t*>(buffer), frames));
    }
    // Each float is its 16-bit sample over 32768: exact, and the same
    // sound as the 16-bit frames.
    float* out = static_cast<float*>(buffer);
    std::int16_t chunk[2 * kFloatChunk];
    std::size_t done = 0;
    // The 16-bit frames pass through the small buffer in pieces: 10000 frames are taken as 4096,
    // 4096 and 1808. A sample of 16384 becomes 0.5 and -32768 becomes -1.
    while (done < frames) {
      const std::size_t n = p->run->render(chunk, std::min(kFloatChunk, frames - done));
      for (std::size_t i = 0; i < 2 * n; ++i) out[2 * done + i] = static_cast<float>(chunk[i]) / 32768.0f;
      done += n;
      // A render that gives nothing must end the loop, or it would never finish. A short piece
      // that is not empty just leads to another try.
      if (n == 0) break;
    }
    return static_cast<long>(done);
  });
}

GF1PLAY_API int gf1play_get_duration(gf1play_player* p, double* seconds, int* ended) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (seconds == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the place for the seconds is NULL");
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    // The first call plays the song to its end in a second run, so it can take long; the result is
    // kept for later calls. The listener's run keeps its place.
    if (!p->durationSeconds) {
      // A PC of its own, with no sound taken and no callbacks.
      capi::SongRun pass(p->loadOptions, p->source, p->loadUltrasnd, static_cast<int>(p->loadRate), {});
      if (pass.load() != zp::kLoaded) return fail(p, GF1PLAY_ERROR_INTERNAL, p->shownName + ": the song no longer loads");
      pass.start(false);
      bool songEnded = false;
      p->durationSeconds = secondsOf(pass.playToEnd(songEnded));
      p->durationEnded = songEnded;
    }
    *seconds = *p->durationSeconds;
    if (ended) *ended = p->durationEnded ? 1 : 0;
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_seek_order(gf1play_player* p, int order, int row) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    const int orders = zp::GetSongLength(p->run->player());
    if (order < 0 || order >= orders)
      return fail(p, GF1PLAY_ERROR_ARGUMENT, "order " + std::to_string(order) + ": the song has orders 0 to " +
                                                 std::to_string(orders - 1));
    // The limit is a fixed range, not the length of the pattern at that order. Both checks come
    // before the restart, so a bad argument does not disturb the run.
    if (row < 0 || row > 255) return fail(p, GF1PLAY_ERROR_ARGUMENT, "a row is 0 to 255, not " + std::to_string(row));
    // After the run's end the song plays again, from the order asked for.
    if (p->run->stopped()) {
      // If this fails the old run is already gone, so the call must return here and not touch
      // p->run.
      if (const int code = capi::makeRun(p); code != GF1PLAY_OK) return code;
    }
    p->run->seekOrder(static_cast<std::uint16_t>(order), static_cast<std::uint16_t>(row));
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_seek_seconds(gf1play_player* p, double seconds) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    // Written as a negated range so that NaN is refused too: its comparisons are false.
    if (!(seconds >= 0 && seconds <= 86400))
      return fail(p, GF1PLAY_ERROR_ARGUMENT, "a time to seek to is 0 to 86400 seconds");
    const auto offset = static_cast<zv::Nanos>(std::llround(seconds * 1e9));
    // A run is only moved forward here, so an earlier time needs a new one. At 30 seconds, a seek
    // to 10 builds a run and skips from its start, while a seek to 40 carries on with the present
    // one.
    if (offset < p->run->pc().machine.now() - p->run->playback().startTime()) {
      if (const int code = capi::makeRun(p); code != GF1PLAY_OK) return code;
    }
    // The start time is read again because the run may have just been replaced.
    p->run->skipUntil(p->run->playback().startTime() + offset);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_command(gf1play_player* p, int command, int value) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    // The range is checked before the cast, so an unknown number never becomes a CommandKind.
    if (command < GF1PLAY_COMMAND_PAUSE || command > GF1PLAY_COMMAND_SEPARATION)
      return fail(p, GF1PLAY_ERROR_ARGUMENT, "no command has the number " + std::to_string(command));
    // The command's text is checked as --script checks it.
    gf1play::Command c{static_cast<gf1play::CommandKind>(command), value};
    std::string why;
    // The number and value are written out as text and parsed back just for the check; the command
    // applied is the one built above.
    if (!gf1play::parseCommand(gf1play::commandText(c), why))
      return fail(p, GF1PLAY_ERROR_ARGUMENT, "command \"" + gf1play::commandText(c) + "\": " + why);
    p->run->apply(c);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_command_text(gf1play_player* p, const char* text) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (text == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the command is NULL");
    if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
    std::string why;
    // The parsed command is applied directly. An empty result means the text was refused, and the
    // parser's reason goes into the message.
    const auto c = gf1play::parseCommand(text, why);
    if (!c) return fail(p, GF1PLAY_ERROR_ARGUMENT, "command \"" + std::string(text) + "\": " + why);
    p->run->apply(*c);
    return GF1PLAY_OK;
  }));
}

}  // extern "C"
