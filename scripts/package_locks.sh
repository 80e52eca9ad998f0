# The package locks of apt and dpkg, and a wait for them (sourced by setup.sh).

PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Whether apt or dpkg holds one of its locks now (they are fcntl locks: ask
# without taking one).
package_run_holds_lock() {
  "${PYTHON:-python3}" - "${PACKAGE_LOCKS[@]}" <<'PY' 2>/dev/null
import fcntl, os, struct, sys
for path in sys.argv[1:]:
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        continue
    try:
        query = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        kind = struct.unpack("hhqqi", fcntl.fcntl(fd, fcntl.F_GETLK, query))[0]
    finally:
        os.close(fd)
    if kind != fcntl.F_UNLCK:
        sys.exit(0)
sys.exit(1)
PY
}

# Waits up to $1 seconds while another package run holds a lock, saying so once.
wait_for_package_locks() {
  local waited=0
  package_run_holds_lock || return 0
  echo "setup: waiting for another package run (apt or dpkg) to finish"
  while package_run_holds_lock && ((waited < $1)); do
    sleep 2
    waited=$((waited + 2))
  done
}

