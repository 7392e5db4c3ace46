#!/usr/bin/env python3
"""Checks docs/ARCHITECTURE.md's folder table against the build.

usage: architecture_map_test.py ARCHITECTURE.md TARGET_MAP

TARGET_MAP is written at configure time (cmake/target_map.cmake): one line
per target, "folder<TAB>target<TAB>type<TAB>links". The table's rows name a
folder, its targets and what they link, each name in backticks. Checked:
every target stands in the row of the folder that defines it; a row's links
are exactly what its targets link directly (the row's own targets left
out); no core folder reaches Qt, even through another target; Tabrix and
Moravel reach nothing of each other.
"""
import re
import sys

GUI_FOLDERS = re.compile(r"^(common/qt|tabrix/app|moravel/app/dialog)$")


def read_map(path):
    targets = {}
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if not line:
            continue
        folder, name, kind, links = line.split("\t")
        items = [item for item in links.split(";") if item and not item.startswith("$<")]
        targets[name] = {"folder": folder, "kind": kind, "links": items}
    return targets


def read_table(path):
    text = open(path, encoding="utf-8").read()
    start = text.index("## Folders and targets")
    end = text.find("\n## ", start + 1)
    rows = []
    for line in text[start:end].splitlines():
        if not line.startswith("|") or line.startswith("|---"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 3 or cells[0] == "folder":
            continue
        folders = re.findall(r"`([^`]+)`", cells[0])
        rows.append({"folders": folders,
                     "targets": re.findall(r"`([^`]+)`", cells[1]),
                     "links": re.findall(r"`([^`]+)`", cells[2]),
                     "line": line})
    return rows


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        current = todo.pop()
        for item in targets.get(current, {}).get("links", []):
            if item not in seen:
                seen.add(item)
                todo.append(item)
    return seen


def main(doc, target_map):
    targets = read_map(target_map)
    rows = read_table(doc)
    faults = []
    row_of = {}
    for row in rows:
        for name in row["targets"]:
            if name in row_of:
                faults.append(f"`{name}` stands in two rows")
            row_of[name] = row
    for name, target in sorted(targets.items()):
        row = row_of.get(name)
        if row is None:
            faults.append(f"target `{name}` ({target['folder']}) is missing from the table")
        elif target["folder"] not in row["folders"]:
            faults.append(f"`{name}` is defined in {target['folder']}, the table puts it in {row['folders']}")
    for name, row in row_of.items():
        if name not in targets:
            faults.append(f"the table names `{name}`, which the build does not define")
    for row in rows:
        own = set(row["targets"])
        if not own:
            continue
        actual = set()
        for name in own:
            actual.update(targets.get(name, {}).get("links", []))
        actual -= own
        declared = set(row["links"])
        for item in sorted(actual - declared):
            faults.append(f"row {row['folders']}: links `{item}`, the table does not say so")
        for item in sorted(declared - actual):
            faults.append(f"row {row['folders']}: the table says it links `{item}`, the build does not")
    for name, target in sorted(targets.items()):
        reach = closure(targets, name)
        if not GUI_FOLDERS.match(target["folder"]) and any(i.startswith("Qt6::") for i in reach):
            faults.append(f"`{name}` ({target['folder']}) reaches Qt")
        for mine, theirs in (("tabrix", "moravel"), ("moravel", "tabrix")):
            if target["folder"].startswith(mine + "/"):
                crossing = sorted(i for i in reach if i.startswith(theirs + "_") or i.startswith(theirs + "-"))
                if crossing:
                    faults.append(f"`{name}` reaches {', '.join(crossing)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} differences between {doc} and the build")
        return 1
    print(f"{len(targets)} targets, {len(rows)} rows: the map matches the build")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
