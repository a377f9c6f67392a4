# Sourced by the end-to-end boost tests: a game too slow at full scale, for which the controller
# must step the scale down and the game must take the new render size when it answers the posted
# WM_SIZE. Uses run, value, words, count and fail of boost_lib.sh, and the caller's $work.
#
# The controller decides only between 10 and 57 frames per second, so the scene is fitted to this
# machine first, to about 25 fps at the start scale: a smaller window where the filter's own cost
# on the software renderer is already most of that, and a heavier scene (at most 2000 rounds: the
# 32-bit samples' shader compilers give up beyond about 2500) where the machine is fast.
# Sets size (the window's size switches), scaled_size (the render size at 75 %) and heavy.
fit_slow_scene() {
  size=(--width 1280 --height 720) scaled_size=960x540
  run calibrate "${size[@]}" --seconds 2 --heavy 1 >/dev/null
  if awk -v f="$(value "$work/calibrate/report.txt" fps)" 'BEGIN { exit !(f < 60) }'; then
    size=(--width 800 --height 450) scaled_size=600x338
  fi
  heavy=300
  local fps=-
  for attempt in 1 2 3; do
    run calibrate "${size[@]}" --seconds 3 --heavy "$heavy" >/dev/null || break
    fps="$(value "$work/calibrate/report.txt" fps)"
    heavy="$(awk -v h="$heavy" -v f="$fps" 'BEGIN { n = int(h * f / 25); if (n < 1) n = 1; if (n > 2000) n = 2000; print n }')"
    awk -v f="$fps" 'BEGIN { exit !(f > 18 && f < 35) }' && break
  done
  echo "--- slow scene: ${size[*]}, heavy $heavy (calibration ran at $fps fps)"
}

# run_slow_scene SETUP_CODE: runs the fitted scene as "slow" and checks that the scale changed,
# WM_SIZE was posted and answered, and the last set-up event (its third word the scale) and the
# game's buffer follow the new scale.
# A run with no scale change whose frame rate was outside the controller's range proves nothing
# (the machine's load changed after the fitting: the controller was right to hold); it is fitted
# and run once more, and said so.
run_slow_scene() {
  local setup_code="$1" ran=no fps=-
  for attempt in 1 2; do
    fit_slow_scene
    run slow "${size[@]}" --seconds 26 --heavy "$heavy" || return
    fps="$(value "$work/slow/report.txt" fps)"
    if [ "$(count slow 208)" -ge 1 ] || awk -v f="$fps" 'BEGIN { exit !(f > 10 && f < 57) }'; then
      ran=yes
      break
    fi
    echo "note ($arch): the slow scene ran at $fps fps, outside the controller's 10-57 range, and kept its scale; fitted again"
  done
  [ "$ran" = yes ] || { fail "slow: the scene never ran inside the controller's 10-57 fps range (last $fps fps)"; return; }
  [ "$(count slow 208)" -ge 1 ] || fail "slow: the controller never changed the scale"
  [ "$(count slow 203)" -ge 1 ] || fail "slow: no WM_SIZE was posted"
  [ "$(value "$work/slow/report.txt" resizes)" -ge 1 ] 2>/dev/null || fail "slow: the game never answered WM_SIZE"
  # The controller may change the scale more than once on a loaded machine: every set-up after a
  # change is at the scale of the latest change before it.
  local stale
  stale="$(awk -v setup="$setup_code" '$2 == 208 { scale = $5 } $2 == setup && scale != "" && $6 != scale { print $0 " (scale " scale ")" }' \
    "$work/slow/status.txt")"
  [ -z "$stale" ] || fail "slow: a set-up after a scale change is not at the new scale: $stale"
  [ "$(words slow "$setup_code" | tail -n 1 | cut -d' ' -f3)" = "$(words slow 208 | tail -n 1 | cut -d' ' -f2)" ] ||
    fail "slow: the last set-up is not at the last scale the controller chose"
  [ "$(value "$work/slow/report.txt" lastBuffer)" != "$scaled_size" ] || fail "slow: the game still renders at 75 %"
}
