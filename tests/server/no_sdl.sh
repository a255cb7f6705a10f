#!/usr/bin/env bash
# The board server runs the game's rules without SDL: no SDL, X or sound library is linked.
# Usage: no_sdl.sh PATH/TO/star-volley-board
set -u
bin=${1:?path to star-volley-board}
libs=$(ldd "$bin") || { echo "no_sdl: ldd cannot read $bin"; exit 1; }
if grep -iE 'sdl|libX11|libpulse|libasound' <<<"$libs"; then
  echo "no_sdl: $bin links the libraries above"
  exit 1
fi
echo "no_sdl: ok ($(wc -l <<<"$libs") libraries, none of SDL)"
