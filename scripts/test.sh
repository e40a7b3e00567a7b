#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
# GUI tests run under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@"
fi
exec ctest --output-on-failure "$@"
