#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt, with --bench also those the
# benchmarks alone use (scripts/bench-packages.txt), and with --ci those CI alone uses
# (scripts/ci-packages.txt). Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
for a in "$@"; do
  case "$a" in
    --bench) lists+=("$here/bench-packages.txt") ;;
    --ci) lists+=("$here/ci-packages.txt") ;;
    *) echo "deps: unknown option $a (known: --bench, --ci)" >&2; exit 2 ;;
  esac
done
mapfile -t pkgs < <(cat "${lists[@]}" | grep -v '^\s*#' | grep -v '^\s*$')
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#pkgs[@]} packages present"
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
