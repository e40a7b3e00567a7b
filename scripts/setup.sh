#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source libcurl4-openssl-dev
    libsqlite3-dev libasio-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev
    libsecret-1-dev gnome-keyring dbus dbus-x11 libx11-dev libxfixes-dev
    clang libclang-rt-14-dev gdb
    xvfb xauth x11-utils fonts-dejavu-core xdotool imagemagick trayer xclip openbox
    xfwm4 fluxbox icewm i3-wm tint2 lxpanel xfce4-panel
    sqlite3 curl iproute2 procps util-linux e2fsprogs
    desktop-file-utils xdg-utils
    openssl ca-certificates
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install (unattended upgrades on a fresh machine) holds apt's lock
# for a while: wait for it rather than fail.
wait_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_lock[@]}" update -qq
# One line, so apt resolves the OpenSSL flavour of libcurl next to JUCE.
$sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
