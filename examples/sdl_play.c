/*
 * sdl_play: plays a module through SDL audio, with libgf1play's render
 * call inside SDL's audio callback.
 *
 *     sdl_play MODULE [SECONDS]
 *
 * Plays to the song's end, or for SECONDS at most; prints where the song
 * is, once a second, from the main thread (the handle's lock lets it read
 * while the callback renders).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <gf1play/gf1play.h>

typedef struct {
  gf1play_player *player;
  SDL_atomic_t done;
} Song;

static void SDLCALL fill(void *user, Uint8 *stream, int bytes) {
  Song *song = (Song *)user;
  const size_t frames = (size_t)bytes / 4;
  long n = 0;
  if (!SDL_AtomicGet(&song->done)) n = gf1play_render(song->player, stream, frames);
  if (n < 0) n = 0;
  if ((size_t)n < frames) {
    /* The run's end, or a failure: silence after it. */
    memset(stream + 4 * n, 0, 4 * (frames - (size_t)n));
    SDL_AtomicSet(&song->done, 1);
  }
}

int main(int argc, char **argv) {
  Song song;
  SDL_AudioSpec want, have;
  SDL_AudioDeviceID device;
  double limit = 0;
  Uint32 started;
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: sdl_play MODULE [SECONDS]\n");
    return 2;
  }
  if (argc == 3) limit = atof(argv[2]);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "sdl_play: no sound: %s\n", SDL_GetError());
    return 1;
  }
  SDL_zero(want);
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fill;
  want.userdata = &song;
  SDL_AtomicSet(&song.done, 0);
  device = SDL_OpenAudioDevice(NULL, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    fprintf(stderr, "sdl_play: no sound device: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  /* The device's own rate: the library resamples to it. */
  if (gf1play_create(&song.player) != GF1PLAY_OK ||
      gf1play_set_int(song.player, "rate", have.freq) != GF1PLAY_OK ||
      gf1play_load_file(song.player, argv[1]) != GF1PLAY_OK) {
    fprintf(stderr, "sdl_play: %s\n", gf1play_error_message(song.player));
    gf1play_destroy(song.player);
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 1;
  }
  SDL_PauseAudioDevice(device, 0);
  started = SDL_GetTicks();
  while (!SDL_AtomicGet(&song.done) && (limit <= 0 || (SDL_GetTicks() - started) / 1000.0 < limit)) {
    gf1play_position pos;
    SDL_Delay(100);
    pos.struct_size = sizeof pos;
    if ((SDL_GetTicks() - started) % 1000 < 100 && gf1play_get_position(song.player, &pos) == GF1PLAY_OK)
      printf("order %d pattern %d row %d  %.1f s\n", pos.order, pos.pattern, pos.row, pos.seconds);
  }
  SDL_CloseAudioDevice(device);
  gf1play_destroy(song.player);
  SDL_Quit();
  return 0;
}
