"""The fingerprint of a shoot generator's sources: a shoot made by
tools/make_shoot.py (or another generator there) stays valid while this is
unchanged, so tests and benchmarks keep their shoots between runs.

    from generator_hash import generator_hash
    stamp = generator_hash(".")  # the repository's folder
    stamp = generator_hash(".", "make_scene")
"""

import glob
import hashlib
import os

# Each generator's entry and the package of its parts, under tools/.
SOURCES = {"make_shoot": "shoot", "make_scene": "scene_recipe", "make_recorded_shoot": None}


def generator_hash(source, generator="make_shoot"):
    """SHA-256 (hex) of the generator's parts and entry under source/tools."""
    package, entry = SOURCES[generator], generator + ".py"
    h = hashlib.sha256()
    parts = sorted(glob.glob(os.path.join(source, "tools", package, "*.py"))) if package else []
    for name in parts + [os.path.join(source, "tools", entry)]:
        with open(name, "rb") as f:
            h.update(f.read())
    return h.hexdigest()
