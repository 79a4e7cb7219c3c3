#!/usr/bin/env python3
"""Packs square PNG icons into one Windows .ico file, each PNG stored as it is.

Windows Vista and later read PNG images inside an .ico at any size, so the icon set in
res/icons goes into the program's resources without being converted.

Usage: pack-ico.py OUTPUT.ico INPUT.png...
"""

import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The largest side an .ico entry can name: 256 is written as 0.
MAX_SIDE = 256


def png_size(data, name):
    """The width and height from a PNG's header chunk, which always comes first."""
    if len(data) < 24 or not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        sys.exit(f"{name}: not a PNG file")
    return struct.unpack(">II", data[16:24])


def pack(images):
    """The .ico bytes for (width, height, png bytes) entries, smallest first."""
    images = sorted(images, key=lambda image: image[0])
    header = struct.pack("<HHH", 0, 1, len(images))
    directory = b""
    offset = len(header) + 16 * len(images)
    for width, height, data in images:
        # Width, height (0 for 256), no palette, reserved, one plane, 32 bits a pixel.
        directory += struct.pack("<BBBBHHII", width % MAX_SIDE, height % MAX_SIDE, 0, 0, 1, 32,
                                 len(data), offset)
        offset += len(data)
    return header + directory + b"".join(data for _, _, data in images)


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: pack-ico.py OUTPUT.ico INPUT.png...")
    images = []
    for name in argv[2:]:
        with open(name, "rb") as file:
            data = file.read()
        width, height = png_size(data, name)
        if width != height or not 1 <= width <= MAX_SIDE:
            sys.exit(f"{name}: an icon is square and at most {MAX_SIDE} pixels, not {width}x{height}")
        if any(width == other for other, _, _ in images):
            sys.exit(f"{name}: a second {width}x{width} image")
        images.append((width, height, data))
    with open(argv[1], "wb") as file:
        file.write(pack(images))


if __name__ == "__main__":
    main(sys.argv)
