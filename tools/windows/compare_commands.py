#!/usr/bin/env python3
"""Runs every command of velmo on one shoot of cards through the Linux build
and through velmo.exe under Wine, and checks that Windows gives the Linux
answer (tools/windows/parity.py says what counts as the same):

  - the cards shoot of tools/make_shoot.py (drifting clocks, a far
    microphone in a live room, looped music, an empty file and one that is
    not media, card folders with non-ASCII names), in one folder per card;
  - `sync --stdin`, default and refined, on its readable clips; and with
    every clip, the same failure;
  - `velmo align` on the shoot as a drive root (D:\\) with the output on
    another drive (E:), on each card named by its own path (non-ASCII
    arguments, backslashes), on the shoot as an extended-length path
    (\\\\?\\D:\\) and as a share (\\\\localhost\\shoot), each against Linux
    given the same folders: the same table, exit code, result.json, page
    and files left out;
  - `velmo export` of Windows' own result: the same timelines once each
    platform's spelling of the shoot's folder is one placeholder, byte for
    byte but for the decimals they repeat from the result, with every
    whole number (frame, sample) equal; so are the timelines align wrote;
  - the table on a console whose code page is not UTF-8 (850) shows the
    card names as they are.

    compare_commands.py --linux build/engine/velmo --windows build-windows/engine/velmo.exe \\
                        --work build-windows/wine-cards

The shoot generator needs numpy in the interpreter that runs this script.
Wine must be set up by the caller (WINEPREFIX, a display).
"""
import argparse
import glob
import html
import json
import os
import re
import shutil
import subprocess
import sys
import time

from parity import Findings, Places, compare_documents, compare_tables, compare_texts, normalised

HERE = os.path.dirname(os.path.abspath(__file__))
CARDS = ["Cámara B", "Kamera Ä", "Saal Süd", "Zoom Ü"]
# Drives of the Wine prefix: the shoot's folder as a drive root, and the
# Windows outputs on a drive of their own.
SHOOT_DRIVE, OUT_DRIVE = "d", "e"
# Wine serves a share from a folder under dosdevices/unc/SERVER/SHARE.
SHARE = "\\\\localhost\\shoot"


def make_shoot(folder):
    """The cards shoot, with a file on a card that only looks like a movie."""
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([sys.executable, os.path.join(HERE, "..", "make_shoot.py"), "--preset", "cards", "--folders",
                    "--out", folder, "--no-probe", "--quiet"], check=True)
    with open(os.path.join(folder, "Cámara B", "DCIM", "100MSDCF", "C0003.MP4"), "w") as f:
        f.write("a note saved with a movie's name\n")
    # the generator's own files are no media, but keep the drive root to the cards
    for name in ("request.json", "truth.json"):
        os.replace(os.path.join(folder, name), os.path.join(folder, "..", name))


def z_path(path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def share_link(folder=None):
    """Serves folder as SHARE; no folder: ends the share."""
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "unc", "localhost", "shoot")
    if os.path.lexists(link):
        os.remove(link)
    if folder:
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(os.path.abspath(folder), link)


def map_drive(letter, folder):
    link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter + ":")
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.path.abspath(folder), link)


class Run:
    def __init__(self, command, stdin=None, timeout=300):
        done = subprocess.run(command, input=stdin.encode() if stdin else None, capture_output=True,
                              timeout=timeout)
        self.code = done.returncode
        # standard output is the same bytes on both; standard error ends its lines in CR LF on both
        self.out = done.stdout.decode("utf-8", "replace")
        self.err = "\n".join(line for line in done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
                             .split("\n") if not line.startswith("PROGRESS"))


def compare_runs(command, a, b, findings):
    if a.code != b.code:
        findings.problem(command, "exit code %d on Linux, %d on Windows: %s" % (a.code, b.code, b.err))


def compare_sync(work, linux, windows, findings):
    with open(os.path.join(work, "request.json"), encoding="utf-8") as f:
        request = json.load(f)
    with open(os.path.join(work, "truth.json"), encoding="utf-8") as f:
        broken = [c["broken"] is not None for c in json.load(f)["clips"]]
    shoot = os.path.join(work, "cards")
    readable = [c for c, b in zip(request["clips"], broken) if not b]
    for command, options in (("sync default", None), ("sync refined", {"refine": True})):
        doc = {"clips": readable, **({"options": options} if options else {})}
        a = Run(linux + ["sync", "--stdin"], json.dumps(doc))
        windows_doc = {**doc, "clips": [{**c, "path": z_path(c["path"])} for c in readable]}
        b = Run(windows + ["sync", "--stdin"], json.dumps(windows_doc))
        compare_runs(command, a, b, findings)
        if a.code == 0 and b.code == 0:
            compare_documents(command, json.loads(a.out), json.loads(b.out), findings)
    # every clip: the run fails on the first unreadable one, alike
    a = Run(linux + ["sync", "--stdin"], json.dumps(request))
    b = Run(windows + ["sync", "--stdin"], json.dumps({"clips": [{**c, "path": z_path(c["path"])}
                                                                  for c in request["clips"]]}))
    compare_runs("sync failing", a, b, findings)
    places = [Places(shoot, z_path(shoot), "SHOOT")]
    # the platform decoder names itself: "FFmpeg can't open", "Windows can't open"
    said = normalised(b.err, places, True).replace("Windows can't", "FFmpeg can't")
    if (normalised(a.err, places, False), a.out) != (said, b.out):
        findings.problem("sync failing", "Linux said %r, Windows %r" % (a.err, b.err))


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def compare_outputs(command, linux_out, windows_out, places, findings):
    """Two output folders of align (or export): result.json, the page and the
    timelines."""
    if not os.path.isdir(windows_out):
        findings.problem(command, "Windows wrote no %s" % windows_out)
        return
    if os.path.exists(os.path.join(linux_out, "result.json")):
        compare_documents(command, json.loads(read(os.path.join(linux_out, "result.json"))),
                          json.loads(read(os.path.join(windows_out, "result.json"))), findings)
        compare_report(command, os.path.join(linux_out, "report.html"), os.path.join(windows_out, "report.html"),
                       places, findings)
    names = sorted(os.path.basename(p) for p in glob.glob(os.path.join(linux_out, "timeline*")))
    theirs = sorted(os.path.basename(p) for p in glob.glob(os.path.join(windows_out, "timeline*")))
    if names != theirs:
        findings.problem(command, "timelines %s on Linux, %s on Windows" % (names, theirs))
    for name in names:
        if name in theirs:
            compare_texts(command, name, normalised(read(os.path.join(linux_out, name)), places, False),
                          normalised(read(os.path.join(windows_out, name)), places, True), findings)


def page_facts(path):
    """What a browser shows of a page: every clip box's id and class, and the
    rows listing clips not placed and files left out."""
    script = """<script>
document.body.setAttribute('data-facts', JSON.stringify({
  boxes: [].map.call(document.querySelectorAll('.clip'), function(b){return [b.dataset.id, b.className];}),
  rows: [].map.call(document.querySelectorAll('#left-out tr, #not-placed tr'), function(r){
    return [].map.call(r.cells, function(c){return c.textContent;}).join('\\t');})
}));
</script>"""
    copy = path + ".facts.html"
    with open(copy, "w", encoding="utf-8") as f:
        f.write(read(path).replace("</body>", script + "</body>"))
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    done = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--enable-logging=stderr", "--dump-dom", "file://" + copy],
                          capture_output=True, timeout=120)
    os.remove(copy)
    dom = done.stdout.decode("utf-8", "replace")
    errors = [line for line in done.stderr.decode("utf-8", "replace").split("\n") if "Uncaught" in line]
    start = dom.find("data-facts=\"")
    if start < 0:
        return None, errors
    end = dom.find("\"", start + 12)
    return json.loads(html.unescape(dom[start + 12:end])), errors


def compare_report(command, linux_page, windows_page, places, findings):
    a, errors_a = page_facts(linux_page)
    b, errors_b = page_facts(windows_page)
    if b is None or errors_b:
        findings.problem(command, "the Windows page did not load: %s" % errors_b)
        return
    a = {**a, "rows": [normalised(r, places, False) for r in a["rows"]]}
    b = {**b, "rows": [normalised(r, places, True) for r in b["rows"]]}
    if a != b:
        findings.problem(command, "the pages show different clips:\n  linux:   %s\n  windows: %s" % (a, b))


def compare_align(work, linux, windows, findings):
    shoot = os.path.join(work, "cards")
    linux_out = os.path.join(work, "linux", "root")
    windows_out = os.path.join(work, "windows")
    shutil.rmtree(os.path.join(work, "linux"), ignore_errors=True)
    shutil.rmtree(windows_out, ignore_errors=True)
    os.makedirs(windows_out)
    map_drive(SHOOT_DRIVE, shoot)
    map_drive(OUT_DRIVE, windows_out)
    share_link(shoot)
    shoot_root = SHOOT_DRIVE.upper() + ":\\"
    out = OUT_DRIVE.upper() + ":\\"
    cards = [os.path.join(shoot, card) for card in CARDS]
    # name, Linux paths, Windows paths, how Windows spells the shoot's folder
    cases = [
        ("root", [shoot], [shoot_root], shoot_root),
        ("cards", cards, [z_path(card) for card in cards], z_path(shoot)),
        # an extended-length path: the files are listed by their plain paths
        ("long", [shoot], ["\\\\?\\" + shoot_root], shoot_root),
        ("share", [shoot], [SHARE], SHARE),
    ]
    for name, linux_paths, windows_paths, spelling in cases:
        command = "align " + name
        mine = os.path.join(work, "linux", name)
        a = Run(linux + ["align", *linux_paths, "--out", mine])
        b = Run(windows + ["align", *windows_paths, "--out", out + name])
        spellings = [Places(shoot, spelling, "SHOOT"), Places(mine, out + name, "OUT")]
        compare_runs(command, a, b, findings)
        compare_tables(command, normalised(a.out, spellings, False), normalised(b.out, spellings, True), findings)
        compare_outputs(command, mine, os.path.join(windows_out, name), spellings, findings)
    places = [Places(shoot, shoot_root, "SHOOT")]
    return linux_out, os.path.join(windows_out, "root"), places


def compare_export(linux_align, windows_align, places, linux, windows, findings):
    linux_out = os.path.join(os.path.dirname(linux_align), "export")
    a = Run(linux + ["export", os.path.join(linux_align, "result.json"), os.path.join(linux_align, "request.json"),
                     "--out", linux_out])
    out = OUT_DRIVE.upper() + ":\\export"
    b = Run(windows + ["export", OUT_DRIVE.upper() + ":\\root\\result.json",
                       OUT_DRIVE.upper() + ":\\root\\request.json", "--out", out])
    compare_runs("export", a, b, findings)
    spellings = [places[0], Places(linux_out, out, "OUT")]
    if "/" in b.out:
        findings.problem("export", "Windows names the files written with forward slashes:\n%s" % b.out)
    if normalised(a.out, spellings, False) != normalised(b.out, spellings, True):
        findings.problem("export", "the files written differ:\n%s\n%s" % (a.out, b.out))
    compare_outputs("export", linux_out, os.path.join(os.path.dirname(windows_align), "export"), spellings,
                    findings)


def console_table(windows_exe):
    """What a console in code page 850 shows of the align table (Wine's
    console on a terminal of 250 columns), its cursor movements undone."""
    command = "stty cols 250; wine cmd /c 'chcp 850 >nul & %s align %s:\\ --out %s:\\console --export none'" % (
        z_path(windows_exe), SHOOT_DRIVE.upper(), OUT_DRIVE.upper())
    done = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True, timeout=300)
    text = done.stdout.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)


def compare_console(windows_exe, findings):
    shown = console_table(windows_exe)
    missing = [card for card in CARDS if card + "/" not in shown]
    if missing or "\ufffd" in shown:
        findings.problem("align on a console", "code page 850 shows %s wrongly:\n%s" % (missing, shown[-3000:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    # Wine passes arguments and terminal text through the Unix locale's encoding
    os.environ["LC_ALL"] = "C.UTF-8"
    os.makedirs(work, exist_ok=True)
    t0 = time.monotonic()
    make_shoot(os.path.join(work, "cards"))
    print("shoot made in %.0f s" % (time.monotonic() - t0), file=sys.stderr)
    linux = [os.path.abspath(args.linux)]
    windows = ["wine", os.path.abspath(args.windows)]
    findings = Findings()
    try:
        compare_sync(work, linux, windows, findings)
        print("sync compared after %.0f s" % (time.monotonic() - t0), file=sys.stderr)
        linux_align, windows_align, places = compare_align(work, linux, windows, findings)
        print("align compared after %.0f s" % (time.monotonic() - t0), file=sys.stderr)
        compare_export(linux_align, windows_align, places, linux, windows, findings)
        compare_console(args.windows, findings)
    finally:
        for letter in (SHOOT_DRIVE, OUT_DRIVE):
            link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", letter + ":")
            if os.path.lexists(link):
                os.remove(link)
        share_link()
    print(findings.report(), file=sys.stderr)
    print("\n".join(findings.problems) if findings.problems else "velmo.exe answers every command like Linux",
          file=sys.stderr)
    return 1 if findings.problems else 0


if __name__ == "__main__":
    sys.exit(main())
