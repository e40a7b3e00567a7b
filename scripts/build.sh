#!/usr/bin/env bash
# Installs the dependencies, configures and builds everything into build/.
# QOR_WERROR=ON makes a warning in our own code fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE="${QOR_BUILD_TYPE:-RelWithDebInfo}" \
      -DQOR_WERROR="${QOR_WERROR:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)" "$@"
