#!/usr/bin/python3
"""Builds the workbooks shipped with Tabrix.

  tabrix/spreadsheet/templates/SourceFile.xlsx  export template (instructions
                                                sheet, active, then the data sheet)
  tabrix/spreadsheet/templates/SourceFile.xls   the same converted by LibreOffice
  samples/devices.xlsx                          a small sample installation

Run from anywhere: scripts/make_workbooks.py  (needs python3-openpyxl and,
for the .xls, libreoffice-calc-nogui). Output is committed; rerun after a change.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Font

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEMPLATES = os.path.join(TOP, "tabrix", "spreadsheet", "templates")
SAMPLES = os.path.join(TOP, "samples")

COLUMNS = ["编号", "名称", "IP", "mask", "gateway"]
WIDTHS = [14, 20, 16, 16, 16]

INSTRUCTIONS = [
    "Tabrix 设备表模板",
    "",
    "“设备表”工作表的每一行是一台设备，第 1 行就是第 1 台设备（没有标题行）。",
    "A 列：编号（10 位数字，第一位 1-6：1 分机，2 层主机，3 栋主机，4 区口主机，5 管理员机，6 管理中心）",
    "B 列：名称（最多 16 个字符）",
    "C 列：IP 地址，D 列：子网掩码，E 列：网关",
    "序号不保存，导入时重新编号。请把单元格设为文本格式，以免编号被显示成科学计数法。",
    "保存Excel 时，Tabrix 把设备表写入本模板的“设备表”工作表，本模板文件本身不会改变。",
]

# A small installation in three segments: management, building 1, building 2.
DEVICES = [
    ("6010000001", "管理中心", "192.168.1.10", "255.255.255.0", "192.168.1.1"),
    ("5010000001", "管理员机", "192.168.1.11", "255.255.255.0", "192.168.1.1"),
    ("4010000001", "区口主机", "192.168.1.20", "255.255.255.0", "192.168.1.1"),
    ("3010100001", "1栋主机", "192.168.2.10", "255.255.255.0", "192.168.2.1"),
    ("2010101001", "1栋1层主机", "192.168.2.20", "255.255.255.0", "192.168.2.1"),
    ("1010101001", "1栋101室", "192.168.2.101", "255.255.255.0", "192.168.2.1"),
    ("1010101002", "1栋102室", "192.168.2.102", "255.255.255.0", "192.168.2.1"),
    ("3010200001", "2栋主机", "192.168.3.10", "255.255.255.0", "192.168.3.1"),
    ("2010201001", "2栋1层主机", "192.168.3.20", "255.255.255.0", "192.168.3.1"),
    ("1010201001", "2栋101室", "192.168.3.101", "255.255.255.0", "192.168.3.1"),
]


def data_sheet(ws):
    for i, width in enumerate(WIDTHS):
        ws.column_dimensions["ABCDE"[i]].width = width


def make_template(path):
    wb = Workbook()
    info = wb.active
    info.title = "说明"
    info.column_dimensions["A"].width = 110
    for row, text in enumerate(INSTRUCTIONS, start=1):
        info.cell(row=row, column=1, value=text)
    info["A1"].font = Font(bold=True, size=14)
    for col, title in enumerate(COLUMNS, start=1):
        info.cell(row=len(INSTRUCTIONS) + 2, column=col, value=title).alignment = Alignment(horizontal="center")
    data_sheet(wb.create_sheet("设备表"))
    wb.active = 0
    wb.save(path)


def make_sample(path):
    wb = Workbook()
    ws = wb.active
    ws.title = "设备表"
    data_sheet(ws)
    for r, device in enumerate(DEVICES, start=1):
        for c, text in enumerate(device, start=1):
            ws.cell(row=r, column=c, value=text).number_format = "@"
    wb.save(path)


def normalize(path):
    """openpyxl stamps the save time into docProps/core.xml and the zip entries;
    rewrite with fixed times so a rerun gives the same bytes."""
    tmp = path + ".tmp"
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "docProps/core.xml":
                import re
                data = re.sub(rb"<dcterms:(created|modified)([^>]*)>[^<]*<",
                              rb"<dcterms:\1\2>2024-01-01T00:00:00Z<", data)
            out = zipfile.ZipInfo(info.filename, date_time=(2024, 1, 1, 0, 0, 0))
            out.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(out, data)
    os.replace(tmp, path)


def convert_to_xls(xlsx, xls):
    soffice = shutil.which("soffice")
    if soffice is None:
        sys.exit("make_workbooks: soffice not found (install libreoffice-calc-nogui)")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile", "--headless",
                        "--norestore", "--convert-to", "xls:MS Excel 97", "--outdir", work, xlsx],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, os.path.splitext(os.path.basename(xlsx))[0] + ".xls"), xls)


def main():
    os.makedirs(TEMPLATES, exist_ok=True)
    os.makedirs(SAMPLES, exist_ok=True)
    xlsx = os.path.join(TEMPLATES, "SourceFile.xlsx")
    make_template(xlsx)
    normalize(xlsx)
    convert_to_xls(xlsx, os.path.join(TEMPLATES, "SourceFile.xls"))
    sample = os.path.join(SAMPLES, "devices.xlsx")
    make_sample(sample)
    normalize(sample)


if __name__ == "__main__":
    main()
