"""Reads a generated Info.plist with a real plist parser and checks the bundle's identity,
version, minimum system, URL scheme and App Transport Security settings.
Usage: check_info_plist.py PLIST ID VERSION SCHEME release|dev"""
import plistlib
import sys

path, identifier, version, scheme, kind = sys.argv[1:6]
with open(path, "rb") as handle:
    info = plistlib.load(handle)

# A development build shows Vite's plain-http page from this machine; a release bundle keeps
# App Transport Security's defaults (no key at all).
ats = {"NSAllowsLocalNetworking": True} if kind == "dev" else None
expected = {
    "CFBundleIdentifier": identifier,
    "CFBundleName": "Quorvel",
    "CFBundleDisplayName": "Quorvel",
    "CFBundleExecutable": "quorvel-desktop",
    "CFBundleShortVersionString": version,
    "CFBundleVersion": version,
    "CFBundlePackageType": "APPL",
    "CFBundleIconFile": "icon.icns",
    # The backend calls macOS 11.3 API (WKDownload, how the window saves files).
    "LSMinimumSystemVersion": "11.3",
    "CFBundleURLTypes": [{"CFBundleURLName": identifier, "CFBundleURLSchemes": [scheme]}],
    "NSAppTransportSecurity": ats,
}
problems = [
    f"{key}: expected {value!r}, found {info.get(key)!r}"
    for key, value in expected.items()
    if info.get(key) != value
]
if problems:
    print(f"{path} ({kind}):")
    print("\n".join(problems))
    sys.exit(1)
print(f"{path}: {kind} bundle {identifier} {version}, scheme {scheme}")
