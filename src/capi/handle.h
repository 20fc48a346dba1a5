#pragma once
// The library's handle and the boundary every call crosses: the handle's
// lock, the check for a call from inside a callback, and every failure
// inside turned into a code and a message.
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "capi/settings.h"
#include "capi/song_run.h"
#include "gf1play/gf1play.h"
#include "gf1play/port_watch.h"
#include "gf1play/subsongs.h"
#include "platform/machine.h"

struct gf1play_player {
  std::recursive_mutex lock;
  gf1play::capi::Settings settings;
  std::string error;  // the last call's failure

  gf1play_row_callback rowCallback = nullptr;
  void* rowUser = nullptr;
  gf1play_port_callback portCallback = nullptr;
  void* portUser = nullptr;
  gf1play_log_callback logCallback = nullptr;
  void* logUser = nullptr;
  int inCallback = 0;  // callbacks running on the thread that holds the lock

  // The song, as the last load took it.
  std::unique_ptr<gf1play::capi::SongRun> run;
  std::unique_ptr<gf1play::capi::SongRun*> runSlot;  // where the run's hooks find it
  gf1play::Options loadOptions;
  gf1play::capi::ModuleSource source;
  std::string loadUltrasnd;
  long loadRate = 0;
  long format = GF1PLAY_FORMAT_S16;
  std::string shownName;
  std::uint16_t loadStatus = 0;
  gf1play::PortWatch portWatch;
  std::optional<double> durationSeconds;
  bool durationEnded = false;
  // The songs the order list holds, found on the first report that asks.
  std::optional<std::vector<gf1play::Subsong>> subsongs;
};

namespace gf1play::capi {

// Records the failure on the handle and returns its code.
inline int fail(gf1play_player* p, int code, std::string why) {
  p->error = std::move(why);
  return code;
}

enum class Access {
  Get,   // allowed inside a callback
  Play,  // not inside a callback
};

// Runs body (returning a code, or a count) under the handle's lock.
template <class Body>
long guarded(gf1play_player* p, Access access, Body&& body) noexcept {
  if (p == nullptr) return GF1PLAY_ERROR_NULL_HANDLE;
  try {
    std::lock_guard lock(p->lock);
    p->error.clear();
    if (access == Access::Play && p->inCallback > 0)
      return fail(p, GF1PLAY_ERROR_STATE, "a callback may only call the gf1play_get_ functions of its player");
    try {
      const long result = body();
      if (result >= 0) p->error.clear();  // a callback's failed call inside is no failure of this one
      return result;
    } catch (const std::bad_alloc&) {
      p->run.reset();
      return fail(p, GF1PLAY_ERROR_MEMORY, "the host's memory ran out; the song is unloaded");
    } catch (const zv::ProgramExit& e) {
      p->run.reset();
      return fail(p, GF1PLAY_ERROR_INTERNAL,
                  "the emulated PC stopped (code " + std::to_string(e.code) + "); the song is unloaded");
    } catch (const std::exception& e) {
      p->run.reset();
      return fail(p, GF1PLAY_ERROR_INTERNAL, std::string(e.what()) + "; the song is unloaded");
    } catch (...) {
      p->run.reset();
      return fail(p, GF1PLAY_ERROR_INTERNAL, "an unknown failure inside the player; the song is unloaded");
    }
  } catch (...) {
    // The lock or the message itself failed.
    return GF1PLAY_ERROR_INTERNAL;
  }
}

// The song must be loaded for the call.
inline bool needSong(gf1play_player* p) {
  if (p->run) return true;
  fail(p, GF1PLAY_ERROR_STATE, "no song is loaded");
  return false;
}

// A struct the caller passes must say it holds at least the first version's fields.
template <class T>
bool sizeHolds(gf1play_player* p, const T* s, const char* what) {
  if (s == nullptr) {
    fail(p, GF1PLAY_ERROR_ARGUMENT, std::string(what) + " is NULL");
    return false;
  }
  if (s->struct_size < sizeof(T)) {
    fail(p, GF1PLAY_ERROR_ARGUMENT,
         std::string(what) + "'s struct_size " + std::to_string(s->struct_size) + " is smaller than its struct (" +
             std::to_string(sizeof(T)) + " bytes)");
    return false;
  }
  return true;
}

// Makes a fresh run of the handle's song (the load's settings), loads it
// and starts it; GF1PLAY_OK, or the failure recorded on the handle.
int makeRun(gf1play_player* p);

// Copies text as gf1play_get_string does; returns its full length.
long copyOut(const std::string& text, char* buffer, std::size_t size);

// Counts a callback running, so that the calls it makes are checked.
class InCallback {
 public:
  explicit InCallback(gf1play_player* p) : p_(p) { ++p_->inCallback; }
  ~InCallback() { --p_->inCallback; }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;

 private:
  gf1play_player* p_;
};

}  // namespace gf1play::capi
