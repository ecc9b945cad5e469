#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then runs the suite
# once more in a build with AddressSanitizer and UBSan (tools/sanitizer-tests.sh), which
# also replays every fuzz corpus under them.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh"
cd "$top/build"
ctest --output-on-failure --timeout 300 -j2 "$@"
"$top/tools/sanitizer-tests.sh" "$@"
