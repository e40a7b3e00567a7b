#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
# Tests that need a display each get their own Xvfb. Then the browser
# service's request parser and the file-naming functions are fuzzed for
# QOR_FUZZ_SECONDS each (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

# Every test that needs a display starts its own X server, so the tests run
# side by side; those that must run alone are marked RUN_SERIAL.
(
    cd build
    ctest --output-on-failure -j "$(nproc)" "$@"
)

seconds="${QOR_FUZZ_SECONDS:-30}"
if [ "$seconds" -gt 0 ]; then
    mkdir -p build-fuzz
    # Quiet when it builds; the compiler's errors are shown when it does not.
    if ! cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_FUZZ=ON \
            -DQOR_WERROR="${QOR_WERROR:-OFF}" > build-fuzz/build.log 2>&1 \
       || ! cmake --build build-fuzz --target qor_request_parser_fuzz qor_naming_fuzz --parallel "$(nproc)" >> build-fuzz/build.log 2>&1; then
        cat build-fuzz/build.log
        echo "fuzz: the fuzz build failed (see above)"
        exit 1
    fi
    log=build-fuzz/fuzz.log
    if ! build-fuzz/fuzz/qor_request_parser_fuzz -max_total_time="$seconds" -max_len=65536 > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz: the request parser failed (see above)"
        exit 1
    fi
    echo "fuzz: request parser, ${seconds} s, no crash, leak or hang"
    if ! build-fuzz/fuzz/qor_naming_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 > "$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz: the file-naming functions failed (see above)"
        exit 1
    fi
    echo "fuzz: file naming, ${seconds} s, no crash, leak or hang"
fi
