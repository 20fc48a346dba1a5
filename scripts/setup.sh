#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need (when
# any is missing), then configures and builds the given preset. The web preset
# also needs emscripten, Chromium and node with the browser tests' npm
# packages, and the default build's tools, which write its data files, and its
# demo and gf1play, which the browser tests compare the page with.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-default}

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev libsoxr-dev libsndfile1-dev libcli11-dev
  ffmpeg console-setup-linux
  xvfb xauth python3 python3-numpy python3-scipy tmux
  openmpt123 xmp solarwolf tecnoballz-data pachi-data
  nlohmann-json3-dev
  man-db groff-base
  clang libclang-rt-14-dev
)
if [ "$preset" = web ]; then
  packages+=(emscripten chromium)
  # A node from elsewhere brings its own npm; Debian's npm would not install beside it.
  command -v npm >/dev/null || packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "setup: missing packages; run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

cd "$here"
if [ "$preset" = web ]; then
  cmake --preset default >&2
  cmake --build --preset default -j "$(nproc)" --target zv_asset_closing_picture zv_font8x8 zv_film zwipo_module zorvelpantik gf1play >&2
  # npm ci again whenever the lockfile has changed since the last install.
  cmp -s web/package-lock.json web/node_modules/.installed-lock.json ||
    (cd web && npm ci --no-audit --no-fund >&2 && cp package-lock.json node_modules/.installed-lock.json)
fi
cmake --preset "$preset" >&2
cmake --build --preset "$preset" -j "$(nproc)" >&2
