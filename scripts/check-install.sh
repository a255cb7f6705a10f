#!/usr/bin/env bash
# Checks what a player gets: the desktop entry, metainfo and manual page are valid, the version
# agrees everywhere, `cmake --install` lays out the game in a prefix, the installed program runs
# from another folder on its installed data only, and `cpack -G DEB` makes a package whose
# dependencies apt can resolve.
# Usage: scripts/check-install.sh [BUILD_DIR]   (default build/release, built already)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build/release}" && pwd)
fail=0
bad() { echo "check-install: $*"; fail=1; }
for t in desktop-file-validate appstreamcli dpkg-shlibdeps man cpack lintian systemd-analyze curl; do
  command -v $t >/dev/null || { echo "check-install: $t missing (scripts/deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

app=com.starvolley.StarVolley
desktop-file-validate "packaging/$app.desktop" || bad "the desktop entry does not validate"
# The metainfo as the build filled it in (homepage and screenshot from the cache, if set).
appstreamcli validate --no-net "$build/gen-install/$app.metainfo.xml" || bad "the metainfo does not validate"
grep -q '<project_license>MIT</project_license>' "$build/gen-install/$app.metainfo.xml" \
  || bad "the metainfo does not name the MIT licence"
grep -q '^MIT License' LICENSE || bad "no MIT LICENSE at the top of the project"

version=$(sed -n 's/^project(StarVolley VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || bad "no project version in CMakeLists.txt"
release=$(grep -o '<release version="[^"]*"' "packaging/$app.metainfo.xml" | head -n1 | cut -d'"' -f2)
[ "$release" = "$version" ] || bad "the metainfo's newest release is '$release', the build's version '$version'"

# The manual page renders without a warning from the formatter.
man_warnings=$(sed "s/@PROJECT_VERSION@/$version/" packaging/star-volley.6 | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || bad "the manual page has warnings: $man_warnings"
# Every option --help names is in the manual page.
man_text=$(sed "s/@PROJECT_VERSION@/$version/" packaging/star-volley.6 | MANWIDTH=200 man -l - 2>/dev/null)
for opt in $("$build/star-volley" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$opt" <<<"$man_text" || bad "the manual page does not name $opt (from --help)"
done
# The same for the world board server's page.
man_warnings=$(sed "s/@PROJECT_VERSION@/$version/" packaging/star-volley-board.8 | MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || bad "the server's manual page has warnings: $man_warnings"
man_text=$(sed "s/@PROJECT_VERSION@/$version/" packaging/star-volley-board.8 | MANWIDTH=200 man -l - 2>/dev/null)
for opt in $("$build/star-volley-board" --help | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u); do
  grep -qF -- "$opt" <<<"$man_text" || bad "the server's manual page does not name $opt (from --help)"
done

# Install into a fresh prefix. The install builds what it installs: right after a build of the
# program alone (scripts/play.sh) the icons and the manual page are not there yet.
rm -rf "$build/gen-install/icons" "$build/gen-install/star-volley.6.gz"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
expect=(bin/star-volley
  share/star-volley/content/settings.json share/star-volley/content/scenes/Stage1.json
  share/star-volley/content/templates/PrfShpNew0.json
  share/star-volley/gen/sprites/index.json share/star-volley/gen/sprites/ship0.png
  share/star-volley/gen/font/font.png share/star-volley/gen/font/font.json
  share/star-volley/gen/sounds/shot.wav share/star-volley/gen/sounds/music_stage.wav
  "share/applications/$app.desktop" "share/metainfo/$app.metainfo.xml"
  share/man/man6/star-volley.6.gz share/doc/star-volley/copyright share/doc/star-volley/changelog.Debian.gz
  bin/star-volley-board share/star-volley-board/content/settings.json
  share/star-volley-board/content/scenes/Stage1.json share/star-volley-board/content/templates/PrfShpNew0.json
  share/man/man8/star-volley-board.8.gz lib/systemd/system/star-volley-board.service
  share/doc/star-volley-board/copyright)
for size in 16 22 24 32 48 64 128 256; do
  expect+=("share/icons/hicolor/${size}x${size}/apps/star-volley.png")
done
for f in "${expect[@]}"; do
  [ -s "$prefix/$f" ] || bad "not installed: $f"
done
for size in 16 48 256; do
  got=$(file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/star-volley.png" | grep -o '[0-9]* x [0-9]*' || true)
  [ "$got" = "$size x $size" ] || bad "the ${size} px icon is '$got'"
done
# Nothing of the tests, the tools or the sources comes along.
extra=$(cd "$prefix" && find . -type f \( -name 'Fixture.json' -o -name 'prf_Test*' -o -name '*.txt' \
  -o -name 'sv_*' -o -name '*.cpp' -o -name '.stamp' \) | head -n5)
[ -z "$extra" ] || bad "installed but not part of the game: $extra"
gzip -dc "$prefix/share/man/man6/star-volley.6.gz" | grep -q "star-volley $version" \
  || bad "the installed manual page does not name version $version"

# The installed program, from / with no project folder in sight: every scene loads, a stage
# plays, and a picture drawn from the installed art is not empty. Paths are shown relative to
# the prefix.
bin="$prefix/bin/star-volley"
(cd / && "$bin" --version) >"$work/version" || bad "--version failed"
[ "$(cat "$work/version")" = "star-volley $version" ] || bad "--version printed '$(cat "$work/version")'"
for scene in "$prefix"/share/star-volley/content/scenes/*.json; do
  name=$(basename "$scene" .json)
  (cd / && "$bin" --headless --scene "$name" --frames 30) >"$work/$name.log" 2>&1 \
    || bad "the installed game cannot run scene $name: $(cat "$work/$name.log")"
done
(cd / && "$bin" --headless --scene Stage1 --autoplay --seed 7 --frames 600 --summary \
  --data-dir "$work/data" --screenshot "600:$work/stage1.png") >"$work/run.out" 2>"$work/run.err" \
  || bad "the installed game's headless run failed: $(cat "$work/run.err")"
grep -q '"presScre"' "$work/run.out" || bad "the headless run printed no summary"
[ "$(head -n1 "$work/data/star-volley.log" 2>/dev/null)" = "star-volley $version" ] \
  || bad "the log's first line is not the version"
[ "$(stat -c %s "$work/stage1.png" 2>/dev/null || echo 0)" -gt 10000 ] || bad "no screenshot from the installed art"
# The installed server, from / with only its own content: the store is made, it serves, and its
# systemd unit is sound (pointed at the installed program).
board="$prefix/bin/star-volley-board"
(cd / && "$board" migrate --db "sqlite:$work/board.db") >"$work/board-migrate.log" 2>&1 \
  || bad "the installed server cannot make its store: $(cat "$work/board-migrate.log")"
(cd / && exec "$board" serve --db "sqlite:$work/board.db" --listen 127.0.0.1:0 --verifiers 1) \
  >"$work/board.out" 2>"$work/board.err" &
board_pid=$!
board_url=
for _ in $(seq 100); do
  board_url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/board.out" 2>/dev/null || true)
  [ -n "$board_url" ] && break
  sleep 0.1
done
if [ -z "$board_url" ]; then
  bad "the installed server did not start: $(cat "$work/board.err")"
else
  [ "$(curl -s --max-time 5 "${board_url}healthz")" = ok ] || bad "the installed server's /healthz is not ok"
  curl -s --max-time 5 "${board_url}api/v1/board" | grep -q '"total":0' \
    || bad "the installed server's board is not an empty board"
fi
kill "$board_pid" 2>/dev/null || true
wait "$board_pid" 2>/dev/null || true
sed "s|^ExecStart=/usr/bin/star-volley-board|ExecStart=$board|" \
  "$prefix/lib/systemd/system/star-volley-board.service" >"$work/star-volley-board.service"
systemd-analyze verify --man=no "$work/star-volley-board.service" >"$work/unit.log" 2>&1 \
  || bad "the server's systemd unit does not verify: $(cat "$work/unit.log")"

echo "check-install: installed tree (relative to the prefix):"
# Folders of many data files are shown with their count.
(cd "$prefix" && find . -not -path './share/star-volley/*/*/*' | sort | while read -r f; do
  case "$f" in
    ./share/star-volley/*/*) if [ -d "$f" ]; then echo "$f/ ($(find "$f" -type f | wc -l) files)"; else echo "$f"; fi ;;
    *) echo "$f" ;;
  esac
done | sed 's/^/  /')
echo "check-install: headless run of the installed binary from /:"
echo "  cd / && PREFIX/bin/star-volley --headless --scene Stage1 --autoplay --seed 7 --frames 600 --summary"
sed "s|$prefix|PREFIX|g; s|$work|WORK|g; s/^/  /" "$work/run.err"
cut -c1-200 "$work/run.out" | sed 's/^/  /'

# The Debian package: dependencies found by dpkg-shlibdeps, apt can resolve them.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/deb/star-volley_"$version"-*_*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ]; then
  bad "cpack made no star-volley_${version}-*_*.deb"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "check-install: $(basename "$deb") depends on: $depends"
  for lib in libsdl2-2.0-0 libbox2d libstdc++6 libc6 libcurl4; do
    grep -q "$lib" <<<"$depends" || bad "the package does not depend on $lib"
  done
  dpkg-deb -c "$deb" >"$work/deb.list"
  grep -q ' ./usr/games/star-volley$' "$work/deb.list" || bad "the package has no /usr/games/star-volley"
  dpkg-deb -x "$deb" "$work/debroot"
  grep -q '^Exec=/usr/games/star-volley$' "$work/debroot/usr/share/applications/$app.desktop" \
    || bad "the package's menu entry does not start /usr/games/star-volley"
  # lintian: no errors (warnings and notes are printed for the packager).
  lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb" >"$work/lintian.log" 2>&1 \
    || bad "lintian reports errors: $(grep -v 'root privileges' "$work/lintian.log")"
  grep -v 'root privileges' "$work/lintian.log" | sed 's/^/  lintian: /' || true
  grep -q " ./usr/share/applications/$app.desktop$" "$work/deb.list" || bad "the package has no desktop entry"
  grep -q ' ./usr/share/star-volley/gen/sprites/ship0.png$' "$work/deb.list" || bad "the package has no art"
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || bad "apt cannot install the package: $(cat "$work/apt.log")"
fi

# The server's package: the program, its own content, the unit and the manual page; its
# libraries and no SDL; installs beside the game's.
bdeb=$(ls "$work"/deb/star-volley-board_"$version"-*_*.deb 2>/dev/null | head -n1)
if [ -z "$bdeb" ]; then
  bad "cpack made no star-volley-board_${version}-*_*.deb"
else
  depends=$(dpkg-deb -f "$bdeb" Depends)
  echo "check-install: $(basename "$bdeb") depends on: $depends"
  for lib in libpqxx libsqlite3 libsodium libbox2d libstdc++6 libc6; do
    grep -q "$lib" <<<"$depends" || bad "the server's package does not depend on $lib"
  done
  grep -q "libsdl" <<<"$depends" && bad "the server's package depends on SDL"
  dpkg-deb -c "$bdeb" >"$work/bdeb.list"
  for f in ./usr/bin/star-volley-board ./lib/systemd/system/star-volley-board.service \
    ./usr/share/man/man8/star-volley-board.8.gz ./usr/share/star-volley-board/content/scenes/Stage1.json \
    ./usr/share/doc/star-volley-board/copyright; do
    grep -q " $f$" "$work/bdeb.list" || bad "the server's package has no $f"
  done
  grep -qE ' \./usr/share/(star-volley/|applications/)' "$work/bdeb.list" \
    && bad "the server's package has the game's files"
  lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$bdeb" >"$work/blintian.log" 2>&1 \
    || bad "lintian reports errors in the server's package: $(grep -v 'root privileges' "$work/blintian.log")"
  grep -v 'root privileges' "$work/blintian.log" | sed 's/^/  lintian: /' || true
  apt-get install -s "$bdeb" ${deb:+"$deb"} >"$work/bapt.log" 2>&1 \
    || bad "apt cannot install the server's package: $(cat "$work/bapt.log")"
fi

if [ $fail -ne 0 ]; then
  echo "check-install: FAILED"
  exit 1
fi
echo "check-install: all checks passed"
