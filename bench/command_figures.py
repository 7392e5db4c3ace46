#!/usr/bin/env python3
"""Whole-command figures for `make bench`: each command run as a user runs
it, its peak RSS and CPU taken by /usr/bin/time, written to
build/bench/commands.json for bench/summary.py.

  command_figures.py BIN_DIR OUT_DIR [--quick]

The workbooks (bench/make_table_workbook.py) are made once into
OUT_DIR/work and kept between runs. --quick leaves out the 1,000,000-row
runs and the 256 MB package. Every device is a moravel-devsim on a
loopback address of its own."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MiB = 1 << 20


def measure(argv, cwd):
    """Runs argv under /usr/bin/time; returns (exit status, peak KiB, CPU s, wall s)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M %U %S"] + argv, cwd=cwd,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.monotonic() - start
        fields = report.read().split()[-3:]
    peak, user, system = int(fields[0]), float(fields[1]), float(fields[2])
    return done.returncode, peak, user + system, wall


def workbook(work, name, rows, loopback=False):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        args = [sys.executable, os.path.join(HERE, "make_table_workbook.py"), path + ".part", str(rows)]
        if loopback:
            args.append("--loopback")
        subprocess.run(args, check=True)
        os.rename(path + ".part", path)
    return path


class Devices:
    """A moravel-devsim serving ADDRS with its files under a scratch root."""

    def __init__(self, bin_dir, addrs, root):
        self.proc = subprocess.Popen([os.path.join(bin_dir, "moravel-devsim"), "--listen", addrs, "--root", root],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()


def main():
    bin_dir, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    quick = "--quick" in sys.argv[3:]
    work = os.path.join(out_dir, "work")
    os.makedirs(work, exist_ok=True)
    figures = []

    def record(name, argv, cwd, goal_mb, baseline=None, note=""):
        status, peak, cpu, wall = measure(argv, cwd)
        figures.append({"name": name, "exit_status": status, "peak_MB": peak * 1024 / 1e6, "cpu_s": cpu,
                        "wall_s": wall, "goal_peak_MB": goal_mb, "baseline_peak_MB": baseline, "note": note})
        print("%-60s exit %d  peak %7.1f MB  CPU %6.2f s%s" %
              (name, status, peak * 1024 / 1e6, cpu, "  (goal %s MB)" % goal_mb if goal_mb else ""), flush=True)

    tabrix_cli = os.path.join(bin_dir, "tabrix-cli")
    moravel_cli = os.path.join(bin_dir, "moravel-cli")
    with tempfile.TemporaryDirectory(dir=work) as scratch:
        t100k = workbook(work, "t100k.xlsx", 100000)
        record("tabrix-cli generate, 100,000 rows", [tabrix_cli, "generate", t100k], scratch, 60, 149)
        shutil.copy(os.path.join(ROOT, "tabrix/spreadsheet/templates/SourceFile.xlsx"), scratch)
        record("tabrix-cli export, 100,000 rows", [tabrix_cli, "export", t100k, "out.xlsx"], scratch, 60, 94)
        loop100k = workbook(work, "loop100k.xlsx", 100000, loopback=True)
        # A reset with nobody to answer its question: the whole list is read,
        # the results and the report made, and no device is touched.
        record("moravel-cli batch list and report, 100,000 rows",
               [moravel_cli, "batch", "reset", loop100k, "--db", "off", "--report", "r.csv"], scratch, None, 59.9,
               "reset unanswered: nothing sent")
        if not quick:
            big = workbook(work, "big.xlsx", 1000000)
            record("tabrix-cli generate, 1,000,000 rows", [tabrix_cli, "generate", big], scratch, 400, 1451)
            big_loop = workbook(work, "big-loop.xlsx", 1000000, loopback=True)
            record("moravel-cli batch list and report, 1,000,000 rows",
                   [moravel_cli, "batch", "reset", big_loop, "--db", "off", "--report", "r.csv"], scratch, 200, 535,
                   "reset unanswered: nothing sent")

        # One device, one package: the upload's peak beside the package's size.
        package_mb = 64 if quick else 256
        device_root = os.path.join(scratch, "device")
        os.makedirs(device_root)
        job = os.path.join(scratch, "job")
        os.makedirs(job)
        with open(os.path.join(job, "update.rar"), "wb") as f:
            block = os.urandom(MiB)
            for _ in range(package_mb):
                f.write(block)
        devices = Devices(bin_dir, "127.77.3.1", device_root)
        try:
            record("moravel-cli upgrade-ext, %d MB package" % package_mb,
                   [moravel_cli, "--workdir", job, "--db", "off", "upgrade-ext", "127.77.3.1"], job, 30, 2.07 * package_mb)
        finally:
            devices.close()

    with open(os.path.join(out_dir, "commands.json"), "w") as f:
        json.dump({"figures": figures}, f, indent=1)


if __name__ == "__main__":
    main()
