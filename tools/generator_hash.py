"""The fingerprint of the sample-shoot generator's sources: a shoot made by
tools/make_shoot.py stays valid while this is unchanged, so tests and
benchmarks keep their shoots between runs.

    from generator_hash import generator_hash
    stamp = generator_hash(".")  # the repository's folder
"""

import glob
import hashlib
import os


def generator_hash(source):
    """SHA-256 (hex) of tools/shoot/*.py and tools/make_shoot.py under source."""
    h = hashlib.sha256()
    for name in sorted(glob.glob(os.path.join(source, "tools", "shoot", "*.py"))) + \
            [os.path.join(source, "tools", "make_shoot.py")]:
        with open(name, "rb") as f:
            h.update(f.read())
    return h.hexdigest()
