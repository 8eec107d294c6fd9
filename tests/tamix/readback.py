"""Independent reader for the companion library's tests.

Makes source BMP files with PIL, and reads outputs back with PIL (metafiles are taken
apart here, and their bitmap handed to PIL). Prints key=value lines.

  card <out.bmp> <kind> <width> <height> <dpi> [bits]
      kind: card (colour bars, gray ramp, thin strokes), bars (8 flat colours),
            bw (black strokes on white), solid:RRGGBB,
            noise (random colours: no encoder makes it much smaller)
  cards <out.bmp> <kind> <width> <height> <dpi> <bits> [...]
      several cards in one run, six arguments each
  info <file> [reference] [resize] [refmode]
      resize: none | box | bilinear - how the reference is brought to the output size
      refmode: rgb | gray - gray compares with the reference's luminance
  pages <file.tif>
  batch <file> <reference|-> <resize> <refmode> [<file> <reference|-> <resize> <refmode> ...]
      info of several files in one run; keys are prefixed with the group's number and '.'
"""
import io
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]


def make_card(kind, w, h):
    im = Image.new("RGB", (w, h), (255, 255, 255))
    d = ImageDraw.Draw(im)
    if kind.startswith("solid:"):
        c = kind[6:]
        im.paste((int(c[0:2], 16), int(c[2:4], 16), int(c[4:6], 16)), (0, 0, w, h))
        return im
    if kind in ("card", "bars"):
        top = h // 2 if kind == "card" else h
        for x in range(w):
            d.line((x, 0, x, top - 1), fill=BARS[x * 8 // w])
        if kind == "bars":
            for y in range(1, h, 3):
                d.line((0, y, w - 1, y), fill=BARS[(y // 3) % 8])
            return im
        for x in range(w):
            g = x * 255 // max(1, w - 1)
            d.line((x, top, x, top + h // 4 - 1), fill=(g, g, g))
        y0 = top + h // 4
        for x in range(0, w, 4):
            d.line((x, y0, x, h - 1), fill=(0, 0, 0))
        for y in range(y0, h, 4):
            d.line((0, y, w - 1, y), fill=(0, 0, 0))
        return im
    if kind == "bw":
        for x in range(0, w, 3):
            d.line((x, 0, x, h - 1), fill=(0, 0, 0))
        for y in range(1, h, 5):
            d.line((0, y, w - 1, y), fill=(0, 0, 0))
        d.rectangle((w // 4, h // 4, w // 2, h // 2), fill=(0, 0, 0))
        return im
    if kind == "noise":
        return Image.frombytes("RGB", (w, h), random.Random(w * 7919 + h).randbytes(w * h * 3))
    raise SystemExit("unknown kind " + kind)


def le(fmt, data, at):
    return struct.unpack_from("<" + fmt, data, at)


def dib_to_image(dib):
    """A BITMAPINFOHEADER + palette + bits, handed to PIL as a BMP file."""
    hsize, = le("I", dib, 0)
    bits, = le("H", dib, 14)
    used, = le("I", dib, 32)
    colors = (used or (1 << bits)) if bits <= 8 else 0
    off = 14 + hsize + colors * 4
    head = b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, off)
    return Image.open(io.BytesIO(head + dib))


def read_emf(data, out):
    problems = []
    typ, size = le("II", data, 0)
    if typ != 1:
        problems.append("first record is not a header")
    sig, ver, nbytes, nrec = le("IIII", data, 40)
    if sig != 0x464D4520:
        problems.append("signature")
    if nbytes != len(data):
        problems.append("nBytes %d != %d" % (nbytes, len(data)))
    bounds = le("iiii", data, 8)
    frame = le("iiii", data, 24)
    dev = le("ii", data, 72)
    mm = le("ii", data, 80)
    at, count, image = 0, 0, None
    types = []
    while at < len(data):
        t, s = le("II", data, at)
        if s < 8 or s % 4 or at + s > len(data):
            problems.append("record size %d at %d" % (s, at))
            break
        types.append(t)
        if t == 81:
            offbmi, cbbmi, offbits, cbbits = le("IIII", data, at + 48)
            if offbmi + cbbmi > s or offbits + cbbits > s:
                problems.append("stretchdibits offsets")
            cx, cy = le("ii", data, at + 40)
            dcx, dcy = le("ii", data, at + 72)
            out["dest"] = "%dx%d" % (dcx, dcy)
            image = dib_to_image(data[at + offbmi: at + offbits + cbbits])
        at += s
        count += 1
    if count != nrec:
        problems.append("nRecords %d != %d" % (nrec, count))
    if types[-1:] != [14]:
        problems.append("last record is not EOF")
    out["records"] = ",".join(map(str, types))
    out["bounds"] = "%d,%d,%d,%d" % bounds
    # Pixels per millimetre of the reference device, as dots per inch.
    out["xdpi"] = "%.2f" % (dev[0] / mm[0] * 25.4)
    out["ydpi"] = "%.2f" % (dev[1] / mm[1] * 25.4)
    out["frame_mm100"] = "%d,%d" % (frame[2] + 1, frame[3] + 1)
    out["problems"] = ";".join(problems) or "none"
    return image


def read_wmf(data, out):
    problems = []
    key, = le("I", data, 0)
    if key != 0x9AC6CDD7:
        problems.append("placeable key")
    left, top, right, bottom, inch = le("hhhhH", data, 6)
    words = le("10H", data, 0)
    check = 0
    for w in words:
        check ^= w
    if check != le("H", data, 20)[0]:
        problems.append("checksum")
    body = data[22:]
    mtype, hsize, ver, size, nobj, maxrec, npar = le("HHHIHIH", body, 0)
    if size * 2 != len(body):
        problems.append("mtSize %d words != %d bytes" % (size, len(body)))
    at, biggest, image, funcs = hsize * 2, 0, None, []
    while at < len(body):
        s, f = le("IH", body, at)
        if s < 3 or at + s * 2 > len(body):
            problems.append("record size at %d" % at)
            break
        biggest = max(biggest, s)
        funcs.append(f)
        if f == 0x0F43:
            dh, dw = le("hh", body, at + 20)
            out["dest"] = "%dx%d" % (dw, dh)
            image = dib_to_image(body[at + 28: at + s * 2])
        at += s * 2
        if f == 0:
            break
    if biggest != maxrec:
        problems.append("mtMaxRecord %d != %d" % (maxrec, biggest))
    if at != len(body):
        problems.append("data after EOF")
    out["records"] = ",".join("%04x" % f for f in funcs)
    out["bounds"] = "%d,%d,%d,%d" % (left, top, right, bottom)
    out["xdpi"] = str(inch)
    out["ydpi"] = "%.2f" % (inch * image.size[1] / (bottom - top)) if image else "0"
    out["problems"] = ";".join(problems) or "none"
    return image


def read_pcx_planar(data):
    """Planar PCX (4 planes of 1 bit, 3 planes of 8 bits) is decoded here: PIL takes the
    planes too close together when a plane's byte count is odd and padded to even."""
    xmax, ymax = le("HH", data, 8)
    w, h = xmax + 1, ymax + 1
    bpl, = le("H", data, 66)
    planes = data[65]
    pal = list(data[16:64])
    raw, at = bytearray(), 128
    need = bpl * planes * h
    while len(raw) < need and at < len(data):
        b = data[at]
        at += 1
        if b & 0xC0 == 0xC0:
            raw += bytes([data[at]]) * (b & 0x3F)
            at += 1
        else:
            raw.append(b)
    if planes == 3:
        im = Image.new("RGB", (w, h))
        px = im.load()
        for y in range(h):
            line = raw[y * bpl * 3:(y + 1) * bpl * 3]
            for x in range(w):
                px[x, y] = (line[x], line[bpl + x], line[2 * bpl + x])
        im.info["dpi"] = le("HH", data, 12)
        return im
    im = Image.new("P", (w, h))
    px = im.load()
    for y in range(h):
        line = raw[y * bpl * 4:(y + 1) * bpl * 4]
        for x in range(w):
            v = 0
            for p in range(4):
                if line[p * bpl + x // 8] & (0x80 >> (x % 8)):
                    v |= 1 << p
            px[x, y] = v
    im.putpalette(pal + [0] * (768 - len(pal)))
    im.info["dpi"] = le("HH", data, 12)
    return im


def open_any(path, out):
    data = open(path, "rb").read()
    if path.endswith(".emf"):
        return read_emf(data, out)
    if path.endswith(".wmf"):
        return read_wmf(data, out)
    if path.endswith(".pcx") and (data[65], data[3]) in ((4, 1), (3, 8)):
        return read_pcx_planar(data)
    return Image.open(path)


def info(path, ref=None, resize="none", refmode="rgb", prefix=""):
    out = {}
    im = open_any(path, out)
    out["format"] = im.format or ""
    out["mode"] = im.mode
    out["width"], out["height"] = im.size
    dpi = im.info.get("dpi")
    if dpi and "xdpi" not in out:
        out["xdpi"], out["ydpi"] = "%.2f" % dpi[0], "%.2f" % dpi[1]
    if im.mode == "P":
        out["palette"] = len(im.getpalette()) // 3
    out["compression"] = im.info.get("compression", "")
    out["pages"] = getattr(im, "n_frames", 1)
    rgb = im.convert("RGB")
    colors = rgb.getcolors(1 << 16)
    out["colors"] = len(colors) if colors else 99999
    out["gray"] = int(all(r == g == b for _, (r, g, b) in colors)) if colors else 0
    if ref:
        r = Image.open(ref).convert("RGB")
        if refmode == "gray":
            r = r.convert("L").convert("RGB")
        if r.size != rgb.size:
            method = {"box": Image.BOX, "bilinear": Image.BILINEAR}.get(resize)
            r = r.resize(rgb.size, method) if method else r
        if r.size == rgb.size:
            diff = ImageChops.difference(rgb, r)
            out["exact"] = int(diff.getbbox() is None)
            out["maxdiff"] = max(hi for lo, hi in diff.getextrema())
            # Average over 4x4 blocks: dithering keeps the local mean.
            blocks = ImageChops.difference(rgb.reduce(4), r.reduce(4)).getdata()
            n = len(blocks)
            out["blockdiff"] = "%.2f" % (sum(sum(p) for p in blocks) / (3.0 * n))
            out["blockmax"] = max(max(p) for p in blocks)
    for k, v in out.items():
        print("%s%s=%s" % (prefix, k, v))


def pages(path):
    im = Image.open(path)
    for i in range(im.n_frames):
        im.seek(i)
        rgb = im.convert("RGB")
        mid = rgb.getpixel((rgb.size[0] // 2, rgb.size[1] // 2))
        print("page%d=%s %dx%d %s %02x%02x%02x" % (i, im.mode, im.size[0], im.size[1],
              im.info.get("compression", ""), *mid))


def save_card(path, kind, w, h, dpi, bits):
    im = make_card(kind, w, h)
    if bits == 8:
        im = im.convert("P", palette=Image.ADAPTIVE, colors=256)
    elif bits == 4:
        im = im.convert("P", palette=Image.ADAPTIVE, colors=16)
    elif bits == 1:
        im = im.convert("1", dither=Image.NONE)
    im.save(path, "BMP", dpi=(dpi, dpi) if dpi else (96, 96))
    if not dpi:
        # No resolution in the header at all.
        with open(path, "r+b") as f:
            f.seek(38)
            f.write(bytes(8))


def main(argv):
    cmd = argv[1]
    if cmd == "card":
        save_card(argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]), int(argv[7]) if len(argv) > 7 else 24)
        print("ok=1")
    elif cmd == "cards":
        for i in range(2, len(argv) - 5, 6):
            a = argv[i:i + 6]
            save_card(a[0], a[1], int(a[2]), int(a[3]), int(a[4]), int(a[5]))
        print("ok=1")
    elif cmd == "info":
        info(argv[2], argv[3] if len(argv) > 3 else None, argv[4] if len(argv) > 4 else "none",
             argv[5] if len(argv) > 5 else "rgb")
    elif cmd == "batch":
        groups = argv[2:]
        for i in range(0, len(groups) - 3, 4):
            path, ref, resize, refmode = groups[i:i + 4]
            try:
                info(path, None if ref == "-" else ref, resize, refmode, "%d." % (i // 4))
            except Exception as e:  # one unreadable file must not hide the others
                print("%d.error=%s" % (i // 4, str(e).replace("\n", " ")))
    elif cmd == "pages":
        pages(argv[2])


if __name__ == "__main__":
    main(sys.argv)
