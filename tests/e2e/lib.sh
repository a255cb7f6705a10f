# Shared by the end-to-end scripts (sourced): a private X server, and the game's window on it.

# Starts Xvfb on a free display; sets xp (its pid) and exports DISPLAY and a silent audio driver.
start_xvfb() {
  local d=$((200 + RANDOM % 500))
  while [ -e /tmp/.X$d-lock ]; do d=$((d + 1)); done
  Xvfb :$d -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  xp=$!
  sleep 1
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
