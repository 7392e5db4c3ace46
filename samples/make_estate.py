#!/usr/bin/env python3
"""Writes estate.csv: the device table of a made-up housing estate of a few
hundred devices of every type, the sample behind the README's plan picture.

Three areas: area 1 has four 8-floor buildings of four flats a floor on one
/24 each; area 2 has three 12-floor towers of two flats a floor on one /23
each; area 3 has five 6-floor blocks of six flats a floor sharing one /21
(more addresses than the picture has columns: a density strip); the area
entrances, gatehouses and management share a /24. Usage: make_estate.py
[OUT] (default: estate.csv beside this script).
"""
import csv
import os
import sys

rows = []


def add(number, name, ip, mask, gateway):
    assert len(number) == 10 and len(name) <= 16, (number, name)
    rows.append([number, name, ip, mask, gateway])


core = ("255.255.255.0", "10.10.0.1")
add("6010000001", "管理中心", "10.10.0.10", *core)
add("6010000002", "物业值班室", "10.10.0.11", *core)
for i, gate in enumerate(["东门岗", "西门岗", "南门岗"], start=1):
    add("5010000%03d" % i, gate, "10.10.0.%d" % (20 + i), *core)
for area in (1, 2, 3):
    add("4%02d0000000" % area, "%d区大门" % area, "10.10.0.%d" % (30 + area), *core)

for building in range(1, 5):  # area 1
    net = "192.168.%d" % (10 + building)
    seg = ("255.255.255.0", net + ".1")
    add("301%02d00000" % building, "%d栋单元门" % building, net + ".10", *seg)
    for floor in range(1, 9):
        add("201%02d%02d000" % (building, floor), "%d栋%d层" % (building, floor),
            "%s.%d" % (net, 20 + floor), *seg)
        for flat in range(1, 5):
            add("101%02d%02d%03d" % (building, floor, flat),
                "%d栋%d%02d室" % (building, floor, flat),
                "%s.%d" % (net, 40 + floor * 10 + flat), *seg)

for tower in range(1, 4):  # area 2
    third = 20 + 2 * tower
    seg = ("255.255.254.0", "172.16.%d.1" % third)
    add("302%02d00000" % tower, "%d号楼大堂" % tower, "172.16.%d.10" % third, *seg)
    for floor in range(1, 13):
        add("202%02d%02d000" % (tower, floor), "%d号楼%d层" % (tower, floor),
            "172.16.%d.%d" % (third, 20 + floor), *seg)
        for flat in range(1, 3):
            add("102%02d%02d%03d" % (tower, floor, flat),
                "%d号楼%d%02d" % (tower, floor, flat),
                "172.16.%d.%d" % (third + 1, floor * 10 + flat), *seg)

seg = ("255.255.248.0", "10.30.0.1")
for block in range(1, 6):  # area 3
    add("303%02d00000" % block, "3区%d栋" % block, "10.30.%d.10" % block, *seg)
    for floor in range(1, 7):
        add("203%02d%02d000" % (block, floor), "3区%d栋%d层" % (block, floor),
            "10.30.%d.%d" % (block, 20 + floor), *seg)
        for flat in range(1, 7):
            add("103%02d%02d%03d" % (block, floor, flat),
                "3区%d栋%d%02d室" % (block, floor, flat),
                "10.30.%d.%d" % (block, 40 + floor * 10 + flat), *seg)

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "estate.csv")
with open(out, "w", newline="", encoding="utf-8") as f:
    csv.writer(f, lineterminator="\r\n").writerows(rows)
print("%s: %d devices" % (out, len(rows)))
