#!/usr/bin/env bash
# The layers' arrows point one way: app -> components -> platform, app -> engine -> platform,
# cli -> engine. A source includes no header of a layer that it may not reach.
# Usage: CheckArrows.sh SOURCE_DIR
set -uo pipefail
root=$1
failed=0

headers_of() { find "$root/$1" -name '*.h' -printf '%f\n' | sort -u; }

# The layers each layer must not include.
declare -A forbidden=(
  [platform]="engine components app cli"
  [engine]="components app cli"
  [components]="engine app cli"
  [cli]="components app"
  [app]="cli"
)
for from in "${!forbidden[@]}"; do
  for to in ${forbidden[$from]}; do
    # Headers that also exist where the source may include them are not counted.
    own=$(headers_of "$from")
    while IFS= read -r header; do
      [ -n "$header" ] || continue
      grep -qxF "$header" <<<"$own" && continue
      hits=$(grep -rlE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*/)?${header//./\\.}\"" \
             --include='*.h' --include='*.cpp' "$root/$from")
      if [ -n "$hits" ]; then
        echo "FAIL: $from includes $to's $header: $(tr '\n' ' ' <<<"$hits")"
        failed=1
      fi
    done < <(headers_of "$to")
  done
done
[ "$failed" = 0 ] && echo "Every include points along the layers' arrows"
exit "$failed"
