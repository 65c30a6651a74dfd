#!/usr/bin/env python3
"""Inputs of bench/compare: the payloads, and per payload and compression the
setupkit project, the NSIS script and the floor program's archive.

    compare_payloads.py WORK PAYLOAD[,PAYLOAD...] COMPRESSION[,COMPRESSION...]

Compressions: zlib, bzip2, lzma (each file on its own), lzma-solid (setupkit:
solid blocks of the default size; NSIS: SetCompressor /SOLID lzma).

Payloads (WORK/payload/<name>, made once and kept while their stamp matches):
  P1   Windows DLLs of the Wine install, sorted by name, until about 150 MB
  P2   10,000 text files of 3-5 KB in 100 folders
  P3   one 256 MiB file: random bytes, repetitive text, zeros, DLL pieces
  one  one small text file

Per payload and compression, WORK/pkg/<payload>-<compression>/:
  project.toml  setupkit project: every file of the payload, folders kept
  bench.nsi     NSIS script: the same files, an uninstaller, a registration
  floor.arc     every file packed on its own as mksetup packs it (zlib level
                9 / bzip2 blocks of 900 KB), behind a plain index; zlib and
                bzip2 only

Everything is seeded: the same inputs on every run and every machine with
the same Wine package.
"""
import bz2
import multiprocessing
import os
import random
import shutil
import struct
import sys
import zlib

DLL_DIR = "/usr/lib/i386-linux-gnu/wine/i386-windows"
P1_BYTES = 150 * 1000 * 1000
P2_FILES, P2_FOLDERS = 10000, 100
P3_BYTES = 256 * 1024 * 1024
STAMP_VERSION = "1"

# The names installed by setupkit and by NSIS; bench/compare looks them up.
SK_PRODUCT = "SkBench"
NSIS_PRODUCT = "NsisBench"
SK_UNINSTALLER = "uninst.exe"
NSIS_UNINSTALLER = "nsis-uninstall.exe"


def dll_files():
    names = sorted(n for n in os.listdir(DLL_DIR) if os.path.isfile(os.path.join(DLL_DIR, n)))
    return [os.path.join(DLL_DIR, n) for n in names]


def make_p1(out):
    total = 0
    for path in dll_files():
        if total >= P1_BYTES:
            break
        shutil.copyfile(path, os.path.join(out, os.path.basename(path)))
        total += os.path.getsize(path)


WORDS = ("the of and to in is for that on with as was by it from at are this be an "
         "or which not have has setup install file folder package program window "
         "registry value key system library version product user update copy data "
         "stream record entry page option shortcut folder drive network service "
         "printer font driver module resource string table index offset checksum "
         "compression archive block header section volume sector cluster").split()


def make_p2(out):
    rng = random.Random(2)
    for f in range(P2_FOLDERS):
        os.mkdir(os.path.join(out, "folder%02d" % f))
    for i in range(P2_FILES):
        size = rng.randint(3000, 5000)
        words = rng.choices(WORDS, k=size // 4)
        lines, line = [], []
        for n, w in enumerate(words):
            line.append(w)
            if len(line) >= 12 or n == len(words) - 1:
                lines.append(" ".join(line))
                line = []
        text = ("File %d.\r\n" % i + "\r\n".join(lines) + "\r\n").encode("ascii")
        text = (text * 2)[:size]
        with open(os.path.join(out, "folder%02d" % (i % P2_FOLDERS), "file%05d.txt" % i), "wb") as fh:
            fh.write(text)


def make_p3(out):
    rng = random.Random(3)
    dlls = [p for p in dll_files() if os.path.getsize(p) >= 1 << 20]
    left = P3_BYTES
    with open(os.path.join(out, "mixed.bin"), "wb") as fh:
        while left:
            n = min(left, rng.randint(64 << 10, 4 << 20))
            kind = rng.randrange(4)
            if kind == 0:
                piece = rng.randbytes(n)
            elif kind == 1:
                line = ("record %08d value=%d name=item%d ok\r\n"
                        % (rng.randrange(10 ** 8), rng.randrange(1000), rng.randrange(100))).encode()
                piece = (line * (n // len(line) + 1))[:n]
            elif kind == 2:
                piece = bytes(n)
            else:
                path = rng.choice(dlls)
                size = os.path.getsize(path)
                n = min(n, size)
                start = rng.randrange(size - n + 1)
                with open(path, "rb") as d:
                    d.seek(start)
                    piece = d.read(n)
            fh.write(piece)
            left -= len(piece)


def make_one(out):
    with open(os.path.join(out, "readme.txt"), "wb") as fh:
        fh.write(b"One small file: the fixed cost of an installer.\r\n" * 20)


MAKERS = {"P1": make_p1, "P2": make_p2, "P3": make_p3, "one": make_one}


def payload(work, name):
    """Makes WORK/payload/NAME unless its stamp says it is there; returns its path."""
    out = os.path.join(work, "payload", name)
    stamp = os.path.join(work, "payload", name + ".stamp")
    want = STAMP_VERSION + " " + name + "\n"
    if os.path.exists(stamp) and open(stamp).read() == want and os.path.isdir(out):
        return out
    print("  making payload %s" % name, flush=True)
    shutil.rmtree(out, ignore_errors=True)
    for c in ("zlib", "bzip2"):
        shutil.rmtree(os.path.join(work, "pkg", name + "-" + c), ignore_errors=True)
    os.makedirs(out)
    MAKERS[name](out)
    with open(stamp, "w") as fh:
        fh.write(want)
    return out


def files_of(root):
    """Relative '/'-separated paths of every file below root, sorted."""
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for f in filenames:
            found.append(os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/"))
    return sorted(found)


def toml_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_project(path, root, compression):
    # The source pattern keeps the folders below the payload's root.
    with open(path, "w") as fh:
        fh.write("[product]\n")
        fh.write("name = %s\n" % toml_string(SK_PRODUCT))
        fh.write("folder = %s\n\n" % toml_string("#Program Files#\\" + SK_PRODUCT))
        # "lzma-solid": LZMA in solid blocks (of the default size).
        fh.write("[package]\ncompression = %s\n" % toml_string(compression.split("-")[0]))
        fh.write("solid = true\n\n" if compression.endswith("-solid") else "\n")
        fh.write("[[files]]\nsource = %s\n" % toml_string(root + "/**/*"))


def write_nsis(path, root, compression):
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + NSIS_PRODUCT
    lines = [
        "Unicode true",
        # Each file packed on its own, or with "-solid" all in one stream.
        "SetCompressor %s%s" % ("/SOLID " if compression.endswith("-solid") else "",
                                compression.split("-")[0]),
        'Name "%s"' % NSIS_PRODUCT,
        'OutFile "setup-nsis.exe"',
        'InstallDir "$PROGRAMFILES\\%s"' % NSIS_PRODUCT,
        "RequestExecutionLevel admin",
        "Page directory",
        "Page instfiles",
        "UninstPage uninstConfirm",
        "UninstPage instfiles",
        'Section "Files"',
    ]
    current = None
    for rel in files_of(root):
        folder = os.path.dirname(rel)
        if folder != current:
            sub = "\\" + folder.replace("/", "\\") if folder else ""
            lines.append('  SetOutPath "$INSTDIR%s"' % sub)
            current = folder
        lines.append('  File "%s"' % os.path.join(root, rel))
    lines += [
        '  WriteUninstaller "$INSTDIR\\%s"' % NSIS_UNINSTALLER,
        '  WriteRegStr HKLM "%s" "DisplayName" "%s"' % (key, NSIS_PRODUCT),
        '  WriteRegStr HKLM "%s" "UninstallString" \'"$INSTDIR\\%s"\'' % (key, NSIS_UNINSTALLER),
        "SectionEnd",
        'Section "Uninstall"',
        '  RMDir /r "$INSTDIR"',
        '  DeleteRegKey HKLM "%s"' % key,
        "SectionEnd",
    ]
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def pack(job):
    path, compression = job
    with open(path, "rb") as fh:
        data = fh.read()
    if compression == "zlib":
        packed = zlib.compress(data, 9)
    else:
        packed = bz2.compress(data, 9)
    return len(data), packed


def write_floor_archive(path, root, compression):
    # "FLOORARC", u32 method (1 zlib, 2 bzip2), u32 count; per item u16 name
    # length, the name ('\' separated), u32 size, u32 packed size; then the
    # packed items in the same order. Little-endian.
    names = files_of(root)
    jobs = [(os.path.join(root, n), compression) for n in names]
    with multiprocessing.Pool(os.cpu_count() or 1) as pool:
        packed = pool.map(pack, jobs, chunksize=16)
    tmp = path + ".tmp"
    with open(tmp, "wb") as fh:
        fh.write(b"FLOORARC" + struct.pack("<II", 1 if compression == "zlib" else 2, len(names)))
        for name, (size, data) in zip(names, packed):
            wname = name.replace("/", "\\").encode("ascii")
            fh.write(struct.pack("<H", len(wname)) + wname + struct.pack("<II", size, len(data)))
        for _, data in packed:
            fh.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    work = os.path.abspath(sys.argv[1])
    for name in sys.argv[2].split(","):
        root = payload(work, name)
        for compression in sys.argv[3].split(","):
            out = os.path.join(work, "pkg", name + "-" + compression)
            os.makedirs(out, exist_ok=True)
            write_project(os.path.join(out, "project.toml"), root, compression)
            write_nsis(os.path.join(out, "bench.nsi"), root, compression)
            arc = os.path.join(out, "floor.arc")
            # The floor unpacks zlib and bzip2 items only.
            if compression in ("zlib", "bzip2") and not os.path.exists(arc):
                print("  packing the floor archive of %s-%s" % (name, compression), flush=True)
                write_floor_archive(arc, root, compression)


if __name__ == "__main__":
    main()
