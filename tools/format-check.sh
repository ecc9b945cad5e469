#!/usr/bin/env bash
# Fails when a C++ file of the tree drifts from .clang-format, or when a source file
# spells a string literal another way than the tree does (u"…"_s for a QString, "…"_L1
# for a Latin-1 view; headers, which must not open a namespace for their includers, keep
# QStringLiteral and QLatin1StringView; a QLatin1StringView of a variable is a conversion,
# not a literal). Usage: tools/format-check.sh [--fix]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
    "$format" -i "${files[@]}"
    exit 0
fi
status=0
if ! "$format" --dry-run --Werror "${files[@]}"; then
    echo "format-check: run tools/format-check.sh --fix" >&2
    status=1
fi
if git grep -nE 'QStringLiteral\(|QLatin1String\(|QLatin1StringView\("|QLatin1Char\(' -- '*.cpp'; then
    echo "format-check: write u\"…\"_s, \"…\"_L1 and u'…' in source files" >&2
    status=1
fi
exit $status
