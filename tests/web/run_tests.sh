#!/usr/bin/env bash
# The web page as a visitor gets it: built with emscripten (the preset web, into the folder web
# of the calling build, not the preset's own build-web), served on 127.0.0.1 and driven in
# headless Chromium by page_test.py. Without emscripten or Chromium this fails.
set -uo pipefail
source_dir=${1:?usage: run_tests.sh SOURCE_DIR BUILD_DIR VELDRANOX_SIM VELDRANOX_CENSUS}
web_build=${2:?}/web
sim=${3:?}
census=${4:?}

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
command -v chromium >/dev/null || command -v chromium-browser >/dev/null || missing+=(chromium)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  echo "FAILED: the web page cannot be tested without: ${missing[*]} (scripts/install-deps installs them)"
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$source_dir" || exit 1
if ! { cmake --preset web -B "$web_build" && cmake --build "$web_build" -j 4; } >"$log" 2>&1; then
  cat "$log"
  echo "FAILED: the web page does not build"
  exit 1
fi
exec python3 -B tests/web/page_test.py "$web_build/site" "$sim" "$census"
