#!/usr/bin/env bash
# Restore benchmark (not a test): the time restore_database takes for a backup
# of about 200 MB (2,000 symbols, 20,000 holdings, 3,000 snapshots with
# 650,000 snapshot rows, 380,000 trades), through wendle-harness --stdio on a
# small live database. The time of a harness run that only answers
# health_check is taken off. Prints the median and the range of N runs.
# Needs the sqlite3 command-line program to fill the backup.
#   restore_bench.sh <bin folder> [N]
set -euo pipefail
bin=$1
runs=${2:-3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

mkdir -p "$T/res/resources" "$T/data"
: >"$T/res/resources/demo.db"
"$bin/wendle-migrate" "$T/res/resources/demo.db" >/dev/null
: >"$T/backup.db"
"$bin/wendle-migrate" "$T/backup.db" >/dev/null
sqlite3 "$T/backup.db" <<'SQL'
PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO symbols (symbol, description, category)
  SELECT 'S' || i, 'Symbol number ' || i, 'Category ' || (i % 12) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO holdings (symbol, account_name, quantity, cost_basis, current_value, last_price)
  SELECT 'S' || (1 + i % 2000), 'Z' || (10000000 + i / 2000), i * 1.5, i * 10.0, i * 11.0, 12.5 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, ballast_value, num_holdings)
  SELECT date('2000-01-01', '+' || i || ' days'), i * 100.0, i * 90.0, i * 10.0, 300 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 649999)
INSERT INTO holding_history (snapshot_id, symbol, total_value, gain_loss_dollar, gain_loss_percent, quantity,
                             current_price, category, account_positions, cost_basis)
  SELECT 1 + i / 300, 'S' || (1 + i % 300), i * 1.25, i * 0.1, 1.5, i * 0.01, 12.34, 'Category ' || (i % 12), 2,
         i * 1.0 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 379999)
INSERT INTO transactions (order_date, settlement_date, symbol, description, quantity, price, action_type,
                          transaction_type, amount, account_id)
  SELECT date('2000-01-01', '+' || (i % 9000) || ' days'), date('2000-01-03', '+' || (i % 9000) || ' days'),
         'S' || (1 + i % 2000), 'YOU BOUGHT SYMBOL NUMBER ' || i, 1 + i, 10.0 + i % 97,
         CASE WHEN i % 3 = 0 THEN 'SELL' ELSE 'BUY' END, 'Cash', i * 2.5, 'X' || (i % 7) FROM n;
COMMIT;
SQL
echo "backup: $(($(stat -c %s "$T/backup.db") / 1000000)) MB"

# ms_of_run <request line>: the milliseconds of one harness run on a new
# small live database.
ms_of_run() {
  rm -rf "$T/data" "$T/cache"
  mkdir -p "$T/data"
  : >"$T/data/portfolio.db"
  "$bin/wendle-migrate" "$T/data/portfolio.db" >/dev/null
  local start end out
  start=$(date +%s%N)
  out=$(printf '%s\n' "$1" | "$bin/wendle-harness" --data-dir "$T/data" --cache-dir "$T/cache" \
    --resource-dir "$T/res" --stdio)
  end=$(date +%s%N)
  [[ $out == *'"ok":true'* ]] || { echo "failed: $out" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

stats() { # median and range of the numbers on standard input
  sort -n | awk '{ v[NR] = $1 } END { printf "%5d ms (%d-%d)\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

declare -a restore
for ((i = 0; i < runs; i++)); do
  base=$(ms_of_run '{"id":1,"cmd":"health_check"}')
  total=$(ms_of_run "{\"id\":1,\"cmd\":\"restore_database\",\"args\":{\"backupFilePath\":\"$T/backup.db\"}}")
  restore+=($((total - base)))
done
printf 'restore of the backup: '
printf '%s\n' "${restore[@]}" | stats
