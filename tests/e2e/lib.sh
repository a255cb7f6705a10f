# Shared by the end-to-end scripts (sourced): a private X server, and the game's window on it.

# Starts Xvfb on a free display; sets xp (its pid) and exports DISPLAY and a silent audio driver.
# The server picks the display itself and names it once it takes clients (-displayfd), so tests
# started together never race for one number or talk to a server not yet up. -noreset: by
# default the server starts afresh whenever its last client leaves, and a game started again at
# that moment (a restart in a test, on a busy machine) can find it between two lives and see no
# display.
start_xvfb() {
  local f d=""
  f=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$f" >/dev/null 2>&1 &
  xp=$!
  for _ in $(seq 1 100); do
    d=$(head -n1 "$f" 2>/dev/null)
    [ -n "$d" ] && break
    sleep 0.1
  done
  rm -f "$f"
  [ -n "$d" ] || { echo "e2e: Xvfb did not start"; return 1; }
  export DISPLAY=:$d SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
}

# Waits up to 10 s for the game's window and gives it focus; sets win. Fails when none appears.
wait_window() {
  win=""
  for _ in $(seq 1 50); do
    win=$(xdotool search --name "Star Volley" 2>/dev/null | head -n1)
    [ -n "$win" ] && break
    sleep 0.2
  done
  [ -n "$win" ] || return 1
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win" 2>/dev/null
  return 0
}
