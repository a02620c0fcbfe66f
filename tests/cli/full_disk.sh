#!/usr/bin/env bash
# A really full file system (a small tmpfs in a private mount namespace):
# the tool fails with the system's reason and leaves neither outputs nor
# temporaries. Needs root (or unprivileged user namespaces) to mount; skips
# with status 77 otherwise.
#   tests/cli/full_disk.sh SHAPETRACE PICTURE
set -u
exe=$1 picture=$2
if ! unshare -m true 2>/dev/null; then
  echo "full_disk.sh: cannot make a mount namespace here; skipped"
  exit 77
fi
exec unshare -m bash -s "$exe" "$picture" <<'INNER'
set -u
exe=$1 picture=$2
dir=$(mktemp -d)
trap 'umount "$dir" 2>/dev/null; rmdir "$dir"' EXIT
mount -t tmpfs -o size=32k tmpfs "$dir" || { echo "cannot mount a tmpfs; skipped"; exit 77; }
# Fill it but for 4 KiB: room for the probe files, not for the outputs.
head -c $((28 * 1024)) /dev/zero > "$dir/filler"
err=$("$exe" -q "$picture" -o "$dir/r.json" -o "$dir/r.bmp" 2>&1)
code=$?
left=$(cd "$dir" && ls -A | grep -v '^filler$')
echo "exit $code: $err"
[ "$code" -eq 1 ] || { echo "FAIL: exit status $code, not 1"; exit 1; }
[[ "$err" =~ ^"shapetrace: $dir/r."(json|bmp)": Cannot open file: No space left on device"$ ]] ||
  { echo "FAIL: message"; exit 1; }
[ -z "$left" ] || { echo "FAIL: left behind: $left"; exit 1; }
echo "ok: refused, nothing left"
INNER
