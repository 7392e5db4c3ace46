#!/usr/bin/env python3
"""Writes a device table of ROWS rows x 5 columns (number, name, IP, mask,
gateway; text cells, shared strings as Excel writes them) as an .xlsx, for
measuring the table readers' memory on a large legitimate workbook.

  make_table_workbook.py OUT.xlsx ROWS [--loopback]

--loopback puts the devices in 127.0.0.0/8, for moravel-cli runs that must
never reach a real address. Standard library only; the sheet is streamed.
"""
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def device(i, loopback):
    room, rest = i % 999 + 1, i // 999
    floor, building = rest % 99 + 1, rest // 99 % 99 + 1
    number = "101%02d%02d%03d" % (building, floor, room)
    a = (10 if not loopback else 127) << 24 | (i + 2)
    ip = "%d.%d.%d.%d" % (a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255)
    return [number, "%d栋%d层%d室" % (building, floor, room), ip, "255.0.0.0",
            "10.0.0.1" if not loopback else "127.0.0.1"]


def main():
    out, rows = sys.argv[1], int(sys.argv[2])
    loopback = "--loopback" in sys.argv[3:]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % REL)
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="设备表" sheetId="1" r:id="rId1"/>'
                   '</sheets></workbook>' % (NS, REL))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>' % (REL, REL))
        index = {}
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as sheet:
            sheet.write(('<worksheet xmlns="%s"><sheetData>' % NS).encode())
            for i in range(rows):
                cells = []
                for c, text in enumerate(device(i, loopback)):
                    k = index.setdefault(text, len(index))
                    cells.append('<c r="%s%d" t="s"><v>%d</v></c>' % ("ABCDE"[c], i + 1, k))
                sheet.write(('<row r="%d">%s</row>' % (i + 1, "".join(cells))).encode())
            sheet.write(b"</sheetData></worksheet>")
        with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as strings:
            strings.write(('<sst xmlns="%s">' % NS).encode())
            for text in index:
                strings.write(("<si><t>%s</t></si>" % text).encode())
            strings.write(b"</sst>")


if __name__ == "__main__":
    main()
