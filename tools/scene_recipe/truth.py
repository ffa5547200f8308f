"""What a sync must find: each clip's true start and what it shares with
the clips of other devices, from the rooms' activity and the clips' true
spans; and the request velmo reads."""

import numpy as np

from .dsp import FRAME, FS

MIN_SHARE = 3.0  # seconds of sound that place a clip
MIN_LENGTH = 2.5  # seconds: shorter clips are left unsynced


def shared_seconds(cum, a, b):
    """Seconds of active frames between session times a and b, from the
    mask's running count (cum[k] = active frames before frame k)."""
    fps = FS / FRAME
    lo = int(np.clip(np.ceil(a * fps), 0, len(cum) - 1))
    hi = int(np.clip(np.floor(b * fps), 0, len(cum) - 1))
    return max(0, int(cum[hi] - cum[lo])) / fps


def running(mask):
    return np.concatenate([[0], np.cumsum(mask)]) if mask is not None else np.zeros(1)


def fill_shares(clips, masks):
    """clips: dicts with device, session, room, muted, and their span in
    session time (_a, _b); masks: (session, room) -> (full, distinct)."""
    cums = {k: (running(f), running(d)) for k, (f, d) in masks.items()}
    for c in clips:
        c["shares"], c["distinctShares"] = {}, {}
    for i, ci in enumerate(clips):
        for cj in clips[i + 1:]:
            if ci["device"] == cj["device"] or ci["_where"] != cj["_where"]:
                continue
            a, b = max(ci["_a"], cj["_a"]), min(ci["_b"], cj["_b"])
            if b <= a:
                continue
            full, distinct = cums[ci["_where"]]
            if ci["muted"] or cj["muted"]:
                s = d = 0.0
            else:
                s, d = shared_seconds(full, a, b), shared_seconds(distinct, a, b)
            for x, y in ((ci, cj), (cj, ci)):
                x["shares"][y["id"]] = round(s, 2)
                x["distinctShares"][y["id"]] = round(d, 2)
    for c in clips:
        best = max(c["distinctShares"].values(), default=0.0)
        ok = not c["muted"] and c["duration"] >= MIN_LENGTH and best >= MIN_SHARE
        c["expectedStatus"] = "synced" if ok else "notSynced"


def public(clips):
    """The truth's clips without the working fields."""
    return [{k: v for k, v in c.items() if not k.startswith("_")} for c in clips]


def request(clips):
    return {"clips": [{"id": c["id"], "path": c["path"], "device": c["device"]} for c in clips]}
