#!/usr/bin/env bash
# Rebuilds every picture and sound cue of the program from scratch:
#   src/assets/pictures   window icon, pad buttons, right/wrong pictures, splash
#   src/assets/icons      desktop icons for the hicolor theme
#   src/assets/sounds     the seven cues
#   src/assets/pupils     the pictures pupils choose themselves by
# The pictures are drawn by tools/assetgen (a small Qt program built in a
# temporary folder, not part of the program's build) and converted to their
# old-fashioned formats with ImageMagick; the cues come from sox and espeak-ng.
# Running it twice gives the same files, byte for byte.
set -euo pipefail

tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
assets=$(dirname "$tools")/src/assets
pictures=$assets/pictures
sounds=$assets/sounds
icons=$assets/icons/hicolor
work=$(mktemp -d "${TMPDIR:-/tmp}/make-assets.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- what the generator needs ---------------------------------------------

missing=()
need_tool() { command -v "$1" >/dev/null 2>&1 || missing+=("$1 (Debian package $2)"); }
need_font() { [ -n "$(fc-list "$1" 2>/dev/null)" ] || missing+=("font $1 (Debian package $2)"); }

check_requirements() {
    need_tool cmake cmake
    need_tool c++ g++
    need_tool convert imagemagick
    need_tool identify imagemagick
    need_tool sox sox
    need_tool soxi sox
    need_tool espeak-ng espeak-ng
    need_tool fc-list fontconfig
    need_tool awk mawk
    need_tool od coreutils
    if command -v fc-list >/dev/null 2>&1; then
        need_font "Noto Sans Arabic:style=Bold" fonts-noto-core
        need_font "Liberation Sans:style=Bold" fonts-liberation2
    fi
    [ -n "$(find /usr/lib /usr/local/lib -name Qt6GuiConfig.cmake -print -quit 2>/dev/null)" ] \
        || missing+=("Qt 6 development files (Debian package qt6-base-dev)")
    if [ ${#missing[@]} -gt 0 ]; then
        printf 'make-assets: missing %s\n' "${missing[@]}" >&2
        exit 1
    fi
}

# ---- pictures ---------------------------------------------------------------

build_drawing_program() {
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$tools/assetgen" -B "$work/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$work/build" -j2 >/dev/null
}

assetgen() {
    mkdir -p "$work/runtime"
    chmod 700 "$work/runtime"
    XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen "$work/build/assetgen" "$@"
}

# Icons keep transparency only as a one-bit mask: cut the soft edges at half.
hard_edges=(-channel A -threshold 50% +channel)

make_pictures() {
    local m=$work/masters
    assetgen render "$m"
    mkdir -p "$pictures"

    # Undithered: a dithered 32-pixel icon only looks noisy.
    convert "$m/form1-32.png" "${hard_edges[@]}" -dither None -colors 256 "$pictures/form1.ico"
    for name in right wrong wrong_big; do
        convert "$m/$name.png" "${hard_edges[@]}" -dither None -colors 16 "$pictures/$name.ico"
    done
    convert \( "$m/right_big.png" "${hard_edges[@]}" -dither None -colors 16 \) \
            \( "$m/right_big-16.png" "${hard_edges[@]}" -dither None -colors 16 \) \
            "$pictures/right_big.ico"
    convert "$m/wipe.png" -alpha off -dither FloydSteinberg -colors 256 "$pictures/wipe.gif"
    convert "$m/close.png" -alpha off -type Palette BMP3:"$pictures/close.bmp"
    convert "$m/splash_back.png" -alpha off -type TrueColor BMP3:"$pictures/splash_back.bmp"
    convert "$m/splash_title.png" -alpha off -strip -sampling-factor 4:2:0 -quality 88 \
            "$pictures/splash_title.jpg"
    # The title as most screens show it, stretched over the splash (456x312),
    # ready to paint at once; other screens decode the stored picture.
    convert "$pictures/splash_title.jpg" -filter Lanczos -resize '456x312!' -alpha off \
            -type TrueColor BMP3:"$pictures/splash_title_shown.bmp"
    # The splash paints these two where they lie in the program, top row
    # first, and the title whole, in the window's own 32-bit pixels.
    assetgen topdown "$pictures/splash_back.bmp"
    assetgen screen "$pictures/splash_title_shown.bmp"

    # The window icon is set at every start: its sharper copy is a 32-bit
    # bitmap, which the program reads without the PNG library.
    convert "$m/form1-64.png" BMP:"$pictures/form1@2x.bmp"
    for name in wipe close right wrong right_big wrong_big; do
        cp "$m/$name@2x.png" "$pictures/$name@2x.png"
    done
    for size in 16 32 48 64 128 256; do
        mkdir -p "$icons/${size}x$size/apps"
        cp "$m/form1-$size.png" "$icons/${size}x$size/apps/column-arithmetic-quiz.png"
    done
}

# The pictures pupils choose themselves by on a shared computer, kept as
# drawn: small PNGs the picker loads only when it is shown.
make_pupil_pictures() {
    mkdir -p "$assets/pupils"
    local master
    for master in "$work/masters"/pupil-*.png; do
        cp "$master" "$assets/pupils/$(basename "$master" | sed 's/^pupil-//')"
    done
}

# ---- sounds -----------------------------------------------------------------

calc() { awk "BEGIN { print $* }"; }
holds() { awk "BEGIN { exit !($*) }"; }

rate=22050
# Repeatable and undithered: the same bytes on every run, true silence at the end.
sox_() { sox -R -D "$@"; }
as_cue=(-r "$rate" -b 16 -e signed-integer -c 1)
# The sound server drops the last moments of a clip; 150 ms of silence carry it.
tail_silence=(pad 0 0.15)

# One bell-like note: a sine with a little octave above, fading out.
note() { # file frequency length
    sox_ -n -r $rate -b 16 -c 2 "$1" synth "$3" sine "$2" sine "$(calc "$2 * 2")" \
        remix 1v0.8,2v0.2 fade l 0.004 "$3" "$(calc "$3 - 0.005")"
}

# Notes laid over each other, each starting at its own delay.
melody() { # output peak-dB  file delay [file delay ...]
    local out=$1 peak=$2 inputs=()
    shift 2
    while [ $# -gt 0 ]; do
        sox_ "$1" "$1.late.wav" pad "$2" 0
        inputs+=("$1.late.wav")
        shift 2
    done
    if [ ${#inputs[@]} -eq 1 ]; then
        sox_ "${inputs[0]}" "${as_cue[@]}" "$out" gain -n "$peak" "${tail_silence[@]}"
    else
        sox_ -m "${inputs[@]}" "${as_cue[@]}" "$out" gain -n "$peak" "${tail_silence[@]}"
    fi
}

# espeak-ng loses a short vowel written before a shadda; Unicode puts it there.
shadda_first() { sed -E 's/([ًٌٍَُِ])ّ/ّ\1/g' <<<"$1"; }

speak() { # output words
    local raw=$work/speech.wav trimmed=$work/speech-trimmed.wav
    espeak-ng -v ar -s 135 -p 50 -w "$raw" "$(shadda_first "$2")"
    sox_ "$raw" "$trimmed" highpass 70 silence 1 0.01 0.2% reverse silence 1 0.01 0.2% reverse
    # Fading needs a known length, which only a file gives after trimming.
    sox_ "$trimmed" "${as_cue[@]}" "$1" fade t 0.005 -0 0.03 gain -n -1 pad 0.02 0 "${tail_silence[@]}"
}

make_sounds() {
    local n=$work/notes
    mkdir -p "$sounds" "$n"

    # A soft tick: one short, low-pitched blip.
    sox_ -n -r $rate -b 16 -c 1 "$n/click.wav" synth 0.04 sine 1100 fade l 0.002 0.04 0.036
    melody "$sounds/klk.wav" -10 "$n/click.wav" 0

    # Rising fourth, G5 then C6: "here comes a question".
    note "$n/g5.wav" 783.99 0.45
    note "$n/c6.wav" 1046.50 0.6
    melody "$sounds/new.wav" -3 "$n/g5.wav" 0 "$n/c6.wav" 0.16

    # C5, E5, G5, the last one held: "time is up".
    note "$n/c5.wav" 523.25 0.4
    note "$n/e5.wav" 659.25 0.4
    note "$n/g5long.wav" 783.99 0.9
    melody "$sounds/fin.wav" -3 "$n/c5.wav" 0 "$n/e5.wav" 0.2 "$n/g5long.wav" 0.4

    speak "$sounds/yes.wav" "أَحْسَنْت"
    speak "$sounds/no.wav" "حَاوِلْ مَرَّةً أُخْرَى"
    speak "$sounds/bye.wav" "مَعَ السَّلَامَة"
    speak "$sounds/goodbye.wav" "إِلَى اللِّقَاء"
}

# ---- checks -----------------------------------------------------------------

failures=0
fail() { echo "  FAILED: $*" >&2; failures=$((failures + 1)); }
le16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
le32s() { od -An -td4 -j"$2" -N4 "$1" | tr -d ' '; }

# file, sizes as Qt must read them, and for palette formats the bits per pixel of
# each image (taken from the file's own headers, which is what old readers obey).
check_picture() { # file sizes [bits...]
    local file=$1 sizes=$2
    shift 2
    identify "$file" | sed "s|$assets/||"
    assetgen check "$file" "$sizes" >/dev/null || fail "$file does not load as $sizes"
    local i=0 bits
    for want in "$@"; do
        case "$file" in
            *.ico) bits=$(le16 "$file" $((6 + 16 * i + 6))) ;;
            *.bmp) bits=$(le16 "$file" 28) ;;
        esac
        [ "$bits" = "$want" ] || fail "$file image $i has $bits bits per pixel, not $want"
        i=$((i + 1))
    done
}

check_pictures() {
    echo "pictures:"
    check_picture "$pictures/form1.ico" 32x32 8
    check_picture "$pictures/wipe.gif" 213x236
    check_picture "$pictures/close.bmp" 16x16 8
    check_picture "$pictures/right.ico" 32x32 4
    check_picture "$pictures/wrong.ico" 32x32 4
    check_picture "$pictures/right_big.ico" 32x32,16x16 4 4
    check_picture "$pictures/wrong_big.ico" 32x32 4
    check_picture "$pictures/splash_back.bmp" 571x408 24
    check_picture "$pictures/splash_title.jpg" 1771x1091
    check_picture "$pictures/splash_title_shown.bmp" 456x312 32
    for name in splash_back splash_title_shown; do
        [ "$(le32s "$pictures/$name.bmp" 22)" -lt 0 ] || fail "$name.bmp is not stored top row first"
        [ $(($(le32s "$pictures/$name.bmp" 10) % 4)) = 0 ] || fail "$name.bmp's pixels do not start on a 32-bit boundary"
    done
    [ "$(stat -c %s "$pictures/splash_title.jpg")" -lt 400000 ] || fail "splash_title.jpg is too big"
    check_picture "$pictures/form1@2x.bmp" 64x64 32
    check_picture "$pictures/wipe@2x.png" 426x472
    check_picture "$pictures/close@2x.png" 32x32
    for name in right wrong right_big wrong_big; do
        check_picture "$pictures/$name@2x.png" 64x64
    done
    for size in 16 32 48 64 128 256; do
        check_picture "$icons/${size}x$size/apps/column-arithmetic-quiz.png" "${size}x$size"
    done
}

check_pupil_pictures() {
    echo "pupils' pictures:"
    local count=0 file
    for file in "$assets/pupils"/*.png; do
        assetgen check "$file" 96x96 >/dev/null || fail "$file does not load as 96x96"
        count=$((count + 1))
    done
    echo "  $count pictures, $(du -cb "$assets/pupils" | tail -1 | cut -f1) bytes"
    [ "$count" -ge 40 ] || fail "only $count pupils' pictures"
}

# Length of the silence at the end of a cue, in seconds.
trailing_silence() {
    sox "$1" "$work/sound-only.wav" reverse silence 1 1s 0.05% reverse
    calc "$(soxi -D "$1") - $(soxi -D "$work/sound-only.wav")"
}

check_sound() { # file longest-seconds
    local file=$1 longest=$2 length silence peak
    length=$(soxi -D "$file")
    silence=$(trailing_silence "$file")
    peak=$(sox "$file" -n stat 2>&1 | awk '/(Maximum|Minimum) amplitude/ {
        v = $3 < 0 ? -$3 : $3; if (v > p) p = v } END { print p }')
    printf '  %-12s %s Hz, %s, %s channel, %.2f s, %.2f s silence at the end, peak %.2f\n' \
        "$(basename "$file")" "$(soxi -r "$file")" "$(soxi -e "$file") $(soxi -b "$file")-bit" \
        "$(soxi -c "$file")" "$length" "$silence" "$peak"
    if [ "$(soxi -b "$file")" != 16 ] || [ "$(soxi -c "$file")" != 1 ] \
        || [ "$(soxi -e "$file")" != "Signed Integer PCM" ]; then
        fail "$file is not 16-bit mono PCM"
    fi
    holds "$length <= $longest" || fail "$file is longer than $longest s"
    holds "$silence >= 0.14" || fail "$file ends with too little silence"
    holds "$peak < 0.99" || fail "$file clips"
}

check_sounds() {
    echo "sounds:"
    check_sound "$sounds/klk.wav" 0.3
    check_sound "$sounds/new.wav" 1.5
    check_sound "$sounds/fin.wav" 2.0
    check_sound "$sounds/yes.wav" 2.5
    check_sound "$sounds/no.wav" 2.5
    check_sound "$sounds/bye.wav" 2.0
    check_sound "$sounds/goodbye.wav" 2.5
}

# ---- main -------------------------------------------------------------------

check_requirements
build_drawing_program
make_pictures
make_pupil_pictures
make_sounds
check_pictures
check_pupil_pictures
check_sounds
echo "total: $(du -cb "$pictures" "$sounds" "$assets/icons" "$assets/pupils" | tail -1 | cut -f1) bytes"
if [ $failures -gt 0 ]; then
    echo "make-assets: $failures check(s) failed" >&2
    exit 1
fi
