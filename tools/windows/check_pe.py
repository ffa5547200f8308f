#!/usr/bin/env python3
"""Checks the Windows programs before they ship.

Each program must stand alone: it may import only DLLs that every Windows
installation has (no MinGW runtime, no FFmpeg). The installer must be a GUI
program carrying its application manifest as resource type 24 (RT_MANIFEST),
id 1, with the identity, execution level, Common Controls dependency and DPI
awareness that keep it free of elevation prompts and blurry boxes.

    check_pe.py --console build-windows/engine/velmo.exe \
                --gui-with-manifest "build-windows/setup/Orvane Setup.exe"
"""
import argparse
import re
import struct
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "shell32.dll", "advapi32.dll", "ole32.dll", "oleaut32.dll",
    "shlwapi.dll", "mfplat.dll", "mfreadwrite.dll", "msvcrt.dll", "ucrtbase.dll", "bcrypt.dll",
    "ntdll.dll",
}
SUBSYSTEM_GUI, SUBSYSTEM_CONSOLE = 2, 3
RT_MANIFEST = 24
MANIFEST_NEEDS = [
    r'<assemblyIdentity[^>]*name="Quorrin\.Orvane\.Setup"',
    r'<assemblyIdentity[^>]*version="1\.0\.0\.0"[^>]*processorArchitecture="amd64"',
    r"<description>Orvane Setup</description>",
    r'<requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"',
    r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"',
    r"<dpiAware[^>]*>true</dpiAware>",
]


class PeFile:
    """The few parts of a PE32+ image the checks need, bounds-checked."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError("not an MZ image")
        pe = self.u32(0x3C)
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = self.u16(pe + 6), self.u16(pe + 20)
        optional = pe + 24
        if self.u16(optional) != 0x20B:
            raise ValueError("not a PE32+ (x86-64) image")
        self.subsystem = self.u16(optional + 68)
        directories = optional + 112
        self.resource_rva, self.resource_size = self.u32(directories + 16), self.u32(directories + 20)
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            s = table + 40 * i
            virtual_size, rva, raw_size, raw_at = struct.unpack_from("<4I", self.data, s + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_at))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for start, size, raw_at in self.sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise ValueError("address 0x%x lies in no section" % rva)

    def resource_entries(self, directory):
        """(id or None for a named entry, offset from the resource root, is_directory)."""
        base = self.offset(self.resource_rva)
        at = base + directory
        named, ids = self.u16(at + 12), self.u16(at + 14)
        for i in range(named + ids):
            name, target = struct.unpack_from("<2I", self.data, at + 16 + 8 * i)
            yield (None if name & 0x80000000 else name), target & 0x7FFFFFFF, bool(target & 0x80000000)

    def resources(self, type_id):
        """Every (id, bytes) of one resource type, all languages."""
        if self.resource_rva == 0:
            return []
        found = []
        base = self.offset(self.resource_rva)
        for tid, names, is_dir in self.resource_entries(0):
            if tid != type_id or not is_dir:
                continue
            for rid, languages, is_dir in self.resource_entries(names):
                if not is_dir:
                    continue
                for _, leaf, leaf_is_dir in self.resource_entries(languages):
                    if leaf_is_dir:
                        continue
                    rva, size = struct.unpack_from("<2I", self.data, base + leaf)
                    at = self.offset(rva)
                    found.append((rid, self.data[at:at + size]))
        return found


def imported_dlls(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                          capture_output=True, text=True).stdout
    return re.findall(r"DLL Name:\s*(\S+)", dump)


def check(path, subsystem, needs_manifest):
    problems = []
    for dll in imported_dlls(path):
        name = dll.lower()
        if name not in SYSTEM_DLLS and not name.startswith("api-ms-win-"):
            problems.append("imports %s, which Windows does not provide" % dll)
    pe = PeFile(path)
    if pe.subsystem != subsystem:
        problems.append("subsystem %d, expected %d" % (pe.subsystem, subsystem))
    if needs_manifest:
        manifests = pe.resources(RT_MANIFEST)
        ids = [rid for rid, _ in manifests]
        if ids != [1]:
            problems.append("manifest resources %s, expected exactly id 1" % ids)
        else:
            text = manifests[0][1].decode("utf-8", "replace")
            problems += ["manifest lacks %s" % need for need in MANIFEST_NEEDS if not re.search(need, text)]
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--console", action="append", default=[], help="a console program")
    parser.add_argument("--gui-with-manifest", action="append", default=[], help="a GUI program")
    args = parser.parse_args()
    failed = False
    programs = [(p, SUBSYSTEM_CONSOLE, False) for p in args.console]
    programs += [(p, SUBSYSTEM_GUI, True) for p in args.gui_with_manifest]
    for path, subsystem, manifest in programs:
        try:
            problems = check(path, subsystem, manifest)
        except (OSError, ValueError, struct.error, subprocess.CalledProcessError) as e:
            problems = [str(e)]
        for p in problems:
            print("%s: %s" % (path, p), file=sys.stderr)
        failed |= bool(problems)
        if not problems:
            print("%s: stands alone%s" % (path, ", manifest in place" if manifest else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
