"""Reads the manifest out of each Windows program's resources (RT_MANIFEST, id 1), as the system's
loader reads it, and checks what it declares: every Windows from 7 to 11 as supported, paths past
260 characters, the per-monitor DPI awareness, the ordinary user's rights and the common controls
of version 6.

    python3 check_manifest.py PROGRAM.exe...
"""

import struct
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def manifest_of(path):
    """The bytes of the first RT_MANIFEST resource of the PE file at `path`."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = [struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
             for i in range(sections)]

    def offset(rva):
        for _, size, address, raw_size, raw in table:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    root = offset(resource_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<12xHH", data, root + directory)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, root + directory + 16 + 8 * i)

    def first_leaf(target):
        while target & 0x80000000:
            target = next(entries(target & 0x7FFFFFFF))[1]
        rva, size = struct.unpack_from("<II", data, root + target)
        return data[offset(rva):offset(rva) + size]

    for name, target in entries(0):
        if name == RT_MANIFEST:
            return first_leaf(target)
    raise ValueError("no manifest resource")


def check(path):
    """The lines that describe the manifest, and the problems found."""
    text = manifest_of(path).decode("utf-8")
    root = ET.fromstring(text)
    lines, problems = [], []

    def local(element):
        return element.tag.rsplit("}", 1)[-1]

    def all_of(name):
        return [e for e in root.iter() if local(e) == name]

    def one(name):
        found = all_of(name)
        return (found[0].text or "").strip() if found else None

    listed = [e.get("Id").lower() for e in all_of("supportedOS")]
    lines.append("supportedOS: " + ", ".join(SUPPORTED_OS.get(g, g) for g in listed))
    if sorted(listed) != sorted(SUPPORTED_OS):
        problems.append(f"supportedOS should list {', '.join(SUPPORTED_OS.values())}")
    for name, expected in (("longPathAware", "true"), ("dpiAware", "true/pm"),
                           ("dpiAwareness", "PerMonitorV2, PerMonitor")):
        value = one(name)
        lines.append(f"{name}: {value}")
        if value != expected:
            problems.append(f"{name} should be {expected!r}")
    level = [e.get("level") for e in all_of("requestedExecutionLevel")]
    lines.append(f"requestedExecutionLevel: {', '.join(map(str, level))}")
    if level != ["asInvoker"]:
        problems.append("the program should ask for the user's own rights (asInvoker)")
    controls = [e.get("version") for e in all_of("assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    lines.append(f"Common-Controls: {', '.join(map(str, controls))}")
    if controls != ["6.0.0.0"]:
        problems.append("the common controls should be version 6")
    return lines, problems


def main():
    failures = 0
    for program in sys.argv[1:]:
        lines, problems = check(program)
        for line in lines:
            print(f"{program}: {line}")
        for problem in problems:
            print(f"{program}: FAILED: {problem}")
        failures += len(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
