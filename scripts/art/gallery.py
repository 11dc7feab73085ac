#!/usr/bin/python3
"""Draws the gallery of docs/gallery.md: for a few pictures of each kind, the converter's default
text at 80 columns and chafa's ASCII text on the same grid, both rendered back in their font, beside
the picture itself, with the scores of score.py.

After them, a picture of each symbol set and colour mode: the converter's own --png of one photo.
With --options only that part is made again, in place of the old one.

Needs what score.py needs. Usage: scripts/art/gallery.py [--cli build/cli/scriblon-cli] [--options]
Writes docs/gallery/*.png and docs/gallery.md.
"""

import argparse
import os
import re
import shutil
import subprocess
import tempfile

import numpy as np
from PIL import Image, ImageFont

import score

PICTURES = [
    ("photo", "jpeg/good/gdkpixbuf-cat.jpg"),
    ("photo", "jpeg/good/pillow-exif-72dpi-int.jpg"),
    ("portrait", "ico/good/pillow-hopper_256x256.ico"),
    ("portrait", "gen:face"),
    ("portrait", "jpeg/good/wuffs-hat.jpeg"),
    ("painting", "jpeg/good/wuffs-harvesters.jpeg"),
    ("icon", "ico/good/gdkpixbuf-bug785447.ico"),
    ("icon", "ico/good/imagers-smile.ico"),
    ("line art", "gen:circuit"),
    ("line art", "jpeg/good/wmfviewer-image163.jpg"),
    ("text", "gen:text"),
    ("text", "jpeg/good/pillow-pil_sample_cmyk.jpg"),
    ("gradient", "gen:radial"),
    ("gradient", "png/good/pillow-linear_gradient.png"),
]


# The options shown, each as the converter draws its text (--png), on one photo at 60 columns.
OPTIONS_PICTURE = "jpeg/good/gdkpixbuf-cat.jpg"
OPTIONS = [
    ("ascii", "the default symbols", []),
    ("blocks", "block elements", ["--symbols", "blocks"]),
    ("box", "box drawing", ["--symbols", "box"]),
    ("geometric", "geometric shapes", ["--symbols", "geometric"]),
    ("all", "every set the face has", ["--symbols", "all"]),
    ("color-16", "16 colours", ["--color", "16"]),
    ("color-256-background", "256 colours with backgrounds", ["--color", "256", "--background"]),
    ("color-full-background", "full colour with backgrounds, every symbol", ["--color", "full", "--background", "--symbols", "all"]),
]
OPTIONS_HEADING = "## Symbol sets and colour"


def options_section(cli, family, size, folder):
    """The markdown of the options' pictures, which it draws into folder."""
    md = [OPTIONS_HEADING, "",
          f"The converter's own `--png` of one photo at 60 columns in {family} {size} px, with each option "
          "below (the picture is the text drawn with the very glyph cells it was matched against).", ""]
    picture = os.path.join(score.CORPUS, OPTIONS_PICTURE)
    for name, what, options in OPTIONS:
        out = os.path.join(folder, f"option-{name}.png")
        cmd = [cli, "--font", family, "--size", str(size), "--columns", "60", "--png", out, "-o", os.devnull] + options + [picture]
        subprocess.run(cmd, check=True)
        shown = " ".join(options) if options else "(no option)"
        md += [f"### `{shown}`: {what}", "", f"![{what}](gallery/{os.path.basename(out)})", ""]
        print(out)
    return md


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cli", default=os.path.join(score.ROOT, "build", "cli", "scriblon-cli"))
    p.add_argument("--columns", type=int, default=80)
    p.add_argument("--out", default=os.path.join(score.ROOT, "docs"))
    p.add_argument("--options", action="store_true", help="only draw the options' pictures again")
    a = p.parse_args()
    family, size = "DejaVu Sans Mono", 11
    if a.options:
        folder = os.path.join(a.out, "gallery")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(a.out, "gallery.md")
        with open(path) as md_file:
            kept = md_file.read().split("\n" + OPTIONS_HEADING)[0].rstrip("\n").split("\n")
        with open(path, "w") as md_file:
            md_file.write("\n".join(kept + [""] + options_section(a.cli, family, size, folder)))
        return
    ttf = score.font_file(family)
    font = ImageFont.truetype(ttf, size)
    advance = font.getlength("M")
    ascent, descent = font.getmetrics()
    line_height = ascent + descent
    folder = os.path.join(a.out, "gallery")
    os.makedirs(folder, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="scriblon-gallery-")
    md = ["# Gallery", "",
          f"The converter's default text at {a.columns} columns (left), chafa's "
          "`--symbols ascii -c none` on the same grid (middle), and the picture (right), both texts "
          f"rendered back in {family} {size} px. Scores as in `scripts/art/score.py` (SSIM after a "
          "gain and offset fit, edge F1). Made by `scripts/art/gallery.py`.", ""]
    try:
        for kind, f in PICTURES:
            name = f[4:] if f.startswith("gen:") else os.path.splitext(os.path.basename(f))[0]
            path = score.generated(name, tmp) if f.startswith("gen:") else os.path.join(score.CORPUS, f)
            picture, source = score.grey_of(path)
            cmd = [a.cli, "--font", family, "--size", str(size), "--columns", str(a.columns), path]
            ours = subprocess.run(cmd, capture_output=True, text=True, encoding="latin-1", check=True)
            ours = ours.stdout.rstrip("\n").split("\n")
            png = os.path.join(tmp, "peer.png")
            Image.open(source).convert("RGBA").save(png)
            peer = subprocess.run(["chafa", "--format", "symbols", "--symbols", "ascii", "-c", "none", "--invert",
                                   "--glyph-file", ttf, "-w", "9", "--size", f"{a.columns}x{len(ours)}", "--stretch", png],
                                  capture_output=True, text=True, check=True)
            peer = [score.ANSI.sub("", l) for l in peer.stdout.rstrip("\n").split("\n")]
            panels = [score.render(ours, font, advance, line_height), score.render(peer, font, advance, line_height)]
            h, w = panels[0].shape
            panels.append(np.asarray(picture.resize((w, h), Image.LANCZOS), dtype=np.float64))
            gap = np.full((h, 8), 255.0)
            strip = np.hstack([panels[0], gap, panels[1], gap, panels[2]])
            # Sixteen greys keep the files small; the text is black on white anyway.
            image = Image.fromarray(np.clip(strip, 0, 255).astype(np.uint8)).quantize(16)
            out = os.path.join(folder, f"{kind.replace(' ', '-')}-{name}.png")
            image.save(out, optimize=True)
            s_ours = score.score(picture, ours, font, advance, line_height)
            s_peer = score.score(picture, peer, font, advance, line_height)
            md += [f"## {kind}: {name}", "",
                   f"ours SSIM {s_ours[0]:.3f}, F1 {s_ours[1]:.3f}; chafa SSIM {s_peer[0]:.3f}, F1 {s_peer[1]:.3f}", "",
                   f"![{kind}: {name}, ours, chafa, the picture](gallery/{os.path.basename(out)})", ""]
            print(out, f"{s_ours[0]:.3f} {s_ours[1]:.3f} / {s_peer[0]:.3f} {s_peer[1]:.3f}")
        md += options_section(a.cli, family, size, folder)
        with open(os.path.join(a.out, "gallery.md"), "w") as md_file:
            md_file.write("\n".join(md))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
