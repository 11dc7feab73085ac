#!/usr/bin/python3
"""Scores text art against its picture, ours beside chafa's on the same grid of cells.

The text is rendered back in the font it was made for (black on white), both the rendering and
the grey picture are blurred with a Gaussian of one cell (standard deviation one advance across,
one line down), and compared:

  SSIM   structural similarity of the blurred picture and the blurred rendering, after the
         rendering's brightness has been fitted to the picture's by least squares (gain and
         offset), so that a text that is lighter or darker overall is not punished for it;
  F1     of edges: pixels where the blurred picture, and the fitted blurred rendering, change by
         more than a step of 15 % of full scale over one cell; precision and recall of one
         against the other.

Text is read as UTF-8 and rendered with the face file's own glyphs (PIL draws from that one file,
never from a fallback face), ours and chafa's alike, so symbols such as blocks, box drawing and
braille are scored as the font draws them.

Needs Debian's python3-numpy, python3-scipy, python3-pil and chafa (for the peer).
Usage: scripts/art/score.py [--cli build/cli/scriblon-cli] [--columns 80 160]
                            [--ours "--threshold auto --tone"] [--also NAME=OPTIONS]...
                            [--peers ascii default] [PICTURE...]
Without pictures it scores the default set from ../shared/corpus plus a generated gradient.
Peers: "ascii" is chafa's ASCII mode (--symbols ascii), "default" chafa's default symbols; both
without colour, on the same grid, with the same font's glyphs.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CORPUS = os.path.normpath(os.path.join(ROOT, "..", "shared", "corpus"))

# A varied set: photos dark and light, a painting, a portrait, an icon, line art, a text label,
# a logo, clip art, a texture; the gradient is generated.
DEFAULT_SET = [
    ("dark photo", "jpeg/good/gdkpixbuf-bug143608-comment.jpg"),
    ("dark texture", "jpeg/good/gdkpixbuf-valid.2.jpeg"),
    ("light photo", "jpeg/good/pillow-icc_profile_big.jpg"),
    ("photo", "jpeg/good/gdkpixbuf-cat.jpg"),
    ("photo of screens", "jpeg/good/imagers-progressive-3.jpg"),
    ("painting", "jpeg/good/wuffs-harvesters.jpeg"),
    ("portrait", "ico/good/pillow-hopper_256x256.ico"),
    ("icon", "ico/good/gdkpixbuf-bug785447.ico"),
    ("line art", "wmf/good/libwmf-ant.wmf"),
    ("text label", "wmf/good/libwmf-Eg.wmf"),
    ("logo", "ico/good/pillow-python.ico"),
    ("clip art", "emf/good/emf2svg-test-160.emf"),
]

ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def font_file(family):
    out = subprocess.run(["fc-match", "-f", "%{file}", family], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def grey_of(path):
    """The picture as brightness 0..255 over white, from its reference decoding where the corpus
    has one (icons and metafiles), else as PIL reads it."""
    rel = os.path.relpath(path, CORPUS)
    ref = os.path.join(CORPUS, "ref", rel + ".png")
    src = ref if os.path.exists(ref) else path
    im = Image.open(src).convert("RGBA")
    bg = Image.new("RGBA", im.size, (255, 255, 255, 255))
    bg.alpha_composite(im)
    return bg.convert("L"), src


def render(lines, font, advance, line_height, whole_cells=False):
    columns = max((len(l) for l in lines), default=0)
    w = max(1, int(round(columns * advance)))
    h = max(1, len(lines) * line_height)
    im = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(im)
    for r, line in enumerate(lines):
        if whole_cells:
            # As a terminal lays text out: every character at the start of its own cell.
            for c, ch in enumerate(line):
                if ch != " ":
                    d.text((c * advance, r * line_height), ch, font=font, fill=0)
        else:
            d.text((0, r * line_height), line, font=font, fill=0)
    return np.asarray(im, dtype=np.float64)


def ssim(a, b):
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    g = lambda x: ndimage.gaussian_filter(x, 1.5)
    ma, mb = g(a), g(b)
    va = g(a * a) - ma * ma
    vb = g(b * b) - mb * mb
    cov = g(a * b) - ma * mb
    s = ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2))
    return float(s.mean())


def edges(x, sx, sy):
    gx = ndimage.sobel(x, axis=1) / 8.0 * sx
    gy = ndimage.sobel(x, axis=0) / 8.0 * sy
    # A step of height h blurred by one cell changes by h / sqrt(2 pi) over a cell at most.
    return np.hypot(gx, gy) > 0.15 * 255 / np.sqrt(2 * np.pi)


def score(picture, lines, font, advance, line_height, whole_cells=False):
    text = render(lines, font, advance, line_height, whole_cells)
    h, w = text.shape
    grey = np.asarray(picture.resize((w, h), Image.BOX), dtype=np.float64)
    sx, sy = advance, line_height
    bt = ndimage.gaussian_filter(text, (sy, sx))
    bg = ndimage.gaussian_filter(grey, (sy, sx))
    # Least-squares gain and offset of the rendering onto the picture.
    A = np.stack([bt.ravel(), np.ones(bt.size)], axis=1)
    (gain, offset), *_ = np.linalg.lstsq(A, bg.ravel(), rcond=None)
    fitted = np.clip(gain * bt + offset, 0, 255)
    s = ssim(bg, fitted)
    ep, et = edges(bg, sx, sy), edges(fitted, sx, sy)
    both = np.logical_and(ep, et).sum()
    if ep.sum() == 0 and et.sum() == 0:
        f1 = 1.0
    else:
        precision = both / max(1, et.sum())
        recall = both / max(1, ep.sum())
        f1 = 0.0 if precision + recall == 0 else 2 * precision * recall / (precision + recall)
    return s, f1


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cli", default=os.path.join(ROOT, "build", "cli", "scriblon-cli"))
    p.add_argument("--font", default="DejaVu Sans Mono")
    p.add_argument("--size", type=int, default=11)
    p.add_argument("--columns", type=int, nargs="+", default=[80, 160])
    p.add_argument("--ours", default="--threshold auto --tone", help="our art options")
    p.add_argument("--baseline", action="store_true", help="also score ours without art options")
    p.add_argument("--also", action="append", default=[], metavar="NAME=OPTIONS",
                   help="also score ours with these options, under NAME (repeatable)")
    p.add_argument("--same-input", action="store_true",
                   help="give ours the same file chafa reads (the corpus's reference rendering of icons and "
                        "metafiles), so that only the matching is compared, not our own metafile drawing")
    p.add_argument("--whole-cells", action="store_true",
                   help="render on a grid of whole pixels, every character at the start of its cell, as "
                        "terminals lay text out (the advance rounded), instead of one run at the font's "
                        "fractional advance")
    p.add_argument("--peers", nargs="+", default=["ascii"], choices=["ascii", "default"],
                   help="chafa's modes to compare with")
    p.add_argument("pictures", nargs="*")
    a = p.parse_args()

    ttf = font_file(a.font)
    font = ImageFont.truetype(ttf, a.size)
    advance = font.getlength("M")
    if a.whole_cells:
        advance = float(round(advance))
    ascent, descent = font.getmetrics()
    line_height = ascent + descent

    tmp = tempfile.mkdtemp(prefix="scriblon-score-")
    try:
        pictures = [(os.path.basename(x), os.path.abspath(x)) for x in a.pictures]
        if not pictures:
            pictures = [(k, os.path.join(CORPUS, f)) for k, f in DEFAULT_SET]
            # A gradient: left to right dark to light, with a disc of the reverse ramp.
            g = np.tile(np.linspace(0, 255, 480), (320, 1))
            yy, xx = np.mgrid[0:320, 0:480]
            disc = (xx - 300) ** 2 + (yy - 160) ** 2 < 110 ** 2
            g[disc] = 255 - g[disc]
            grad = os.path.join(tmp, "gradient.bmp")
            Image.fromarray(g.astype(np.uint8)).convert("RGB").save(grad)
            pictures.append(("gradient", grad))

        variants = [("ours", a.ours.split())]
        if a.baseline:
            variants.insert(0, ("plain", []))
        for also in a.also:
            name, _, options = also.partition("=")
            variants.append((name, options.split()))
        peers = [("chafa" if peer == "ascii" else "chafa-def", peer) for peer in a.peers]
        names = [v for v, _ in variants] + [n for n, _ in peers]
        print(f"font {a.font} {a.size}px ({ttf}), advance {advance:.2f}, line {line_height}; ours: {a.ours}")
        header = f"{'picture':18} {'cols':>4} " + " ".join(f"{n + ' SSIM':>11} {n + ' F1':>9}" for n in names)
        print(header)
        totals = {}
        for columns in a.columns:
            for kind, path in pictures:
                picture, source = grey_of(path)
                ours_input = source if a.same_input else path
                row = {}
                rows = None
                for name, extra in variants:
                    cmd = [a.cli, "--font", a.font, "--size", str(a.size), "--columns", str(columns)] + extra + [ours_input]
                    out = subprocess.run(cmd, capture_output=True, text=True, encoding="utf-8")
                    if out.returncode != 0:
                        print(f"{kind}: {out.stderr.strip()}", file=sys.stderr)
                        break
                    lines = out.stdout.rstrip("\n").split("\n")
                    rows = len(lines)
                    row[name] = score(picture, lines, font, advance, line_height, a.whole_cells)
                if rows is None or len(row) < len(variants):
                    continue
                png = os.path.join(tmp, "peer.png")
                Image.open(source).convert("RGBA").save(png)
                for name, peer in peers:
                    symbols = ["--symbols", "ascii"] if peer == "ascii" else []
                    cmd = ["chafa", "--format", "symbols"] + symbols + ["-c", "none", "--invert",
                           "--glyph-file", ttf, "-w", "9", "--size", f"{columns}x{rows}", "--stretch", png]
                    out = subprocess.run(cmd, capture_output=True, text=True, check=True, encoding="utf-8")
                    if "\x1b[7m" in out.stdout:
                        print(f"{kind}: chafa used reverse video, which is not rendered", file=sys.stderr)
                    lines = [ANSI.sub("", l) for l in out.stdout.rstrip("\n").split("\n")]
                    row[name] = score(picture, lines, font, advance, line_height, a.whole_cells)
                print(f"{kind:18} {columns:4} " + " ".join(f"{row[n][0]:11.3f} {row[n][1]:9.3f}" for n in names))
                for n in names:
                    totals.setdefault((columns, n), []).append(row[n])
                    totals.setdefault((0, n), []).append(row[n])
        for columns in a.columns + [0]:
            label = f"mean {columns}" if columns else "mean all"
            print(f"{label:18} {'':4} " + " ".join(
                f"{np.mean([s for s, _ in totals[(columns, n)]]):11.3f} {np.mean([f for _, f in totals[(columns, n)]]):9.3f}"
                for n in names))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
