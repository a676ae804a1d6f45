#!/usr/bin/env python3
"""Lays out a small demo BBS tree for QUIL: python3 demo/make_tree.py DIR

DIR gets QUIL.CFG, the BBS's system files (MAKEWILD.DAT, FILEAREA.DAT), its
file areas, an inbound directory with a few received files and their TIC
files (one of them with a wrong password, so the run shows a refusal), and
the outbound, mail and old-files directories. Drive C: of the BBS is mapped
onto DIR/c through QUIL_DRIVE_C, so the BBS's own files can keep DOS paths.
"""
import os
import sys
import zlib

MAKEWILD_SIZE = 5379
FILEAREA_RECORD = 303


def put_text(buf, offset, text, capacity=255):
    data = text.encode("cp437")[:capacity]
    buf[offset] = len(data)
    buf[offset + 1:offset + 1 + len(data)] = data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("cp437"))


def crc_text(data):
    return "%X" % (zlib.crc32(data) & 0xFFFFFFFF)


def tic(area, name, desc, crc, origin, sender, password):
    lines = [f"Area {area}", f"Origin {origin}", f"From {sender}", f"File {name}",
             f"Desc {desc}", f"Crc {crc}", f"Path {origin} 725000000 Mon Dec 21 12:00:00 2026 GMT",
             f"Seenby {origin}", f"Pw {password}"]
    return "".join(line + "\r\n" for line in lines)


def main(root):
    root = os.path.abspath(root)
    c = os.path.join(root, "c")
    for d in ("wc30", "wc30/files/util", "wc30/files/nodelist", "wc30/db", "in", "inmail",
              "mail", "outbound", "outfiles", "oldfiles", "pass/fidonews"):
        os.makedirs(os.path.join(c, d), exist_ok=True)

    mw = bytearray(MAKEWILD_SIZE)
    put_text(mw, 6, "JOHN", 15)
    put_text(mw, 22, "SYSOP", 72)
    put_text(mw, 95, "C:\\WC30\\DB\\")
    mw[380] = 0   # single user
    mw[381] = 0
    write(os.path.join(c, "wc30/MAKEWILD.DAT"), bytes(mw))

    areas = bytearray()
    for path in ("C:\\WC30\\FILES\\UTIL\\", "C:\\WC30\\FILES\\NODELIST\\"):
        rec = bytearray(FILEAREA_RECORD)
        put_text(rec, 31, path)
        areas += rec
    write(os.path.join(c, "wc30/FILEAREA.DAT"), bytes(areas))

    cfg = f"""; QUIL demo configuration
WILDCAT      C:\\WC30\\
INFILES      C:\\IN\\
INMAIL       C:\\INMAIL\\
MAIL         C:\\MAIL\\
OUTFILES     C:\\OUTFILES\\
OLDFILES     C:\\OLDFILES\\
NEWFILESLIST C:\\WC30\\NEWFILES.LST
ORIGZONE     1
NETNODE      109/300
AKA          2:250/10
FIDO
CRC
HATCHPASSWORD HATCHME
POSTTOFROM   QUIL File Echo
POSTTOSUBJECT New files arrived

AREA C:\\WC30\\FILES\\UTIL UTILS 1
LOCAL POSTTOAREA FILEANN
109/100 SECRET *
109/300 HATCHME *&
109/200 OTHER H
2:250/1 ZONE2 C

AREA C:\\WC30\\FILES\\NODELIST NODELIST 2
LOCAL POSTTOAREA FILEANN
109/100 SECRET *
109/201 PASS2 F

AREA C:\\PASS\\FIDONEWS FIDONEWS P
109/100 SECRET *
109/202 PASS3 H
"""
    write(os.path.join(root, "QUIL.CFG"), cfg.replace("\n", "\r\n"))

    files = [
        ("UTILS", "ZIPTOOL.ZIP", "A handy archive tool, version 2", b"zip tool " * 400, "SECRET"),
        ("NODELIST", "NODELIST.Z52", "Weekly nodelist, day 352", b"nodelist " * 900, "SECRET"),
        ("FIDONEWS", "FNEWS352.ZIP", "FidoNews volume 43 number 52", b"news " * 300, "SECRET"),
        ("UTILS", "BADPASS.ZIP", "A file sent with the wrong password", b"bad " * 100, "WRONG"),
    ]
    for n, (area, name, desc, data, pw) in enumerate(files, start=1):
        write(os.path.join(c, "in", name.lower()), data)
        write(os.path.join(c, "in", f"DEMO{n:04d}.TIC"),
              tic(area, name, desc, crc_text(data), "1:109/100", "1:109/100", pw))
    print(root)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo-run")
