#!/usr/bin/env python3
"""The last part of `make bench`: every figure of this run beside its
baseline from the same run (or, for memory, the goal and the figure before
the work that set the goal), as one table.

  summary.py OUT_DIR

Reads the Google Benchmark JSON files (OUT_DIR/bench_*.json), the
whole-command figures (OUT_DIR/commands.json) and bench_spreadsheet's own
comparison lines (OUT_DIR/bench_spreadsheet.txt). A figure whose benchmark
did not run is left out."""
import glob
import json
import os
import re
import sys


def load(out_dir):
    runs = {}
    for path in glob.glob(os.path.join(out_dir, "bench_*.json")):
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for bench in data.get("benchmarks", []):
            if bench.get("run_type", "iteration") == "iteration" and "error_occurred" not in bench:
                # "BM_X/64/iterations:9/real_time" -> "BM_X/64"
                key = re.sub(r"/(iterations:\d+|real_time|manual_time|min_time:[\d.]+s?|repeats:\d+)", "",
                             bench["name"])
                runs[key] = bench
    return runs


rows = []


def row(figure, ours, baseline, ratio, goal, met):
    verdict = "" if met is None else ("met" if met else "NOT MET")
    rows.append((figure, ours, baseline, ratio, goal, verdict))


def ms(value):
    return "%.1f ms" % value


def engine(runs):
    for shape in ("ClientShape", "TabrixShape"):
        label = "CLIENT" if shape == "ClientShape" else "Tabrix"
        per_device = {}
        for name, bench in sorted(runs.items(), key=lambda kv: kv[1].get("devices", 0)):
            if not name.startswith("BM_%s/" % shape) or "fresh_engine_cpu_ms" not in bench:
                continue
            devices = int(bench["devices"])
            fresh, floor = bench["fresh_engine_cpu_ms"], bench["sha256sum_cpu_ms"]
            per_device[devices] = fresh / devices
            row("engine %s %s devices, CPU (fresh process)" % (label, format(devices, ",")), ms(fresh),
                "sha256sum of both files " + ms(floor), "%.2fx" % (fresh / floor), "<= 1.5x",
                fresh / floor <= 1.5 if devices >= 100000 else None)
            row("engine %s %s devices, peak RSS" % (label, format(devices, ",")), "%.1f MB" % bench["peak_RSS_MB"],
                "budget", "", "<= %.0f MB" % bench["peak_budget_MB"], bench["peak_RSS_MB"] <= bench["peak_budget_MB"])
        base = per_device.get(100000)
        if base:
            for devices, cost in sorted(per_device.items()):
                if devices > 100000:
                    row("engine %s CPU per device, %s vs 100,000" % (label, format(devices, ",")),
                        "%.3f us" % (cost * 1e3), "%.3f us" % (base * 1e3), "%.2fx" % (cost / base), "<= 1.3x",
                        cost / base <= 1.3)


def spreadsheet(out_dir):
    path = os.path.join(out_dir, "bench_spreadsheet.txt")
    if not os.path.exists(path):
        return
    pair = re.compile(r"^(.+?)\s+ours ([\d.]+) s wall ([\d.]+) s CPU \| (.+?)\s+([\d.]+) s wall ([\d.]+) s CPU "
                      r"\| ours/baseline ([\d.]+)x CPU \((.*)\)$")
    for line in open(path, encoding="utf-8"):
        m = pair.match(line.strip())
        if not m:
            continue
        ratio, goal = float(m.group(7)), m.group(8)
        met = None
        if "within 1.5x" in goal:
            met = ratio <= 1.5
        elif "1/5" in goal:
            met = ratio <= 0.2
        row("%s, 100,000 rows, CPU" % m.group(1), "%s s" % m.group(3), "%s %s s" % (m.group(4), m.group(6)),
            "%.2fx" % ratio, goal.replace("goal: ", ""), met)


def link(runs):
    plain = runs.get("BM_PlainSocketSendFromDisk/64")
    for name in ("BM_PutFileFromDisk/64", "BM_PutFileFromDisk/16"):
        ours = runs.get(name)
        if ours and plain:
            a, b = ours["client_cpu_ms_per_MiB"], plain["client_cpu_ms_per_MiB"]
            row("upload from disk (%s MiB), CPU per MiB" % name.split("/")[1], "%.2f ms" % a,
                "plain socket copy %.2f ms" % b, "%.2fx" % (a / b), "<= 2x", a / b <= 2)
    plain = runs.get("BM_PlainSocketReceiveToDisk/64")
    for name in ("BM_GetFile/64",):
        ours = runs.get(name)
        if ours and plain and "client_cpu_ms_per_MiB" in plain:
            a, b = ours["client_cpu_ms_per_MiB"], plain["client_cpu_ms_per_MiB"]
            row("download to disk (64 MiB), CPU per MiB", "%.2f ms" % a, "plain socket copy %.2f ms" % b,
                "%.2fx" % (a / b), "<= 2x", a / b <= 2)


def commands(out_dir):
    path = os.path.join(out_dir, "commands.json")
    if not os.path.exists(path):
        return
    with open(path) as f:
        figures = json.load(f)["figures"]
    for fig in figures:
        before = fig.get("baseline_peak_MB")
        goal = fig.get("goal_peak_MB")
        row(fig["name"] + ", peak RSS", "%.1f MB" % fig["peak_MB"],
            "before: %.0f MB" % before if before else "", "", "<= %s MB" % goal if goal else "",
            fig["peak_MB"] <= goal if goal else None)


def main():
    out_dir = sys.argv[1]
    runs = load(out_dir)
    engine(runs)
    spreadsheet(out_dir)
    link(runs)
    commands(out_dir)
    if not rows:
        print("summary: no figures found in %s" % out_dir)
        return
    head = ("figure", "this run", "baseline", "ratio", "goal", "")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    print("\n=== figures beside their baselines (this run)")
    for r in [head] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


if __name__ == "__main__":
    main()
