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

def add_building(area, b, floors, flats, seg, names, ip):
    """One building: its entrance host, a host a floor, the flats. names
    gives the entrance's name and the floor and flat name patterns; ip(floor,
    flat) the address (floor 0: the entrance, flat 0: the floor host)."""
    entrance, floor_name, flat_name = names
    add("3%02d%02d00000" % (area, b), entrance, ip(0, 0), *seg)
    for floor in range(1, floors + 1):
        add("2%02d%02d%02d000" % (area, b, floor), floor_name % floor, ip(floor, 0), *seg)
        for flat in range(1, flats + 1):
            add("1%02d%02d%02d%03d" % (area, b, floor, flat), flat_name % (floor, flat),
                ip(floor, flat), *seg)


def address(net):
    """The scheme of a building on its own /24 (or its own part of one): the
    entrance .10, floor hosts .20 + floor, flats .40 + 10 * floor + flat."""
    return lambda f, k: "%s.%d" % (net, 10 if f == 0 else 20 + f if k == 0 else 40 + f * 10 + k)


for building in range(1, 5):  # area 1
    net = "192.168.%d" % (10 + building)
    add_building(1, building, 8, 4, ("255.255.255.0", net + ".1"),
                 ("%d栋单元门" % building, "%d栋%%d层" % building, "%d栋%%d%%02d室" % building),
                 address(net))

for tower in range(1, 4):  # area 2: flats on the upper half of the /23
    third = 20 + 2 * tower
    add_building(2, tower, 12, 2, ("255.255.254.0", "172.16.%d.1" % third),
                 ("%d号楼大堂" % tower, "%d号楼%%d层" % tower, "%d号楼%%d%%02d" % tower),
                 lambda f, k, third=third: ("172.16.%d.%d" % (third + 1, f * 10 + k) if k
                                            else "172.16.%d.%d" % (third, 10 if f == 0 else 20 + f)))

for block in range(1, 6):  # area 3: one /21 for all five blocks
    add_building(3, block, 6, 6, ("255.255.248.0", "10.30.0.1"),
                 ("3区%d栋" % block, "3区%d栋%%d层" % block, "3区%d栋%%d%%02d室" % block),
                 address("10.30.%d" % block))

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "estate.csv")
with open(out, "w", newline="", encoding="utf-8") as f:
    csv.writer(f, lineterminator="\r\n").writerows(rows)
print("%s: %d devices" % (out, len(rows)))
