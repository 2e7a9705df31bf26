#!/bin/sh
# memory_limit.sh ulimit|cgroup|inside OCTAVE_CLI PLUGIN_DIR SCRIPT_DIR
# Runs memory_limit_test.m in an Octave limited to 1 GiB: by RLIMIT_AS (ulimit -v), or in a memory
# cgroup of its own made below this process's cgroup (v1 or v2) and removed afterwards. Where no
# such cgroup can be made (not root, no memory controller) the cgroup run is skipped: exit 77.
mode=$1 octave=$2 plugins=$3 scripts=$4
limit=1073741824
skip=77
run() {
  OCTAVE_HISTFILE=/dev/null "$octave" --norc --quiet --no-window-system --eval \
    "addpath('$plugins', '$scripts'); limit = $limit; memory_limit_test"
  status=$?
  if [ $status -gt 128 ]; then echo "octave ended by signal $((status - 128))"; fi
  return $status
}

case $mode in
  # OpenBLAS's threads spin at exit while their buffers cannot be mapped under RLIMIT_AS.
  ulimit) ulimit -v $((limit / 1024)) || exit 1; OPENBLAS_NUM_THREADS=1 run; exit $? ;;
  inside) run; exit $? ;;  # already moved into the cgroup
esac

# The mount point of the memory hierarchy and this process's cgroup in it: v1 first (a memory
# line in /proc/self/cgroup), else v2 (the 0:: line).
own=$(awk -F: '$2 ~ /(^|,)memory(,|$)/ {print $3; exit}' /proc/self/cgroup)
if [ -n "$own" ]; then
  version=1 file=memory.limit_in_bytes
  mount=$(awk '{for (i = 7; i <= NF && $i != "-"; i++); if ($(i + 1) == "cgroup" && $(i + 3) ~ /(^|,)memory(,|$)/) {print $4, $5; exit}}' /proc/self/mountinfo)
else
  version=2 file=memory.max
  own=$(awk -F: '$1 == "0" && $2 == "" {print $3; exit}' /proc/self/cgroup)
  mount=$(awk '{for (i = 7; i <= NF && $i != "-"; i++); if ($(i + 1) == "cgroup2") {print $4, $5; exit}}' /proc/self/mountinfo)
fi
root=${mount%% *} point=${mount#* }
case $own in
  "$root"*) ;;
  *) echo "skipped: no memory cgroup hierarchy shows this process's cgroup"; exit $skip ;;
esac
[ "$root" = / ] && relative=$own || relative=${own#"$root"}
group=$point${relative%/}/cluster-memory-limit-$$
if [ -z "$mount" ] || ! mkdir "$group" 2>/dev/null; then
  echo "skipped: cannot make a memory cgroup (needs root and a memory controller)"
  exit $skip
fi
cleanup() {
  # Anything still inside goes back to the parent before the cgroup is removed.
  if [ -f "$group/cgroup.procs" ]; then
    while read -r pid; do echo "$pid" > "${group%/*}/cgroup.procs"; done < "$group/cgroup.procs"
  fi
  rmdir "$group"
}
if [ ! -f "$group/$file" ] || ! echo $limit > "$group/$file" 2>/dev/null; then
  cleanup
  echo "skipped: the memory controller does not limit a new cgroup (v$version)"
  exit $skip
fi
echo "cgroup v$version at $group, limit $limit bytes"
sh -c 'echo $$ > "$1" && exec "$2" inside "$3" "$4" "$5"' sh "$group/cgroup.procs" "$0" \
  "$octave" "$plugins" "$scripts"
status=$?
cleanup
exit $status
