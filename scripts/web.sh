#!/usr/bin/env bash
# The game for the web: installs emscripten and chromium (apt) and the browser driver (npm),
# builds SDL2, Box2D, libpng, zlib and nlohmann-json for wasm from Debian's own sources once
# (kept outside the clone and reused while their versions stand), then the game with the `web`
# preset into build/web/.
#
#   scripts/web.sh                 build
#   scripts/web.sh --serve [PORT]  build, then serve build/web/ on http://127.0.0.1:PORT/ (8080)
#   scripts/web.sh --test          build, then run the browser tests in tests/web/
#   scripts/web.sh --deps          only the packages, the libraries and the driver
#
# WEB_DEPS_CACHE sets where the libraries are kept (default: the user's cache folder);
# build/web-deps points at the folder in use.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=build
port=8080
case "${1:-}" in
  "") ;;
  --serve) mode=serve; port=${2:-8080} ;;
  --test) mode=test ;;
  --deps) mode=deps ;;
  *) echo "usage: scripts/web.sh [--serve [PORT] | --test | --deps]" >&2; exit 2 ;;
esac
case "$port" in *[!0-9]*|"") echo "web.sh: the port must be a number, not '$port'" >&2; exit 2 ;; esac

# Debian's emcc runs its JS optimizer with Debian's acorn; the machine's node may not look there.
export NODE_PATH=/usr/share/nodejs
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 6 ] || jobs=6

# 1. Packages: the compiler and the browser (the native build's own come from deps.sh).
web_pkgs=(emscripten chromium dpkg-dev cmake ninja-build sox nodejs npm python3)
missing=()
for p in "${web_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine may have a node of its own in place of Debian's nodejs and npm.
if [ ${#missing[@]} -gt 0 ]; then
  left=()
  for p in "${missing[@]}"; do
    case "$p" in nodejs) command -v node >/dev/null || left+=("$p") ;;
                 npm) command -v npm >/dev/null || left+=("$p") ;;
                 python3) command -v python3 >/dev/null || left+=("$p") ;;
                 *) left+=("$p") ;; esac
  done
  missing=("${left[@]+"${left[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# 2. The libraries, keyed by the versions they are built from and by this recipe's revision.
recipe=1
srcpkgs=(libsdl2 box2d libpng1.6 zlib nlohmann-json3)
binpkgs=(libsdl2-dev libbox2d-dev libpng-dev zlib1g-dev nlohmann-json3-dev emscripten)
versions="recipe=$recipe"
for p in "${binpkgs[@]}"; do
  v=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "web.sh: apt knows no version of $p" >&2; exit 1; }
  versions+=" $p=$v"
done
key=$(printf '%s' "$versions" | sha256sum | cut -c1-12)
cache=${WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/star-volley/web-deps-$key}
mkdir -p build
if [ ! -f "$cache/done" ]; then
  echo "web.sh: building the libraries for wasm into $cache ($versions)"
  start=$(date +%s)
  rm -rf "$cache.tmp"
  mkdir -p "$cache.tmp"
  (
    set -euo pipefail
    cd "$cache.tmp"
    # Debian's source packages through a private list of deb-src lines (/etc/apt is left alone).
    mkdir -p apt/lists/partial apt/sources.list.d src
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      sed 's/^Types: .*/Types: deb-src/' "$f" >"apt/sources.list.d/$(basename "$f")"
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >apt/sources.list
    else
      : >apt/sources.list
    fi
    aptsrc=(-o "Dir::Etc::SourceList=$PWD/apt/sources.list"
            -o "Dir::Etc::SourceParts=$PWD/apt/sources.list.d"
            -o "Dir::State::Lists=$PWD/apt/lists")
    apt-get "${aptsrc[@]}" update -qq
    (cd src && apt-get "${aptsrc[@]}" source -qq "${srcpkgs[@]}" >../apt-source.log 2>&1) ||
      { cat apt-source.log; exit 1; }
    sdl=$(ls -d "$PWD"/src/libsdl2-2.*/) box=$(ls -d "$PWD"/src/box2d-2.*/)
    png=$(ls -d "$PWD"/src/libpng1.6-1.*/) zlib=$(ls -d "$PWD"/src/zlib-1.*/)
    json=$(ls -d "$PWD"/src/nlohmann-json3-3.*/)
    p=$PWD/prefix b=$PWD/build cf="-O2"
    mkdir -p "$p/lib" "$p/include" "$b/zlib"
    # zlib's own CMake wants win32/zlib1.rc, which Debian's tarball drops: compile it directly.
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
             inftrees trees uncompr zutil; do
      echo "$f"
    done | xargs -P"$jobs" -I{} emcc $cf -DHAVE_UNISTD_H -DHAVE_STDARG_H -I"$zlib" \
      -c "$zlib/{}.c" -o "$b/zlib/{}.o"
    emar rcs "$p/lib/libz.a" "$b"/zlib/*.o
    cp "$zlib/zlib.h" "$zlib/zconf.h" "$p/include/"
    lib() {  # name, source, cmake options...
      local name=$1 src=$2
      shift 2
      emcmake cmake -S "$src" -B "$b/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$p" "$@" >"$b/$name.log" 2>&1 &&
        cmake --build "$b/$name" -j"$jobs" >>"$b/$name.log" 2>&1 &&
        cmake --install "$b/$name" >>"$b/$name.log" 2>&1 ||
        { tail -40 "$b/$name.log"; echo "web.sh: $name failed, see $b/$name.log" >&2; return 1; }
    }
    lib libpng "$png" -DCMAKE_C_FLAGS="$cf" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$p/lib/libz.a" \
      -DZLIB_INCLUDE_DIR="$p/include"
    lib box2d "$box" -DCMAKE_CXX_FLAGS="$cf" -DBOX2D_BUILD_UNIT_TESTS=OFF \
      -DBOX2D_BUILD_TESTBED=OFF -DBUILD_SHARED_LIBS=OFF
    lib json "$json" -DJSON_BuildTests=OFF -DJSON_Install=ON
    # No threads: the game runs its writer and hashing on the game thread in the browser.
    lib sdl2 "$sdl" -DCMAKE_C_FLAGS="$cf" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
      -DSDL_PTHREADS=OFF
    { printf '%s\n' "$versions"; ls src | grep '\.dsc$'; } >VERSIONS
    rm -rf build src apt
  )
  rm -rf "$cache"
  mv "$cache.tmp" "$cache"
  touch "$cache/done"
  echo "web.sh: libraries built in $(($(date +%s) - start)) s"
fi
ln -sfn "$cache" build/web-deps

# 3. The browser driver, kept beside the libraries.
driver=$cache/driver
if [ ! -f "$driver/node_modules/playwright-core/package.json" ]; then
  mkdir -p "$driver"
  cp tests/web/package.json "$driver/"
  (cd "$driver" && npm install --silent --no-audit --no-fund)
fi
# 4. The page's own scripts (the world board's signing), exactly as package-lock.json pins them.
page=$cache/page
if ! cmp -s src/web/package-lock.json "$page/package-lock.json" ||
   [ ! -f "$page/node_modules/tweetnacl/package.json" ]; then
  rm -rf "$page"
  mkdir -p "$page"
  cp src/web/package.json src/web/package-lock.json "$page/"
  (cd "$page" && npm ci --silent --no-audit --no-fund --ignore-scripts)
fi
[ "$mode" = deps ] && exit 0

# 5. The game. Its art, sounds and music are made by the generators of the native build (whose
# program also checks the browser's recorded runs in the tests).
cmake --preset release >/dev/null
targets=(sv_artgen sv_fontgen sv_composegen sv_sfxgen sv_musicgen)
[ "$mode" = test ] && targets+=(star-volley star-volley-board)
cmake --build --preset release -j "$jobs" --target "${targets[@]}"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

case "$mode" in
  serve)
    echo "web.sh: playing at http://127.0.0.1:$port/ (Ctrl+C stops)"
    exec python3 tests/web/serve.py "$root/build/web" "$port" ;;
  test)
    export NODE_PATH="$driver/node_modules:$NODE_PATH"
    exec node tests/web/run.js "$root/build/web" "$root/build/release/star-volley" \
      "$root/build/release/star-volley-board" ;;
esac
