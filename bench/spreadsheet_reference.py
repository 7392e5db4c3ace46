#!/usr/bin/python3
"""Reference for bench_spreadsheet: the same workbook read with openpyxl.

  spreadsheet_reference.py make PATH ROWS   writes the benchmark workbook
  spreadsheet_reference.py read PATH        reads it, prints "openpyxl_read_seconds WALL cpu CPU rows N"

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


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    else:
        read(sys.argv[2])
