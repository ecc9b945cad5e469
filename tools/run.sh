#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the program.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh"
exec "$top/build/tovivpn" "$@"
