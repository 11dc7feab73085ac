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

With --color MODE it scores colour art instead: the text is rendered back in its font with each
glyph's ink in its foreground colour and the rest of its cell in its background colour (white where
none is set), and the structural similarity is taken on each of red, green and blue (each blurred and
fitted by its own gain and offset as above) and averaged; ours with and without --background beside
chafa's ASCII and chafa's default symbols, both in full colour, on the same grid; both are given
the same picture (the reference decoding where the corpus has one, over white, as a PNG), so that
the table measures the colour and not our metafile player.

Text is read as UTF-8 and rendered with the face file's own glyphs (PIL draws from that one file,
never from a fallback face), ours and chafa's alike, so symbols such as blocks, box drawing and
braille are scored as the font draws them.

Needs Debian's python3-numpy, python3-scipy, python3-pil and chafa (for the peer).
Usage: scripts/art/score.py [--cli build/cli/scriblon-cli] [--columns 80 160]
                            [--ours "--threshold auto --tone"] [--also NAME=OPTIONS]...
                            [--peers ascii default] [--color full] [PICTURE...]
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

# More pictures of each kind (--more): the kinds the per-kind table groups by, and pictures of
# each; "gen:" ones are drawn at run time by ImageMagick's convert (see generated()).
KIND = {
    "dark photo": "photo", "dark texture": "photo", "light photo": "photo", "photo": "photo",
    "photo of screens": "photo", "painting": "painting", "portrait": "portrait", "icon": "icon",
    "line art": "line art", "text label": "text", "logo": "icon", "clip art": "line art",
    "gradient": "gradient",
}
MORE_SET = [
    ("photo", "jpeg/good/ljt-testorig.jpg"),
    ("photo", "jpeg/good/pillow-exif-72dpi-int.jpg"),
    ("photo", "jpeg/good/imagers-progressive-cat.jpg"),
    ("portrait", "gif/good/wuffs-pjw-thumbnail.gif"),
    ("portrait", "jpeg/good/wuffs-hat.jpeg"),
    ("portrait", "gen:face"),
    ("painting", "bmp/good/wuffs-hibiscus.primitive.bmp"),
    ("icon", "ico/good/imagers-smile.ico"),
    ("icon", "ico/good/wuffs-hippopotamus.regular.ico"),
    ("line art", "jpeg/good/wmfviewer-image163.jpg"),
    ("line art", "gen:circuit"),
    ("text", "gen:text"),
    ("text", "jpeg/good/pillow-pil_sample_cmyk.jpg"),
    ("gradient", "png/good/pillow-linear_gradient.png"),
    ("gradient", "gen:radial"),
]


def generated(name, folder):
    """Draws one of the generated pictures into folder and returns its file."""
    out = os.path.join(folder, name + ".png")
    serif = font_file("DejaVu Serif")
    sans = font_file("DejaVu Sans")
    if name == "text":
        words = ("Text art turns a picture into characters. Each cell of the picture becomes the "
                 "character whose glyph looks most like it, in tone and in shape.")
        cmd = ["convert", "-size", "640x", "-background", "white", "-fill", "black", "-font", serif,
               "-pointsize", "22", "caption:" + words, "-bordercolor", "white", "-border", "16",
               "(", "-size", "640x", "-background", "white", "-fill", "black", "-font", sans,
               "-pointsize", "48", "caption:HEADLINE 2026", ")", "-append"]
    elif name == "circuit":
        # A circuit diagram: one-pixel wires, resistors as boxes, a capacitor, a ground, labels.
        draw = ("stroke black stroke-width 1 fill none "
                "line 40,60 600,60 line 40,60 40,400 line 600,60 600,400 line 40,400 600,400 "
                "rectangle 150,50 230,70 rectangle 380,50 460,70 "
                "line 320,60 320,200 line 290,200 350,200 line 290,212 350,212 line 320,212 320,400 "
                "line 600,230 640,230 line 620,230 620,300 line 600,300 640,300 "
                "circle 40,230 40,255 line 100,400 100,440 line 80,440 120,440 line 88,448 112,448 "
                "line 96,456 104,456 rectangle 470,160 560,330 line 470,200 440,200 line 470,290 440,290")
        cmd = ["convert", "-size", "680x480", "xc:white", "-draw", draw, "-font", sans, "-pointsize", "16",
               "-fill", "black", "-draw", "text 170,40 'R1' text 400,40 'R2' text 330,190 'C1' text 490,250 'U1'"]
    elif name == "face":
        # A drawn face: light skin, eyes behind glasses, a mouth; what must stay legible.
        draw = ("fill #f2d7c0 stroke #8a6a50 stroke-width 2 ellipse 240,260 150,190 0,360 "
                "fill #6b4a30 stroke none ellipse 240,110 160,80 180,360 "
                "fill none stroke #202020 stroke-width 5 circle 180,230 180,268 circle 300,230 300,268 "
                "line 218,230 262,230 "
                "fill #202020 stroke none circle 180,232 180,244 circle 300,232 300,244 "
                "fill none stroke #b04040 stroke-width 6 arc 190,330 290,380 20,160 "
                "stroke #a08070 stroke-width 3 line 240,250 230,300 line 230,300 248,302")
        cmd = ["convert", "-size", "480x480", "xc:#d0dce8", "-draw", draw, "-blur", "0x1"]
    elif name == "radial":
        cmd = ["convert", "-size", "480x360", "radial-gradient:white-black"]
    else:
        raise ValueError(name)
    subprocess.run(cmd + ["-depth", "8", out], check=True)
    return out


def kinds_table(rows, names):
    """Means per kind of picture and number of columns, each side by side with the peer."""
    print()
    print(f"{'kind':10} {'cols':>4} {'n':>2} " + " ".join(f"{n + ' SSIM':>11} {n + ' F1':>9}" for n in names))
    for kind in sorted({k for k, _, _ in rows}):
        for columns in sorted({c for _, c, _ in rows}):
            got = [r for k, c, r in rows if k == kind and c == columns]
            if not got:
                continue
            print(f"{kind:10} {columns:4} {len(got):2} " + " ".join(
                f"{np.mean([r[n][0] for r in got]):11.3f} {np.mean([r[n][1] for r in got]):9.3f}" for n in names))


ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def font_file(family):
    out = subprocess.run(["fc-match", "-f", "%{file}", family], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def grey_of(path):
    """The picture as brightness 0..255 over white, from its reference decoding where the corpus
    has one (icons and metafiles), else as PIL reads it."""
    picture, src = colour_of(path)
    return picture.convert("L"), src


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


# xterm's default colours, for 16 and 256 colour escapes.
XTERM16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
           (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def xterm256(n):
    if n < 16:
        return XTERM16[n]
    if n < 232:
        level = lambda v: 0 if v == 0 else 55 + 40 * v
        n -= 16
        return (level(n // 36), level(n // 6 % 6), level(n % 6))
    g = 8 + 10 * (n - 232)
    return (g, g, g)


CSI = re.compile(r"\x1b\[([0-9;?]*)([A-Za-z])")


def decode_ansi(text):
    """Each line as a list of (character, foreground, background), the colours in force as RGB
    triples or None for the terminal's own; SGR 0, 7, 27, 39, 49, 30-37, 40-47, 90-97, 100-107 and
    38/48 with 5;n or 2;r;g;b are understood, other escapes are skipped."""
    lines, line = [], []
    fg = bg = None
    inverse = False
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\n":
            lines.append(line)
            line = []
            i += 1
            continue
        if ch == "\x1b":
            m = CSI.match(text, i)
            if not m:
                i += 1
                continue
            i = m.end()
            if m.group(2) != "m" or "?" in m.group(1):
                continue
            codes = [int(c) if c else 0 for c in m.group(1).split(";")]
            k = 0
            while k < len(codes):
                c = codes[k]
                if c == 0:
                    fg = bg = None
                    inverse = False
                elif c == 7:
                    inverse = True
                elif c == 27:
                    inverse = False
                elif c == 39:
                    fg = None
                elif c == 49:
                    bg = None
                elif 30 <= c <= 37:
                    fg = XTERM16[c - 30]
                elif 90 <= c <= 97:
                    fg = XTERM16[c - 90 + 8]
                elif 40 <= c <= 47:
                    bg = XTERM16[c - 40]
                elif 100 <= c <= 107:
                    bg = XTERM16[c - 100 + 8]
                elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                    v = xterm256(codes[k + 2])
                    fg, bg = (v, bg) if c == 38 else (fg, v)
                    k += 2
                elif c in (38, 48) and k + 4 < len(codes) and codes[k + 1] == 2:
                    v = tuple(codes[k + 2:k + 5])
                    fg, bg = (v, bg) if c == 38 else (fg, v)
                    k += 4
                k += 1
            continue
        line.append((ch, bg, fg) if inverse else (ch, fg, bg))
        i += 1
    if line:
        lines.append(line)
    return lines


def colour_of(path):
    """The picture in colour over white, from its reference decoding where the corpus has one."""
    rel = os.path.relpath(path, CORPUS)
    ref = os.path.join(CORPUS, "ref", rel + ".png")
    src = ref if os.path.exists(ref) else path
    im = Image.open(src).convert("RGBA")
    bg = Image.new("RGBA", im.size, (255, 255, 255, 255))
    bg.alpha_composite(im)
    return bg.convert("RGB"), src


def render_colour(cells, font, advance, line_height):
    """The decoded text drawn back: each glyph's ink (anti-aliased coverage) in its foreground
    colour (black where none is set), the rest of its cell in its background (white where none)."""
    text = [''.join(c for c, _, _ in line) for line in cells]
    ink = 1.0 - render(text, font, advance, line_height) / 255.0
    h, w = ink.shape
    rows, columns = len(cells), max((len(l) for l in cells), default=0)
    fg = np.zeros((rows, max(1, columns), 3))
    bg = np.full((rows, max(1, columns), 3), 255.0)
    for r, line in enumerate(cells):
        for c, (_, f, b) in enumerate(line):
            if f is not None:
                fg[r, c] = f
            if b is not None:
                bg[r, c] = b
    ys = np.minimum(np.arange(h) // line_height, rows - 1)
    xs = np.minimum((np.arange(w) / advance).astype(int), max(1, columns) - 1)
    fgp = fg[ys][:, xs]
    bgp = bg[ys][:, xs]
    return ink[..., None] * fgp + (1.0 - ink[..., None]) * bgp


def score_colour(picture, cells, font, advance, line_height):
    """Mean SSIM of red, green and blue, each blurred by a cell and fitted by its own gain and offset."""
    text = render_colour(cells, font, advance, line_height)
    h, w, _ = text.shape
    pic = np.asarray(picture.resize((w, h), Image.BOX), dtype=np.float64)
    sx, sy = advance, line_height
    total = 0.0
    for k in range(3):
        bt = ndimage.gaussian_filter(text[..., k], (sy, sx))
        bp = ndimage.gaussian_filter(pic[..., k], (sy, sx))
        A = np.stack([bt.ravel(), np.ones(bt.size)], axis=1)
        (gain, offset), *_ = np.linalg.lstsq(A, bp.ravel(), rcond=None)
        total += ssim(bp, np.clip(gain * bt + offset, 0, 255))
    return total / 3


def cell_colour_error(picture, cells, font, advance, line_height):
    """How far each cell's colour as shown (the mean over its pixels of the rendering) is from the
    picture's mean colour there: the root mean square over cells and channels, in levels."""
    text = render_colour(cells, font, advance, line_height)
    h, w, _ = text.shape
    pic = np.asarray(picture.resize((w, h), Image.BOX), dtype=np.float64)
    edges = np.round(np.arange(max(len(l) for l in cells) + 1) * advance).astype(int)
    edges[-1] = w
    def means(x):
        rows = x.reshape(len(cells), line_height, w, 3).mean(axis=1)
        return np.add.reduceat(rows, edges[:-1], axis=1) / np.diff(edges)[None, :, None]
    return float(np.sqrt(np.mean((means(text) - means(pic)) ** 2)))


def main_colour(a, pictures, ttf, font, advance, line_height, tmp):
    mode = a.color
    measure = cell_colour_error if a.cell_error else score_colour
    ours = [("ours fg", a.ours.split() + ["--color", mode]),
            ("ours fg+bg", a.ours.split() + ["--color", mode, "--background"])]
    for also in a.also:
        name, _, options = also.partition("=")
        ours.append((name, options.split() + ["--color", mode, "--background"]))
    peers = [("chafa ascii", ["--symbols", "ascii"]), ("chafa default", [])]
    names = [n for n, _ in ours] + [n for n, _ in peers]
    chafa_mode = {"16": "16", "256": "240", "full": "full"}[mode]
    print(f"font {a.font} {a.size}px ({ttf}), advance {advance:.2f}, line {line_height}; "
          f"ours: {a.ours} --color {mode}; chafa -c {chafa_mode}; "
          + ("cell colour error (levels, lower is better)" if a.cell_error else "colour SSIM (mean of R, G, B)"))
    print(f"{'picture':18} {'cols':>4} " + " ".join(f"{n:>14}" for n in names))
    totals = {}
    by_kind = []
    for columns in a.columns:
        for kind, path in pictures:
            picture, source = colour_of(path)
            # Both are given the same picture: the reference decoding over white, as a PNG.
            png = os.path.join(tmp, "picture.png")
            picture.save(png)
            row, rows = {}, None
            for name, extra in ours:
                cmd = [a.cli, "--font", a.font, "--size", str(a.size), "--columns", str(columns)] + extra + [png]
                out = subprocess.run(cmd, capture_output=True, text=True, encoding="utf-8", errors="replace")
                if out.returncode != 0:
                    print(f"{kind}: {out.stderr.strip()}", file=sys.stderr)
                    break
                cells = decode_ansi(out.stdout.rstrip("\n"))
                rows = len(cells)
                row[name] = measure(picture, cells, font, advance, line_height)
            if rows is None or len(row) < len(ours):
                continue
            for name, extra in peers:
                cmd = ["chafa", "--format", "symbols", "-c", chafa_mode] + extra + [
                    "--glyph-file", ttf, "-w", "9", "--size", f"{columns}x{rows}", "--stretch", png]
                out = subprocess.run(cmd, capture_output=True, text=True, check=True)
                cells = decode_ansi(out.stdout.rstrip("\n"))
                row[name] = measure(picture, cells, font, advance, line_height)
            print(f"{kind:18} {columns:4} " + " ".join(f"{row[n]:14.4f}" for n in names), flush=True)
            by_kind.append((KIND.get(kind, kind.split(":")[0]), columns, row))
            for n in names:
                totals.setdefault((columns, n), []).append(row[n])
                totals.setdefault((0, n), []).append(row[n])
    for columns in a.columns + [0]:
        label = f"mean {columns}" if columns else "mean all"
        print(f"{label:18} {'':4} " + " ".join(f"{np.mean(totals[(columns, n)]):14.4f}" for n in names))
    if a.kinds:
        print()
        print(f"{'kind':10} {'cols':>4} {'n':>2} " + " ".join(f"{n:>14}" for n in names))
        for kind in sorted({k for k, _, _ in by_kind}):
            for columns in a.columns:
                got = [r for k, c, r in by_kind if k == kind and c == columns]
                if got:
                    print(f"{kind:10} {columns:4} {len(got):2} " + " ".join(
                        f"{np.mean([r[n] for r in got]):14.4f}" for n in names))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cli", default=os.path.join(ROOT, "build", "cli", "scriblon-cli"))
    p.add_argument("--font", default="DejaVu Sans Mono")
    p.add_argument("--size", type=int, default=11)
    p.add_argument("--columns", type=int, nargs="+", default=[80, 160])
    p.add_argument("--ours", default="--threshold auto --tone", help="our art options")
    p.add_argument("--baseline", action="store_true", help="also score ours without art options")
    p.add_argument("--color", choices=["16", "256", "full"], help="score colour art in this mode")
    p.add_argument("--cell-error", action="store_true",
                   help="with --color: measure each cell's shown mean colour against the picture's instead of SSIM")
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
    p.add_argument("--more", action="store_true", help="also score more pictures of each kind")
    p.add_argument("--kinds", action="store_true", help="also print the means per kind of picture")
    p.add_argument("--ref-input", action="store_true",
                   help="give ours the corpus's reference decoding too (the same picture as the peer)")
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
            if a.more:
                for kind, f in MORE_SET:
                    path = generated(f[4:], tmp) if f.startswith("gen:") else os.path.join(CORPUS, f)
                    pictures.append((kind + ": " + os.path.basename(f), path))
        by_kind = []

        if a.color:
            main_colour(a, pictures, ttf, font, advance, line_height, tmp)
            return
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
                ours_input = source if (a.same_input or a.ref_input) else path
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
                by_kind.append((KIND.get(kind, kind.split(":")[0]), columns, row))
                for n in names:
                    totals.setdefault((columns, n), []).append(row[n])
                    totals.setdefault((0, n), []).append(row[n])
        for columns in a.columns + [0]:
            label = f"mean {columns}" if columns else "mean all"
            print(f"{label:18} {'':4} " + " ".join(
                f"{np.mean([s for s, _ in totals[(columns, n)]]):11.3f} {np.mean([f for _, f in totals[(columns, n)]]):9.3f}"
                for n in names))
        if a.kinds:
            kinds_table(by_kind, names)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
