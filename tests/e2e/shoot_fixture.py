"""Generated shoots and velmo runs for the end-to-end tests.

A shoot is made once with the sample-shoot generator and reused by later runs
as long as the generator's sources are unchanged (a stamp file holds their
hash). Test processes that run side by side and want the same shoot take
turns on a lock file beside it, so none reads a shoot another is writing.
`sync` runs the built engine on a request and returns exit code, standard
output and standard error as bytes; `export` writes a result's timelines
for editors.

    shoot = Shoot.make(paths, "demo")
    code, out, err = sync(paths.velmo, shoot.request)
"""

import fcntl
import json
import os
import subprocess
import sys
from dataclasses import dataclass


@dataclass
class Paths:
    velmo: str
    source: str
    work: str



class Shoot:
    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "request.json"), encoding="utf-8") as f:
            self.request = json.load(f)
        with open(os.path.join(folder, "truth.json"), encoding="utf-8") as f:
            self.truth = json.load(f)["clips"]
        self.by_id = {t["id"]: t for t in self.truth}

    @staticmethod
    def make(paths, preset, seed=1):
        """A shoot of tools/make_shoot.py, made once while its generator stays."""
        return Shoot._made(paths, f"{preset}-{seed}", "make_shoot", ["--preset", preset, "--seed", str(seed)])

    @staticmethod
    def make_scene(paths, kind, seed):
        """A shoot of the scene recipe, tools/make_scene.py."""
        return Shoot._made(paths, f"scene-{kind}-{seed}", "make_scene", ["--kind", kind, "--seed", str(seed)])

    @staticmethod
    def _made(paths, name, generator, arguments):
        folder = os.path.join(paths.work, name)
        stamp = os.path.join(folder, "generator.stamp")
        sys.path.insert(0, os.path.join(paths.source, "tools"))
        from generator_hash import generator_hash

        wanted = generator_hash(paths.source, generator)
        os.makedirs(paths.work, exist_ok=True)
        with open(folder + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                with open(stamp) as f:
                    fresh = f.read() == wanted
            except OSError:
                fresh = False
            if not fresh:
                subprocess.run([sys.executable, os.path.join(paths.source, "tools", generator + ".py")] +
                               arguments + ["--out", folder, "--quiet"], check=True)
                with open(stamp, "w") as f:
                    f.write(wanted)
        return Shoot(folder)

    def path(self, name):
        return os.path.join(self.folder, name)


def export(velmo, document, request, folder):
    """Writes the document and its request into the folder and runs
    `velmo export` there; returns the folder."""
    os.makedirs(folder, exist_ok=True)
    for name, doc in (("result.json", document), ("request.json", request)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False)
    subprocess.run([velmo, "export", os.path.join(folder, "result.json"),
                    os.path.join(folder, "request.json")], check=True, capture_output=True, timeout=600)
    return folder


def sync(velmo, request, env_extra=None):
    """Runs `velmo sync --stdin` with the request (a dict or raw bytes)."""
    data = request if isinstance(request, bytes) else json.dumps(request, ensure_ascii=False).encode()
    env = dict(os.environ)
    env.pop("VELMO_DEBUG", None)
    env.update(env_extra or {})
    p = subprocess.run([velmo, "sync", "--stdin"], input=data, capture_output=True, env=env,
                       timeout=600)
    return p.returncode, p.stdout, p.stderr
