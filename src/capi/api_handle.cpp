// The handle's life, its messages, its settings and its callbacks.
#include <cstring>

#include "capi/handle.h"
#include "gf1play/song_load.h"

namespace capi = gf1play::capi;
using capi::Access;
using capi::fail;
using capi::guarded;

namespace gf1play::capi {

// The return value is the text's full length, not the count copied, so a caller can see that its
// buffer was too small. With "memory" and a size of 4 the buffer gets "mem" and a zero byte, and
// the result is 6; a buffer of 7 would hold it whole. With size 0 the buffer is not touched and
// may be NULL.
long copyOut(const std::string& text, char* buffer, std::size_t size) {
  if (size > 0) {
    // One byte is kept back for the closing zero. The test above matters here: with size 0, size -
    // 1 would wrap round to a huge number.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<long>(text.size());
}

}  // namespace gf1play::capi

namespace {

constexpr const char* kNullHandle = "the player handle is NULL";

// A key the caller gave: NULL is a bad argument.
bool keyGiven(gf1play_player* p, const char* key) {
  if (key != nullptr) return true;
  fail(p, GF1PLAY_ERROR_ARGUMENT, "the setting's name is NULL");
  return false;
}

// Turns a setting's result into an API code. Code 0 means the setting was taken; otherwise the
// reason goes to fail() together with the handle.
int settingResult(gf1play_player* p, const capi::SettingResult& r) {
  return r.code == 0 ? GF1PLAY_OK : fail(p, r.code, r.why);
}

}  // namespace

extern "C" {

GF1PLAY_API unsigned gf1play_version(void) { return GF1PLAY_VERSION; }

// Two steps are needed because # does not expand its argument: the outer macro expands the version
// number first, and the inner one then makes it a string. With one step the text would hold the
// macro's name.
#define ZV_DIGITS_(x) #x
#define ZV_DIGITS(x) ZV_DIGITS_(x)
GF1PLAY_API const char* gf1play_version_string(void) {
  return ZV_DIGITS(GF1PLAY_VERSION_MAJOR) "." ZV_DIGITS(GF1PLAY_VERSION_MINOR) "." ZV_DIGITS(GF1PLAY_VERSION_PATCH);
}

GF1PLAY_API const char* gf1play_strerror(int code) {
  switch (code) {
    case GF1PLAY_OK:
      return "no error";
    case GF1PLAY_ERROR_NULL_HANDLE:
      return kNullHandle;
    case GF1PLAY_ERROR_ARGUMENT:
      return "a bad argument: a NULL pointer, a bad size or a value out of its range";
    case GF1PLAY_ERROR_KEY:
      return "no setting of that name and type";
    case GF1PLAY_ERROR_STATE:
      return "not now: no song is loaded, or the call comes from inside a callback";
    case GF1PLAY_ERROR_MEMORY:
      return "the host's memory ran out";
    case GF1PLAY_ERROR_INTERNAL:
      return "a failure inside the player";
    case GF1PLAY_ERROR_CANNOT_OPEN:
    case GF1PLAY_ERROR_OUT_OF_MEMORY:
    case GF1PLAY_ERROR_NOT_MODULE:
    case GF1PLAY_ERROR_XM_TOO_OLD:
    case GF1PLAY_ERROR_READ: {
      // The texts are gf1play's own, made once.
      static const std::string texts[] = {
          gf1play::statusMessage(1), gf1play::statusMessage(3), gf1play::statusMessage(4),
          gf1play::statusMessage(5), gf1play::statusMessage(6)};
      // There is no text for status 2, so the table closes the gap: status 1 takes slot 0, and 3
      // to 6 take slots 1 to 4. The strings are static, so the returned pointer stays good after
      // the call.
      const int status = GF1PLAY_LOAD_STATUS(code);
      return texts[status == 1 ? 0 : status - 2].c_str();
    }
    default:
      return "an unknown result code";
  }
}

// A failed allocation sets *player to NULL, so the caller's variable is written whenever its
// address is given. The failures come back as codes alone, since there is no handle to hold a
// message.
GF1PLAY_API int gf1play_create(gf1play_player** player) {
  if (player == nullptr) return GF1PLAY_ERROR_ARGUMENT;
  *player = new (std::nothrow) gf1play_player();
  return *player ? GF1PLAY_OK : GF1PLAY_ERROR_MEMORY;
}

GF1PLAY_API void gf1play_destroy(gf1play_player* player) {
  if (player == nullptr) return;
  try {
    delete player;
  } catch (...) {
    // A run that fails to stop has nothing left to tell.
  }
}

// The pointer leads into the handle's own string. It goes stale when that string changes or the
// handle is destroyed, so a caller that wants to keep the text must copy it.
GF1PLAY_API const char* gf1play_error_message(const gf1play_player* player) {
  if (player == nullptr) return kNullHandle;
  return player->error.c_str();
}

GF1PLAY_API int gf1play_set_int(gf1play_player* p, const char* key, long value) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (!keyGiven(p, key)) return GF1PLAY_ERROR_ARGUMENT;
    return settingResult(p, capi::setInt(p->settings, key, value));
  }));
}

GF1PLAY_API int gf1play_get_int(gf1play_player* p, const char* key, long* value) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!keyGiven(p, key)) return GF1PLAY_ERROR_ARGUMENT;
    if (value == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the place for the value is NULL");
    // A std::string makes the comparisons below go by content; == on the raw pointers would
    // compare addresses.
    const std::string k = key;
    // Two names are answered here from the handle and its run, before the settings are asked. The
    // load status can be read without a song, so it is there after a failed load too.
    if (k == "load_status") {
      *value = p->loadStatus;
      return GF1PLAY_OK;
    }
    // The rate comes from the run itself, so it needs a loaded song.
    if (k == "output_rate") {
      if (!capi::needSong(p)) return GF1PLAY_ERROR_STATE;
      *value = p->run->outputRate();
      return GF1PLAY_OK;
    }
    return settingResult(p, capi::getInt(p->settings, k, *value));
  }));
}

GF1PLAY_API int gf1play_set_double(gf1play_player* p, const char* key, double value) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (!keyGiven(p, key)) return GF1PLAY_ERROR_ARGUMENT;
    return settingResult(p, capi::setDouble(p->settings, key, value));
  }));
}

GF1PLAY_API int gf1play_get_double(gf1play_player* p, const char* key, double* value) {
  return static_cast<int>(guarded(p, Access::Get, [&]() -> long {
    if (!keyGiven(p, key)) return GF1PLAY_ERROR_ARGUMENT;
    if (value == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the place for the value is NULL");
    return settingResult(p, capi::getDouble(p->settings, key, *value));
  }));
}

GF1PLAY_API int gf1play_set_string(gf1play_player* p, const char* key, const char* value) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    if (!keyGiven(p, key)) return GF1PLAY_ERROR_ARGUMENT;
    if (value == nullptr) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the value is NULL");
    return settingResult(p, capi::setString(p->settings, key, value));
  }));
}

GF1PLAY_API long gf1play_get_string(gf1play_player* p, const char* key, char* buffer, std::size_t size) {
  return guarded(p, Access::Get, [&]() -> long {
    if (!keyGiven(p, key)) return GF1PLAY_ERROR_ARGUMENT;
    if (buffer == nullptr && size > 0) return fail(p, GF1PLAY_ERROR_ARGUMENT, "the buffer is NULL but its size is not 0");
    // The value goes to a local string first, so a failed lookup leaves the caller's buffer as it
    // was.
    std::string value;
    if (const capi::SettingResult r = capi::getString(p->settings, key, value); r.code != 0) return fail(p, r.code, r.why);
    return capi::copyOut(value, buffer, size);
  });
}

// The run's hook reads these fields at each row, so a change also reaches a song that is already
// loaded, and NULL turns the calls off. The user pointer is passed back as given; what it points
// to must last as long as the callback is set.
GF1PLAY_API int gf1play_set_row_callback(gf1play_player* p, gf1play_row_callback callback, void* user) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    p->rowCallback = callback;
    p->rowUser = user;
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_set_port_callback(gf1play_player* p, gf1play_port_callback callback, void* user) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    p->portCallback = callback;
    p->portUser = user;
    // Port watching is also a switch in the run, so a loaded run must be told. Without a run
    // nothing is lost: makeRun sets the switch from the callback when it builds the next one.
    if (p->run) p->run->watchPorts(callback != nullptr);
    return GF1PLAY_OK;
  }));
}

GF1PLAY_API int gf1play_set_log_callback(gf1play_player* p, gf1play_log_callback callback, void* user) {
  return static_cast<int>(guarded(p, Access::Play, [&]() -> long {
    p->logCallback = callback;
    p->logUser = user;
    return GF1PLAY_OK;
  }));
}

}  // extern "C"
