#!/usr/bin/env bash
# Fetches Debian's source package of libimagequant, of the version the
# lanterna command links (libimagequant-dev), into a cache folder, for the
# studio's WebAssembly build (src/studio).  Needs a deb-src entry: one is
# made beside the machine's own Debian source lists (deb822 .sources files
# or sources.list lines), for the same archives and suites, when none is
# there; that needs root.
#
#   scripts/imagequant-source.sh [FOLDER]   default: build/deb-src
#
# The sources end up in FOLDER/libimagequant-VERSION (VERSION as Debian's
# upstream version, 2.17.0); a second run with them there does nothing.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-build/deb-src}
full=$(dpkg-query -W -f='${Version}' libimagequant-dev 2>/dev/null || true)
if [ -z "$full" ]; then
  echo "imagequant-source: libimagequant-dev is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
upstream=${full#*:}
upstream=${upstream%-*}
target="$folder/libimagequant-$upstream"
if [ -f "$target/libimagequant.c" ]; then
  echo "imagequant-source: $target is there already"
  exit 0
fi

# A deb-src twin of every Debian deb entry, unless apt knows a source
# archive already.
has_deb_src() {
  grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "imagequant-source: apt has no deb-src entry, and adding one needs root" >&2
    exit 1
  fi
  made=false
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    case "$list" in *-deb-src.sources) continue ;; esac
    grep -qE '^Types:.*\bdeb\b' "$list" || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$list" >"${list%.sources}-deb-src.sources"
    made=true
  done
  if ! $made && [ -f /etc/apt/sources.list ] && grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/debian-deb-src.list
    made=true
  fi
  if ! $made; then
    echo "imagequant-source: found no Debian source list to make a deb-src entry from" >&2
    exit 1
  fi
  apt-get update -q
fi

mkdir -p "$folder"
work=$(mktemp -d "$folder/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# As root, apt hands the download to its own user, which cannot write here:
# the folder is fetched into is made the sandbox user's for the time.
chmod 777 "$work"
(cd "$work" && apt-get source -q "libimagequant=$full")
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libimagequant-*' | head -n 1)
if [ -z "$unpacked" ] || [ ! -f "$unpacked/libimagequant.c" ]; then
  echo "imagequant-source: apt-get source gave no libimagequant.c" >&2
  exit 1
fi
rm -rf "$target"
mv "$unpacked" "$target"
chmod 755 "$target"
echo "imagequant-source: $target"
