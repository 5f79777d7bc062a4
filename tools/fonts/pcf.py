"""Reads bitmap glyphs from an X11 PCF font (gzip-compressed or not)."""
import gzip
import struct

PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BYTE_MSB = 1 << 2
PCF_BIT_MSB = 1 << 3
PCF_COMPRESSED_METRICS = 0x100


class Glyph:
    def __init__(self, lsb, rsb, width, ascent, descent):
        self.lsb, self.rsb, self.width = lsb, rsb, width
        self.ascent, self.descent = ascent, descent
        self.rows = []  # each row a list of 0/1 for columns lsb..rsb-1


class PcfFont:
    def __init__(self, path):
        data = open(path, "rb").read()
        if data[:2] == b"\x1f\x8b":
            data = gzip.decompress(data)
        if data[:4] != b"\x01fcp":
            raise ValueError(path + ": not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            tables[kind] = (fmt, offset)
        self.data = data
        metrics = self._metrics(*tables[PCF_METRICS])
        self._bitmaps(metrics, *tables[PCF_BITMAPS])
        self.glyphs = metrics
        self.encoding = self._encodings(*tables[PCF_BDF_ENCODINGS])

    def _reader(self, offset):
        (fmt,) = struct.unpack_from("<i", self.data, offset)
        order = ">" if fmt & PCF_BYTE_MSB else "<"
        return fmt, order

    def _metrics(self, _fmt, offset):
        fmt, order = self._reader(offset)
        glyphs = []
        if fmt & PCF_COMPRESSED_METRICS:
            (n,) = struct.unpack_from(order + "h", self.data, offset + 4)
            for i in range(n):
                b = self.data[offset + 6 + 5 * i: offset + 11 + 5 * i]
                glyphs.append(Glyph(*[v - 0x80 for v in b]))
        else:
            (n,) = struct.unpack_from(order + "i", self.data, offset + 4)
            for i in range(n):
                v = struct.unpack_from(order + "hhhhhH", self.data, offset + 8 + 12 * i)
                glyphs.append(Glyph(*v[:5]))
        return glyphs

    def _bitmaps(self, glyphs, _fmt, offset):
        fmt, order = self._reader(offset)
        if not fmt & PCF_BIT_MSB:
            raise ValueError("only fonts with the leftmost pixel in bit 7 are handled")
        pad = 1 << (fmt & 3)
        (n,) = struct.unpack_from(order + "i", self.data, offset + 4)
        offsets = struct.unpack_from(order + "%di" % n, self.data, offset + 8)
        base = offset + 8 + 4 * n + 16
        for g, start in zip(glyphs, offsets):
            width = g.rsb - g.lsb
            stride = ((width + 7) // 8 + pad - 1) // pad * pad
            pos = base + start
            for _ in range(g.ascent + g.descent):
                row = self.data[pos: pos + stride]
                g.rows.append([(row[x // 8] >> (7 - x % 8)) & 1 for x in range(width)])
                pos += stride

    def _encodings(self, _fmt, offset):
        fmt, order = self._reader(offset)
        min2, max2, min1, max1, _default = struct.unpack_from(order + "hhhhh", self.data, offset + 4)
        per_row = max2 - min2 + 1
        n = per_row * (max1 - min1 + 1)
        indices = struct.unpack_from(order + "%dH" % n, self.data, offset + 14)
        table = {}
        for i, index in enumerate(indices):
            if index != 0xFFFF:
                table[((min1 + i // per_row) << 8) | (min2 + i % per_row)] = index
        return table

    def glyph(self, codepoint):
        index = self.encoding.get(codepoint)
        return None if index is None else self.glyphs[index]

    def cell(self, codepoint, width, height, ascent):
        """The glyph as `height` rows of `width`-bit integers (bit width-1 leftmost),
        baseline `ascent` rows from the top; None if the font lacks it."""
        g = self.glyph(codepoint)
        if g is None:
            return None
        rows = [0] * height
        top = ascent - g.ascent
        for y, bits in enumerate(g.rows):
            if not 0 <= top + y < height:
                continue
            for x, bit in enumerate(bits):
                col = g.lsb + x
                if bit and 0 <= col < width:
                    rows[top + y] |= 1 << (width - 1 - col)
        return rows
