#!/usr/bin/python3
"""Builds the workbooks the spreadsheet tests read, as Excel-like producers
write them (openpyxl). Usage: make_fixtures.py OUTDIR"""
import os
import sys

from openpyxl import Workbook


def used_range_b2f4(path):
    wb = Workbook()
    ws = wb.active
    for r in range(2, 5):
        for c in range(2, 7):
            ws.cell(row=r, column=c, value="%s%d" % ("ABCDEF"[c - 1], r))
    wb.save(path)


def second_sheet_active(path):
    wb = Workbook()
    wb.active.title = "first"
    wb.active["A1"] = "wrong sheet"
    ws = wb.create_sheet("second")
    ws["A1"] = "1010101001"
    ws["B1"] = "二号表"
    wb.create_sheet("third")["A1"] = "wrong sheet"
    wb.active = 1
    wb.save(path)


# (value, number format) in column A, one per row; the expected texts are in
# the test.
NUMBERS = [
    (1010101001, "General"),
    (0.5, "General"),
    (123456789012, "General"),
    (0.00000012345, "General"),
    (1234.5678901234, "General"),
    (12345678901, "General"),
    (1234.5, "#,##0"),
    (2.675, "0.00"),
    (7, "@"),
    (True, "General"),
    (-3.5, "0"),
    (0.25, "0%"),
    (1234567.891, "#,##0.00"),
    (0.0001234567, "General"),
]


def numbers(path):
    wb = Workbook()
    ws = wb.active
    for r, (value, fmt) in enumerate(NUMBERS, start=1):
        cell = ws.cell(row=r, column=1, value=value)
        cell.number_format = fmt
    wb.save(path)


def template_ten_rows(path):
    wb = Workbook()
    wb.active.title = "说明"
    wb.active["A1"] = "instructions"
    ws = wb.create_sheet("data")
    for r in range(1, 11):
        for c in range(1, 7):
            ws.cell(row=r, column=c, value="old%d%s" % (r, "ABCDEF"[c - 1]))
    wb.active = 0
    wb.save(path)


def no_data_sheet(path):
    wb = Workbook()
    wb.active["A1"] = "only sheet"
    wb.save(path)


def xls_road(path):
    """What a device table may hold beyond plain values, for the .xls roads:
    formulas with number, text, boolean and error results, booleans, Chinese
    text in a shared string, a date, a blank row and a cell far right."""
    import datetime
    wb = Workbook()
    ws = wb.active
    ws.title = "设备"
    ws.append(["1010101001", 1010101001, "=B1+1", "=\"门\"&\"口\"", True, "=1=1", "=1/0"])
    ws.append([])
    ws.append(["x", 0.1, 1e-7, datetime.datetime(2023, 6, 30, 8, 0), False, "=A3", 123456789012345])
    ws["K5"] = "far right"
    wb.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    used_range_b2f4(os.path.join(out, "used_range_b2f4.xlsx"))
    second_sheet_active(os.path.join(out, "second_sheet_active.xlsx"))
    numbers(os.path.join(out, "numbers.xlsx"))
    template_ten_rows(os.path.join(out, "template_ten_rows.xlsx"))
    no_data_sheet(os.path.join(out, "no_data_sheet.xlsx"))
    xls_road(os.path.join(out, "xls_road.xlsx"))


if __name__ == "__main__":
    main()
