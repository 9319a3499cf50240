"""Reads a generated Info.plist with a real plist parser and checks the bundle's identity,
version, minimum system, category, URL scheme, App Transport Security settings and what macOS
says when the camera or the microphone is asked for.
Usage: check_info_plist.py PLIST ID VERSION SCHEME YEAR release|dev|loopback
  release   a bundle to ship: its web app is https, and App Transport Security keeps its
            defaults (no key at all)
  dev       a development build showing Vite's plain-http page from this machine
  loopback  a bundle whose web app is the stand-in service, plain http on this machine
            (`make run` and the test trees)"""
import plistlib
import sys

path, identifier, version, scheme, year, kind = sys.argv[1:7]
if kind not in ("release", "dev", "loopback"):
    sys.exit(f"unknown kind of bundle: {kind}")
with open(path, "rb") as handle:
    info = plistlib.load(handle)

# Both plain-http kinds may reach IP addresses and local names only, never the internet.
ats = None if kind == "release" else {"NSAllowsLocalNetworking": True}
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
    "LSApplicationCategoryType": "public.app-category.productivity",
    # The About panel's last line.
    "NSHumanReadableCopyright": f"Copyright \u00a9 {year} Quorvel. All rights reserved.",
    "NSPrincipalClass": "NSApplication",
    "CFBundleURLTypes": [{"CFBundleURLName": identifier, "CFBundleURLSchemes": [scheme]}],
    "NSAppTransportSecurity": ats,
    # What macOS says when the web app's meeting first asks for the camera or microphone.
    "NSCameraUsageDescription": "Quorvel shows your camera to the meetings you join in the web app.",
    "NSMicrophoneUsageDescription": "Quorvel lets the meetings you join in the web app hear you.",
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
