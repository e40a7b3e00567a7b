#!/usr/bin/env bash
# Builds the core tests with ThreadSanitizer into build-tsan/ and runs the
# engine, manager and service tests (the threaded parts) under it. Exits
# non-zero on a failed test or any race report. Extra arguments go to the
# test program (e.g. --gtest_repeat=5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

mkdir -p build-tsan
if ! cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > build-tsan/build.log 2>&1 \
   || ! cmake --build build-tsan --target qor_tests --parallel "${QOR_JOBS:-$(nproc)}" >> build-tsan/build.log 2>&1; then
    tail -n 80 build-tsan/build.log
    echo "tsan: the build failed (see above, full log in build-tsan/build.log)"
    exit 1
fi

# Every test suite of the engine and service folders, the Manager's included.
suites=$(grep -ho '^TEST[_FP]* *( *[A-Za-z0-9_]*' tests/engine/*.cpp tests/service/*.cpp \
             | sed 's/.*( *//' | sort -u | sed 's/$/.*/' | paste -sd: -)

export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 exitcode=66 ${TSAN_OPTIONS:-}"
log=build-tsan/tsan.log
status=0
env --unset=DISPLAY build-tsan/tests/qor_tests --gtest_filter="$suites" "$@" > "$log" 2>&1 || status=$?
reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)

if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
    grep -E '^\[  FAILED  \]' "$log" || true
    echo "tsan: exit status $status, $reports report(s); full output in $log"
    exit 1
fi
echo "tsan: engine, manager and service tests, no race reported"
