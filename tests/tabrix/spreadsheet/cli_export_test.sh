#!/usr/bin/env bash
# tabrix-cli export and generate on workbooks, end to end: the sample workbook
# exported through the shipped template, the result generated; failures exit 4.
set -euo pipefail
cli=$1 top=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0; "$cli" export "$top/samples/devices.xlsx" out.xlsx 2>err.txt || status=$?
[ "$status" = 4 ] || fail "export without template: exit $status, expected 4"
grep -q SourceFile.xlsx err.txt || fail "missing-template message does not name the template"
[ ! -e out.xlsx ] || fail "a file was written without template"

cp "$top/tabrix/spreadsheet/templates/SourceFile.xlsx" .
"$cli" export "$top/samples/devices.xlsx" out.xlsx || fail "export failed"
"$cli" generate out.xlsx >gen.txt || fail "generate on the exported workbook failed"
grep -q 'success！' gen.txt || fail "generate did not report success"
[ -s test.xml ] && [ -s tabrix.txt ] || fail "generate wrote no test.xml/tabrix.txt"

status=0; "$cli" export missing.csv out.xlsx 2>/dev/null || status=$?
[ "$status" = 4 ] || fail "unreadable table: exit $status, expected 4"
status=0; "$cli" export out.xlsx 2>/dev/null || status=$?
[ "$status" = 64 ] || fail "missing OUT: exit $status, expected 64 (wrong command line)"
echo ok
