# Shared by the tests of this folder: a work folder that is removed at the
# end, and the build's files installed into a prefix in it.
# SPDX-License-Identifier: GPL-3.0-or-later

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# A fresh folder outside the source and build trees (which installed-tool-
# test.sh hides), removed when the test ends.
make_work_dir()
{
    local base=${TMPDIR:-/tmp} tree
    for tree in "${BUILD_DIR:-}" "${SOURCE_DIR:-}"; do
        if [[ -n $tree && $base == "$tree"* ]]; then base=/tmp; fi
    done
    WORK=$(mktemp -d "$base/lanterna-install-test.XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
}

# install_build PREFIX: cmake --install of the build into PREFIX.
install_build()
{
    cmake --install "$BUILD_DIR" --prefix "$1" >"$WORK/install.log" 2>&1 ||
        { cat "$WORK/install.log" >&2; fail "cmake --install failed"; }
}

# The subcommands the installed command lists in its --help.
list_subcommands()
{
    "$1" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}
