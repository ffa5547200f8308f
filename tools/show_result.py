#!/usr/bin/python3
"""Prints a sync result as a table a person can read.

One row per clip in request order: clip, device, status, session, start on
the timeline, start within its session, best match score. Given the truth
file of a generated shoot, adds how far each synced clip's placement is from
where it really was, relative to the first synced clip of its session.

    tools/show_result.py result.json
    tools/show_result.py result.json --truth build/demo-shoot/truth.json
"""

import argparse
import json
import sys


def clock(seconds):
    sign = "-" if seconds < 0 else ""
    seconds = abs(seconds)
    h, rest = divmod(seconds, 3600.0)
    m, s = divmod(rest, 60.0)
    return f"{sign}{int(h)}:{int(m):02d}:{s:06.3f}"


def truth_errors(clips, truth):
    """Milliseconds between each synced clip's placement and its true start,
    both taken relative to the first synced clip of the same session."""
    # by path: ids differ between a written request and `velmo align`'s own
    true_start = {t["path"]: t["trueStart"] for t in truth["clips"]}
    errors, anchors = {}, {}
    for i, c in enumerate(clips):
        if c["status"] != "synced" or c["path"] not in true_start:
            continue
        ref = anchors.setdefault(c["session"], i)
        placed = c["start"] - clips[ref]["start"]
        real = true_start[c["path"]] - true_start[clips[ref]["path"]]
        errors[i] = (placed - real) * 1000.0
    return errors


def render(result, truth=None):
    clips = result["clips"]
    errors = truth_errors(clips, truth) if truth else {}
    head = ["clip", "device", "status", "session", "start", "in session", "score"]
    if truth:
        head.append("vs truth")
    rows = []
    for i, c in enumerate(clips):
        row = [c["id"], c["device"], c["status"], str(c["session"]), clock(c["start"]),
               clock(c["sessionStart"]), f"{c['score']:.1f}" if c["status"] == "synced" else "-"]
        if truth:
            row.append(f"{errors[i]:+.2f} ms" if i in errors else "-")
        rows.append(row)
    widths = [max(len(r[k]) for r in rows + [head]) for k in range(len(head))]
    lines = ["  ".join(h.ljust(w) for h, w in zip(head, widths)),
             "  ".join("-" * w for w in widths)]
    lines += ["  ".join(v.ljust(w) for v, w in zip(r, widths)) for r in rows]
    lines.append("")
    lines.append(f"{len(clips)} clips, {result['sessionCount']} session(s), "
                 f"{result['syncedCount']} synced, {result['failedCount']} not synced, "
                 f"{result['seconds']:.2f} s")
    return "\n".join(lines)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("result", help="the result document written by velmo sync --stdin")
    p.add_argument("--truth", help="truth.json of a generated shoot")
    args = p.parse_args(argv)
    with open(args.result) as f:
        result = json.load(f)
    truth = None
    if args.truth:
        with open(args.truth) as f:
            truth = json.load(f)
    print(render(result, truth))
    return 0


if __name__ == "__main__":
    sys.exit(main())
