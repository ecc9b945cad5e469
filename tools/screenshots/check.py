#!/usr/bin/python3
"""Checks a folder of pictures from tools/screenshots/take.sh and draws its contact sheets.

    tools/screenshots/check.py FOLDER

Pictures are named STATE-THEME-LANGUAGE.png, and STATE-THEME-LANGUAGE@2x.png at twice the
density. The run fails when a picture is one colour (a window never painted), when a
picture is identical to the one of a different state in the same theme, language and
density (a step that changed nothing), or when a picture has no twin at the other density.
Then one contact sheet per theme and language, contact-THEME-LANGUAGE.png, shows every
state's picture small under its name."""

import collections
import os
import re
import subprocess
import sys

NAME = re.compile(r"^(?P<state>.+)-(?P<theme>dark|light)-(?P<language>en|ru)(?P<dense>@2x)?\.png$")


def describe(path):
    """The picture's number of colours and the signature of its pixels."""
    colours, signature = subprocess.run(
        ["/usr/bin/identify", "-format", "%k %#", path], check=True, capture_output=True,
        text=True).stdout.split()
    return int(colours), signature


def contact_sheet(folder, theme, language, states):
    paths = [os.path.join(folder, "%s-%s-%s.png" % (state, theme, language)) for state in states]
    sheet = os.path.join(folder, "contact-%s-%s.png" % (theme, language))
    subprocess.run(["/usr/bin/montage", "-label", "%t", "-font", "DejaVu-Sans", "-pointsize", "11",
                    "-background", "#8E8E93", "-fill", "#FFFFFF", "-tile", "8x",
                    "-geometry", "200x330+8+8", "-title", "ToviVPN %s %s" % (theme, language)]
                   + paths + [sheet], check=True)
    return sheet


def main():
    folder = sys.argv[1]
    faults = []
    pictures = {}
    for entry in sorted(os.listdir(folder)):
        match = NAME.match(entry)
        if not match or entry.startswith("contact-"):
            continue
        pictures[entry] = match

    by_group = collections.defaultdict(dict)
    for entry, match in pictures.items():
        path = os.path.join(folder, entry)
        colours, signature = describe(path)
        if colours == 1:
            faults.append("%s is one colour" % entry)
        group = (match["theme"], match["language"], bool(match["dense"]))
        by_group[group].setdefault(signature, []).append(match["state"])
        twin = (entry.replace("@2x.png", ".png") if match["dense"]
                else entry.replace(".png", "@2x.png"))
        if twin not in pictures:
            faults.append("%s has no twin %s" % (entry, twin))
    for group, signatures in sorted(by_group.items()):
        for states in signatures.values():
            if len(states) > 1:
                faults.append("%s %s%s: identical pictures of %s" % (
                    group[0], group[1], " @2x" if group[2] else "", ", ".join(sorted(states))))

    for theme in ("dark", "light"):
        for language in ("en", "ru"):
            states = sorted(match["state"] for match in pictures.values()
                            if (match["theme"], match["language"]) == (theme, language)
                            and not match["dense"])
            if states:
                print("wrote", contact_sheet(folder, theme, language, states))

    print("%d pictures checked" % len(pictures))
    for fault in faults:
        print("fault:", fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
