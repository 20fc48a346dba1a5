#!/usr/bin/env bash
# Sets up and builds the project, then runs the demo with the given options.
# The demo's data files (zwipo.xm, plitvek.qvf) are written into the build
# directory, which serves as the emulated machine's current DOS directory.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/scripts/setup.sh" default
exec "$here/build/default/zorvelpantik" --dos-dir "$here/build/default" "$@"
