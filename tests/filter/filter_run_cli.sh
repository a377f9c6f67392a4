#!/usr/bin/env bash
# filter-run as users run it, on one runtime: a non-black image must come out non-black with
# exit status 0 (with and without the sharpen pass), and every failure must exit non-zero with
# a message instead of writing a file. Exit 77 (skipped) when the runner reports a known fault
# of the runtime itself.   filter_run_cli.sh FILTER-RUN.exe API WORKDIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exe="$1" api="$2" work="$3"
source "$root/tools/wine-env.sh"
tarvex_start_wine
rm -rf "$work"; mkdir -p "$work"
win="$(winepath -w "$work")"

# 24x18 input: red ramp, green bars, blue constant 40.
{
  printf 'P6\n24 18\n255\n'
  for ((y = 0; y < 18; y++)); do
    for ((x = 0; x < 24; x++)); do
      printf "\\x$(printf %02x $((x * 10)))\\x$(printf %02x $(((x / 4 % 2) * 200)))\\x28"
    done
  done
} > "$work/in.ppm"

status=0
fail() { echo "FAIL: $*"; status=1; }

# Pixel bytes of a P6 file written by filter-run, one decimal per line.
pixels() { tail -c +$(($(head -c 20 "$1" | head -n 3 | wc -c) + 1)) "$1" | od -An -v -tu1 | tr -s ' ' '\n' | sed '/^$/d'; }

# Any number is a legal sharpness: a large one only sharpens less.
for sharpness in 0.25 -1 1000; do
  out="$work/out_$sharpness.ppm"
  if ! wine "$exe" --api "$api" --sharpness "$sharpness" "$win\\in.ppm" 40 30 "$win\\out_$sharpness.ppm" 2> "$work/err.txt"; then
    cat "$work/err.txt"
    if grep -q 'known limitation of this runtime' "$work/err.txt"; then echo "SKIPPED: $api cannot draw here"; exit 77; fi
    fail "$api sharpness $sharpness: filter-run exited non-zero"
    continue
  fi
  [ "$(head -n 2 "$out" | tr '\n' ' ')" = "P6 40 30 " ] || fail "$api sharpness $sharpness: not a 40x30 P6 file"
  lit="$(pixels "$out" | awk '$1 > 0' | wc -l)"
  [ "$lit" -gt 0 ] || fail "$api sharpness $sharpness: the output is all black"
  echo "$api sharpness $sharpness: $lit of $((40 * 30 * 3)) channels non-zero"
done

# Failures: status and message, and no output file left behind.
# Each bad command line names the argument and why it is wrong; --help is no failure.
declare -a cases=(
  "2|expected IN OW OH OUT, got 0|--api $api"
  "2|no --api given|$win\\in.ppm 40 30 $win\\bad.ppm"
  "2|--api needs a value|$win\\in.ppm 40 30 $win\\bad.ppm --api"
  "2|unknown API 'nosuchapi'|--api nosuchapi $win\\in.ppm 40 30 $win\\bad.ppm"
  "2|output width '0' is out of range|--api $api $win\\in.ppm 0 30 $win\\bad.ppm"
  "2|output height '-30' is not a whole number|--api $api $win\\in.ppm 40 -30 $win\\bad.ppm"
  "2|output width '4x' is not a whole number|--api $api $win\\in.ppm 4x 30 $win\\bad.ppm"
  "2|output height '99999999999' is out of range|--api $api $win\\in.ppm 40 99999999999 $win\\bad.ppm"
  "2|sharpness 'sharp' is not a number|--api $api --sharpness sharp $win\\in.ppm 40 30 $win\\bad.ppm"
  "2|sharpness 'nan' is not a finite number|--api $api --sharpness nan $win\\in.ppm 40 30 $win\\bad.ppm"
  "2|sharpness '1e99' is not a finite number|--api $api --sharpness 1e99 $win\\in.ppm 40 30 $win\\bad.ppm"
  "2|unknown option '--size'|--api $api --size 4 $win\\in.ppm 40 30 $win\\bad.ppm"
  "2|one argument too many|--api $api $win\\in.ppm 40 30 $win\\bad.ppm extra"
  "1|cannot read|--api $api $win\\missing.ppm 40 30 $win\\bad.ppm"
  "2|output 20x30 is smaller than the input 24x18: the filter only upscales|--api $api $win\\in.ppm 20 30 $win\\bad.ppm"
  "2|output 40x17 is smaller than the input 24x18|--api $api $win\\in.ppm 40 17 $win\\bad.ppm"
  "0|usage: filter-run --api|--help"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want text args <<< "$c"
  rm -f "$work/bad.ppm"
  # shellcheck disable=SC2086
  wine "$exe" $args > "$work/err.txt" 2>&1
  got=$?
  [ "$got" = "$want" ] || fail "'$args': exit $got, expected $want"
  grep -qF -- "$text" "$work/err.txt" || fail "'$args': no '$text' in: $(cat "$work/err.txt")"
  [ ! -e "$work/bad.ppm" ] || fail "'$args': wrote an output file"
done
[ $status = 0 ] && echo "filter-run $api: all cases passed"
exit $status
