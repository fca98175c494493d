#!/usr/bin/env python3
"""Prints a deb-src source list (deb822) for the Debian release this machine runs, built from the machine's
own apt sources: the same archive, suite and signing key, so a private `apt-get source` needs no address
of its own and never touches the machine's apt set-up.

Usage: debian-source-list.py [APT_ETC_DIR]   (default /etc/apt)
"""
import glob
import os
import sys


def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == "VERSION_CODENAME":
                return value.strip('"')
    sys.exit("debian-source-list: no VERSION_CODENAME in /etc/os-release")


def deb822_entries(path):
    stanza = {}
    with open(path, encoding="utf-8") as f:
        for raw in f.read().splitlines() + [""]:
            if raw.startswith("#"):
                continue
            if not raw.strip():
                if stanza:
                    yield stanza
                stanza = {}
                continue
            if raw[0].isspace() and stanza:
                last = next(reversed(stanza))
                stanza[last] += " " + raw.strip()
                continue
            key, _, value = raw.partition(":")
            stanza[key.strip().lower()] = value.strip()


def one_line_entries(path):
    with open(path, encoding="utf-8") as f:
        for raw in f:
            words = raw.split("#", 1)[0].split()
            if len(words) < 3 or words[0] != "deb":
                continue
            options = {}
            if words[1].startswith("["):
                while words and not words[1].endswith("]"):
                    words[1] += " " + words.pop(2)
                for option in words.pop(1).strip("[]").split():
                    key, _, value = option.partition("=")
                    options[key.lower()] = value
            entry = {"types": "deb", "uris": words[1], "suites": words[2], "components": " ".join(words[3:])}
            if "signed-by" in options:
                entry["signed-by"] = options["signed-by"]
            yield entry


def main():
    etc = sys.argv[1] if len(sys.argv) > 1 else "/etc/apt"
    release = codename()
    entries = []
    lists = [os.path.join(etc, "sources.list")] + sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.list")))
    for path in lists:
        if os.path.isfile(path):
            entries += one_line_entries(path)
    for path in sorted(glob.glob(os.path.join(etc, "sources.list.d", "*.sources"))):
        entries += deb822_entries(path)
    seen = set()
    for e in entries:
        if "deb" not in e.get("types", "").split() or e.get("enabled", "yes").lower() == "no":
            continue
        if release not in e.get("suites", "").split() or "main" not in e.get("components", "").split():
            continue
        for uri in e.get("uris", "").split():
            if uri in seen:
                continue
            seen.add(uri)
            print("Types: deb-src")
            print(f"URIs: {uri}")
            print(f"Suites: {release}")
            print("Components: main")
            if "signed-by" in e:
                print(f"Signed-By: {e['signed-by']}")
            print()
    if not seen:
        sys.exit(f"debian-source-list: no apt source of the {release} release's main component found in {etc}")


main()
