#!/usr/bin/env bash
# Hostile-input trials of the built lanterna command, by hand: hostile show
# files through every command that reads a show, hostile pictures and hostile
# scripts through build, and output targets that must not be written
# through.  Prints, per class, how many trials ran and how many passed, and
# names each that failed; exit code 1 when one failed.  A few minutes.
#
#   scripts/robustness.sh [LANTERNA] [--seed N]
#
# LANTERNA defaults to build/src/lanterna/lanterna.  A trial passes when the
# command ends by itself within its time (60 s) and memory (2 GiB of
# address space), with an exit code of its own (not a signal, not 70, the
# code of a fault nobody foresaw), nothing but text and newlines on stderr,
# JSON on stdout where --json asks for it, and its inputs (and whatever a
# link points to) unchanged; a script named refused-* must be refused, and
# check must exit 1 on a show whose MZ header DOS would load otherwise than
# the virtual PC.  docs/robustness.md has the counts of a run.
# SPDX-License-Identifier: GPL-3.0-or-later
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
lanterna=$here/build/src/lanterna/lanterna
seed=1
while [[ $# -gt 0 ]]; do
    case $1 in
        --seed) seed=$2; shift ;;
        -*) echo "$0: unknown option $1" >&2; exit 2 ;;
        *) lanterna=$(realpath "$1") ;;
    esac
    shift
done
[[ -x $lanterna ]] || { echo "$0: no lanterna at $lanterna (build first)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "$0: python3 is needed to make the hostile files" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A tried passed
failures=()
last_ok=0 last_code=0

# run CLASS NAME DIR JSON COMMAND...: one trial in DIR; JSON 1 = stdout must
# be a JSON document when it is not empty.
run()
{
    local class=$1 name=$2 dir=$3 json=$4
    shift 4
    tried[$class]=$((${tried[$class]:-0} + 1))
    local code
    (cd "$dir" && ulimit -v 2097152 && exec timeout -k 5 60 "$lanterna" "$@") >"$work/out" 2>"$work/err" </dev/null
    code=$?
    last_code=$code
    local why=""
    if [[ $code -eq 124 || $code -eq 137 ]]; then
        why="did not end within 60 s"
    elif [[ $code -ge 128 ]]; then
        why="killed by signal $((code - 128))"
    elif [[ $code -eq 70 ]]; then
        why="an unforeseen fault (exit code 70): $(head -c 200 "$work/err")"
    elif LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$work/err"; then
        why="a raw control byte on stderr"
    elif [[ $json -eq 1 && -s $work/out ]] && ! python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$work/out" 2>/dev/null; then
        why="stdout is not JSON"
    fi
    last_ok=0
    if [[ -z $why ]]; then
        passed[$class]=$((${passed[$class]:-0} + 1))
        last_ok=1
    else
        failures+=("$class: $name: lanterna $*: $why")
    fi
}

# The last trial fails after all, for why.
fail_last()
{
    local class=$1 name=$2 why=$3
    [[ $last_ok -eq 1 ]] && passed[$class]=$((${passed[$class]:-0} - 1))
    last_ok=0
    failures+=("$class: $name: $why")
}

# The last trial fails when a file it had to leave alone changed.
unchanged()
{
    local class=$1 name=$2 file=$3 sum=$4
    [[ $(sha256sum <"$file" 2>/dev/null) == "$sum" ]] || fail_last "$class" "$name" "${file##*/} was changed"
}

"$lanterna" demo -o "$work/DEMO.EXE" >/dev/null || { echo "$0: lanterna demo failed" >&2; exit 1; }

# ---- hostile shows × the commands that read a show ---------------------------
mkdir -p "$work/shows"
python3 - "$work/DEMO.EXE" "$work/shows" "$seed" <<'EOF'
import os, random, struct, sys
demo = open(sys.argv[1], 'rb').read()
out, rng = sys.argv[2], random.Random(int(sys.argv[3]))
CAT, REC = 25000, 835
def put(name, data): open(os.path.join(out, name), 'wb').write(bytes(data))
def word(data, at, value): data[at:at + 2] = struct.pack('<H', value)
put('empty.exe', b'')
put('mz-only.exe', b'MZ')
put('random.exe', rng.randbytes(30000))
put('random-big.exe', rng.randbytes(200000))
for cut in (31, 1000, CAT, CAT + 1, CAT + REC, CAT + 1 + REC * 3 // 2, len(demo) - 1000, len(demo) - 1):
    put('cut-%d.exe' % cut, demo[:cut])
for count in (0, 6, 70, 71, 255):
    d = bytearray(demo); d[CAT] = count; put('count-%d.exe' % count, d)
for field, at, size in (('offset', 36, 4), ('mode', 40, 2), ('size', 42, 2), ('effect-in', 816, 2),
                        ('effect-out', 818, 2), ('duration', 821, 6), ('options', 829, 6), ('name', 0, 10),
                        ('title', 10, 26), ('palette', 48, 768)):
    for value in (0x00, 0xFF, 0x80):
        d = bytearray(demo)
        start = CAT + 1 + at
        d[start:start + size] = bytes([value]) * size
        put('record-%s-%02x.exe' % (field, value), d)
for name, edits in (('relocations-65535', [(6, 0xFFFF)]), ('relocation-in-header', [(6, 1)]),
                    ('loaded-high', [(10, 0), (12, 0)]), ('header-0', [(8, 0)]), ('pages-0', [(4, 0)]),
                    ('pages-max', [(4, 0xFFFF)]), ('not-mz', [(0, 0)])):
    d = bytearray(demo)
    for at, value in edits: word(d, at, value)
    put('mz-%s.exe' % name, d)
for i in range(12):
    d = bytearray(demo)
    for _ in range(64): d[rng.randrange(CAT, len(d))] = rng.randrange(256)
    put('flipped-%d.exe' % i, d)
EOF
for show in "$work"/shows/*.exe; do
    base=$(basename "$show" .exe)
    for command in info info-json check timeline timeline-json play export-png export-gif export-html export-video \
        init-from; do
        dir=$work/run/show-$base-$command
        mkdir -p "$dir"
        # The demo's root name: check's word is on the file itself.
        cp "$show" "$dir/DEMO.EXE"
        sum=$(sha256sum <"$dir/DEMO.EXE")
        case $command in
            info) run shows "$base" "$dir" 0 info DEMO.EXE ;;
            info-json) run shows "$base" "$dir" 1 info --json DEMO.EXE ;;
            check) run shows "$base" "$dir" 0 check DEMO.EXE ;;
            timeline) run shows "$base" "$dir" 0 timeline DEMO.EXE ;;
            timeline-json) run shows "$base" "$dir" 1 timeline --json DEMO.EXE ;;
            play) run shows "$base" "$dir" 0 play --headless DEMO.EXE ;;
            export-png) run shows "$base" "$dir" 0 export DEMO.EXE -o png ;;
            export-gif) run shows "$base" "$dir" 0 export DEMO.EXE --gif show.gif ;;
            export-html) run shows "$base" "$dir" 0 export DEMO.EXE --html show.html ;;
            export-video) run shows "$base" "$dir" 0 export DEMO.EXE --video show.mp4 ;;
            init-from) run shows "$base" "$dir" 0 init --from DEMO.EXE -o again/show.toml ;;
        esac
        unchanged shows "$base $command" "$dir/DEMO.EXE" "$sum"
        # What DOS would load otherwise than the virtual PC: check names it.
        if [[ $command == check && $base == mz-* && $base != mz-pages-max && $last_code -ne 1 ]]; then
            fail_last shows "$base" "check exits $last_code where DOS cannot run the show"
        fi
        rm -rf "$dir"
    done
done

# ---- hostile pictures, each the one slide of a script -------------------------
mkdir -p "$work/pictures"
python3 - "$work/pictures" "$seed" <<'EOF'
import os, random, struct, sys, zlib
out, rng = sys.argv[1], random.Random(int(sys.argv[2]))
def put(name, data): open(os.path.join(out, name), 'wb').write(bytes(data))
def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def png(w, h, rows=None, depth=8, colour=2):
    raw = rows if rows is not None else b''.join(b'\0' + b'\x80' * (w * 3) for _ in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
def bmp(w, h, bits=24, data=b''):
    return (struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54) +
            struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(data), 0, 0, 0, 0) + data)
def gif(w, h, body=b';'):
    return b'GIF89a' + struct.pack('<HHBBB', w, h, 0, 0, 0) + body
good = png(32, 20)
put('good.png', good)
for cut in (8, 20, 33, len(good) - 13, len(good) - 1): put('png-cut-%d.png' % cut, good[:cut])
put('png-huge.png', png(65535, 65535, rows=b''))
put('png-zero.png', png(0, 0, rows=b''))
put('png-bad-crc.png', good[:29] + b'\0\0\0\0' + good[33:])
put('png-depth-3.png', png(4, 4, depth=3))
put('bmp-huge.bmp', bmp(8192, 8192))
put('bmp-negative-width.bmp', bmp(-100, 10, data=b'\0' * 4000))
put('bmp-zero.bmp', bmp(0, 0))
put('bmp-bits-0.bmp', bmp(4, 4, bits=0, data=b'\0' * 64))
put('bmp-cut.bmp', bmp(40, 40, data=b'\0' * 100))
put('gif-huge.gif', gif(65535, 65535, b',' + struct.pack('<HHHHB', 0, 0, 65535, 65535, 0) + b'\x08\x01\x00\x00;'))
put('gif-no-image.gif', gif(1, 1))
put('gif-cut.gif', gif(10, 10, b',' + struct.pack('<HHHHB', 0, 0, 10, 10, 0) + b'\x08\x05'))
put('jpeg-header-only.jpg', b'\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00')
put('jpeg-huge.jpg', b'\xff\xd8\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9')
for ext in ('png', 'jpg', 'gif', 'bmp', 'webp', 'tif', 'heic', 'avif'):
    put('random.' + ext, rng.randbytes(3000))
    put('empty.' + ext, b'')
put('webp-riff-only.webp', b'RIFF\xff\xff\xff\xffWEBPVP8 ')
put('tiff-header-only.tif', b'II*\x00\x08\x00\x00\x00\xff\xff')
put('heic-ftyp-only.heic', b'\x00\x00\x00\x18ftypheic\x00\x00\x00\x00mif1heic')
EOF
for picture in "$work"/pictures/*; do
    base=$(basename "$picture")
    dir=$work/run/picture-$base
    mkdir -p "$dir"
    cp "$picture" "$dir/$base"
    printf 'name = "PIC"\n[[slide]]\nimage = "%s"\n' "$base" >"$dir/show.toml"
    run pictures "$base" "$dir" 0 build show.toml
    rm -rf "$dir"
done

# ---- hostile scripts ---------------------------------------------------------
mkdir -p "$work/scripts"
python3 - "$work/scripts" "$seed" <<'EOF'
import os, random, sys
out, rng = sys.argv[1], random.Random(int(sys.argv[2]))
def put(name, text): open(os.path.join(out, name + '.toml'), 'wb').write(text if isinstance(text, bytes) else text.encode())
slide = '[[slide]]\nimage = "good.png"\n'
put('refused-deep-dotted-key', '.'.join(['a'] * 40000) + ' = 1\n' + slide)
put('refused-deep-header', '[' + '.'.join(['b'] * 40000) + ']\n' + slide)
put('refused-deep-arrays', 'x = ' + '[' * 40000 + ']' * 40000 + '\n' + slide)
put('refused-deep-inline-tables', 'x = ' + '{a=' * 5000 + '1' + '}' * 5000 + '\n' + slide)
put('long-key', 'k' * 1000000 + ' = 1\n' + slide)
put('long-string', 'name = "' + 'A' * 1000000 + '"\n' + slide)
put('refused-zero-in-image', '[[slide]]\nimage = "good.png\\u0000.jpg"\n')
put('zero-byte-raw', b'name = "X\x00"\n' + slide.encode())
put('not-utf8', b'title = "\xff\xfe"\n' + slide.encode())
put('refused-seventy-one', slide * 71)
put('seventy', slide * 70)
put('huge-duration', slide + 'duration = 1e308\n')
put('negative-zero', slide + 'duration = -0.0\n')
put('huge-integer', slide + 'effect_in = 99999999999999999999\n')
put('star-patterns', '[[slide]]\nimage = "' + '/'.join(['**'] * 8) + '/*.png"\n')
put('refused-dot-dot', '[[slide]]\nimage = "../../../../etc/passwd"\n')
put('refused-absolute-device', '[[slide]]\nimage = "/dev/zero"\n')
put('empty', '')
put('only-comments', '# nothing\n' * 1000)
put('random', rng.randbytes(5000))
put('duplicate-keys', slide + 'duration = 1\nduration = 2\n')
put('slide-not-table', 'slide = [1, 2, 3]\n')
put('unread-bytes-bad', slide + 'unread_bytes = "zz"\n')
put('palette-keys', slide + 'own_palette = "' + 'ff' * 768 + '"\n')
put('controls-in-title', slide + 'title = "\\u001b[2J\\u0007"\n')
for i in range(8):
    put('mutated-%d' % i, ''.join(c if rng.random() > 0.05 else rng.choice('[]{}=".\\\n#,') for c in
                                   'name = "MUT"\nduration = 1\n' + slide * 3 + 'effect_in = "fade"\ntitle = "T"\n'))
EOF
python3 - "$work/good.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
raw = b''.join(b'\0' + b'\x40' * 96 for _ in range(20))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 32, 20, 8, 2, 0, 0, 0)) +
                              chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
EOF
for script in "$work"/scripts/*.toml; do
    base=$(basename "$script" .toml)
    dir=$work/run/script-$base
    mkdir -p "$dir"
    cp "$script" "$dir/show.toml"
    cp "$work/good.png" "$dir/good.png"
    run scripts "$base" "$dir" 0 build show.toml -o OUT.EXE
    # Those named refused-* are errors: build says so and writes nothing.
    if [[ $base == refused-* && ( $last_code -eq 0 || -e $dir/OUT.EXE ) ]]; then
        fail_last scripts "$base" "built (exit code $last_code) where it must refuse"
    fi
    rm -rf "$dir"
done

# ---- output targets ----------------------------------------------------------
# Each command writes to a target that must not be written through: a link
# (to a file outside), a folder, a FIFO, a device, the command's own input,
# a folder that does not exist; with and without --force.
targets=(link folder fifo device self missing-folder)
for force in "" --force; do
    for target in "${targets[@]}"; do
        for command in build demo export-gif export-html export-png export-video init play-trace template; do
            name="$command to $target${force:+ $force}"
            dir=$work/run/out-$command-$target${force}
            mkdir -p "$dir/pics"
            cp "$work/DEMO.EXE" "$dir/DEMO.EXE"
            cp "$work/good.png" "$dir/pics/a.png"
            printf 'name = "OUT"\n[[slide]]\nimage = "pics/a.png"\n' >"$dir/show.toml"
            echo kept >"$dir/outside.txt"
            # A video's name says its format.
            out=T
            [[ $command == export-video ]] && out=T.mp4
            case $target in
                link) ln -s outside.txt "$dir/$out" ;;
                folder) mkdir "$dir/$out" ;;
                fifo) mkfifo "$dir/$out" ;;
                device) ln -s /dev/null "$dir/$out" ;;
                missing-folder) out=nowhere/$out ;;
            esac
            link=$out
            if [[ $target == self ]]; then
                case $command in
                    build) out=show.toml ;;
                    init) out=pics/a.png ;;
                    export-png) out=pics ;;
                    *) out=DEMO.EXE ;;
                esac
            fi
            declare -A sums=()
            for kept in DEMO.EXE show.toml pics/a.png outside.txt; do sums[$kept]=$(sha256sum <"$dir/$kept"); done
            case $command in
                build) run outputs "$name" "$dir" 0 build show.toml -o "$out" $force ;;
                demo) run outputs "$name" "$dir" 0 demo -o "$out" $force ;;
                export-gif) run outputs "$name" "$dir" 0 export DEMO.EXE --gif "$out" $force ;;
                export-html) run outputs "$name" "$dir" 0 export DEMO.EXE --html "$out" $force ;;
                export-png) run outputs "$name" "$dir" 0 export DEMO.EXE -o "$out" $force ;;
                export-video) run outputs "$name" "$dir" 0 export DEMO.EXE --video "$out" $force ;;
                init) run outputs "$name" "$dir" 0 init pics -o "$out" $force ;;
                play-trace) run outputs "$name" "$dir" 0 play --headless DEMO.EXE --trace "$out" $force ;;
                template) run outputs "$name" "$dir" 0 template -o "$out" $force ;;
            esac
            for kept in DEMO.EXE show.toml pics/a.png outside.txt; do
                # The command's own output, when it is not its input, may be replaced.
                [[ $target == self && $kept == "$out" && $command == demo ]] && continue
                [[ $target == self && $kept == DEMO.EXE && $command == template ]] && continue
                unchanged outputs "$name" "$dir/$kept" "${sums[$kept]}"
            done
            [[ $target == link && ! -L $dir/$link ]] && fail_last outputs "$name" "the link was replaced"
            rm -rf "$dir"
        done
    done
done

total_tried=0 total_passed=0
for class in shows pictures scripts outputs; do
    printf '%-9s tried %4d, passed %4d\n' "$class" "${tried[$class]:-0}" "${passed[$class]:-0}"
    total_tried=$((total_tried + ${tried[$class]:-0}))
    total_passed=$((total_passed + ${passed[$class]:-0}))
done
printf '%-9s tried %4d, passed %4d\n' all "$total_tried" "$total_passed"
for failure in "${failures[@]}"; do echo "FAILED $failure"; done
[[ ${#failures[@]} -eq 0 ]]
