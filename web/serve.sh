#!/usr/bin/env bash
# Builds the page (installing what it needs, as scripts/setup.sh does) and
# serves it on http://127.0.0.1:PORT/ (default 8000) until interrupted.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage="usage: web/serve.sh [PORT]   (builds the page and serves it on http://127.0.0.1:PORT/, default 8000)"
case ${1:-} in
  -h|--help) echo "$usage"; exit 0 ;;
esac
(($# <= 1)) || { echo "$usage" >&2; exit 2; }
port=${1:-8000}
[[ $port =~ ^[0-9]{1,5}$ ]] && ((port >= 1 && port <= 65535)) ||
  { echo "serve: the port must be a number from 1 to 65535, not '$port'" >&2; exit 2; }
"$here/scripts/setup.sh" web
exec python3 - "$here/build/web/page" "$port" <<'PY'
import functools, http.server, sys
folder, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    sys.exit(f"serve: cannot listen on 127.0.0.1:{port}: {e.strerror}")
print(f"serve: http://127.0.0.1:{port}/ (Ctrl-C stops)", file=sys.stderr, flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
