#!/usr/bin/env bash
# The main job's controller part for one API: the render-scale controller holding 60 fps in the
# boosted sample game, as a user would watch it.
#   controller.sh API OUT                 fit the scene, then one run: the steps down to the scale
#                                         that holds 60 fps and the performance reports there
#   controller.sh --start-long API OUT    fit the scene and start a long run that also gets a lighter
#                                         load; returns once the steps down and the hold are over,
#                                         the game playing on behind the other parts
#   controller.sh --finish-long API OUT   bring that game to the front again, wait for the step up
#                                         by trial, and show the whole run
#   controller.sh --table API OUT         only the table and the summary line of a run already made
#                                         (OUT/facts.txt and OUT/run/status.txt, as the others leave them)
# Prints the details; writes OUT/facts.txt (key=value, for the summary and its test).
# Environment: TARVEX_DEMO_CONTROLLER_SIZE (client size, 800x450; 640x360 when the filter leaves too
# little room there), TARVEX_DEMO_HOLD_SECONDS (the run's length, 60), TARVEX_DEMO_FIT_AGAIN=0 (no
# second run when the first was not slow at 75 %).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mode=hold
case "${1:-}" in --start-long | --finish-long | --table) mode="${1#--}"; shift ;; esac
[ $# = 2 ] || { echo "usage: controller.sh [--start-long | --finish-long | --table] d3d9|d3d11|d3d12|vulkan OUT" >&2; exit 2; }
api="$1" out="$2"
case "$api" in d3d9 | d3d11 | d3d12 | vulkan) ;; *) echo "controller.sh: unknown API '$api'" >&2; exit 2 ;; esac
source "$root/tools/demo/lib.sh"
source "$root/tools/wine-env.sh"
mkdir -p "$out"
facts="$out/facts.txt"
# The machine is shared and its load changes by the second, while a game on a PC mostly has it
# to itself: the controller scenes run at a raised priority, so that what the controller measures
# is more the game's own load. The long run plays behind the other parts: it gets a few of the
# software renderer's threads only, and leaves them the rest.
if nice -n -10 true 2>/dev/null; then run_prefix=(nice -n -10); fi
[ "$mode" = hold ] || export LP_NUM_THREADS="${TARVEX_DEMO_CONTROLLER_THREADS:-4}"
client="${TARVEX_DEMO_CONTROLLER_SIZE:-800x450}"
hold_seconds="${TARVEX_DEMO_HOLD_SECONDS:-60}"
# The long run: its load gets lighter after the hold; the controller tries a higher scale only
# 10 minutes after its last change and after 2 minutes of windows at 58.2 fps or more. It plays
# behind the other parts with a frame limiter, as many games have, so that the light scene does
# not take the machine from them (its frames still leave room: 90 fps is 11.1 ms a frame). The
# lighter load comes at 130 s: a step down as late as the third report (65 s) still gets two
# reports at the scale it holds before it (runs recorded before say nothing and had 70 s).
lighter_at=130 long_seconds=1500 long_wait=1200 frame_limit=90
title="Tarvex sample $api"
status_tool="$root/build/x64/tools/status-dump/tarvex-status.exe"
# The controller's own thresholds (runtime/render_scale_controller.cpp), to say what a row means.
aim=62 slow_fps=57 slow_gpu=15.833 good_fps=58.2 target_ms=15 probe_limit_ms=14.167

# report205 DIR: the first performance report of a run: "fps gpuPerFrame filter" in ms, or nothing.
report205() {
  awk -v w="$word" '$1 == w && $2 == 205 { printf "%.2f %.2f %.2f\n", $9 / 100, $10 / 100, $12 / 100; exit }' \
    "$1/status.txt" 2>/dev/null
}

# choose LIGHT_MS MS ROUNDS: the load from a light frame's time at 75 % and a frame of ROUNDS heavy
# rounds taking MS. The controller steps to s x sqrt((15 - filter) / (GPU per frame - filter)): a
# scene whose frame at 75 % takes (15 - filter) x (75 / aim)^2 + filter ms is stepped to about the
# aimed scale. The aim, 62, leaves the scene slow at 75 % when the machine gets a fifth faster
# before the run, and room for more steps down when it gets slower. At most 2000 rounds: beyond
# that the samples' shader compilers may give up. Sets heavy, light_heavy (the lighter load, some
# 6 ms a frame at the aimed scale), round_ms and at75.
choose() {
  read -r heavy light_heavy round_ms at75 <<<"$(awk -v l="$1" -v p="$2" -v k="$3" -v f="$filter_ms" \
    -v t="$target_ms" -v aim="$aim" 'BEGIN {
      round = (p - l) / k; if (round <= 0.0001) round = 0.0001
      at75 = (t - f) * (75 / aim) ^ 2 + f
      n = int((at75 - l) / round + 0.5); if (n < 1) n = 1; if (n > 2000) n = 2000
      s = (aim / 75) ^ 2; m = int((6 - f - (l - f) * s) / (round * s)); if (m < 0) m = 0; if (m > n / 3) m = int(n / 3)
      printf "%d %d %.4f %.1f\n", n, m, round, l + n * round }')"
}

# fit: measures at the client size, in one boosted run, the frame with k0 heavy rounds and then the
# light scene's (the sample's frame rate of each, once settled; the first 3 s, in which the game
# and its runtime still compile and warm up, are left out), and the filter's cost (the run's first
# performance report), and chooses the load. The client goes one size down when the light scene
# leaves the game too little room, or one size up when the machine is so fast that the scene would
# need more rounds than the shaders take (once: the machine's speed changes by the minute).
fit() {
  local w h phases k0=400 attempt more step="" sizes=(640x360 800x450 960x540 1280x720) at
  progress 40 "$label: fitting the controller scene to this machine (boosted runs of 11 s: a heavier scene, then the light one)"
  for attempt in 1 2 3 4 5 6; do
    w="${client%x*}" h="${client#*x}"
    for at in "${!sizes[@]}"; do [ "${sizes[$at]}" != "$client" ] || break; done
    play "$out/fit" "$proxy" --width "$w" --height "$h" --seconds 11 --heavy 0 --heavy-at "$k0@3" --heavy-at 0@7 ||
      return 1
    phases="$(value "$out/fit" phases)"
    read -r probe_fps light_fps <<<"$(awk -F'[:,]' '{ print $4, $6 }' <<<"$phases")"
    read -r _ _ filter_ms <<<"$(report205 "$out/fit")"
    awk -v a="$light_fps" -v b="$probe_fps" -v f="$filter_ms" 'BEGIN { exit !(a > 0 && b > 0 && f != "") }' ||
      { echo "  the fitting run measured nothing (phases '$phases', filter '$filter_ms')"; return 1; }
    read -r light_ms probe_ms <<<"$(awk -v a="$light_fps" -v b="$probe_fps" 'BEGIN { printf "%.2f %.2f\n", 1000 / a, 1000 / b }')"
    # The scene needs some 8 ms of the 15 ms aim besides the filter. A light frame that takes more
    # is measured once more (the machine is shared), then a smaller window is taken.
    if awk -v l="$light_ms" -v t="$target_ms" 'BEGIN { exit !(t - l < 8) }' && [ "$at" -gt 0 ] && [ -z "$step" ]; then
      [ "$attempt" = 1 ] && continue
      echo "  at $client the light scene takes $light_ms ms a frame: the scene is fitted at ${sizes[$((at - 1))]} instead"
      client="${sizes[$((at - 1))]}" step=down
      continue
    fi
    # A small difference says little about one round's cost: once more, with rounds enough for
    # some 8 ms more.
    if more="$(awk -v p="$probe_ms" -v l="$light_ms" -v k="$k0" 'BEGIN { d = p - l
      if (d >= 4 || k >= 2000) exit 1; n = d > 0.5 ? int(k * 8 / d) : 2000; if (n > 2000) n = 2000; print n }')"; then
      k0="$more"
      continue
    fi
    choose "$light_ms" "$probe_ms" "$k0"
    if [ "$at" -lt $((${#sizes[@]} - 1)) ] && [ -z "$step" ] && awk -v l="$light_ms" -v r="$round_ms" \
      -v f="$filter_ms" -v t="$target_ms" -v aim="$aim" 'BEGIN { exit !(l + 2000 * r < 0.85 * ((t - f) * (75 / aim) ^ 2 + f)) }'; then
      echo "  at $client the scene would need more than 2000 rounds to be too slow: the scene is fitted at ${sizes[$((at + 1))]} instead"
      client="${sizes[$((at + 1))]}" step=up
      continue
    fi
    break
  done
  printf 'client=%s\nfilter_ms=%s\nlight_fps=%s\nheavy=%s\nlight_heavy=%s\n' "$client" "$filter_ms" "$light_fps" \
    "$heavy" "$light_heavy" >"$facts"
  echo "fitting (a boosted run at render scale 75: after 3 s of warming up, $k0 heavy rounds a pixel for 4 s, then the"
  echo "  light scene; the frame rate of each once settled, and the filter's cost from the first performance"
  echo "  report, event 205):"
  echo "  client ${client}: the window's drawable area, which the boost fills with the upscaled frame (the"
  echo "  output size); the game renders at the render scale's share of each side (75 %: $(render_size 75))."
  echo "  On this software renderer the filter costs ${filter_ms} ms a frame at this size (event 205's filter"
  echo "  GPU time), which leaves $(awk -v f="$filter_ms" 'BEGIN { printf "%.1f", 15 - f }') ms for the game of the controller's 15 ms aim (16.7 ms is a 60 fps frame);"
  echo "  larger windows leave less: at 1920x1080 the filter alone takes more than 16.7 ms here."
  echo "  The light scene runs at $(fps_of "$light_fps") fps ($light_ms ms a frame); each heavy round adds $round_ms ms."
  echo "  Scene: heavy $heavy, about $at75 ms a frame at 75 % (too slow for 60 fps), which the controller"
  echo "  should step down to about ${aim} %.$([ -z "${LP_NUM_THREADS:-}" ] || echo " The software renderer runs on $LP_NUM_THREADS threads (LP_NUM_THREADS).")"
  [ ${#run_prefix[@]} = 0 ] || echo "  The game runs at a raised priority (${run_prefix[*]}): the machine is shared, and a game mostly has its PC to itself."
}

# not_slow DIR: the run's first report was not slow and it never stepped down: it proves nothing
# about stepping down (the machine got faster after the fitting).
not_slow() {
  local first fps
  first="$(report205 "$1")"
  read -r fps _ <<<"$first"
  [ -n "$first" ] && ! grep -q "^$word 208 " "$1/status.txt" && awk -v f="$fps" -v s="$slow_fps" 'BEGIN { exit !(f >= s) }' &&
    echo "  the first report said $(fps_of "$fps") fps at 75 % (the machine was faster than when fitted): fitted again, once more"
}

# render_size SCALE: the render size at that scale of the client, as the proxies round it.
render_size() {
  awk -v c="$client" -v s="$1" 'BEGIN { split(c, d, "x")
    printf "%dx%d", 2 * int(d[1] * s / 100 * 0.5 + 0.5), 2 * int(d[2] * s / 100 * 0.5 + 0.5) }'
}

# table STATUS LIGHTER_AT: the controller's events with what each means; appends the findings to
# facts: the steps down, the scale they reached and its reports (before any lighter load), whether
# it held there (no step after it, and its last report at 57 fps or more: the first one after a
# change also measures the game's resize), the step up and how its trial ended.
table() {
  local status="$1" lighter="$2"
  printf '  %8s  %-27s %-21s %6s  %s\n' time event "render scale" fps "what it means"
  awk -v w="$word" -v lighter="$lighter" -v heavy="$heavy" -v light="$light_heavy" -v facts="$facts" \
    -v slowFps="$slow_fps" -v slowGpu="$slow_gpu" -v goodFps="$good_fps" -v target="$target_ms" -v probe="$probe_limit_ms" '
    function secs(t, p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    function at(t, d) { d = secs(t) - start; if (d < 0) d += 86400; return d }
    function scale(s) { return s == 50 ? s " (floor)" : s == 90 ? s " (ceiling)" : s }
    function row(t, ev, sc, fps, text) { printf "  %7.1fs  %-27s %-21s %6s  %s\n", t, ev, sc, fps, text }
    function add(list, item) { return list == "" ? item : list " " item }
    $1 != w { next }
    $2 == 100 { start = secs($3); current = 75 }
    { t = at($3) }
    ($2 == 307 || $2 == 602 || $2 == 724) && first == "" { first = t }
    lighter != "" && first != "" && !lighterShown && t >= first + lighter {
      lighterShown = 1
      row(first + lighter, "lighter load (--heavy-at)", "", "", "the scene drops from heavy " heavy " to heavy " light ": the 60 fps budget has room now")
    }
    $2 == 205 {
      fps = $9 / 100; gpu = $10 / 100
      if (fps < slowFps && gpu > slowGpu) text = sprintf("too slow: under %s fps with the GPU busy %.1f ms a frame (over %.1f)", slowFps, gpu, slowGpu)
      else if (fps < slowFps) text = sprintf("under %s fps, but the GPU busy only %.1f ms a frame: not the GPU, no step", slowFps, gpu)
      else if (fps < goodFps) text = sprintf("held: %s fps or more is not slow (%.1f ms GPU a frame)", slowFps, gpu)
      else text = sprintf("held: the 60 fps budget is met (%.1f ms GPU a frame)", gpu)
      if (!reports++) text = text "; the first report, 5 s after the start"
      else if (afterChange) text = text "; the first report after a change comes 5 s after it, then every 30 s"
      afterChange = 0
      row(t, "205 performance report", scale($4), sprintf("%.1f", fps), text)
      if (!lighterShown && $4 == current) { heldFps = add(heldFps, sprintf("%.1f", fps)); heldLast = fps }
    }
    $2 == 208 {
      fps = $6 / 100
      if ($5 < $4) text = sprintf("a step down, aimed at %s ms of GPU time a frame (the filter'"'"'s %.1f ms left out of what scales)", target, $8 / 100)
      else text = sprintf("a step up by trial: %d min since the last change and 2 min at %s fps or more; %d predicted under %s ms", (t - lastChange) / 60, goodFps, $5, probe)
      row(t, "208 render scale changed", scale($4) " -> " scale($5), sprintf("%.1f", fps), text)
      if (!lighterShown) { steps = steps " -> " $5; heldFps = ""; heldLast = 0 }
      else if (up == "" && $5 > $4) { up = $4 " -> " $5; upTime = t }
      current = $5; lastChange = t; afterChange = 1
    }
    $2 == 203 && $6 != resized {
      resized = $6
      text = "WM_SIZE sent to the game window, which rebuilds its buffers at the new render size"
      if (t - lastChange > 1) text = text sprintf(" (%.0f s after the change: it goes only to the foreground window)", t - lastChange)
      row(t, "203 resize posted", scale($6), "", text)
    }
    $2 == 204 { row(t, "204 resize unanswered", scale($4), "", "the game answered two posted resizes in no 3 s") }
    $2 == 206 { row(t, "206 trial ended", scale($4) " -> " scale($6), sprintf("%.1f", $5 / 100), "a slow window during the trial: back to the scale before it"); if (up != "") upHeld = "no" }
    $2 == 207 { row(t, "207 trial held", scale($4), "", "the higher scale held 30 s: the controller keeps it"); if (up != "") upHeld = "yes" }
    END {
      n = split(steps, s, " -> ")
      print "steps=75" steps >> facts
      print "held_scale=" (n ? s[n] : 75) >> facts
      print "held_fps=" heldFps >> facts
      print "held=" (heldFps != "" && heldLast >= slowFps ? "yes" : "no") >> facts
      if (lighter != "") { print "step_up=" up >> facts; print "step_up_time=" upTime >> facts; print "step_up_held=" upHeld >> facts }
    }
  ' "$status"
}

fact() { sed -n "s/^$1=//p" "$facts" | tail -n 1; }
# When the long run's load got lighter: as its facts say, or 70 s for runs recorded before they said it.
lighter_of_run() { local at; at="$(fact lighter_at)"; echo "${at:-70}"; }

# summary: one line for the main job's table, from the facts.
summary() {
  local held_scale held steps up="" upheld
  held_scale="$(fact held_scale)" steps="$(fact steps)"
  [ "$held_scale" != 50 ] || held_scale="50 (floor)"
  [ "$held_scale" != 90 ] || held_scale="90 (ceiling)"
  held="held at $held_scale: $(fact held_fps | sed 's/ /, /g') fps"
  [ "$(fact held)" = yes ] || held="NOT held: at $held_scale, $(fact held_fps | sed 's/ /, /g') fps"
  # A step down so late that no report came at its scale before the run's end or its lighter load.
  if [ -z "$(fact held_fps)" ]; then
    held="NOT held: no report at $held_scale"
    [ "$(fact long)" = yes ] && held="$held before the lighter load" || held="$held in the run"
  fi
  if [ "$(fact long)" = yes ]; then
    up="$(fact step_up)" upheld="$(fact step_up_held)"
    if [ -z "$up" ]; then up="no step up within the wait"
    elif [ "$upheld" = yes ]; then up="$up at $(fact step_up_time | cut -d. -f1) s, held 30 s (207)"
    elif [ "$upheld" = no ]; then up="$up at $(fact step_up_time | cut -d. -f1) s, ended by a slow window (206)"
    else up="$up at $(fact step_up_time | cut -d. -f1) s, not yet confirmed"
    fi
  fi
  printf '%-12s %-8s %-6s %-22s %-32s %s\n' "$label" "$(fact client)" "$(fact heavy)" "$steps" "$held" "${up:--}"
}

case "$mode" in
hold)
  echo "--- the controller holding 60 fps (render-scale controller, events 205 and 208 of the game's log)"
  fit || exit 1
  for attempt in 1 2; do
    progress "$((hold_seconds + 4))" "$label: the controller scene, ${hold_seconds} s: the steps down to the scale that holds 60 fps"
    play "$out/run" "$proxy" --width "${client%x*}" --height "${client#*x}" --seconds "$hold_seconds" --heavy "$heavy" || exit 1
    [ "$attempt" = 1 ] && [ "${TARVEX_DEMO_FIT_AGAIN:-1}" = 1 ] && not_slow "$out/run" || break
    fit || exit 1
  done
  echo "the run: client $client, heavy $heavy, $hold_seconds s; the game ended rendering at $(value "$out/run" lastBuffer) (its render size)"
  table "$out/run/status.txt" ""
  summary >"$out/summary.txt"
  ;;
start-long)
  echo "--- the controller holding 60 fps, then a lighter load (render-scale controller, events 205, 206, 207, 208)"
  fit || exit 1
  dir="$out/run"
  rm -rf "$dir"
  w="${client%x*}" h="${client#*x}"
  "${run_prefix[@]}" bash "$root/tools/run-game.sh" --proxy "$proxy" --arch x64 --dir "$dir" "$game" --report report.txt \
    --status-out status.txt --width "$w" --height "$h" --seconds "$long_seconds" --heavy "$heavy" \
    --heavy-at "$light_heavy@$lighter_at" --frame-limit "$frame_limit" >"$dir.log" 2>&1 &
  # Its Wine process id, for reading its status block while it runs (tarvex-status).
  winpid=""
  for i in $(seq 1 40); do
    sleep 0.5
    winpid="$(winedbg --command "info process" 2>/dev/null | tr -d '\r' | awk -v exe="'sample-$api.exe'" '$NF == exe { print $1; exit }')"
    [ -n "$winpid" ] && break
  done
  [ -n "$winpid" ] || { echo "  the long run did not start (log: $dir.log)"; exit 1; }
  # And its Linux process, to end it by its id afterwards: the one running the game from its folder.
  exe_path="$(winepath -w "$dir" 2>/dev/null)\\sample-$api.exe"
  for p in /proc/[0-9]*; do
    { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -qiF -- "$exe_path" && echo "linuxpid=${p#/proc/}" >>"$facts"
  done
  printf 'long=yes\nlighter_at=%s\nwinpid=%s\nstarted=%s\n' "$lighter_at" "$winpid" "$(date +%s)" >>"$facts"
  echo "the run: client $client, heavy $heavy until ${lighter_at} s, then heavy $light_heavy, at most $frame_limit fps (the sample's"
  echo "  frame limiter); it plays on behind the other parts"
  progress "$((lighter_at + 5))" "$label: the controller scene's first ${lighter_at} s: the steps down and the hold at 60 fps (the run then plays on behind the other parts)"
  sleep "$((lighter_at + 5))"
  ;;
finish-long)
  winpid="$(fact winpid)" started="$(fact started)" heavy="$(fact heavy)" light_heavy="$(fact light_heavy)"
  dir="$out/run"
  live() {
    wine "$status_tool" "$winpid" "$word" 2>/dev/null | tr -d '\r' | sed -n "s/^\([0-9][0-9]* [0-9:.]*.*\)  # .*/$word \1/p" >"$dir/live.txt"
    [ -s "$dir/live.txt" ]
  }
  # The other parts took the foreground; the user clicks back into the game, and keeps it in front
  # (the controller posts its resize for a new scale only to the foreground window).
  front() { wine "$root/build/x64/tests/e2e/bring-to-front.exe" "$title" 2>/dev/null; }
  if front; then
    echo "the game's window brought to the front again, $(($(date +%s) - started)) s into the run"
  else
    echo "  the game's window could not be brought to the front"
  fi
  deadline=$((started + long_wait))
  while :; do
    front || true
    live || { echo "  the long run's status block could not be read (log: $dir.log)"; break; }
    # The step up by trial and its end (207 held, 206 stepped back) after the lighter load.
    awk -v w="$word" '$2 == 208 && $5 > $4 { up = 1 } up && ($2 == 207 || $2 == 206) { found = 1 } END { exit !found }' "$dir/live.txt" && break
    now="$(date +%s)"
    [ "$now" -lt "$deadline" ] || { echo "  no step up by trial within $long_wait s of the run"; break; }
    last_change="$(awk -v w="$word" '$2 == 208 { t = $3 } END { print t }' "$dir/live.txt")"
    progress 10 "$label: waiting for the controller's step up by trial (it tries only 10 minutes after its last change, at ${last_change%.*}, and after 2 minutes at 58.2 fps or more; $((now - started)) s into the run, at most $((deadline - now)) s more)"
    sleep 10
  done
  cp "$dir/live.txt" "$dir/status.txt" 2>/dev/null
  # The game would play on for its whole --seconds: it is ended here, by its process id.
  for p in $(sed -n 's/^linuxpid=//p' "$facts"); do kill "$p" 2>/dev/null; done
  echo "the whole run ($(($(date +%s) - started)) s), each of the controller's events:"
  table "$dir/status.txt" "$(lighter_of_run)"
  summary >"$out/summary.txt"
  ;;
table)
  heavy="$(fact heavy)" light_heavy="$(fact light_heavy)" lighter=""
  [ "$(fact long)" != yes ] || lighter="$(lighter_of_run)"
  table "$out/run/status.txt" "$lighter"
  summary >"$out/summary.txt"
  ;;
esac
exit 0
