# Shared by the drive benchmark scripts (sourced, not run): the fixed-seed trees and the figures.
# Needs $work (a folder for scratch files) set by the script that sources it.

make_tree() { # folder count min max seed perFolder
  /usr/bin/python3 - "$@" <<'PY'
import math, os, random, sys
folder, count, low, high, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
per_folder = int(sys.argv[6])
rng = random.Random(seed)
for i in range(count):
    size = low if low == high else int(math.exp(rng.uniform(math.log(low), math.log(high))))
    sub = os.path.join(folder, f"d{i // per_folder:04d}")
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, f"f{i:05d}.bin"), "wb") as out:
        out.write(rng.randbytes(size))
PY
}

drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }

ratio() { printf '%.3f' "$(echo "scale=4; $1 / $2" | bc -l)"; }
verdict() { if (( $(echo "$1 <= $2" | bc -l) )); then echo "ok"; else echo "MISSED"; fi; }
# Median, min and max of the numbers given, as "median (min-max)".
summary() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2;
  printf "%.2f (%.2f-%.2f)", m, v[1], v[NR]}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2}'; }

# Counts in the drive index of a run in progress, read beside it (the index is in WAL mode).
recorded_rows() { sqlite3 -readonly "$1" "SELECT COUNT(*) FROM files WHERE keldra_file_id IS NOT NULL" 2> /dev/null || echo 0; }
unrecorded_ids() {
  sqlite3 -readonly "$1" "SELECT value FROM meta WHERE key = 'unrecordedObjects'" 2> /dev/null | wc -w
}
