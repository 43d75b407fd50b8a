"""Holds a Windows program run under Wine to Windows' rule for long names.

Windows' file functions refuse a path of 260 characters (MAX_PATH) or more,
counted in full from the drive, unless it is given as "\\\\?\\" and a full
path (or the system's long-path policy is on, which a user's machine need not
have). Wine opens such names in any form, so a program that breaks the rule
works under Wine and fails on Windows. This reads Wine's trace of the file
functions (WINEDEBUG=trace+file) and names every call that Windows would
refuse.

    long_names.py TRACE WORKING_FOLDER

WORKING_FOLDER is the program's working folder as a Unix path (Wine's drive
Z:), against which a relative name is counted. Exit status 1, with the calls
listed, when any name breaks the rule; 2 when the trace shows no file calls at
all (the trace was not on). Wine prints about 290 characters of a name, and
five for each character outside ASCII: a name it cut short below 260
characters cannot be judged and is only listed. Only ASCII names are sure to
be judged, whatever their length.
"""
import re
import sys

# The wide file functions whose names Windows holds to MAX_PATH, as Wine
# traces them, with the name (or names) as the first quoted arguments.
CALLS = {
    "CreateFileW",
    "FindFirstFileExW",
    "GetFileAttributesW",
    "GetFileAttributesExW",
    "DeleteFileW",
    "MoveFileWithProgressW",
    "CreateDirectoryW",
    "RemoveDirectoryW",
}
MAX_PATH = 260

LINE = re.compile(r":trace:file:(\w+) (.*)")
# A wide string as Wine's debugstr_w prints it; "..." after it when cut short.
STRING = re.compile(r'L"((?:[^"\\]|\\.)*)"(\.\.\.)?')
ESCAPE = re.compile(r"\\(u?[0-9a-fA-F]{4}|.)")


def unescape(text):
    def one(m):
        e = m.group(1)
        if len(e) >= 4:
            return chr(int(e[-4:], 16))
        return {"n": "\n", "r": "\r", "t": "\t"}.get(e, e)

    return ESCAPE.sub(one, text)


def main():
    trace, folder = sys.argv[1], sys.argv[2]
    cwd = "Z:" + folder.replace("/", "\\")
    calls = 0
    refused = []
    unknown = []
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = LINE.search(line)
            if not m or m.group(1) not in CALLS:
                continue
            calls += 1
            for s in STRING.finditer(m.group(2)):
                name, cut = unescape(s.group(1)), bool(s.group(2))
                if name.startswith("\\\\?\\") or name.startswith("\\\\.\\"):
                    continue
                absolute = re.match(r"[A-Za-z]:[\\/]", name) or name.startswith(("\\\\", "//"))
                full = name if absolute else cwd + "\\" + name
                if len(full) >= MAX_PATH:
                    refused.append(f"{m.group(1)}: {len(full)}{'+' if cut else ''} characters in full: {name}")
                elif cut:
                    unknown.append(f"{m.group(1)}: {name}")
    if calls == 0:
        print(f"no file calls in {trace}: was trace+file on?", file=sys.stderr)
        return 2
    for r in refused:
        print("Windows would refuse " + r, file=sys.stderr)
    for u in unknown:
        print("not judged, cut short in the trace: " + u, file=sys.stderr)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
