#!/usr/bin/env bash
# The converter's speed against its peers, as ratios measured in one hyperfine run each:
#   a 640 x 480 JPEG to 80 columns against jp2a at 80 columns, and a 1 x 1 picture against that;
#   a 4000 x 3000 JPEG to 160 columns, and at its own size, against djpeg decoding it whole;
#   a 12000 x 9000 JPEG at its own size with the art options against djpeg, with the peak memory
#   of that run and of pictures at 2000 columns (/usr/bin/time -v); 200 small photographs in one
#   call against jp2a given the same 200.
# Needs hyperfine, jp2a, djpeg and cjpeg (libjpeg-turbo-progs), ImageMagick's convert and time.
# Usage: bench/cli-speed.sh [path/to/scriblon-cli]   (default: build/cli/scriblon-cli)
set -euo pipefail

default_runs=30
source "$(dirname "$0")/common.sh"

# Photographs from the corpus, brought to the sizes of the goals.
convert "$corpus/gdkpixbuf-bug143608-comment.jpg" -resize '640x480!' -quality 90 small.jpg
convert "$corpus/wuffs-harvesters.jpeg" -resize '4000x3000!' -quality 90 big.jpg
convert -size 1x1 xc:white -type truecolor BMP3:one.bmp
font=(--font "DejaVu Sans Mono")
# The glyph strip is cached after the first run; the warm path is what is measured.
"$cli" "${font[@]}" one.bmp >/dev/null 2>&1
# A warm run on a raster picture must not load Qt's GUI library (it is in the converter's module).
gui=$(LD_DEBUG=libs "$cli" "${font[@]}" --columns 80 small.jpg 2>&1 >/dev/null | grep -c 'calling init: .*libQt6Gui' || true)
echo "== GUI library loaded by a warm run: $gui time(s) (goal: 0)"

ratio() { # json, command index a, command index b: mean(a) / mean(b)
  /usr/bin/python3 - "$@" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
for a, b, label in zip(sys.argv[2::3], sys.argv[3::3], sys.argv[4::3]):
    ma, mb = r[int(a)]["median"], r[int(b)]["median"]
    # CPU time as well: on a busy machine it says more than the wall clock.
    ca = r[int(a)]["user"] + r[int(a)]["system"]
    cb = r[int(b)]["user"] + r[int(b)]["system"]
    # The fastest runs as well: a burst of load on a shared machine can move one side's median.
    fa, fb = r[int(a)]["min"], r[int(b)]["min"]
    print(f"{label}: median {ma * 1000:.1f} ms / {mb * 1000:.1f} ms = {ma / mb:.2f}; "
          f"fastest {fa * 1000:.1f} ms / {fb * 1000:.1f} ms = {fa / fb:.2f}; "
          f"CPU {ca * 1000:.1f} ms / {cb * 1000:.1f} ms = {ca / cb:.2f}")
EOF
}

echo "== start-up and a small photograph (goal: both ratios at most 1.00)"
# Without a shell (-N): each figure is the program alone; hyperfine throws the output away.
hyperfine -N -w 3 -r "$runs" --export-json small.json \
  "jp2a --width=80 small.jpg" \
  "$cli ${font[*]@Q} --columns 80 small.jpg" \
  "$cli ${font[*]@Q} one.bmp" >/dev/null
ratio small.json 1 0 "640 x 480 to 80 columns / jp2a" 2 0 "1 x 1 picture / jp2a"

echo "== a 4000 x 3000 photograph (goals: 1.00 at 160 columns, 1.30 at its own size)"
hyperfine -N -w 2 -r "$runs" --export-json big.json \
  "djpeg -outfile /dev/null big.jpg" \
  "$cli ${font[*]@Q} --columns 160 big.jpg" \
  "$cli ${font[*]@Q} big.jpg" >/dev/null
ratio big.json 1 0 "160 columns / djpeg" 2 0 "own size / djpeg"

echo "== a 12000 x 9000 photograph at its own size, --threshold auto --tone (goals: 1.50 of djpeg; 64 MB)"
# Made a row at a time (cjpeg streams), so that making it needs little memory either.
djpeg -pnm "$corpus/wuffs-harvesters.jpeg" > harvesters.ppm
/usr/bin/python3 - harvesters.ppm 12000 9000 <<'EOF' | cjpeg -quality 90 > huge.jpg
import sys
data = open(sys.argv[1], "rb").read()
fields, at = [], 0
while len(fields) < 4:  # P6, width, height, maximum, each after white space
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
at += 1
w, h = int(fields[1]), int(fields[2])
W, H = int(sys.argv[2]), int(sys.argv[3])
pick = [3 * (x * w // W) + c for x in range(W) for c in range(3)]
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (W, H))
made = (-1, b"")
for y in range(H):
    s = y * h // H
    if made[0] != s:
        row = data[at + 3 * w * s: at + 3 * w * (s + 1)]
        made = (s, bytes(row[i] for i in pick))
    out.write(made[1])
EOF
hyperfine -N -w 1 -r "$(( runs < 10 ? runs : 10 ))" --export-json huge.json \
  "djpeg -outfile /dev/null huge.jpg" \
  "$cli ${font[*]@Q} --threshold auto --tone huge.jpg" >/dev/null
ratio huge.json 1 0 "12000 x 9000 art at its own size / djpeg"
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident/ { printf "%.1f MB", $6 / 1024 }'; }
echo "peak memory, 12000 x 9000 art at its own size: $(peak "$cli" "${font[@]}" --threshold auto --tone huge.jpg)"
echo "peak memory, 12000 x 9000 at 2000 columns: $(peak "$cli" "${font[@]}" --columns 2000 huge.jpg)"
convert "$corpus/gdkpixbuf-cat.jpg" -resize '312x442!' portrait.jpg
echo "peak memory, 312 x 442 at 2000 columns: $(peak "$cli" "${font[@]}" --columns 2000 portrait.jpg)"

echo "== 200 small photographs in one call (goal: 0.50 of jp2a given the same 200)"
batch=()
for i in $(seq 1 200); do cp small.jpg "b$i.jpg"; batch+=("b$i.jpg"); done
hyperfine -N -w 1 -r "$(( runs < 10 ? runs : 10 ))" --export-json batch.json \
  "jp2a --width=80 ${batch[*]}" \
  "$cli ${font[*]@Q} --columns 80 ${batch[*]}" >/dev/null
ratio batch.json 1 0 "200 photographs to 80 columns / jp2a"
