/*
 * render_wav: renders a module into a 16-bit stereo WAV file through
 * libgf1play, as `gf1play --render` does.
 *
 *     render_wav MODULE OUT.wav [RATE]
 *
 * RATE is 8000 to 192000, or "native" for the card's own rate (default
 * 44100). The file is written beside its final name and renamed into place
 * once whole: a failed render leaves nothing behind, and the module itself
 * is never overwritten.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <gf1play/gf1play.h>

#define FRAMES_PER_CALL 8192

static void put16(unsigned char *at, uint32_t v) {
  at[0] = (unsigned char)(v & 0xFF);
  at[1] = (unsigned char)((v >> 8) & 0xFF);
}

static void put32(unsigned char *at, uint32_t v) {
  put16(at, v & 0xFFFF);
  put16(at + 2, v >> 16);
}

/* The 44-byte header of 16-bit stereo PCM. */
static void wav_header(unsigned char h[44], uint32_t rate, uint32_t data_bytes) {
  memcpy(h, "RIFF", 4);
  put32(h + 4, data_bytes + 36);
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  put32(h + 24, rate);
  put32(h + 28, rate * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
}

/* Whether the two paths name one file. */
static int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

static int fail(const char *what, const char *why) {
  fprintf(stderr, "render_wav: %s: %s\n", what, why);
  return 1;
}

/* Renders the whole run into out; 0 when it went well. */
static int render(gf1play_player *p, FILE *out, const char *temp) {
  static int16_t frames[2 * FRAMES_PER_CALL];
  unsigned char header[44];
  long rate = 0, n = 0;
  uint32_t data_bytes = 0;
  gf1play_get_int(p, "output_rate", &rate);
  wav_header(header, (uint32_t)rate, 0);
  if (fwrite(header, 1, sizeof header, out) != sizeof header) return fail(temp, strerror(errno));
  while ((n = gf1play_render(p, frames, FRAMES_PER_CALL)) > 0) {
    size_t i;
    unsigned char bytes[4 * FRAMES_PER_CALL];
    if ((uint64_t)data_bytes + 4 * (uint64_t)n > 0xFFFFFFFFu - 36) return fail(temp, "the sound is too long for a WAV file");
    /* WAV samples are little-endian on any host. */
    for (i = 0; i < 2 * (size_t)n; ++i) put16(bytes + 2 * i, (uint16_t)frames[i]);
    if (fwrite(bytes, 4, (size_t)n, out) != (size_t)n) return fail(temp, strerror(errno));
    data_bytes += 4 * (uint32_t)n;
  }
  if (n < 0) return fail("render", gf1play_error_message(p));
  wav_header(header, (uint32_t)rate, data_bytes);
  if (fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, out) != sizeof header)
    return fail(temp, strerror(errno));
  return 0;
}

int main(int argc, char **argv) {
  gf1play_player *p = NULL;
  const char *module, *path;
  char *temp;
  FILE *out;
  int failed;
  long rate = 44100;
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: render_wav MODULE OUT.wav [RATE|native]\n");
    return 2;
  }
  module = argv[1];
  path = argv[2];
  if (argc == 4) {
    char *end = NULL;
    rate = strcmp(argv[3], "native") == 0 ? GF1PLAY_RATE_CARD : strtol(argv[3], &end, 10);
    if (end != NULL && (*end != '\0' || end == argv[3])) return fail(argv[3], "not a rate");
  }
  if (same_file(module, path)) return fail(path, "is the module itself");
  if (gf1play_create(&p) != GF1PLAY_OK) return fail(module, "no memory for a player");
  if (gf1play_set_int(p, "rate", rate) != GF1PLAY_OK) {
    failed = fail(argv[3], gf1play_error_message(p));
    gf1play_destroy(p);
    return failed;
  }
  if (gf1play_load_file(p, module) != GF1PLAY_OK) {
    /* The message names the file and the cause. */
    fprintf(stderr, "render_wav: %s\n", gf1play_error_message(p));
    gf1play_destroy(p);
    return 1;
  }
  temp = malloc(strlen(path) + 8);
  if (temp == NULL) {
    gf1play_destroy(p);
    return fail(path, "out of memory");
  }
  sprintf(temp, "%s.part", path);
  out = fopen(temp, "wb");
  if (out == NULL) {
    failed = fail(temp, strerror(errno));
  } else {
    failed = render(p, out, temp);
    if (fclose(out) != 0 && !failed) failed = fail(temp, strerror(errno));
    if (!failed && rename(temp, path) != 0) failed = fail(path, strerror(errno));
    if (failed) remove(temp);
  }
  free(temp);
  gf1play_destroy(p);
  return failed;
}
