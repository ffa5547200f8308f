"""What counts as the same answer from velmo on Linux and on Windows.

Two runs of one command agree when every clip has the same status, session,
group, media facts and place in the table, and its times agree within what
two platforms' decoders may move a clip by: starts within half an analysis
sample (0.5 ms), drift within 0.01 ppm, residuals within 0.05 ms. Texts that
name files (timelines, pages, tables) agree once each platform's way of
writing the shoot's folder is replaced by one placeholder.

`Findings` keeps the problems found and, per command and key, the largest
difference seen, for the stage's log.

    findings = Findings()
    compare_documents("sync refined", linux_doc, windows_doc, findings)
    print(findings.report())
"""

import re

# key: (largest difference allowed, unit shown)
TOLERANCES = {
    "start": (0.0005, "s"),
    "sessionStart": (0.0005, "s"),
    "duration": (0.0005, "s"),
    "drift": (0.01, "ppm"),
    "residual": (0.05, "ms"),
}
# Shown in the log, not judged: the decoders give slightly different sound.
MEASURED = {"score": "", "envelope": "dB"}
EQUAL_KEYS = ("id", "status", "session", "group", "hasVideo", "media")
EQUAL_COUNTS = ("sessionCount", "syncedCount", "failedCount")
# The last printed digit of a number may round either way.
PRINTED = 1e-9


class Findings:
    def __init__(self):
        self.problems = []
        self.largest = {}  # (command, key) -> (difference, where, unit)

    def problem(self, command, text):
        self.problems.append("%s: %s" % (command, text))

    def measure(self, command, key, difference, where, unit=""):
        seen = self.largest.get((command, key))
        if seen is None or difference > seen[0]:
            self.largest[(command, key)] = (difference, where, unit)

    def report(self):
        lines = ["largest differences, Windows against Linux:"]
        for (command, key), (difference, where, unit) in sorted(self.largest.items()):
            lines.append("  %-22s %-14s %.3g %s%s" % (command, key, difference, unit,
                                                     "  (%s)" % where if difference else ""))
        return "\n".join(lines)


def _numbers(value):
    return value if isinstance(value, list) else [value]


def compare_clip(command, a, b, findings):
    """One clip entry of two result documents."""
    where = a.get("id", "?")
    for key in EQUAL_KEYS:
        if a.get(key) != b.get(key):
            findings.problem(command, "%s: %s is %r on Linux, %r on Windows" % (where, key, a.get(key), b.get(key)))
    for key, (limit, unit) in TOLERANCES.items():
        if (key in a) != (key in b):
            findings.problem(command, "%s: %s only on one platform" % (where, key))
            continue
        if key not in a:
            continue
        difference = abs(a[key] - b[key])
        findings.measure(command, key, difference, where, unit)
        if difference > limit + PRINTED:
            findings.problem(command, "%s: %s %r on Linux, %r on Windows (more than %g %s apart)"
                             % (where, key, a[key], b[key], limit, unit))
    for key, unit in MEASURED.items():
        x, y = _numbers(a.get(key, [])), _numbers(b.get(key, []))
        if len(x) != len(y):
            findings.measure(command, key + " length", abs(len(x) - len(y)), where, "values")
        findings.measure(command, key, max((abs(p - q) for p, q in zip(x, y)), default=0.0), where, unit)


def compare_documents(command, a, b, findings):
    """Two result documents of one request (dicts)."""
    for key in EQUAL_COUNTS:
        if a.get(key) != b.get(key):
            findings.problem(command, "%s is %r on Linux, %r on Windows" % (key, a.get(key), b.get(key)))
    if len(a["clips"]) != len(b["clips"]):
        findings.problem(command, "%d clips on Linux, %d on Windows" % (len(a["clips"]), len(b["clips"])))
        return
    for x, y in zip(a["clips"], b["clips"]):
        compare_clip(command, x, y, findings)


def table_rows(text):
    """The rows of the align table printed whole (not on a terminal): a dict
    per clip of every column, cut where the header's columns start."""
    lines = text.split("\n")
    header = lines[0]
    starts = [m.start() for m in re.finditer(r"(?:^|(?<=  ))\S", header)]
    names = [header[s:e].strip() for s, e in zip(starts, starts[1:] + [None])]
    rows = []
    for line in lines[1:]:
        if not line.strip():
            break
        rows.append({n: line[s:e].strip() for n, s, e in zip(names, starts, starts[1:] + [None])})
    return rows


TABLE_KEYS = ("clip", "device", "placed by", "session", "best match", "why")


def compare_tables(command, a, b, findings):
    """Two align tables: the same clips, devices, placements and reasons; the
    start within its tolerance; the lines under the table alike."""
    x, y = table_rows(a), table_rows(b)
    if [r.get("clip") for r in x] != [r.get("clip") for r in y]:
        findings.problem(command, "the table's clips differ:\n%s\n%s" % (a, b))
        return
    for p, q in zip(x, y):
        for key in TABLE_KEYS:
            if p.get(key) != q.get(key):
                findings.problem(command, "%s: %r is %r on Linux, %r on Windows"
                                 % (p["clip"], key, p.get(key), q.get(key)))
        if p.get("start s") != "-" or q.get("start s") != "-":
            difference = abs(float(p["start s"]) - float(q["start s"]))
            findings.measure(command, "table start", difference, p["clip"], "s")
            findings.measure(command, "table drift", abs(float(p["drift"]) - float(q["drift"])), p["clip"], "ppm")
            # printed to the millisecond: one digit either way
            if difference > 0.001 + PRINTED:
                findings.problem(command, "%s: starts %s and %s" % (p["clip"], p["start s"], q["start s"]))
    after = lambda text: text.split("\n\n", 1)[1] if "\n\n" in text else ""
    if after(a) != after(b):
        findings.problem(command, "the lines under the table differ:\n%s\n%s" % (after(a), after(b)))


class Places:
    """Each platform's spelling of one folder: a Linux folder and the Windows
    name it has under Wine (a drive root such as D:\\, a folder below one, or
    a share \\\\server\\share). Its file URLs, whichever host they name,
    become file:PLACEHOLDER, and its raw paths PLACEHOLDER with forward
    slashes after it."""

    def __init__(self, linux, windows, placeholder):
        self.linux = linux.rstrip("/")
        self.windows = windows.rstrip("\\")
        self.placeholder = placeholder

    def linux_text(self, text):
        for host in ("file://localhost", "file://"):
            text = text.replace(host + url_path(self.linux), "file:" + self.placeholder)
        return text.replace(self.linux, self.placeholder)

    def windows_text(self, text):
        slashed = self.windows.replace("\\", "/")
        if slashed.startswith("//"):  # a share: the URL names its server
            urls = ["file:" + url_path(slashed)]
        else:
            urls = [host + url_path("/" + slashed) for host in ("file://localhost", "file://")]
        for url in urls:
            text = text.replace(url, "file:" + self.placeholder)
        # written with forward slashes, as the MLT projects hold paths
        text = text.replace(slashed + "/", self.placeholder + "/")
        # a raw path: the folder and every separator after it in the same path
        pattern = re.escape(self.windows) + r"((?:\\[^\\\"<>\r\n]*)*)"
        return re.sub(pattern, lambda m: self.placeholder + m.group(1).replace("\\", "/"), text)


def url_path(path):
    """A path as the exports write it into a file URL: every byte outside
    letters, digits and -._~/: percent-encoded."""
    keep = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/:")
    return "".join(chr(c) if c in keep else "%%%02X" % c for c in path.encode("utf-8"))


NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")
# Decimals a timeline repeats from the result (a clip's start, residual,
# speed): the documents' own tolerances judge them; half an analysis sample
# bounds them all here.
ECHOED = 0.0005


def compare_texts(command, name, a, b, findings):
    """Two timelines, paths normalised: the same bytes but for decimals that
    agree within ECHOED; whole numbers (frames, samples) equal."""
    x, y = NUMBER.split(a), NUMBER.split(b)
    p, q = NUMBER.findall(a), NUMBER.findall(b)
    where = lambda k: "%s: %s" % (name, (x[k][-60:] + p[k]).replace("\n", " "))
    if x != y or len(p) != len(q):
        line = next((i for i, (u, v) in enumerate(zip(a.split("\n"), b.split("\n"))) if u != v), 0)
        findings.problem(command, "%s differs from line %d:\n  linux:   %s\n  windows: %s"
                         % (name, line + 1, a.split("\n")[line][:400], b.split("\n")[line][:400]))
        return
    largest = (0.0, "")
    for k, (u, v) in enumerate(zip(p, q)):
        if u == v:
            continue
        whole = not any(c in u + v for c in ".eE")
        difference = abs(float(u) - float(v))
        if whole or difference > ECHOED:
            findings.problem(command, "%s: %s on Linux, %s on Windows" % (where(k), u, v))
        largest = max(largest, (difference, where(k)))
    findings.measure(command, "timeline decimal", largest[0], largest[1])


def normalised(text, places, windows):
    for p in places:
        text = p.windows_text(text) if windows else p.linux_text(text)
    return text
