"""Reading and checking velmo's output as the editing panel receives it.

`parse_document` insists on what the panel relies on: exactly one line on
standard output ending in one LF, a JSON object whose keys come in their fixed
order, one entry per requested clip in request order, and totals that agree
with the entries. `stderr_lines` splits standard error into its CR LF lines.

    doc = parse_document(out, request)      # raises AssertionError on a fault
    lines = stderr_lines(err)
"""

import json
import math

TOP_KEYS = ["clips", "sessionCount", "syncedCount", "failedCount", "seconds"]
CLIP_KEYS = ["id", "path", "device", "start", "session", "sessionStart", "duration", "status",
             "score", "hasVideo", "media", "envelope"]
REFINED_KEYS = ["group", "residual", "drift"]  # after the others, in the refined mode only
MEDIA_KEYS = ["fps", "width", "height", "audioChannels", "audioRate"]
STATUSES = {"synced", "placedByTime", "unsynced"}


def _ordered(pairs):
    return pairs  # keep members as a list so their order can be checked


def _object(pairs, keys, where):
    got = [k for k, _ in pairs]
    assert got == keys, f"{where}: keys {got}, expected {keys}"
    return dict(pairs)


def parse_document(out, request):
    assert out.endswith(b"\n") and out.count(b"\n") == 1, \
        f"standard output must be one line ending in LF: {out[:200]!r}"
    assert b"\r" not in out, "standard output carries a CR"
    assert _spaces_only_in_strings(out), "the document has spaces outside its strings"
    raw = json.loads(out.decode("utf-8"), object_pairs_hook=_ordered)
    doc = _object(raw, TOP_KEYS, "document")
    refined = (request.get("options") or {}).get("refine") is True
    keys = CLIP_KEYS + REFINED_KEYS if refined else CLIP_KEYS
    clips = []
    for i, entry in enumerate(doc["clips"]):
        clip = _object(entry, keys, f"clip {i}")
        clip["media"] = _object(clip["media"], MEDIA_KEYS, f"clip {i} media")
        clips.append(clip)
    doc["clips"] = clips
    asked = request["clips"]
    assert len(clips) == len(asked), f"{len(clips)} entries for {len(asked)} clips"
    for got, want in zip(clips, asked):
        assert (got["id"], got["path"], got["device"]) == (want["id"], want["path"], want["device"]), \
            f"entry {got['id']} is out of request order or altered"
    synced = sum(c["status"] == "synced" for c in clips)
    assert doc["syncedCount"] == synced, "syncedCount disagrees with the entries"
    assert doc["failedCount"] == len(clips) - synced, "failedCount disagrees with the entries"
    sessions = {c["session"] for c in clips}
    assert sessions == set(range(1, doc["sessionCount"] + 1)), \
        f"sessions {sorted(sessions)} for sessionCount {doc['sessionCount']}"
    assert doc["seconds"] >= 0
    for c in clips:
        assert c["status"] in STATUSES, c["status"]
        assert c["status"] == "synced" or c["score"] == 0, f"{c['id']}: score without sync"
        for key in ("start", "sessionStart", "duration", "score"):
            assert math.isfinite(c[key]), f"{c['id']}: {key} {c[key]}"
        assert all(isinstance(v, int) and -100 <= v <= 10 for v in c["envelope"]), \
            f"{c['id']}: envelope values out of range"
        if refined:
            assert isinstance(c["group"], int) and c["group"] >= 1, f"{c['id']}: group {c['group']}"
            assert c["residual"] >= 0, f"{c['id']}: residual {c['residual']}"
    for s in sessions:
        members = [c for c in clips if c["session"] == s]
        assert min(c["sessionStart"] for c in members) == 0, f"session {s} does not start at 0"
        offsets = {round(c["start"] - c["sessionStart"], 6) for c in members}
        assert len(offsets) == 1, f"session {s}: start and sessionStart disagree"
    return doc


def _spaces_only_in_strings(out):
    inside, escaped = False, False
    for byte in out:
        if inside:
            if escaped:
                escaped = False
            elif byte == 0x5C:
                escaped = True
            elif byte == 0x22:
                inside = False
        elif byte == 0x22:
            inside = True
        elif byte == 0x20:
            return False
    return True


def stderr_lines(err):
    assert err == b"" or err.endswith(b"\r\n"), f"standard error does not end in CR LF: {err[-80:]!r}"
    lines = err.decode("utf-8").split("\r\n")[:-1]
    assert all("\n" not in line and "\r" not in line for line in lines), \
        "a standard-error line is not ended by CR LF"
    return lines


def reading_lines(lines, n):
    """The reading progress lines, checked to number the clips 1 to n once each."""
    reads = [line for line in lines if line.startswith("PROGRESS Reading audio ")]
    numbers = sorted(int(line.split()[3]) for line in reads)
    assert numbers == list(range(1, n + 1)), f"reading lines numbered {numbers}"
    assert all(f" of {n}: " in line for line in reads), reads
    return reads
