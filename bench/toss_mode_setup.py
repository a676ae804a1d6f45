#!/usr/bin/env python3
"""Set-up and check of a run copy for the BINKLEY / FIDO pair of toss_table.py.

usage: toss_mode_setup.py KIT_DIR ROOT --mode BINKLEY|FIDO     prepare the copy ROOT
       toss_mode_setup.py KIT_DIR ROOT --verify --mode FIDO    check it after the run

KIT_DIR is the shared benchmark kit (quil_setup.py).  The copy is prepared
exactly as the kit prepares it (quil_setup.setup); then the outbound mode line
becomes MODE, and FIDO gets a MAIL directory (mail/ in the copy).
A FIDO file attach's subject holds the file's path and the control file's path
in 71 characters.  QUIL writes host paths there, and the copy's paths are long
(/dev/shm/qb/f.XXXXXXXX/fileareas/bench.a001/B0000001.ZIP alone is 55), so the
two never fit together and each target gets two messages, one per path.
--verify runs the kit's database check and, for FIDO, counts the *.msg files
in mail/: one or two per TIC written; prints one JSON line as harness.py wants.
"""
import argparse
import json
import os
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kit")
    p.add_argument("root")
    p.add_argument("--mode", choices=("BINKLEY", "FIDO"), required=True)
    p.add_argument("--verify", action="store_true")
    a = p.parse_args()
    sys.path.insert(0, os.path.abspath(a.kit))
    import quil_setup  # noqa: E402  (the kit's module; it finds wctools itself)
    root = os.path.abspath(a.root)
    if a.verify:
        v = quil_setup.verify(root)
        if a.mode == "FIDO":
            m = quil_setup.load_manifest(root)
            mail = os.path.join(root, "mail")
            msgs = sum(1 for n in os.listdir(mail) if n.lower().endswith(".msg"))
            targets = m["expected"]["tics_written"]
            v["msgs"] = msgs
            v["msgs_per_target"] = msgs / max(targets, 1)
            v["ok"] = bool(v["ok"] and msgs in (targets, 2 * targets))
            v["summary"] += ", %d attach messages for %d targets" % (msgs, targets)
        print(json.dumps(v, sort_keys=True))
        return 0 if v["ok"] else 1
    quil_setup.setup(root)
    cfg_path = os.path.join(root, "QUIL.CFG")
    with open(cfg_path, "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")
    out = []
    for line in lines:
        if line.strip().upper() in ("BINKLEY", "FIDO"):
            out.append(a.mode)
            if a.mode == "FIDO":
                out.append("MAIL " + quil_setup.d(root, "mail"))
        else:
            out.append(line)
    os.makedirs(os.path.join(root, "mail"), exist_ok=True)
    with open(cfg_path, "wb") as f:
        f.write("\r\n".join(out).encode("ascii"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
