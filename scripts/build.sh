#!/usr/bin/env bash
# Installs the dependencies, configures and builds everything into build/.
# QOR_WERROR=ON makes a warning in our own code fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Paths inside the tree count as relative for ccache: a checkout in another
# folder, and the install test's build beside this one, hit the same cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -DCMAKE_BUILD_TYPE="${QOR_BUILD_TYPE:-RelWithDebInfo}" \
      -DQOR_WERROR="${QOR_WERROR:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)" "$@"
