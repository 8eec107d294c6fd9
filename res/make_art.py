#!/usr/bin/python3
"""Draws the program's skin pictures and icons into res/art/ as SVG.

Run it by hand after changing a drawing: /usr/bin/python3 res/make_art.py
Needs python3-fonttools: labels become outlines of Liberation Sans Bold, because the
SVG rasteriser the program uses draws no text. Every picture is drawn at the pixel
size the resource table gives it; one dark green palette for all of them.
"""
import math
import os

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "art")
FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"

# The palette of the skin, darkest to lightest.
DEEP = "#0a1d0c"
DARK = "#0f2d13"
SHADE = "#143a19"
BODY = "#1a4720"
MID = "#2b6a2f"
BRIGHT = "#3f8a40"
EDGE = "#5aa653"
LEAF = "#cde69b"   # the caption colour
LABEL = "#e6f2d2"
WHITE = "#ffffff"


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n'
            + (f"<defs>\n{defs}</defs>\n" if defs else "")
            + body + "</svg>\n")


def linear(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    # Percentages: the rasteriser reads bare bounding-box fractions as pixels.
    return (f'<linearGradient id="{gid}" x1="{x1 * 100}%" y1="{y1 * 100}%" x2="{x2 * 100}%" y2="{y2 * 100}%">'
            f"{s}</linearGradient>\n")


def rounded(x, y, w, h, r):
    return (f"M{x + r},{y} H{x + w - r} A{r},{r} 0 0 1 {x + w},{y + r} V{y + h - r} "
            f"A{r},{r} 0 0 1 {x + w - r},{y + h} H{x + r} A{r},{r} 0 0 1 {x},{y + h - r} "
            f"V{y + r} A{r},{r} 0 0 1 {x + r},{y} Z")


class Text:
    """Turns a line of text into one SVG path of glyph outlines."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.upem = self.font["head"].unitsPerEm
        self.hmtx = self.font["hmtx"]

    def width(self, text, size, spacing=0.0):
        units = sum(self.hmtx[self.cmap[ord(c)]][0] for c in text)
        return units * size / self.upem + spacing * (len(text) - 1)

    def path(self, text, x, baseline, size, spacing=0.0):
        scale = size / self.upem
        pen = SVGPathPen(self.glyphs)
        for c in text:
            name = self.cmap[ord(c)]
            self.glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x, baseline)))
            x += self.hmtx[name][0] * scale + spacing
        return pen.getCommands()


TEXT = Text(FONT)


def label(text, x, baseline, size, fill, max_width=None, spacing=0.0):
    if max_width and TEXT.width(text, size, spacing) > max_width:
        size *= max_width / TEXT.width(text, size, spacing)
    return f'<path fill="{fill}" d="{TEXT.path(text, x, baseline, size, spacing)}"/>\n'


# --- symbols, drawn in a 24 x 24 box --------------------------------------------------

def printer(c):
    return (f'<g fill="none" stroke="{c}" stroke-width="1.8" stroke-linejoin="round">'
            f'<path d="M6.5,8 V2.5 H17.5 V8"/>'
            f'<path d="{rounded(2, 8, 20, 10, 2.5)}"/>'
            f'<path d="M6.5,14.5 H17.5 V21.5 H6.5 Z"/>'
            f'<path d="M9,17.5 H15" stroke-linecap="round"/></g>'
            f'<circle cx="18.3" cy="11.3" r="1.2" fill="{c}"/>')


def folder(c):
    return (f'<path fill="none" stroke="{c}" stroke-width="1.8" stroke-linejoin="round" '
            f'd="M2,5.5 H9 L11,8 H22 V20 H2 Z"/>'
            f'<path fill="{c}" d="M12,10.5 C14.8,12.6 15.8,14.5 15.4,16.3 C15,18.2 13.4,18.9 12,18.9 '
            f'C10.6,18.9 8.9,18.1 8.7,16.3 C8.5,14.9 9.4,13.9 10.1,13.2 C10.2,14.3 10.7,15 11.4,15.2 '
            f'C11.1,13.7 11.3,12 12,10.5 Z"/>')


def cog(c):
    teeth, outer, inner = 8, 10.6, 8.0
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = outer if i % 4 in (1, 2) else inner
        pts.append(f"{12 + r * math.cos(a):.2f},{12 + r * math.sin(a):.2f}")
    return (f'<path fill="{c}" fill-rule="evenodd" d="M{" L".join(pts)} Z '
            f'M15.6,12 A3.6,3.6 0 1 0 8.4,12 A3.6,3.6 0 1 0 15.6,12 Z"/>')


def people(c):
    return (f'<circle cx="16.5" cy="7" r="3.2" fill="{c}" opacity="0.75"/>'
            f'<path fill="{c}" opacity="0.75" d="M11.5,15 C12.3,12 14.2,11 16.5,11 C19.8,11 22,13 22.5,17 H13 Z"/>'
            f'<circle cx="9" cy="8.5" r="3.8" fill="{c}"/>'
            f'<path fill="{c}" d="M1.5,21 C2,15.6 5,13.4 9,13.4 C13,13.4 16,15.6 16.5,21 Z"/>')


def document_mark(paper, ink, accent):
    """The application's mark: a page with a picture on it."""
    return (f'<path fill="{paper}" d="M6,2.5 H15 L20,7.5 V21.5 H6 Z"/>'
            f'<path fill="{accent}" d="M15,2.5 V7.5 H20 Z"/>'
            f'<path fill="{ink}" d="M8,19.5 L11.2,13.5 L13.4,16.6 L15,14.8 L18,19.5 Z"/>'
            f'<circle cx="15.6" cy="11" r="1.6" fill="{ink}"/>')


def place(symbol, x, y, size):
    return f'<g transform="translate({x},{y}) scale({size / 24})">{symbol}</g>\n'


# --- skin -----------------------------------------------------------------------------

def header():
    w, h, bar = 773, 59, 33
    defs = (linear("bar", [(0, "#081a0b"), (1, "#0f2c13")])
            + linear("band", [(0, "#215526"), (1, BODY)])
            + linear("mark", [(0, BRIGHT), (1, DARK)])
            + '<radialGradient id="glow" cx="78%" cy="90%" r="35%">'
              '<stop offset="0" stop-color="#5aa653" stop-opacity="0.30"/>'
              '<stop offset="1" stop-color="#5aa653" stop-opacity="0"/></radialGradient>\n')
    # An opaque backdrop first: where the two bands meet between pixels (the picture
    # stretched) their edges would otherwise leave a half-transparent seam.
    body = (f'<rect width="{w}" height="{h}" fill="{DARK}"/>\n'
            f'<rect width="{w}" height="{bar}" fill="url(#bar)"/>\n'
            f'<rect y="{bar}" width="{w}" height="{h - bar}" fill="url(#band)"/>\n'
            f'<rect width="{w}" height="{h}" fill="url(#glow)"/>\n'
            f'<rect y="{bar}" width="{w}" height="1" fill="{EDGE}" opacity="0.55"/>\n'
            f'<rect y="{bar - 1}" width="{w}" height="1" fill="{DEEP}"/>\n'
            f'<rect x="170" y="{h - 1}" width="{w - 170}" height="1" fill="{DEEP}"/>\n'
            f'<path fill="url(#mark)" stroke="{EDGE}" stroke-width="0.8" d="{rounded(6.5, 6.5, 20, 20, 4)}"/>\n'
            + place(document_mark(LABEL, MID, LEAF), 7.5, 7.5, 18))
    return svg(w, h, body, defs)


def panel_left():
    w, h = 170, 288
    defs = linear("p", [(0, BODY), (1, "#153d1a")])
    body = f'<rect width="{w}" height="{h}" fill="url(#p)"/>\n'
    # faint rules between the tab slots (the tabs start 10 pixels above the panel)
    for y in (36.5, 85.5, 134, 183):
        body += f'<rect x="18" y="{y}" width="128" height="1" fill="{EDGE}" opacity="0.18"/>\n'
    body += (f'<rect width="1" height="{h}" fill="{EDGE}" opacity="0.25"/>\n'
             f'<rect x="{w - 1}" width="1" height="{h}" fill="{DEEP}"/>\n')
    return svg(w, h, body, defs)


def panel_lower():
    w, h = 170, 220
    defs = (linear("p", [(0, "#163f1b"), (1, "#0b220e")])
            + linear("mark", [(0, BRIGHT), (1, SHADE)]))
    name = "NORVENZA"
    size, spacing = 15, 2.2
    x = (w - TEXT.width(name, size, spacing)) / 2
    body = (f'<rect width="{w}" height="{h}" fill="url(#p)"/>\n'
            f'<path fill="url(#mark)" stroke="{EDGE}" stroke-width="1" d="{rounded(61, 92, 48, 48, 10)}"/>\n'
            + place(document_mark(LABEL, MID, LEAF), 63, 94, 44)
            + label(name, x, 170, size, LEAF, spacing=spacing)
            + f'<rect x="{w / 2 - 28}" y="178" width="56" height="1" fill="{LEAF}" opacity="0.45"/>\n'
            + f'<rect width="1" height="{h}" fill="{EDGE}" opacity="0.25"/>\n'
            + f'<rect x="{w - 1}" width="1" height="{h}" fill="{DEEP}"/>\n')
    return svg(w, h, body, defs)


def border_right():
    w, h = 9, 467
    defs = linear("p", [(0, BODY), (1, DARK)], x2=1, y2=0)
    body = (f'<rect width="{w}" height="{h}" fill="url(#p)"/>\n'
            f'<rect width="1" height="{h}" fill="{DEEP}"/>\n'
            f'<rect x="1" width="1" height="{h}" fill="{EDGE}" opacity="0.35"/>\n')
    return svg(w, h, body, defs)


def border_bottom():
    w, h = 603, 15
    defs = linear("p", [(0, BODY), (1, DARK)])
    body = (f'<rect width="{w}" height="{h}" fill="url(#p)"/>\n'
            f'<rect width="{w}" height="1" fill="{DEEP}"/>\n'
            f'<rect y="1" width="{w}" height="1" fill="{EDGE}" opacity="0.35"/>\n')
    return svg(w, h, body, defs)


def caption_button(glyph, hot):
    w, h = 30, 22
    defs = linear("b", [(0, BRIGHT), (1, MID)])
    body = ""
    if hot:
        body += f'<path fill="url(#b)" stroke="{EDGE}" stroke-width="1" d="{rounded(2.5, 2.5, 25, 17, 4)}"/>\n'
    colour = WHITE if hot else LEAF
    body += (f'<g fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round">'
             f"{glyph}</g>\n")
    return svg(w, h, body, defs if hot else "")


def arrow():
    # White, and touching the page host: the page seems to point at its tab.
    return svg(15, 18, f'<path fill="{WHITE}" d="M15,0 V15 L5,7.5 Z"/>\n')


def tab(symbol, text, hot):
    w, h = 135, 35
    defs = linear("t", [(0, "#4a9a48"), (1, MID)]) if hot else ""
    if hot:
        pill = f'<path fill="url(#t)" stroke="#86c96f" stroke-width="1" d="{rounded(1.5, 5.5, 132, 28, 6)}"/>\n'
        ink, text_fill = WHITE, WHITE
    else:
        pill = (f'<path fill="{WHITE}" fill-opacity="0.05" stroke="{EDGE}" stroke-opacity="0.55" '
                f'stroke-width="1" d="{rounded(1.5, 5.5, 132, 28, 6)}"/>\n')
        ink, text_fill = LEAF, LABEL
    return svg(w, h, pill + place(symbol(ink), 8, 8.5, 22)
               + label(text, 38, 24, 12.5, text_fill, max_width=w - 38 - 6), defs)


# --- icons ----------------------------------------------------------------------------

def round_button(glyph, size=32):
    defs = linear("c", [(0, "#4a9a48"), (1, "#1d5224")])
    c = size / 2
    line = "1" if size == 32 else "0.75"
    inner_line = "" if size == 32 else f' stroke-width="{line}"'
    body = (f'<circle cx="{c:g}" cy="{c:g}" r="{c - 1.5 * size / 32:g}" fill="url(#c)" stroke="{SHADE}" '
            f'stroke-width="{line}"/>\n'
            f'<circle cx="{c:g}" cy="{c:g}" r="{c - 3 * size / 32:g}" fill="none" stroke="#ffffff" '
            f'stroke-opacity="0.18"{inner_line}/>\n'
            + glyph)
    return svg(size, size, body, defs)


def white_strokes(d, width=3.2):
    return (f'<path fill="none" stroke="{WHITE}" stroke-width="{width:g}" stroke-linecap="round" '
            f'stroke-linejoin="round" d="{d}"/>\n')


def small_button(d):
    """A 16-pixel round button for the list buttons, one line of text high: its strokes
    are two pixels wide and centred on the pixel grid, so they stay sharp."""
    return round_button(white_strokes(d, 2), 16)


def app_icon():
    defs = linear("a", [(0, BRIGHT), (1, DARK)])
    body = (f'<path fill="url(#a)" stroke="{SHADE}" stroke-width="0.8" d="{rounded(1, 1, 30, 30, 6)}"/>\n'
            + place(document_mark(LABEL, MID, LEAF), 2.5, 2.5, 27))
    return svg(32, 32, body, defs)


def folder_icon():
    defs = (linear("back", [(0, MID), (1, SHADE)])
            + linear("front", [(0, "#5aa653"), (1, "#2b6a2f")]))
    body = (f'<path fill="url(#back)" d="M2.5,6 H12 L15,9 H29.5 V26 H2.5 Z"/>\n'
            f'<path fill="url(#front)" stroke="{SHADE}" stroke-width="0.8" d="M2.5,12 H29.5 V26.5 H2.5 Z"/>\n'
            f'<rect x="5" y="14" width="22" height="1.2" fill="{LEAF}" opacity="0.7"/>\n')
    return svg(32, 32, body, defs)


def main():
    os.makedirs(ART, exist_ok=True)
    tabs = [("tab_batch", printer, "Batch Convert"), ("tab_folder", folder, "Hot Folder"),
            ("tab_prefs", cog, "Preferences"), ("tab_about", people, "Help&About")]
    pictures = {
        "header.svg": header(),
        "panel_left.svg": panel_left(),
        "panel_lower.svg": panel_lower(),
        "border_right.svg": border_right(),
        "border_bottom.svg": border_bottom(),
        "minimize.svg": caption_button('<path d="M10,15 H20"/>', False),
        "minimize_hot.svg": caption_button('<path d="M10,15 H20"/>', True),
        "close.svg": caption_button('<path d="M10.5,6.5 L19.5,15.5 M19.5,6.5 L10.5,15.5"/>', False),
        "close_hot.svg": caption_button('<path d="M10.5,6.5 L19.5,15.5 M19.5,6.5 L10.5,15.5"/>', True),
        "arrow.svg": arrow(),
        "app.svg": app_icon(),
        "icon_add.svg": small_button("M8,4 V12 M4,8 H12"),
        "icon_remove.svg": small_button("M4,8 H12"),
        "icon_stop.svg": round_button(f'<path fill="{WHITE}" d="{rounded(10.5, 10.5, 11, 11, 1.5)}"/>\n'),
        "icon_run.svg": round_button(f'<path fill="{WHITE}" stroke="{WHITE}" stroke-width="1.5" '
                                     f'stroke-linejoin="round" d="M12.5,9.5 L23,16 L12.5,22.5 Z"/>\n'),
        "icon_up.svg": small_button("M8,12 V4.5 M4.75,7.75 L8,4.5 L11.25,7.75"),
        "icon_down.svg": small_button("M8,4 V11.5 M4.75,8.25 L8,11.5 L11.25,8.25"),
        "icon_folder.svg": folder_icon(),
    }
    for name, symbol, text in tabs:
        pictures[name + ".svg"] = tab(symbol, text, False)
        pictures[name + "_hot.svg"] = tab(symbol, text, True)
    for name, content in pictures.items():
        with open(os.path.join(ART, name), "w", encoding="utf-8") as f:
            f.write(content)
    print(f"{len(pictures)} pictures written to {ART}")


if __name__ == "__main__":
    main()
