#!/usr/bin/env bash
# Builds the page (installing what it needs, as scripts/setup.sh does) and
# serves it on http://127.0.0.1:PORT/ (default 8000) until interrupted.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${1:-8000}
"$here/scripts/setup.sh" web
echo "serve: http://127.0.0.1:$port/" >&2
exec python3 -m http.server --bind 127.0.0.1 --directory "$here/build/web/page" "$port"
