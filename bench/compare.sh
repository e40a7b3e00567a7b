#!/usr/bin/env bash
# Serves a 1 GiB file and a per-connection-throttled 256 MiB file from a local
# nginx and downloads each with qor_bench, aria2c and curl into a tmpfs folder;
# then the throttled file from a server that answers 503 beyond two requests
# at once, with CONNECTIONS and with 2 connections asked.
# Prints one table; run by hand, not by CI.
#
#   bench/compare.sh [CONNECTIONS]
#   QOR_BENCH=/path/to/qor_bench bench/compare.sh   (another build, for before/after)
set -euo pipefail
cd "$(dirname "$0")/.."
connections="${1:-8}"

need=()
for p in nginx aria2 time bc curl; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

if [ -n "${QOR_BENCH:-}" ]; then
    bench=$QOR_BENCH
else
    scripts/build.sh --target qor_bench >/dev/null
    bench=build/bench/qor_bench
fi

work=$(mktemp -d)
out=$(mktemp -d -p /dev/shm qor-bench.XXXXXX)
cleanup() {
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work" "$out"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/logs"
chmod 755 "$work" "$work/www"   # nginx workers run as an unprivileged user
head -c 1G /dev/urandom > "$work/www/big.bin"
head -c 256M /dev/urandom > "$work/www/throttled.bin"
chmod 644 "$work/www/"*.bin
port=$(( 20000 + RANDOM % 20000 ))

cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/logs/error.log;
worker_processes 2;
events { worker_connections 256; }
http {
    access_log off;
    limit_conn_zone \$binary_remote_addr zone=perip:1m;
    sendfile on;
    client_body_temp_path $work/logs;
    proxy_temp_path $work/logs;
    fastcgi_temp_path $work/logs;
    uwsgi_temp_path $work/logs;
    scgi_temp_path $work/logs;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
        location /throttled.bin { limit_rate 10m; }
        location /limited/ { alias $work/www/; limit_rate 10m; limit_conn perip 2; limit_conn_status 503; }
    }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
sleep 0.5

# One measured run: wall seconds, cpu seconds, peak RSS (MiB).
measure() {
    local name=$1; shift
    rm -f "$out"/*
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; return 1; }
    read -r wall user sys rss < "$work/time"
    printf '%s %s %.2f %.1f\n' "$name" "$wall" "$(echo "$user + $sys" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
}

results=()
for file in big.bin throttled.bin; do
    url="http://127.0.0.1:$port/$file"
    results+=("$(measure "qor:$file" "$bench" download "$url" --connections "$connections" --out "$out")")
    results+=("$(measure "aria2c:$file" aria2c -q -x "$connections" -s "$connections" -k 1M --file-allocation=falloc -d "$out" -o f "$url")")
    results+=("$(measure "curl:$file" curl -s -o "$out/f" "$url")")
done

limited="http://127.0.0.1:$port/limited/throttled.bin"
results+=("$(measure "qor:limited$connections" "$bench" download "$limited" --connections "$connections" --out "$out" || echo "qor:limited$connections failed - -")")
results+=("$(measure "qor:limited2" "$bench" download "$limited" --connections 2 --out "$out" || echo "qor:limited2 failed - -")")

printf '%-22s %9s %9s %9s\n' "run" "wall_s" "cpu_s" "rss_mib"
for r in "${results[@]}"; do
    set -- $r
    printf '%-22s %9s %9s %9s\n' "$1" "$2" "$3" "$4"
done

ratio() { echo "scale=2; $1 / $2" | bc -l; }
echo
for r in "${results[@]}"; do set -- $r; eval "w_${1//[:.]/_}=$2; c_${1//[:.]/_}=$3"; done
echo "big.bin:       qor/aria2c wall $(ratio "$w_qor_big_bin" "$w_aria2c_big_bin"), qor/curl wall $(ratio "$w_qor_big_bin" "$w_curl_big_bin"), qor/aria2c cpu $(ratio "$c_qor_big_bin" "$c_aria2c_big_bin")"
echo "throttled.bin: qor/aria2c wall $(ratio "$w_qor_throttled_bin" "$w_aria2c_throttled_bin"), layout bound 5.2 s"
limitedN="w_qor_limited$connections"
[ "${!limitedN}" != failed ] && echo "limited:       $connections/2 connections wall $(ratio "${!limitedN}" "$w_qor_limited2") (at most 1.5)"
