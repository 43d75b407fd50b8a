# The zip as a Windows user meets it: every name outside ASCII marked UTF-8
# and a README.txt that Notepad shows (unpack_zip.py check), then
# tvshelf-check.exe run in the unpacked folder finds the demo catalogue clean.
#   zip.sh ZIP UNPACKED_FOLDER
set -euo pipefail
zip=$1 folder=$2
status=0
LC_ALL=C.UTF-8 python3 "$(dirname "$0")/unpack_zip.py" check "$zip" || status=1
out=$(cd "$folder" && WINEDEBUG=-all wine tvshelf-check.exe . 2>&1) && check=0 || check=$?
echo "$out"
if [[ $check != 0 ]]; then
  echo "FAIL: tvshelf-check.exe . in the unpacked folder: exit status $check" >&2
  status=1
fi
[[ $status == 0 ]] && echo PASS
exit $status
