#!/usr/bin/python3
"""Reference for bench_spreadsheet: the same workbook read with openpyxl.

  spreadsheet_reference.py make PATH ROWS   writes the benchmark workbook
  spreadsheet_reference.py read PATH        reads it, prints "openpyxl_read_seconds WALL cpu CPU rows N"
  spreadsheet_reference.py write PATH ROWS  writes ROWS device rows in write-only mode,
                                            prints "openpyxl_write_seconds WALL cpu CPU peak_kib K"

The workbook is a device table: device numbers typed as numbers in column A,
the other texts in B..E (openpyxl writes them as inline strings), one device
per row."""
import sys
import time

from openpyxl import Workbook, load_workbook


def make(path, rows):
    wb = Workbook()
    ws = wb.active
    ws.title = "设备表"
    for i in range(rows):
        ip = (10 << 24) + 2 + i
        dotted = "%d.%d.%d.%d" % (ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255)
        gw = (ip & 0xFFFFFFC0) + 1
        ws.append([1000000000 + i, "分机%d" % i, dotted, "255.255.255.192",
                   "%d.%d.%d.%d" % (gw >> 24, (gw >> 16) & 255, (gw >> 8) & 255, gw & 255)])
    wb.save(path)


def read(path):
    start = time.perf_counter()
    cpu = time.process_time()
    wb = load_workbook(path, read_only=True)
    ws = wb.active
    rows = [["" if v is None else str(v) for v in row] for row in ws.iter_rows(max_col=5, values_only=True)]
    wb.close()
    seconds = time.perf_counter() - start
    cpu = time.process_time() - cpu
    print("openpyxl_read_seconds %.3f cpu %.3f rows %d" % (seconds, cpu, len(rows)))


def write(path, rows):
    """The same texts as bench_spreadsheet's export, in openpyxl's write-only
    mode (its fastest and leanest way to write a workbook)."""
    import resource
    start = time.perf_counter()
    cpu = time.process_time()
    wb = Workbook(write_only=True)
    ws = wb.create_sheet("设备表")
    for i in range(rows):
        ws.append([str(1000000000 + i), "分机%d" % i, "10.0.%d.%d" % (i // 250, i % 250 + 2),
                   "255.255.255.0", "10.0.%d.1" % (i // 250)])
    wb.save(path)
    seconds = time.perf_counter() - start
    cpu = time.process_time() - cpu
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("openpyxl_write_seconds %.3f cpu %.3f peak_kib %d" % (seconds, cpu, peak))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]))
    else:
        read(sys.argv[2])
