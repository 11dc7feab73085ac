#!/usr/bin/env bash
# The converter with every symbol set against chafa's default symbols, without colour, on the
# same grid: a 4000 x 3000 JPEG to 160 columns. The two commands take turns, run after run, so a
# burst of load on a shared machine falls on both alike; the ratio of their medians (wall clock
# and CPU time) is printed from this one run. Goal: at most 0.50.
# Needs chafa and ImageMagick's convert.
# Usage: bench/symbols-speed.sh [path/to/scriblon-cli]   (default: build/cli/scriblon-cli)
set -euo pipefail

default_runs=15
source "$(dirname "$0")/common.sh"

convert "$corpus/wuffs-harvesters.jpeg" -resize '4000x3000!' -quality 90 big.jpg
font=(--font "DejaVu Sans Mono")
# The strip is cached after the first run; the warm path is what is measured.
rows=$("$cli" "${font[@]}" --symbols all --columns 160 big.jpg | wc -l)
echo "== 4000 x 3000 JPEG, 160 x $rows cells, --symbols all against chafa -c none (goal: at most 0.50)"

/usr/bin/python3 - "$runs" "$cli" "$rows" <<'PY'
import os, resource, statistics, subprocess, sys, time
runs, cli, rows = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ours = [cli, "--font", "DejaVu Sans Mono", "--symbols", "all", "--columns", "160", "big.jpg"]
chafa = ["chafa", "--format", "symbols", "-c", "none", "--size", f"160x{rows}", "--stretch", "big.jpg"]

def once(cmd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=null, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{cmd[0]} failed: {status}")
    return wall, usage.ru_utime + usage.ru_stime

times = {"ours": [], "chafa": []}
once(ours), once(chafa)  # warm the page cache and the strip cache
for i in range(runs):
    order = [("ours", ours), ("chafa", chafa)] if i % 2 == 0 else [("chafa", chafa), ("ours", ours)]
    for name, cmd in order:
        times[name].append(once(cmd))
for k in (0, 1):
    label = "wall" if k == 0 else "CPU"
    a = statistics.median(t[k] for t in times["ours"])
    b = statistics.median(t[k] for t in times["chafa"])
    print(f"{label}: median {a * 1000:.1f} ms / {b * 1000:.1f} ms = {a / b:.2f}")
PY
