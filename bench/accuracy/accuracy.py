"""Accuracy sweep: both sync modes on randomly drawn shoots, against the truth.

For each seed FIRST..LAST, makes the random shoot (tools/make_shoot.py
--preset random; kept in the work folder under a hash of the generator, so a
shoot is made once while the generator is unchanged; the next seeds are made
while velmo runs), runs `velmo sync --stdin` in the default mode and with the
request option "refine", one run at a time, and compares each result with
the shoot's truth. With --recipe scene the shoots come from another recipe,
tools/make_scene.py (other rooms, voices, music and noise, nothing shared
with make_shoot.py): each seed of each of its kinds, or of --kinds.

  expected     clips the truth says must be synced, and how many of them are
               (and are not false joins)
  false joins  clips synced by sound wrongly: synced though the truth says
               not (under 2 s, silent, sharing nothing), in a group with
               no chain of shared sound to most of it, or more than 50 ms
               from where the rest of their group puts them (the median of
               its clips' distances from the truth)
  pair error   over judged pairs (both synced, one session, sharing at least
               10 s of audible sound, neither a false join): |(start_i - start_j) - (true_i -
               true_j)| (a plain MP3's true start taken its decoder lead
               earlier, a distant microphone's the time the sound takes
               to reach it), worst and median in ms, and the fraction within 1 ms
               and 5 ms; a group is read on the clock of the clip that makes
               its worst pair least, as its timeline keeps one clip's time;
               a pair put into different sessions counts as split
  drift error  of each clip the result applies a rate to: |(drift_i -
               drift_j) - (true_i - true_j)| in ppm against the clip j of its
               group that makes it least (the group's clock), the worst

Groups: the refined mode states each clip's group; in the default mode they
are read from the debug log's join lines (VELMO_DEBUG). Then the seeds where
the refined mode is worse than the default: more false joins, fewer expected
clips synced, more split pairs, a worst pair error above the default's plus
0.1 ms over the pairs both modes judged, or a failed run. A failed run is
reported with its seed and the sweep goes on.

    bench_accuracy 1 20                      (the wrapper CMake writes into build/bench/accuracy)
    accuracy.py --velmo build/engine/velmo --source . --work build/bench/accuracy 1 20 --json out.json
    accuracy.py ... 3 12 --recipe scene --kinds loops,far-camera
"""

import argparse
import concurrent.futures
import glob
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from generator_hash import generator_hash  # noqa: E402

MODES = ("default", "refine")
OFF_LIMIT = 0.050  # seconds: a clip further off than this from its group was joined wrongly
JUDGED_SHARE = 10.0  # seconds of shared sound that make a pair's offset certain
WORSE_MARGIN = 0.1  # ms the refined mode's worst pair error may exceed the default's
AHEAD = 2  # shoots made at once, ahead of the one velmo runs on


# Per recipe: its generator under tools/ and the work folder's subfolder for its shoots.
RECIPES = {"random": ("make_shoot", "shoots"), "scene": ("make_scene", "scenes"),
           "recorded": ("make_recorded_shoot", "recorded")}


def shoot_command(source, recipe, seed, kind):
    """The command that makes one shoot, less its --out DIR."""
    generator = os.path.join(source, "tools", RECIPES[recipe][0] + ".py")
    if recipe == "random":
        return [sys.executable, generator, "--preset", "random", "--seed", str(seed), "--no-probe", "--quiet"]
    if recipe == "recorded":
        return [sys.executable, generator, "--seed", str(seed)]
    return [sys.executable, generator, "--kind", kind, "--seed", str(seed), "--quiet"]


def scene_kinds(source):
    """The kinds of shoot tools/make_scene.py makes."""
    return subprocess.run([sys.executable, os.path.join(source, "tools", "make_scene.py"), "--list-kinds"],
                          check=True, capture_output=True, text=True).stdout.split()


def make_shoot(command, folder):
    """Makes one shoot into folder unless it is there; returns the seconds it
    took (0 when it was there)."""
    done = os.path.join(folder, "complete")
    if os.path.exists(done):
        return 0.0
    t0 = time.monotonic()
    shutil.rmtree(folder, ignore_errors=True)  # what an interrupted run left
    subprocess.run(command + ["--out", folder], check=True)
    open(done, "w").close()
    return time.monotonic() - t0


def run_velmo(velmo, request, mode):
    """The result document (when velmo failed, its exit code and last lines
    of standard error as "failed" and "log"), the join lines of the debug
    log, and the run's wall and processor seconds."""
    if mode == "refine":
        request = dict(request, options={**request.get("options", {}), "refine": True})
    env = dict(os.environ, VELMO_DEBUG="1")
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        t0 = time.monotonic()
        proc = subprocess.Popen([velmo, "sync", "--stdin"], stdin=subprocess.PIPE, stdout=out, stderr=err,
                                env=env)
        proc.stdin.write(json.dumps(request).encode())
        proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
        wall, cpu = time.monotonic() - t0, usage.ru_utime + usage.ru_stime
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        document, log = out.read(), err.read().decode(errors="replace")
    if proc.returncode != 0:
        return {"failed": proc.returncode, "log": log.splitlines()[-3:]}, [], wall, cpu
    joins = []
    for line in log.splitlines():
        if line.startswith("join: "):
            pair = line[len("join: "):].rsplit(" score ", 1)[0]
            joins.append(tuple(pair.split(" <-> ", 1)))
    return json.loads(document), joins, wall, cpu


def groups_of(result, joins):
    """Group key per synced clip id."""
    clips = result["clips"]
    if clips and "group" in clips[0]:
        return {c["id"]: c["group"] for c in clips if c["status"] == "synced"}
    parent = {c["id"]: c["id"] for c in clips}

    def root(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    for a, b in joins:
        parent[root(b)] = root(a)
    return {c["id"]: root(c["id"]) for c in clips if c["status"] == "synced"}


def components(members, truth):
    """The members split by chains of shared sound, largest first."""
    left, parts = set(members), []
    while left:
        frontier, part = [min(left)], set()
        while frontier:
            x = frontier.pop()
            if x in part:
                continue
            part.add(x)
            frontier += [y for y in truth[x].get("shares", {}) if y in left and y not in part]
        left -= part
        parts.append(sorted(part))
    parts.sort(key=lambda p: (-len(p), p))
    return parts


def placed_start(t):
    """Where a sync must place a clip's first decoded sample on the truth's
    timeline: a plain MP3's decoder lead comes before its true start, and so
    does the time the sound takes to reach a distant microphone."""
    return t["trueStart"] - t.get("decoderLead", 0.0) - t.get("acousticDelay", 0.0)


def pair_error(a, b, rate, clips, truth):
    """ms between where the result puts two clips' first samples and where
    they are, on a timeline whose second lasts 1 + rate true seconds (the
    truth's drift is how slow a clock runs)."""
    placed = (clips[a]["start"] - clips[b]["start"]) * (1.0 + rate)
    return abs(placed - (placed_start(truth[a]) - placed_start(truth[b]))) * 1000.0


def group_errors(pairs, members, clips, truth):
    """The pair errors of one group, on its timeline's clock. A group's
    timeline keeps one of its clips' clocks, whose true rate is a clip's
    true drift less the drift the result gives it; the clock of the clip
    that makes the group's worst pair least is taken, so a result is not
    charged for keeping time by a device that drifts. Pairs between groups
    are read in true seconds."""
    rates = sorted({(truth[i]["drift"] - clips[i].get("drift", 0.0)) * 1e-6 for i in members}) or [0.0]
    return min(([pair_error(a, b, r, clips, truth) for a, b in pairs] for r in rates),
               key=lambda e: max(e, default=0.0))


def drift_error(i, others, clips, truth):
    """ppm between the rate the result applies to clip i and its true rate
    against the group's clock. The clock is a clip of the group (the result
    does not say which), so the rate is compared with each other clip and
    the nearest counts."""
    return min(abs((clips[i]["drift"] - clips[j].get("drift", 0.0)) - (truth[i]["drift"] - truth[j]["drift"]))
               for j in others)


def judge(result, joins, truth):
    """The numbers of one mode on one seed."""
    clips = {c["id"]: c for c in result["clips"]}
    group = groups_of(result, joins)
    synced = set(group)
    expected = [i for i, t in truth.items() if t["expectedStatus"] == "synced"]
    false = {i for i in synced if truth[i]["expectedStatus"] == "notSynced"}
    members = {}
    for i, g in group.items():
        members.setdefault(g, []).append(i)
    for ids in members.values():
        parts = components(ids, truth)
        for part in parts[1:]:
            false.update(part)
        # where the group puts the truth's origin, by most of its clips
        off = {i: clips[i]["start"] - placed_start(truth[i]) for i in parts[0]}
        offset = statistics.median_low(off.values())
        false.update(i for i in parts[0] if abs(off[i] - offset) > OFF_LIMIT)
    errors, splits, drift_errors, by_pair = [], 0, [], {}
    ids = sorted(synced)
    judged_pairs = {}
    for k, a in enumerate(ids):
        for b in ids[k + 1:]:
            ta, tb = truth[a], truth[b]
            ca, cb = clips[a], clips[b]
            if ta["shares"].get(b, 0.0) < JUDGED_SHARE or ta["expectedSession"] != tb["expectedSession"]:
                continue
            # a clip joined wrongly counts as a false join, not as a pair error
            if a in false or b in false:
                continue
            if ca["session"] != cb["session"]:
                splits += 1
                continue
            judged_pairs.setdefault(group[a] if group[a] == group[b] else None, []).append((a, b))
    for i in ids:
        if clips[i].get("drift", 0.0):
            drift_errors.append(drift_error(i, [j for j in ids if group[j] == group[i] and j != i], clips, truth))
    for g, pairs in judged_pairs.items():
        group_pair_errors = group_errors(pairs, [i for i in ids if group[i] == g] if g is not None else [],
                                         clips, truth)
        errors += group_pair_errors
        by_pair.update({f"{a} {b}": e for (a, b), e in zip(pairs, group_pair_errors)})
    judged = len(errors) + splits
    return {
        "clips": len(truth),
        "expected": len(expected),
        "expectedSynced": sum(1 for i in expected if i in synced and i not in false),
        "synced": len(synced),
        "falseJoins": len(false),
        "falseClips": sorted(false),
        "judgedPairs": judged,
        "splitPairs": splits,
        "pairErrorsMs": [round(e, 4) for e in errors],
        "pairErrorsById": {k: round(e, 4) for k, e in by_pair.items()},
        "worstMs": max(errors, default=0.0),
        "medianMs": statistics.median(errors) if errors else 0.0,
        "within1ms": sum(1 for e in errors if e <= 1.0),
        "within5ms": sum(1 for e in errors if e <= 5.0),
        "worstDriftPpm": max(drift_errors, default=0.0),
        "ratedClips": len(drift_errors),
    }


def worse(refined, default):
    """Why the refined mode did worse on a seed, or an empty list."""
    if "failed" in refined or "failed" in default:
        return ["the refined run failed"] if "failed" not in default else []
    why = []
    if refined["falseJoins"] > default["falseJoins"]:
        why.append(f"false joins {default['falseJoins']} -> {refined['falseJoins']}")
    if refined["expectedSynced"] < default["expectedSynced"]:
        why.append(f"expected synced {default['expectedSynced']} -> {refined['expectedSynced']}")
    if refined["splitPairs"] > default["splitPairs"]:
        why.append(f"split pairs {default['splitPairs']} -> {refined['splitPairs']}")
    # over the pairs both modes judged: a pair the default split or joined
    # wrongly is not held against the refined mode's error on it
    both = refined["pairErrorsById"].keys() & default["pairErrorsById"].keys()
    worst_refined = max((refined["pairErrorsById"][k] for k in both), default=0.0)
    worst_default = max((default["pairErrorsById"][k] for k in both), default=0.0)
    if worst_refined > worst_default + WORSE_MARGIN:
        why.append(f"worst pair {worst_default:.2f} -> {worst_refined:.2f} ms")
    return why


def row(seed, mode, n):
    if "failed" in n:
        return f"{seed!s:>5} {mode:<8} velmo failed with exit code {n['failed']}: {' | '.join(n['log'])}"
    share = (lambda k: f"{100.0 * n[k] / n['judgedPairs']:5.1f}%") if n["judgedPairs"] else (lambda k: "    -")
    return (f"{seed!s:>5} {mode:<8} {n['clips']:>5} {n['expectedSynced']:>4}/{n['expected']:<4} "
            f"{n['synced']:>6} {n['falseJoins']:>5} {n['judgedPairs']:>6} {n['splitPairs']:>5} "
            f"{n['worstMs']:>9.2f} {n['medianMs']:>8.3f} {share('within1ms')} {share('within5ms')} "
            f"{n['worstDriftPpm']:>8.2f}")


HEADER = (f"{'seed':>5} {'mode':<8} {'clips':>5} {'expected':>9} {'synced':>6} {'false':>5} "
          f"{'judged':>6} {'split':>5} {'worst ms':>9} {'median':>8} {'<=1ms':>6} {'<=5ms':>6} "
          f"{'drift ppm':>9}")


def overall(per_seed, mode):
    numbers = [s[mode] for s in per_seed if "failed" not in s[mode]]
    total = {k: sum(n[k] for n in numbers) for k in
             ("clips", "expected", "expectedSynced", "synced", "falseJoins", "judgedPairs", "splitPairs",
              "within1ms", "within5ms", "ratedClips")}
    total["worstMs"] = max((n["worstMs"] for n in numbers), default=0.0)
    errors = [e for n in numbers for e in n["pairErrorsMs"]]
    total["medianMs"] = statistics.median(errors) if errors else 0.0
    total["worstDriftPpm"] = max((n["worstDriftPpm"] for n in numbers), default=0.0)
    total["failedRuns"] = len(per_seed) - len(numbers)
    total["wallSeconds"] = sum(s["wall"][mode] for s in per_seed)
    total["cpuSeconds"] = sum(s["cpu"][mode] for s in per_seed)
    return total


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("first", type=int, nargs="?", default=1)
    p.add_argument("last", type=int, nargs="?", default=20)
    p.add_argument("--velmo", required=True)
    p.add_argument("--source", required=True, help="the project's folder (for tools/make_shoot.py)")
    p.add_argument("--work", required=True, help="folder for the shoots, kept between runs")
    p.add_argument("--only", choices=MODES, help="run one mode alone")
    p.add_argument("--json", help="write every seed's numbers to this file")
    p.add_argument("--drop-shoots", action="store_true", help="delete each shoot once it has been run")
    p.add_argument("--recipe", choices=sorted(RECIPES), default="random",
                   help="random: tools/make_shoot.py --preset random; scene: every kind of tools/make_scene.py; "
                        "recorded: tools/make_recorded_shoot.py (needs the shared corpus)")
    p.add_argument("--kinds", help="with --recipe scene: these kinds alone (comma-separated)")
    args = p.parse_args()
    modes = [args.only] if args.only else list(MODES)

    # shoots of an older generator are stale
    generator, subfolder = RECIPES[args.recipe]
    kept = os.path.join(os.path.abspath(args.work), subfolder)
    shoots = os.path.join(kept, generator_hash(args.source, generator)[:16])
    os.makedirs(shoots, exist_ok=True)
    for old in glob.glob(os.path.join(kept, "*")):
        if old != shoots:
            shutil.rmtree(old, ignore_errors=True)
    if args.recipe != "scene":
        seeds = [(s, None) for s in range(args.first, args.last + 1)]
    else:
        kinds = args.kinds.split(",") if args.kinds else scene_kinds(args.source)
        seeds = [(s, kind) for kind in kinds for s in range(args.first, args.last + 1)]
    label = {s: s[0] if s[1] is None else f"{s[1]}/{s[0]}" for s in seeds}
    folder = {s: os.path.join(shoots, f"seed-{s[0]}" if s[1] is None else f"{s[1]}-{s[0]}") for s in seeds}

    print(HEADER, flush=True)
    per_seed, t0, making = [], time.monotonic(), 0.0
    # Two shoots are made ahead while velmo runs: making them is the larger
    # part of the work, and velmo runs alone.
    with concurrent.futures.ThreadPoolExecutor(max_workers=AHEAD) as maker:
        ahead = {}
        for k, shoot in enumerate(seeds):
            for nxt in seeds[k:k + AHEAD + 1]:
                if nxt not in ahead:
                    ahead[nxt] = maker.submit(make_shoot, shoot_command(args.source, args.recipe, *nxt), folder[nxt])
            making += ahead.pop(shoot).result()
            seed = label[shoot]
            with open(os.path.join(folder[shoot], "request.json"), encoding="utf-8") as f:
                request = json.load(f)
            with open(os.path.join(folder[shoot], "truth.json"), encoding="utf-8") as f:
                truth = {t["id"]: t for t in json.load(f)["clips"]}
            numbers = {"seed": seed, "wall": {}, "cpu": {}}
            for mode in modes:
                result, joins, wall, cpu = run_velmo(args.velmo, request, mode)
                numbers[mode] = result if "failed" in result else judge(result, joins, truth)
                numbers["wall"][mode] = wall
                numbers["cpu"][mode] = cpu
                print(row(seed, mode, numbers[mode]), flush=True)
            if len(modes) == 2:
                numbers["refinedWorse"] = worse(numbers["refine"], numbers["default"])
            per_seed.append(numbers)
            if args.drop_shoots:
                shutil.rmtree(folder[shoot], ignore_errors=True)
    elapsed = time.monotonic() - t0

    print()
    print(HEADER)
    totals = {mode: overall(per_seed, mode) for mode in modes}
    for mode in modes:
        print(row("all", mode, totals[mode]))
    for mode in modes:
        print(f"{mode}: velmo {totals[mode]['wallSeconds']:.1f} s wall, "
              f"{totals[mode]['cpuSeconds']:.1f} s processor over {len(seeds)} seeds, "
              f"{totals[mode]['failedRuns']} failed")
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    making_cpu = children.ru_utime + children.ru_stime - sum(totals[m]["cpuSeconds"] for m in modes)
    print(f"{len(seeds)} seeds in {elapsed:.0f} s; making the shoots that were not kept: "
          f"{making:.0f} s wall, {making_cpu:.0f} s processor")
    worse_seeds = [s for s in per_seed if s.get("refinedWorse")]
    if len(modes) == 2:
        print(f"refined worse than default on {len(worse_seeds)} seed(s)"
              + (":" if worse_seeds else ""))
        for s in worse_seeds:
            print(f"  seed {s['seed']}: " + "; ".join(s["refinedWorse"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"seeds": per_seed, "overall": totals, "elapsedSeconds": elapsed,
                       "makingSeconds": making, "makingProcessorSeconds": making_cpu,
                       "refinedWorse": [s["seed"] for s in worse_seeds]}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
