#!/usr/bin/env bash
# The platform's layers as built: the core's headers include no Qt GUI header, the core's objects
# name no Qt GUI symbol, and the converter does not need Qt's GUI library.
# Usage: CheckLayers.sh CORE_SOURCE_DIR QTGUI_INCLUDE_DIR CORE_LIBRARY... -- CONVERTER
set -uo pipefail
core_dir=$1 gui_include=$2
shift 2
libraries=()
while [ "$1" != "--" ]; do libraries+=("$1"); shift; done
converter=$2
failed=0
[ -d "$gui_include" ] || { echo "FAIL: no Qt GUI include folder given"; exit 1; }
fail() { echo "FAIL: $*"; failed=1; }

# Headers: every <Q...> include of the core that Qt GUI provides.
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include <([^>]+)>.*/\1/' <<<"${line#*:}")
  [ -e "$gui_include/$header" ] && fail "$file includes the Qt GUI header <$header>"
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' --include='*.h' "$core_dir")

# Objects: any GUI class named, defined or wanted.
for lib in "${libraries[@]}"; do
  names=$(nm -C "$lib" 2>/dev/null | grep -E '\b(QFont|QFontMetrics|QImage|QPainter|QGuiApplication|QColor|QPalette|QRawFont|QPixmap)\b' | sort -u)
  [ -n "$names" ] && fail "$(basename "$lib") names Qt GUI symbols:"$'\n'"$(head -5 <<<"$names")"
done

# The converter: libQt6Gui among the libraries it needs.
if ldd "$converter" | grep -q 'libQt6Gui'; then
  fail "$(basename "$converter") needs libQt6Gui"
fi
[ "$failed" = 0 ] && echo "The core is free of Qt GUI: ${#libraries[@]} libraries and $(basename "$converter") checked"
exit "$failed"
