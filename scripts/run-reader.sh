#!/usr/bin/env bash
# Installs what is missing, builds the reader and starts it (on a private Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh reader
echo "Starting Sornel (Ctrl+C ends it)."
exec scripts/with-display.sh build/reader/sornel "$@"
