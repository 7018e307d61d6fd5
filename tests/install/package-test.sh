#!/usr/bin/env bash
# cpack -G DEB: the Debian package holds what cmake --install installs (under
# /usr, the manual page compressed, the guides in /usr/share/doc/lanterna)
# and its copyright file (machine-readable, GPL-3+) and changelog, declares
# the libraries it needs in a Depends field, and its lanterna runs, built
# hardened (bind now, fortified functions, no .comment section).  Where
# lintian is installed, it finds no error and no warning in the package.
#
# Usage: package-test.sh BUILD_DIR VERSION [BUILD_TYPE]
# A build of no optimisation (BUILD_TYPE Debug or none, as the sanitizers'
# build) cannot be fortified (_FORTIFY_SOURCE needs the optimiser): there
# lintian's note of unfortified functions is let pass.
# Exit code 77 (skipped) when dpkg-deb or dpkg-shlibdeps (dpkg-dev) is missing.
# Without lintian, the package is checked without it.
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

# The same files as cmake --install, the manual page gzipped, and the
# package's own copyright file and changelog.
install_build "$WORK/prefix"
{
    (cd "$WORK/prefix" && find . -type f | sed 's|^\./|./usr/|; s|^\(\./usr/share/man/.*\.1\)$|\1.gz|')
    echo ./usr/share/doc/lanterna/copyright
    echo ./usr/share/doc/lanterna/changelog.gz
} | sort >"$WORK/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$WORK/packaged.txt"
diff "$WORK/installed.txt" "$WORK/packaged.txt" >&2 || fail "the package's files differ from cmake --install's"
grep -qx './usr/bin/lanterna' "$WORK/packaged.txt" || fail "no /usr/bin/lanterna in the package"

dpkg-deb -x "$deb" "$WORK/unpacked"
copyright=$WORK/unpacked/usr/share/doc/lanterna/copyright
[[ $(head -1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in the machine-readable format: $(head -1 "$copyright")"
grep -qx 'Files: \*' "$copyright" && grep -qx 'License: GPL-3+' "$copyright" ||
    fail "the copyright file puts not every file under GPL-3+"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not point to the GPL's text"
changelog=$(gzip -dc "$WORK/unpacked/usr/share/doc/lanterna/changelog.gz" | head -1)
[[ $changelog == "lanterna ($VERSION) "* ]] || fail "the changelog's entry is not for $VERSION: $changelog"
"$WORK/unpacked/usr/bin/lanterna" --version >/dev/null || fail "the packaged lanterna does not run"
[[ -f $WORK/unpacked/usr/share/doc/lanterna/authoring.md ]] || fail "no guide in /usr/share/doc/lanterna"
# Built hardened: no .comment section (readelf needs no lintian).
if command -v readelf >/dev/null && readelf -S -W "$WORK/unpacked/usr/bin/lanterna" | grep -q ' \.comment '; then
    fail "/usr/bin/lanterna has a .comment section"
fi
# Debian's own checks of a package: no error and no warning, and none of
# the hardening notes (bind now, fortified functions, an unneeded section).
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --display-info "$deb" >"$WORK/lintian.txt" 2>&1 ||
        { cat "$WORK/lintian.txt" >&2; fail "lintian found errors or warnings"; }
    notes='hardening-no-|binary-has-unneeded-section'
    case "${3:-}" in
    Release | RelWithDebInfo | MinSizeRel) ;;
    *) notes='hardening-no-(relro|bindnow|pie)|binary-has-unneeded-section' ;;
    esac
    if grep -E "$notes" "$WORK/lintian.txt" >&2; then
        fail "lintian finds the program not hardened"
    fi
else
    echo "lintian is missing: the package is not checked with it"
fi
echo "$(basename "$deb"): $(wc -l <"$WORK/packaged.txt") files; Depends: $depends"
