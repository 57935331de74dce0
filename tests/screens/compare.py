#!/usr/bin/env python3
"""Compares one text screen the runner wrote (NAME.txt, NAME.attr) with the expected one.

usage: compare.py EXPECTED SHOT    (paths without the .txt/.attr ending)

The expected screens are typed from the program's tables of texts and colours. A line reading
<notice> stands for a line of the closing notice, whose wording is the program's own: its text
must start in column 1 and end by column 75; its attributes must be 0F over the text printed and
07 after it (the blank cells the mode switch left). Prints one line per difference; the exit
status is 1 when there is any.
"""
import sys

NOTICE = "<notice>"
LONGEST_NOTICE_LINE = 75


def lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


def main():
    expected, shot = sys.argv[1], sys.argv[2]
    want_text, got_text = lines(expected + ".txt"), lines(shot + ".txt")
    want_attr, got_attr = lines(expected + ".attr"), lines(shot + ".attr")
    problems = []
    if len(got_text) != 25 or len(got_attr) != 25:
        problems.append(f"{shot}: {len(got_text)} text and {len(got_attr)} attribute rows, not 25")
    for row, (want, got) in enumerate(zip(want_text, got_text), 1):
        if want == NOTICE:
            text = got.rstrip(" ")
            if not text or text[0] == " " or len(text) > LONGEST_NOTICE_LINE:
                problems.append(f"row {row}: not a notice line: {got!r}")
        elif want != got:
            problems.append(f"row {row}: {got!r}\n    wanted {want!r}")
    for row, (want, got) in enumerate(zip(want_attr, got_attr), 1):
        if want == NOTICE:
            cells = [got[i:i + 2] for i in range(0, len(got), 2)]
            printed = next((i for i, c in enumerate(cells) if c != "0F"), len(cells))
            text = got_text[row - 1].rstrip(" ") if row <= len(got_text) else ""
            ok = (len(cells) == 80 and all(c == "0F" for c in cells[:printed])
                  and all(c == "07" for c in cells[printed:])
                  and len(text) <= printed <= LONGEST_NOTICE_LINE)
            if not ok:
                problems.append(f"row {row}: notice attributes {got}")
        elif want != got:
            problems.append(f"row {row}: attributes {got}\n    wanted     {want}")
    for p in problems:
        print(f"{shot}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
