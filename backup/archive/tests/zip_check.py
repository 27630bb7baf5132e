"""Checks a ZIP archive the way an extractor that trusts local headers sees it, and reads every
member through Python's reader, whose CRC check covers every byte (and which inflates several times
faster than the unzip tool). Prints one line per member: name and size. Exit code 1 on any fault.

usage: zip_check.py ARCHIVE
"""
import struct
import sys
import zipfile

LIMIT = 0xFFFFFFFF


def local_sizes(f, info):
    """The compressed and uncompressed sizes that the member's local header gives."""
    f.seek(info.header_offset)
    header = f.read(30)
    sig, _, _, _, _, _, _, comp, size, name_len, extra_len = struct.unpack("<IHHHHHIIIHH", header)
    assert sig == 0x04034B50, "no local header"
    f.seek(name_len, 1)
    extra = f.read(extra_len)
    if LIMIT in (comp, size):
        pos = 0
        while pos + 4 <= len(extra):
            tag, length = struct.unpack_from("<HH", extra, pos)
            if tag == 1:
                fields = iter(struct.unpack_from("<%dQ" % (length // 8), extra, pos + 4))
                if size == LIMIT:
                    size = next(fields)
                if comp == LIMIT:
                    comp = next(fields)
                break
            pos += 4 + length
        else:
            raise AssertionError("64-bit sizes announced, no zip64 field")
    return comp, size


def main():
    with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], "rb") as raw:
        for info in z.infolist():
            comp, size = local_sizes(raw, info)
            if (comp, size) != (info.compress_size, info.file_size):
                print("%s: local header sizes %d/%d, central %d/%d"
                      % (info.filename, comp, size, info.compress_size, info.file_size))
                return 1
            count = 0
            with z.open(info) as member:
                while block := member.read(1 << 24):
                    count += len(block)
            if count != info.file_size:
                print("%s: read %d bytes of %d" % (info.filename, count, info.file_size))
                return 1
            print(info.filename, info.file_size)
    return 0


if __name__ == "__main__":
    sys.exit(main())
