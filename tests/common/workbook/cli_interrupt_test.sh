#!/bin/sh
# tabrix-cli export to .xls, stopped by SIGTERM (then SIGINT) while the
# converter runs: the converter and its helper end with the program and no
# temporary folder stays. A stand-in soffice first in PATH hangs.
# Usage: cli_interrupt_test.sh TABRIX_CLI SOURCE_DIR
set -u
cli=$1; src=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/tmp"
cat > "$work/bin/soffice" <<'STANDIN'
#!/bin/sh
sleep 60 & echo $! > "$HELPER_PID"; wait
STANDIN
chmod +x "$work/bin/soffice"
cp "$src/tabrix/spreadsheet/templates/SourceFile.xlsx" "$work/"
printf '1000000001,a,192.168.1.2,255.255.255.0,192.168.1.1\n' > "$work/t.csv"
status=0
for sig in TERM INT; do
  rm -f "$work/helper.pid"
  (cd "$work" && PATH="$work/bin:$PATH" TMPDIR="$work/tmp" HELPER_PID="$work/helper.pid" exec "$cli" export t.csv out.xls) &
  cli_pid=$!
  i=0; while [ ! -s "$work/helper.pid" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
  helper=$(cat "$work/helper.pid" 2>/dev/null)
  [ -n "$helper" ] || { echo "SIG$sig: the converter never started"; status=1; continue; }
  kill -$sig $cli_pid; wait $cli_pid
  i=0; while kill -0 "$helper" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
  if kill -0 "$helper" 2>/dev/null && [ "$(ps -o stat= -p "$helper" | cut -c1)" != Z ]; then
    echo "SIG$sig: the converter's helper $helper still runs"; kill -9 "$helper"; status=1
  fi
  if [ -n "$(ls -A "$work/tmp")" ]; then echo "SIG$sig: temporary folder left: $(ls -A "$work/tmp")"; status=1; fi
  rm -rf "$work/tmp"/*
  [ ! -e "$work/out.xls" ] || { echo "SIG$sig: out.xls written"; status=1; }
done
exit $status
