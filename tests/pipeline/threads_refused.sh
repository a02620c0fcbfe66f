#!/usr/bin/env bash
# Where the system refuses every new thread (the user's process limit,
# ulimit -u, reached), both analyses run on the calling thread and write
# what they write with threads. Runs the tool as an unprivileged user with
# a process limit of 1, so it needs root (setpriv, prlimit) and python3 to
# see that the limit holds; skips with status 77 otherwise.
#   tests/pipeline/threads_refused.sh SHAPETRACE PICTURE
set -u
exe=$1 picture=$2
user=65534
if [ "$(id -u)" != 0 ] || ! command -v setpriv > /dev/null || ! command -v prlimit > /dev/null ||
  ! command -v python3 > /dev/null; then
  echo "threads_refused.sh: needs root, setpriv, prlimit and python3; skipped"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 777 "$dir"
cp "$picture" "$dir/picture.bmp" && chmod 644 "$dir/picture.bmp"
# (A sanitized build's leak check needs a thread of its own at the end.)
limited() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    setpriv --reuid=$user --regid=$user --clear-groups prlimit --nproc=1:1 "$exe" -q "$@"
}
# The limit holds: the user can start no thread at all.
if setpriv --reuid=$user --regid=$user --clear-groups prlimit --nproc=1:1 \
    python3 -c 'import threading; threading.Thread(target=print).start()' > /dev/null 2>&1; then
  echo "threads_refused.sh: the process limit does not hold here; skipped"
  exit 77
fi
status=0
for mode in standard clean; do
  for threads in default 1 4; do
    args=(--mode $mode)
    [ $threads = default ] || args+=(--threads $threads)
    "$exe" -q "${args[@]}" "$dir/picture.bmp" -o "$dir/free.json" || exit 1
    err=$(limited "${args[@]}" "$dir/picture.bmp" -o "$dir/limited.json" 2>&1)
    code=$?
    if [ $code -ne 0 ]; then
      echo "FAIL: $mode, $threads threads: exit $code: $err"
      status=1
    elif ! cmp -s "$dir/free.json" "$dir/limited.json"; then
      echo "FAIL: $mode, $threads threads: the outputs differ"
      status=1
    else
      echo "ok: $mode, $threads threads"
    fi
    rm -f "$dir/free.json" "$dir/limited.json"
  done
done
exit $status
