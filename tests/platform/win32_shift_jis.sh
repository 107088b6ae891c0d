#!/usr/bin/env bash
# win32_shift_jis.sh PROGRAM.exe [ARG...]: runs a Windows program under Wine with Shift-JIS
# (code page 932) as the system's code page. Wine takes it from the locale, and a real
# Japanese locale also lets Wine write the names' characters into this machine's file names;
# it is compiled into a private folder, so nothing of the machine's own setup changes.
set -euo pipefail
locales=$(mktemp -d)
trap 'rm -rf "$locales"' EXIT
timeout 120 localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
LOCPATH=$locales LC_ALL=ja_JP.UTF-8 bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh" "$@"
