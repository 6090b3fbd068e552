#!/usr/bin/env bash
# Peak memory of one import (not a test): the maximum resident set size that
# /usr/bin/time -v reports for wendle-harness --stdio answering one command,
# over a file of about SIZE MiB (default 60), next to the same harness over a
# one-row file (the constant part). Three files:
#   commas     a positions header row, then lines of 999 commas (1,000 empty
#              cells each, the most a record may have)
#   positions  valid positions rows, each of its own symbol
#   history    valid account-history rows, a trade and a deposit each
# Each figure is printed with its ratio to the file's size.
#   csv_memory.sh <bin folder> [SIZE]
set -euo pipefail
bin=$1
size_mib=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))

positions_header='Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total'
history_header='Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date'

# fill <file> <header> <awk row program>: the header, then rows until the size.
fill() {
  local file=$1 header=$2 program=$3
  printf '%s\n' "$header" >"$file"
  awk -v limit="$bytes" -v start="$(stat -c %s "$file")" "BEGIN { n = start; for (i = 0; n < limit; i++) { line = $program; n += length(line) + 1; print line } }" >>"$file"
  truncate -s "$bytes" "$file" 2>/dev/null || true
  # A cut last line is not a record of its kind; end the file at a line break.
  python3 - "$file" <<'EOF'
import sys
p = sys.argv[1]
with open(p, 'rb+') as f:
    data = f.read()
    f.seek(0)
    f.truncate()
    f.write(data[:data.rfind(b'\n') + 1])
EOF
}

fill "$work/commas.csv" "$positions_header" '"" sprintf("%999s", "")'
sed -i '2,$ s/ /,/g' "$work/commas.csv"
fill "$work/positions.csv" "$positions_header" \
  'sprintf("Z%08d,Individual,S%07d,SYNTHETIC FUND %d CLASS A,%d,$10.00,$%d.00,+$1.00,+1.00%%,$%d.00", i % 7, i, i, i % 90 + 1, (i % 90 + 1) * 10, (i % 90 + 1) * 10 - 1)'
fill "$work/History_for_Account_X0001.csv" "$history_header" \
  'sprintf("%02d/%02d/2024,YOU BOUGHT SYNTHETIC (S%07d),S%07d,SYNTHETIC %d,Cash,10,%d,,,,-%d0,%d,%02d/%02d/2024\n%02d/%02d/2024,ELECTRONIC FUNDS TRANSFER RECEIVED,,EFT %d,Cash,,,,,,%d,%d,%02d/%02d/2024", i % 12 + 1, i % 28 + 1, i, i, i, i % 90 + 1, i % 90 + 1, i, i % 12 + 1, i % 28 + 1, i % 12 + 1, i % 28 + 1, i, i + 1, i, i % 12 + 1, i % 28 + 1)'
printf '%s\nZ1,Individual,AAA,ALPHA,1,$1.00,$1.00,,,\n' "$positions_header" >"$work/one.csv"

# peak <command> <csv>: kB of the harness's maximum resident set size.
peak() {
  local cmd=$1 csv=$2 home
  home=$(mktemp -d -p "$work")
  mkdir -p "$home/data" "$home/cache" "$home/res/resources"
  cp "$bin/resources/demo.db" "$home/res/resources/demo.db"
  printf '{"id":1,"cmd":"%s","args":{"csvPaths":["%s"]}}\n' "$cmd" "$csv" |
    /usr/bin/time -v "$bin/wendle-harness" --data-dir "$home/data" --cache-dir "$home/cache" \
      --resource-dir "$home/res" --stdio >"$home/answer" 2>"$home/time"
  echo "  answer: $(head -c 160 "$home/answer")" >&2
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$home/time"
}

base=$(peak import_fidelity_csvs "$work/one.csv")
printf 'constant (one-row positions file): %d MiB\n' $((base / 1024))
for run in "import_fidelity_csvs commas.csv" "import_fidelity_csvs positions.csv" \
  "import_transaction_csvs History_for_Account_X0001.csv"; do
  set -- $run
  file="$work/$2"
  kb=$(peak "$1" "$file")
  awk -v kb="$kb" -v base="$base" -v bytes="$(stat -c %s "$file")" -v what="$1 $2" 'BEGIN {
    mib = bytes / 1048576
    printf "%s (%.1f MiB): peak %d MiB, %.1fx the file; less the constant %d MiB, %.1fx\n",
      what, mib, kb / 1024, kb / 1024 / mib, (kb - base) / 1024, (kb - base) / 1024 / mib }'
done
