#!/usr/bin/env bash
# A shipped Windows module stands on its own: objdump -p lists among its imports only DLLs that
# every Windows 10 has (no MinGW runtime DLL), and its export table holds exactly the format's
# entry points.   CheckModule.sh <module> <export>...
set -uo pipefail
module=$1
shift
[ -f "$module" ] || { echo "no module at $module"; exit 1; }
dump=$(objdump -p "$module") || { echo "objdump -p failed on $module"; exit 1; }
status=0

# Windows 10's own libraries (the C runtime msvcrt and the universal CRT's api sets included).
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|version|winmm|ws2_32|wininet|dbghelp|rpcrt4|d2d1|d3d11|dcomp|dxgi|dwrite|dwmapi|msvcrt|bcrypt|crypt32|setupapi|uxtheme|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
echo "$(basename "$module") imports: $(tr '\n' ' ' <<<"$imports")"
while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    grep -Eq "$system_dlls" <<<"$dll" || { echo "FAIL: imports $dll, which Windows 10 does not have"; status=1; }
done <<<"$imports"

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' <<<"$dump" | sort)
wanted=$(printf '%s\n' "$@" | sort)
echo "$(basename "$module") exports: $(tr '\n' ' ' <<<"$exports")"
[ "$exports" = "$wanted" ] || { echo "FAIL: the exports should be exactly: $(tr '\n' ' ' <<<"$wanted")"; status=1; }
exit $status
