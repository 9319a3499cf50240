#!/usr/bin/env python3
"""Writes the URL conformance inputs as seed files for the URL fuzz target.

Usage: url_seeds.py <folder with urltestdata.json, toascii.json, IdnaTestV2.json> <out dir>

Each seed is an input of urltestdata.json (followed by a NUL byte and its base when it has
one), or a host of the other two files inside an http address.
"""
import hashlib
import json
import os
import sys


def seeds(data_dir):
    path = os.path.join(data_dir, "urltestdata.json")
    if os.path.exists(path):
        for case in json.load(open(path, encoding="utf-8")):
            if isinstance(case, dict) and "input" in case:
                seed = case["input"]
                if case.get("base"):
                    seed += "\0" + case["base"]
                yield seed
    for name in ("toascii.json", "IdnaTestV2.json"):
        path = os.path.join(data_dir, name)
        if os.path.exists(path):
            for case in json.load(open(path, encoding="utf-8")):
                if isinstance(case, dict) and "input" in case:
                    yield "http://" + case["input"] + "/"


def main():
    data_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    count = 0
    for seed in seeds(data_dir):
        # Lone surrogates become U+FFFD, as they do before a browser's URL parser sees them.
        data = seed.encode("utf-16", "surrogatepass").decode("utf-16", "replace").encode("utf-8")
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(out_dir, name), "wb") as out:
            out.write(data)
        count += 1
    print(f"{count} URL seeds from {data_dir}")


if __name__ == "__main__":
    main()
