"""Unpacks the Windows zip as a Windows user's unpacker does, and checks what
that user would see first.

    unpack_zip.py unpack ZIP FOLDER   unpacks; fails only when the zip is unreadable
    unpack_zip.py check ZIP           what an unpacking user would hit first

Names follow the zip format's rule, as Python's zipfile reads them: UTF-8
when the entry's general-purpose flag bit 11 is set, code page 437 (the OEM
code page of an English system) when it is not. So an unmarked Cyrillic name
arrives garbled here exactly as it would on Windows. FOLDER is emptied first.
The check exits 1 naming every entry outside ASCII without the UTF-8 mark, and a
README.txt that Notepad of Windows 7 would not show: no UTF-8 byte-order
mark, or a line end other than CR LF.
"""
import shutil
import sys
import zipfile

UTF8_NAME = 0x800


def unpack(archive, folder):
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(archive) as z:
        z.extractall(folder)
    return 0


def check(archive):
    problems = []
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if not info.filename.isascii() and not info.flag_bits & UTF8_NAME:
                problems.append(f"no UTF-8 mark: {info.filename!r}")
        readme = z.read("tvshelf/README.txt")
    if not readme.startswith(b"\xef\xbb\xbf"):
        problems.append("README.txt: no UTF-8 byte-order mark")
    bare = readme.replace(b"\r\n", b"").count(b"\n")
    if bare or b"\r\n" not in readme:
        problems.append(f"README.txt: {bare} line ends without CR")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(unpack(sys.argv[2], sys.argv[3]) if sys.argv[1] == "unpack" else check(sys.argv[2]))
