#!/usr/bin/env bash
# same_outputs.sh OLD_CLI NEW_CLI [--large] [--sizes LIST] [--keep] [--serial] [--only GLOB]
#
# Runs two kelvora-cli builds over the same inputs and checks that every
# output is the same byte for byte: exit status, stdout, stderr and every
# file written (XSY, PNG, SVG, PDF). Prints one line per difference and a
# summary; exits 0 when there is none, 1 when there is one, 2 on a wrong
# command line or a failed set-up. A command that fails on both sides (or
# that should fail and does not) is no difference but gets a WARN line.
#
# Inputs: the test areas of tools/survey_variants.py (every storage order
# the maps tell apart, at 7x5, 45x45, 60x60 and 300x300 cells; --large adds
# 1100x1000; --sizes COLUMNSxROWS,... takes those sizes instead of the four,
# long strips say), imported by both builds (the XSY files compared) and then
# read from the old build's XSY by both, together with res/sample/sample.XSY
# and sample.DEX (every area).
#
# For each file: info (table, --json, --json --refine, and with evaluation
# options), convert, and two requests for an area that is not there. For
# each area: contour --json at 800x600, 1200x800 and 300x200, each stage;
# render of every view as PNG at 800x600, 1200x800, 2200x1000, 450x300 and
# 300x200 (cells of many pixels, about one, less than one), as SVG at
# 800x600 for areas of up to about 160 000 points, and as PDF at 800x600
# for the small ones. Two things in a PDF differ from one run of a build to the next,
# both from Qt's PDF writer: the /CreationDate stamp, blanked (at its fixed
# length) in both files before they are compared, and the order of the
# embedded fonts, which follows a hash seeded at random per process and is
# fixed by running the PDF renders with QT_HASH_SEED=0. Nothing else is
# masked. render has no pixel-ratio option: its pictures are all drawn at
# a device pixel ratio of 1.
#
# Both builds run side by side (one process each, so 2 cores); --serial
# runs them one after the other. Every file lives in a private temporary
# folder, removed at the end; --keep keeps it (and every output in it) and
# prints where it is. Commands are run in a folder of each build's own with
# the same relative output names, so messages that name a file agree.
# --only GLOB checks only the inputs whose names match (sample-xsy,
# sample-dex, 060x060-shuffled, ...; say --only '007x005-*').

set -u -o pipefail

usage()
{
    echo "usage: $0 OLD_CLI NEW_CLI [--large] [--sizes LIST] [--keep] [--serial] [--only GLOB]" >&2
    exit 2
}

OLD=""
NEW=""
LARGE=0
SIZES=""
KEEP=0
SERIAL=0
ONLY="*"
while [ $# -gt 0 ]; do
    a=$1
    shift
    case "$a" in
    --only)
        [ $# -gt 0 ] || usage
        ONLY=$1
        shift ;;
    --large) LARGE=1 ;;
    --sizes)
        [ $# -gt 0 ] || usage
        SIZES=$1
        shift ;;
    --keep) KEEP=1 ;;
    --serial) SERIAL=1 ;;
    -h | --help) sed -n '2,/^$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "$0: unknown option $a" >&2; usage ;;
    *)
        if [ -z "$OLD" ]; then OLD=$a
        elif [ -z "$NEW" ]; then NEW=$a
        else usage
        fi ;;
    esac
done
if [ -z "$OLD" ] || [ -z "$NEW" ]; then usage; fi
for cli in "$OLD" "$NEW"; do
    if [ ! -x "$cli" ]; then
        echo "$0: not an executable: $cli" >&2
        exit 2
    fi
done
OLD=$(realpath "$OLD")
NEW=$(realpath "$NEW")
HERE=$(cd "$(dirname "$0")" && pwd)
SAMPLES=$(cd "$HERE/../res/sample" && pwd)

# Pictures under the offscreen platform whatever the session offers, in one
# locale and time zone for both builds.
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TZ=UTC

WORK=$(mktemp -d "${TMPDIR:-/tmp}/same_outputs.XXXXXX") || exit 2
cleanup()
{
    wait  # a command still running on the other side
    if [ "$KEEP" = 1 ]; then
        echo "kept $WORK"
    else
        rm -rf -- "$WORK"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$WORK/json" "$WORK/areas" "$WORK/old" "$WORK/new"

# Longest time one command may take (a hung build shows as exit 124).
STEP_LIMIT=600

START=$SECONDS
COMPARED=0
DIFFERENT=0
CHECKED=0
KEEP_OLD_OUTPUT=0  # 1: check leaves the old build's output file in place
UNEXPECTED=0       # commands whose old exit status was not the expected one

differ()
{
    DIFFERENT=$((DIFFERENT + 1))
    echo "DIFF $*"
}

# run_side old|new CLI ID ARGS...: runs CLI ARGS in that side's folder, its
# stdout, stderr and status into ID.out, ID.err and ID.rc.
run_side()
{
    local side=$1 cli=$2 id=$3
    shift 3
    (
        cd "$WORK/$side" || exit 2
        # Qt's PDF writer lists the embedded fonts in the order of a hash
        # seeded at random per process: the order is fixed for PDFs only,
        # so that the other outputs still show any order of our own that
        # depends on a hash.
        case "$id" in *.pdf) export QT_HASH_SEED=0 ;; esac
        timeout "$STEP_LIMIT" "$cli" "$@" </dev/null >"$id.out" 2>"$id.err"
        echo $? >"$id.rc"
    )
}

# The PDF writer's /CreationDate (D:YYYYMMDDHHmmSS...) is the time of the
# run: blank its digits, keeping every offset of the file.
unstamp_pdf()
{
    perl -0777 -pe 's{(/CreationDate \(D:)([^)]*)(\))}{$1 . ("0" x length($2)) . $3}ge' "$1" >"$1.unstamped"
}

# same FILE_NAME WHAT ID: compares one output of both sides.
same()
{
    local name=$1 what=$2 id=$3 a="$WORK/old/$1" b="$WORK/new/$1"
    COMPARED=$((COMPARED + 1))
    if [ ! -e "$a" ] && [ ! -e "$b" ]; then
        return 0
    elif [ ! -e "$a" ]; then
        differ "$id: $what written by NEW only"
        return 1
    elif [ ! -e "$b" ]; then
        differ "$id: $what written by OLD only"
        return 1
    fi
    case "$name" in
    *.pdf)
        if ! unstamp_pdf "$a" || ! unstamp_pdf "$b"; then differ "$id: cannot read the PDFs"; return 1; fi
        a="$a.unstamped" b="$b.unstamped" ;;
    esac
    local how
    if ! how=$(cd "$WORK" && cmp -- "${a#"$WORK/"}" "${b#"$WORK/"}" 2>&1); then
        differ "$id: $what: $how"
        return 1
    fi
    return 0
}

# check ID OUTPUT ARGS...: runs kelvora-cli ARGS with both builds and
# compares status, stdout, stderr and OUTPUT (a file name the arguments
# write, relative to the side's folder, or - for none).
check()
{
    local id=$1 output=$2
    shift 2
    CHECKED=$((CHECKED + 1))
    if [ "$SERIAL" = 1 ]; then
        run_side old "$OLD" "$id" "$@"
        run_side new "$NEW" "$id" "$@"
    else
        run_side old "$OLD" "$id" "$@" &
        run_side new "$NEW" "$id" "$@"
        wait
    fi
    local rcOld rcNew
    rcOld=$(cat "$WORK/old/$id.rc")
    rcNew=$(cat "$WORK/new/$id.rc")
    COMPARED=$((COMPARED + 1))
    [ "$rcOld" = "$rcNew" ] || differ "$id: exit status $rcOld (OLD) vs $rcNew (NEW)"
    # Two builds that fail alike are the same, but prove little: say so.
    local expectFailure=0
    case "$id" in *.no-area.*) expectFailure=1 ;; esac
    if { [ "$rcOld" = 0 ] && [ "$expectFailure" = 1 ]; } || { [ "$rcOld" != 0 ] && [ "$expectFailure" = 0 ]; }; then
        UNEXPECTED=$((UNEXPECTED + 1))
        echo "WARN $id: OLD exit status $rcOld: $(head -n 1 "$WORK/old/$id.err")"
    fi
    same "$id.out" stdout "$id"
    same "$id.err" stderr "$id"
    [ "$output" = - ] || same "$output" "$output" "$id"
    if [ "$KEEP" = 0 ]; then
        local side
        for side in old new; do
            rm -f -- "$WORK/$side/$id".{out,err,rc}
            [ "$output" = - ] || [ "$side$KEEP_OLD_OUTPUT" = old1 ] ||
                rm -f -- "$WORK/$side/$output" "$WORK/$side/$output.unstamped"
        done
    fi
}

# The number of test areas of FILE, as the old build reads it.
area_count()
{
    "$OLD" info "$1" 2>/dev/null | sed -n '1s/.*: \([0-9][0-9]*\) test areas\{0,1\}$/\1/p'
}

# check_file FILE TAG EVALUATE: every request of one input file.
check_file()
{
    local file=$1 tag=$2 evaluate=$3
    local count bytes n size stage view id e
    count=$(area_count "$file")
    if [ -z "$count" ]; then
        differ "$tag: OLD cannot read $file"
        return
    fi
    bytes=$(stat -c %s "$file")

    check "$tag.info" - info "$file"
    check "$tag.info-json" - info "$file" --json
    check "$tag.info-refine" - info "$file" --json --refine
    check "$tag.convert" "$tag.convert.XSY" convert "$file" "$tag.convert.XSY"
    check "$tag.no-area.contour" - contour "$file" --area "$count" --json
    check "$tag.no-area.render" "$tag.no-area.png" render "$file" --view graph --area "$count" -o "$tag.no-area.png"
    local evaluations=()
    if [ "$evaluate" = 1 ]; then
        evaluations=("astm:--standard astm-c876 --electrode sce --temperature-correction"
                     "custom:--thresholds -180,-320 --electrode agcl-sat"
                     "jgj:--standard jgj152 --correction-rate 1.5")
        for e in "${evaluations[@]}"; do
            # shellcheck disable=SC2086 # the options are words
            check "$tag.info-json-${e%%:*}" - info "$file" --json ${e#*:}
        done
    fi

    for ((n = 0; n < count; n++)); do
        for size in 800x600 1200x800 300x200; do
            for stage in traced smoothed filled; do
                check "$tag.a$n.contour-$stage-$size" - contour "$file" --area "$n" --size "$size" --stage "$stage" --json
            done
        done
        for view in graph spectrum contour distribution; do
            for size in 800x600 1200x800 2200x1000 450x300 300x200; do
                id="$tag.a$n.$view-$size"
                check "$id" "$id.png" render "$file" --view "$view" --area "$n" --size "$size" -o "$id.png"
            done
            # Vector pictures of large areas are hundreds of MB and draw
            # no raster path; the smaller areas cover them.
            if [ "$bytes" -le 2000000 ]; then
                id="$tag.a$n.$view-800x600"
                check "$id.svg" "$id.svg" render "$file" --view "$view" --area "$n" -o "$id.svg"
            fi
            if [ "$bytes" -le 100000 ]; then
                id="$tag.a$n.$view-800x600"
                check "$id.pdf" "$id.pdf" render "$file" --view "$view" --area "$n" -o "$id.pdf"
            fi
            for e in "${evaluations[@]}"; do
                id="$tag.a$n.$view-${e%%:*}"
                # shellcheck disable=SC2086
                check "$id" "$id.png" render "$file" --view "$view" --area "$n" --size 1200x800 ${e#*:} -o "$id.png"
            done
        done
    done
}

progress()
{
    printf '%s [%4ds] %s\n' "--" $((SECONDS - START)) "$*" >&2
}

# --- the generated areas, imported by both builds ---
generate=(python3 "$HERE/survey_variants.py" "$WORK/json")
[ "$LARGE" = 1 ] && generate+=(--large)
[ -n "$SIZES" ] && generate+=(--sizes "$SIZES")
progress "generating test areas"
if ! "${generate[@]}" >"$WORK/names"; then
    echo "$0: survey_variants.py failed" >&2
    exit 2
fi
KEEP_OLD_OUTPUT=1
while read -r name; do
    # shellcheck disable=SC2053 # a glob
    [[ $name == $ONLY ]] || continue
    check "$name.import" "$name.XSY" import "$WORK/json/$name.json" "$name.XSY"
    if [ -s "$WORK/old/$name.XSY" ]; then
        mv -- "$WORK/old/$name.XSY" "$WORK/areas/$name.XSY"
    else
        differ "$name: OLD did not import $name.json"
    fi
    [ "$KEEP" = 1 ] || rm -f -- "$WORK/json/$name.json" "$WORK/new/$name.XSY"
done <"$WORK/names"
KEEP_OLD_OUTPUT=0

# --- every input, every request ---
files=("$SAMPLES/sample.XSY" "$SAMPLES/sample.DEX")
tags=(sample-xsy sample-dex)
evaluate=(1 0)
while read -r name; do
    files+=("$WORK/areas/$name.XSY")
    tags+=("$name")
    case "$name" in *-rows) evaluate+=(1) ;; *) evaluate+=(0) ;; esac
done <"$WORK/names"
for i in "${!files[@]}"; do
    # shellcheck disable=SC2053
    [[ ${tags[$i]} == $ONLY ]] || continue
    [ -e "${files[$i]}" ] || continue
    progress "${tags[$i]}"
    check_file "${files[$i]}" "${tags[$i]}" "${evaluate[$i]}"
done

[ "$UNEXPECTED" = 0 ] || echo "$UNEXPECTED command(s) with an unexpected exit status (WARN lines)"
echo "$DIFFERENT difference(s) in $COMPARED outputs of $CHECKED command pairs ($((SECONDS - START)) s)"
[ "$DIFFERENT" = 0 ]
