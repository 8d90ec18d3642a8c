#!/usr/bin/env bash
# Kelvora --print FILE against a CUPS queue: a private cupsd (its own
# folders and socket, stopped at the end) with a PDF queue whose backend
# keeps each job's PDF. Prints the sample once, checks the job's pages and
# texts, and that without a printer the program says so and exits 1.
# Exit 77 (skipped) when cupsd or pdftotext is not installed.
set -euo pipefail
kelvora="$1"
sample="$2"
for tool in cupsd lpadmin lpstat pdftotext pdfinfo; do
  if ! command -v "$tool" >/dev/null 2>&1 && [[ ! -x /usr/sbin/$tool ]]; then
    echo "SKIP: $tool is not installed (scripts/packages.txt installs cups-daemon, cups-client, poppler-utils)"
    exit 77
  fi
done
export PATH="$PATH:/usr/sbin"

dir="$(mktemp -d "${TMPDIR:-/tmp}/kelvora-cups-XXXXXX")"
chmod 755 "$dir"
pid=""
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir"/{spool,cache,state,tmp,out,bin/backend}
chmod 777 "$dir/out"
# The scheduler's programs are the system's; the backend is ours.
for sub in filter daemon cgi-bin; do
  [[ -e /usr/lib/cups/$sub ]] && ln -s "/usr/lib/cups/$sub" "$dir/bin/$sub"
done
cat > "$dir/bin/backend/keep" <<'SH'
#!/bin/sh
# keep:/DIR  stores the job (a file argument or standard input) in DIR.
if [ $# -eq 0 ]; then echo 'file keep "Unknown" "Keep jobs"'; exit 0; fi
out="${DEVICE_URI#keep:}"
if [ $# -ge 6 ]; then cat "$6" > "$out/job-$1.pdf"; else cat > "$out/job-$1.pdf"; fi
SH
chmod 755 "$dir/bin/backend/keep"
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel info
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
ServerBin $dir/bin
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ErrorLog $dir/error_log
AccessLog $dir/access_log
PageLog $dir/page_log
CONF
cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
pid=$!
export CUPS_SERVER="$dir/cups.sock"
for _ in $(seq 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
if ! lpstat -r >/dev/null 2>&1; then
  echo "SKIP: the private cupsd did not start"; cat "$dir/error_log" 2>/dev/null || true
  exit 77
fi
# A scheduler that has just started may refuse the first requests under load.
for try in 1 2 3 4 5; do
  lpadmin -p kelvora-pdf -E -v "keep:$dir/out" -m raw 2>/dev/null && lpadmin -d kelvora-pdf && break
  if [[ $try == 5 ]]; then echo "FAIL: the private queue could not be set up"; tail -20 "$dir/error_log"; exit 1; fi
  sleep 1
done
for _ in $(seq 50); do lpstat -d 2>/dev/null | grep -q kelvora-pdf && break; sleep 0.1; done

export QT_QPA_PLATFORM=offscreen
"$kelvora" --print "$sample"
for _ in $(seq 300); do compgen -G "$dir/out/job-*.pdf" >/dev/null && [[ -z "$(lpstat -o 2>/dev/null)" ]] && break; sleep 0.1; done
jobs=("$dir"/out/job-*.pdf)
if [[ ${#jobs[@]} -ne 1 || ! -s "${jobs[0]}" ]]; then
  echo "FAIL: expected one printed job, found: ${jobs[*]}"; tail -20 "$dir/error_log"; exit 1
fi
pages="$(pdfinfo "${jobs[0]}" | awk '/^Pages:/ {print $2}')"
# The sample's ticked areas have 76 lines of readings: three pages.
if [[ "$pages" != 3 ]]; then echo "FAIL: the job has $pages pages, not 3"; exit 1; fi
text="$(pdftotext -f 1 -l 1 "${jobs[0]}" - | python3 -c 'import sys,unicodedata; print(unicodedata.normalize("NFKC", sys.stdin.read()))')"
for want in 检测依据 检测部位 0001 -171; do
  grep -q -- "$want" <<<"$text" || { echo "FAIL: page 1 lacks $want"; exit 1; }
done

# Without a printer: a one-line message and exit 1.
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
message="$(CUPS_SERVER="$dir/none.sock" "$kelvora" --print "$sample" 2>&1 >/dev/null | grep -v '^QStandardPaths' || true)"
status=$(CUPS_SERVER="$dir/none.sock" "$kelvora" --print "$sample" >/dev/null 2>&1; echo $?)
if [[ "$status" != 1 ]] || ! grep -q "printer" <<<"$message"; then
  echo "FAIL: without a printer: exit $status, message: $message"; exit 1
fi
echo "printed ${jobs[0]##*/}: $pages pages; without a printer: $message"
