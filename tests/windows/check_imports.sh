#!/usr/bin/env bash
# check_imports.sh OBJDUMP FOLDER: every .exe in FOLDER imports only DLLs
# that come with Windows itself, so the programs run on a bare machine
# without a libstdc++, libgcc or libwinpthread DLL beside them.
set -euo pipefail
objdump=$1
folder=$2
# Windows' own DLLs the programs and tests may use (case-insensitive); the
# windows add the common controls, the common dialogs and GDI+.
allowed='^(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+|ws2_32|bcrypt|advapi32|user32|shell32|ole32|oleaut32|gdi32|shlwapi|ntdll|userenv|crypt32|secur32|iphlpapi|mswsock|comctl32|comdlg32|gdiplus)\.dll$'
status=0
count=0
for exe in "$folder"/*.exe; do
  [ -f "$exe" ] || continue
  count=$((count + 1))
  while read -r dll; do
    if ! echo "$dll" | tr '[:upper:]' '[:lower:]' | grep -Eq "$allowed"; then
      echo "$(basename "$exe") imports $dll, which Windows does not ship"
      status=1
    fi
  done < <("$objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }')
done
if [ "$count" -eq 0 ]; then
  echo "no .exe in $folder"
  exit 1
fi
[ "$status" -ne 0 ] || echo "$count programs import only Windows' own DLLs"
exit "$status"
