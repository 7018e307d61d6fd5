#!/usr/bin/env bash
# cpack -G DEB: the Debian package holds what cmake --install installs (under
# /usr), declares the libraries it needs in a Depends field, and its lanterna
# runs.
#
# Usage: package-test.sh BUILD_DIR VERSION
# Exit code 77 (skipped) when dpkg-deb or dpkg-shlibdeps (dpkg-dev) is missing.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
BUILD_DIR=$(realpath "$1")
VERSION=$2
. "$(dirname "$0")/install-lib.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing (dpkg-dev)"; exit 77; }
done
make_work_dir
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log" >&2; fail "cpack -G DEB failed"; }
packages=("$WORK"/package/*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "cpack wrote no single .deb: ${packages[*]}"
deb=${packages[0]}

[[ $(dpkg-deb -f "$deb" Package) == lanterna ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ $(dpkg-deb -f "$deb" Version) == "$VERSION" ]] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends lacks libc6 or libstdc++6: '$depends'"

# The same files as cmake --install.
install_build "$WORK/prefix"
(cd "$WORK/prefix" && find . -type f | sed 's|^\./|./usr/|' | sort) >"$WORK/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$WORK/packaged.txt"
diff "$WORK/installed.txt" "$WORK/packaged.txt" >&2 || fail "the package's files differ from cmake --install's"
grep -qx './usr/bin/lanterna' "$WORK/packaged.txt" || fail "no /usr/bin/lanterna in the package"

dpkg-deb -x "$deb" "$WORK/unpacked"
"$WORK/unpacked/usr/bin/lanterna" --version >/dev/null || fail "the packaged lanterna does not run"
echo "$(basename "$deb"): $(wc -l <"$WORK/packaged.txt") files; Depends: $depends"
