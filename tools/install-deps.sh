#!/bin/sh
# Installs, as root on a Debian machine, everything the build and the tests
# need. Safe to run again: it only installs what is missing.
set -eu

PACKAGES="g++-mingw-w64-i686 wine wine32:i386 xvfb x11-utils imagemagick xdotool \
cmake make g++ zlib1g-dev libz-mingw-w64-dev googletest python3 zip unzip p7zip-full clang \
libclang-rt-14-dev procps fonts-ipafont-gothic fonts-wine"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "deps: everything is installed"
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    echo "deps: missing packages:$missing" >&2
    echo "deps: run 'make deps' as root to install them" >&2
    exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q $missing
