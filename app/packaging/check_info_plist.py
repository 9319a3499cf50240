"""Reads the generated Info.plist with a real plist parser and checks the bundle's identity,
version, minimum system and URL scheme. Usage: check_info_plist.py PLIST ID VERSION SCHEME"""
import plistlib
import sys

path, identifier, version, scheme = sys.argv[1:5]
with open(path, "rb") as handle:
    info = plistlib.load(handle)

expected = {
    "CFBundleIdentifier": identifier,
    "CFBundleName": "Quorvel",
    "CFBundleDisplayName": "Quorvel",
    "CFBundleExecutable": "quorvel-desktop",
    "CFBundleShortVersionString": version,
    "CFBundleVersion": version,
    "CFBundlePackageType": "APPL",
    "CFBundleIconFile": "icon.icns",
    "LSMinimumSystemVersion": "10.13",
    "CFBundleURLTypes": [{"CFBundleURLName": identifier, "CFBundleURLSchemes": [scheme]}],
}
problems = [
    f"{key}: expected {value!r}, found {info.get(key)!r}"
    for key, value in expected.items()
    if info.get(key) != value
]
if problems:
    print("\n".join(problems))
    sys.exit(1)
print(f"{path}: bundle {identifier} {version}, scheme {scheme}")
