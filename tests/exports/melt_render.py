"""melt's render of a project to a mono 16-bit WAVE, for the tests that
listen to one. melt now and then never exits after a render on a loaded
machine; a run that outlasts its timeout is tried once more, so that a stuck
consumer is not taken for a fault of the project, and twice stuck still fails."""

import subprocess
import sys


def render(project, rendered, rate, timeout):
    """The finished melt process that rendered project (a path, or xml:path)
    into rendered at rate Hz."""
    args = ["melt", "-silent", project, "-consumer", f"avformat:{rendered}", f"ar={rate}", "ac=1",
            "acodec=pcm_s16le", "vn=1"]
    try:
        return subprocess.run(args, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        print(f"melt did not finish within {timeout} s; rendering {project} once more", file=sys.stderr)
        return subprocess.run(args, capture_output=True, timeout=timeout)
