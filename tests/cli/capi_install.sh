#!/usr/bin/env bash
# The library installed as a user would have it: cmake --install into a
# fresh prefix gives the shared library (SONAME libgf1play.so.0, exporting
# the gf1play_ functions alone), the static one, the header, the pkg-config
# file, the CMake package and the man page. A C program built with
# `pkg-config --cflags --libs gf1play` alone renders zwipo.xm and a module of
# each format into the WAV file gf1play --render writes, byte for byte, at
# 44100 Hz and at the card's own rate; a CMake project finds the package and
# links the static library.
set -euo pipefail
if [[ ${ZV_SANITIZED:-0} == 1 ]]; then
  # The installed library carries the sanitizer's runtime, which a plain
  # program built against it lacks.
  echo "skipped: a sanitizer build's library links only into sanitized programs"
  exit 77
fi
play="$ZV_BUILD_DIR/gf1play"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$ZV_BUILD_DIR" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name gf1play.pc)
[[ -n $pc ]] || { echo "no gf1play.pc installed"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
for f in "$prefix/include/gf1play/gf1play.h" "$libdir/libgf1play.a" "$libdir/libgf1play.so.0" \
         "$libdir/cmake/gf1play/gf1playConfig.cmake" "$prefix/share/man/man3/gf1play.3"; do
  [[ -e $f ]] || { echo "not installed: ${f#"$prefix"/}"; exit 1; }
done
readelf -d "$libdir/libgf1play.so" | grep -q 'SONAME.*\[libgf1play\.so\.0\]' || { echo "no SONAME libgf1play.so.0"; exit 1; }
others=$(nm -D --defined-only "$libdir/libgf1play.so" | awk '$2 ~ /^[TDBRW]$/ && $3 !~ /^gf1play_/ { print $3 }')
[[ -z $others ]] || { echo "exported beside the API:"; echo "$others"; exit 1; }

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -D_POSIX_C_SOURCE=200809L \
  "$ZV_SOURCE_DIR/examples/render_wav.c" -o "$work/render_wav" $(pkg-config --cflags --libs gf1play)
export LD_LIBRARY_PATH="$libdir"

modules=("$ZV_BUILD_DIR/zwipo.xm")
for m in /usr/share/games/solarwolf/data/music/aster2_sw.xm /usr/share/games/tecnoballz/musics/tecnoballz.mod \
         /usr/share/pachi/music/stage3.s3m; do
  [[ -f $m ]] || { echo "skipped: $m is not installed"; exit 77; }
  modules+=("$m")
done
for m in "${modules[@]}"; do
  for rate in 44100 native; do
    "$work/render_wav" "$m" "$work/api.wav" "$rate"
    "$play" --render "$work/cli.wav" --rate "$rate" "$m" 2>/dev/null
    cmp -s "$work/api.wav" "$work/cli.wav" || { echo "$(basename "$m") at $rate: the library's WAV is not gf1play's"; exit 1; }
  done
done

# find_package and the static library.
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(uses_gf1play LANGUAGES C CXX)
find_package(gf1play 0.1 REQUIRED)
add_executable(render_wav render_wav.c)
target_compile_definitions(render_wav PRIVATE _POSIX_C_SOURCE=200809L)
target_link_libraries(render_wav PRIVATE gf1play::gf1play_static)
set_target_properties(render_wav PROPERTIES LINKER_LANGUAGE CXX)
CMAKE
cp "$ZV_SOURCE_DIR/examples/render_wav.c" "$work/project/"
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/project/build" >/dev/null
if readelf -d "$work/project/build/render_wav" | grep -q libgf1play; then echo "the static library was not used"; exit 1; fi
unset LD_LIBRARY_PATH
"$work/project/build/render_wav" "$ZV_BUILD_DIR/zwipo.xm" "$work/static.wav"
"$play" --render "$work/cli.wav" "$ZV_BUILD_DIR/zwipo.xm" 2>/dev/null
cmp -s "$work/static.wav" "$work/cli.wav" || { echo "the static library's WAV is not gf1play's"; exit 1; }
