#include "commands/decisions/proposal_detection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "commands/decisions/calendar.h"
#include "util/civil_date.h"

namespace wendle_finance_lib::commands::allocation_decisions {

int64_t round_half_away_i64(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (r >= 9223372036854775808.0) return INT64_MAX;
  if (r < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(r);
}

namespace {

constexpr int64_t kClusterGapDays = 7;
constexpr int64_t kForwardWindowDays = 30;
constexpr double kOverCoverage = 1.1;
constexpr int64_t kBackFundWindowDays = 3;
constexpr double kTrimShare = 0.1;
constexpr int64_t kIdleGraceDays = 21;
constexpr double kStrongFactor = 0.85;
constexpr const char* kMiddleDot = " \xC2\xB7 ";  // " · "

double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// A run of same-symbol, same-action trades of one account, each at most seven
// days after the previous one. Only the last cluster ever grows, so its rows
// are consecutive: [begin, end) of the account's row list. The day numbers of
// its first and last dates are kept (none when a date does not parse), since
// the scans compare them for every nearby cluster.
struct Cluster {
  size_t begin = 0;
  size_t end = 0;
  std::optional<int64_t> first_day;
  std::optional<int64_t> last_day;
  double total = 0;
  bool sell = false;
  bool buy = false;
  bool is_sell() const { return sell; }
  bool is_buy() const { return buy; }
};

// Scans one account. All state lives for the scan of that account only.
class AccountScan {
 public:
  AccountScan(const std::string& account, std::vector<const TxnRow*> rows, std::string_view today)
      : account_(account),
        rows_(std::move(rows)),
        today_(today),
        today_day_(portfolio_core::util::parse_ymd_days(today)),
        consumed_(rows_.size(), false) {
    build_clusters();
    remaining_.assign(clusters_.size(), 0.0);
    for (size_t i = 0; i < clusters_.size(); ++i) {
      if (clusters_[i].is_sell()) remaining_[i] = clusters_[i].total;
    }
  }

  void run(std::vector<ProposedDecisionDto>& out) {
    for (size_t i = 0; i < clusters_.size(); ++i) {
      if (clusters_[i].is_sell() && remaining(i) > 0) forward(i, out);
    }
    for (size_t i = 1; i < clusters_.size(); ++i) {
      if (clusters_[i].is_sell() && remaining(i) > 0) back_funded(i, out);
    }
    for (size_t i = 0; i < clusters_.size(); ++i) {
      if (clusters_[i].is_sell() && clusters_[i].total > 0) trim_to_cash(i, out);
    }
  }

 private:
  const TxnRow& row(size_t index) const { return *rows_[index]; }
  double abs_amount(size_t index) const { return std::fabs(row(index).amount); }
  // What a row adds to its cluster's total: a sale's stored amount is the
  // cash it brought, none when its charges took all of its gross (0 or
  // below); any other trade its absolute amount.
  static double cluster_amount(const TxnRow& r) {
    if (r.action_type == "SELL") return r.amount > 0 ? r.amount : 0;
    return std::fabs(r.amount);
  }
  bool consumed(size_t index) const { return consumed_[index]; }
  double remaining(size_t cluster) const { return remaining_[cluster]; }

  const std::string& symbol(const Cluster& c) const { return row(c.begin).symbol; }
  const std::string& first_date(const Cluster& c) const { return row(c.begin).order_date; }
  const std::string& last_date(const Cluster& c) const { return row(c.end - 1).order_date; }

  double unconsumed(const Cluster& c) const {
    double sum = 0;
    for (size_t r = c.begin; r < c.end; ++r) {
      if (!consumed(r)) sum += abs_amount(r);
    }
    return sum;
  }

  void build_clusters() {
    for (size_t i = 0; i < rows_.size(); ++i) {
      const TxnRow& r = row(i);
      const std::optional<int64_t> day = portfolio_core::util::parse_ymd_days(r.order_date);
      if (!clusters_.empty()) {
        Cluster& last = clusters_.back();
        const TxnRow& previous = row(last.end - 1);
        if (previous.symbol == r.symbol && previous.action_type == r.action_type && last.last_day && day &&
            *day - *last.last_day <= kClusterGapDays) {
          last.end = i + 1;
          last.last_day = day;
          last.total += cluster_amount(r);
          continue;
        }
      }
      clusters_.push_back(
          Cluster{i, i + 1, day, day, cluster_amount(r), r.action_type == "SELL", r.action_type == "BUY"});
    }
  }

  // A cluster that can fund sale S: a purchase of another symbol with
  // something left to attribute.
  bool is_candidate(const Cluster& s, const Cluster& c) const {
    return c.is_buy() && symbol(c) != symbol(s) && unconsumed(c) > 0;
  }

  // One leg per sale of the cluster that brought cash; a sale without
  // proceeds is no source of the money.
  std::vector<ProposedLegDto> source_legs(const Cluster& s, double q) const {
    std::vector<ProposedLegDto> legs;
    legs.reserve(s.end - s.begin + 1);  // a destination leg or more usually follows
    for (size_t r = s.begin; r < s.end; ++r) {
      const double proceeds = cluster_amount(row(r));
      if (proceeds > 0) legs.push_back(leg(r, proceeds * q));
    }
    return legs;
  }

  ProposedLegDto leg(size_t index, double attributed) const {
    const TxnRow& r = row(index);
    return ProposedLegDto{r.id,       r.order_date, r.symbol, r.action_type,
                          r.quantity, r.price,      r.amount, attributed};
  }

  ProposedDecisionDto proposal(const Cluster& s) const {
    ProposedDecisionDto p;
    p.account_id = account_;
    p.source_symbols = {symbol(s)};
    return p;
  }

  void forward(size_t si, std::vector<ProposedDecisionDto>& out) {
    const Cluster& s = clusters_[si];
    const double r = remaining(si);
    const double total = s.total;
    std::vector<size_t>& candidates = candidates_;
    candidates.clear();
    for (size_t ci = si + 1; ci < clusters_.size(); ++ci) {
      const Cluster& c = clusters_[ci];
      if (!s.last_day || !c.first_day) break;
      if (*c.first_day - *s.last_day > kForwardWindowDays) break;
      if (c.is_sell() && symbol(c) != symbol(s)) break;
      if (is_candidate(s, c)) candidates.push_back(ci);
    }
    if (candidates.empty()) return;
    double found = 0;
    for (size_t ci : candidates) found += unconsumed(clusters_[ci]);
    if (found > kOverCoverage * total) return;
    const double a = std::min(r, found);
    if (!(a > 0)) return;

    ProposedDecisionDto p = proposal(s);
    p.destination_type = "security";
    p.idle_start = last_date(s);
    p.idle_end = first_date(clusters_[candidates.front()]);
    // Both day numbers exist: the candidates' scan stops at a missing one.
    const int64_t d = *clusters_[candidates.front()].first_day - *s.last_day;
    const double dd = static_cast<double>(d);
    ConfidenceFactorsDto f;
    f.amount_match = total > 0 ? clamp01(1 - std::fabs(total - found) / total) : 0;
    f.timing = clamp01(1 - dd / 30);
    f.idle_duration = d < kIdleGraceDays + 1 ? 1 : clamp01(1 - (dd - 21) / 30);
    f.cleanliness = 1;
    const int64_t pct = total > 0 ? round_half_away_i64((found / total) * 100) : 0;
    p.rationale = forward_rationale(f, pct, d);

    p.legs = source_legs(s, total > 0 ? std::min(a / total, 1.0) : 0);
    double budget = a;
    bool done = false;
    for (size_t ci : candidates) {
      if (done) break;
      const Cluster& c = clusters_[ci];
      if (std::find(p.destination_symbols.begin(), p.destination_symbols.end(), symbol(c)) ==
          p.destination_symbols.end()) {
        p.destination_symbols.push_back(symbol(c));
      }
      for (size_t ri = c.begin; ri < c.end; ++ri) {
        if (consumed(ri)) continue;
        const double take = std::min(budget, abs_amount(ri));
        if (!(take > 0)) {
          done = true;
          break;
        }
        p.legs.push_back(leg(ri, take));
        consumed_[ri] = true;
        budget -= take;
        if (!(budget > 0)) {
          done = true;
          break;
        }
      }
    }
    remaining_[si] = r - a;

    p.idle_days = d;
    p.total_proceeds = total;
    p.total_redeployed = found;
    p.leftover_cash = total - found > 0 ? total - found : 0;
    p.confidence_factors = f;
    p.confidence_score = (f.timing + f.amount_match + f.idle_duration + 1) * 0.25;
    out.push_back(std::move(p));
  }

  static std::string forward_rationale(const ConfidenceFactorsDto& f, int64_t pct, int64_t d) {
    const std::string pct_s = std::to_string(pct);
    const std::string days_s = std::to_string(d);
    const double m = f.amount_match < f.timing ? f.amount_match : f.timing;
    if (std::min(f.idle_duration, m) >= kStrongFactor) {
      return "Proceeds " + pct_s + "% redeployed within " + days_s + " days";
    }
    if (f.idle_duration < m)
      return "Idle period of " + days_s + " days; " + pct_s + "% of proceeds redeployed";
    if (f.amount_match < f.timing)
      return "Only " + pct_s + "% of proceeds redeployed within " + days_s + " days";
    return "Redeployed in " + days_s + " days; " + pct_s + "% of proceeds covered";
  }

  void back_funded(size_t si, std::vector<ProposedDecisionDto>& out) {
    const Cluster& s = clusters_[si];
    const double r = remaining(si);
    const double total = s.total;
    std::vector<size_t>& candidates = candidates_;
    candidates.clear();
    for (size_t ci = si; ci-- > 0;) {
      const Cluster& c = clusters_[ci];
      if (!s.first_day || !c.last_day) break;
      if (*s.first_day - *c.last_day > kBackFundWindowDays) break;
      if (c.is_sell() && symbol(c) != symbol(s)) break;
      if (is_candidate(s, c)) candidates.push_back(ci);
    }
    if (candidates.empty()) return;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](size_t l, size_t r) { return first_date(clusters_[l]) < first_date(clusters_[r]); });

    std::vector<Pair>& pairs = pairs_;
    pairs.clear();
    double budget = r;
    double found = 0;
    bool done = false;
    for (size_t ci : candidates) {
      if (done) break;
      for (size_t ri = clusters_[ci].begin; ri < clusters_[ci].end; ++ri) {
        if (consumed(ri)) continue;
        if (!(budget > 0)) {
          done = true;
          break;
        }
        const double take = std::min(budget, abs_amount(ri));
        pairs.push_back({ri, take});
        found += take;
        budget -= take;
      }
    }
    if (pairs.empty()) return;
    const double a = std::min(r, found);

    ProposedDecisionDto p = proposal(s);
    p.destination_type = "security";
    p.idle_start = row(pairs.front().row).order_date;
    for (const Pair& pr : pairs) p.idle_start = std::min(p.idle_start, row(pr.row).order_date);
    p.idle_end = last_date(s);
    const int64_t d = days_between(p.idle_start, first_date(s));
    ConfidenceFactorsDto f;
    f.amount_match = total > 0 ? clamp01(1 - std::fabs(total - found) / total) : 0;
    f.timing = clamp01(1 - static_cast<double>(d) / 3);
    f.idle_duration = 1;
    f.cleanliness = 1;

    p.legs = source_legs(s, total > 0 ? std::min(a / total, 1.0) : 0);
    for (const Pair& pr : pairs) {
      p.legs.push_back(leg(pr.row, pr.take));
      consumed_[pr.row] = true;
      const std::string& sym = row(pr.row).symbol;
      if (std::find(p.destination_symbols.begin(), p.destination_symbols.end(), sym) ==
          p.destination_symbols.end()) {
        p.destination_symbols.push_back(sym);
      }
    }
    remaining_[si] = r - a;

    const size_t n = pairs.size();
    const int64_t pct = total > 0 ? round_half_away_i64((found / total) * 100) : 0;
    p.rationale = std::string("Back-funded") + kMiddleDot + std::to_string(n) + " buy" + (n == 1 ? "" : "s") +
                  " in " + std::to_string(d) + " day" + (d == 1 ? "" : "s") + kMiddleDot +
                  std::to_string(pct) + "% of proceeds";
    p.idle_days = d;
    p.total_proceeds = total;
    p.total_redeployed = found;
    p.leftover_cash = 0;
    p.confidence_factors = f;
    p.confidence_score = (f.timing + f.amount_match + 1 + 1) * 0.25;
    out.push_back(std::move(p));
  }

  void trim_to_cash(size_t si, std::vector<ProposedDecisionDto>& out) const {
    const Cluster& s = clusters_[si];
    const double r = remaining(si);
    const double share = r / s.total;
    if (share < kTrimShare) return;
    ProposedDecisionDto p = proposal(s);
    p.destination_symbols = {std::string(kCashSymbol)};
    p.destination_type = "cash";
    p.idle_start = last_date(s);
    p.idle_end = std::string(today_);
    p.idle_days = s.last_day && today_day_ ? *today_day_ - *s.last_day : kUnparsableDays;
    p.total_proceeds = r;
    p.total_redeployed = 0;
    p.leftover_cash = r;
    p.confidence_score = 1;
    p.confidence_factors = ConfidenceFactorsDto{1, 1, 1, 1};
    p.rationale = std::string("Trim to cash") + kMiddleDot +
                  std::to_string(round_half_away_i64(share * 100)) + "% of proceeds held in cash/MM";
    p.legs = source_legs(s, std::min(share, 1.0));
    out.push_back(std::move(p));
  }

  // A destination leg of a back-funded sale: a row and the amount it takes.
  struct Pair {
    size_t row;
    double take;
  };

  const std::string& account_;
  std::vector<const TxnRow*> rows_;
  std::string_view today_;
  std::optional<int64_t> today_day_;
  std::vector<Cluster> clusters_;
  std::vector<bool> consumed_;     // by row index: the row became a destination leg
  std::vector<double> remaining_;  // by cluster index; 0 except for SELL clusters
  // Scratch lists of one scan step, kept to spare their allocations.
  std::vector<size_t> candidates_;
  std::vector<Pair> pairs_;
};

}  // namespace

std::vector<ProposedDecisionDto> detect_proposals(const std::vector<TxnRow>& rows, std::string_view today) {
  std::map<std::string, std::vector<const TxnRow*>> by_account;  // byte order of account_id
  // The rows of an account usually follow each other: the last account's
  // list is tried before the map is searched.
  std::vector<const TxnRow*>* last = nullptr;
  const std::string* last_account = nullptr;
  for (const TxnRow& r : rows) {
    if (!last_account || *last_account != r.account_id) {
      auto it = by_account.try_emplace(r.account_id).first;
      last = &it->second;
      last_account = &it->first;
    }
    last->push_back(&r);
  }
  std::vector<ProposedDecisionDto> out;
  out.reserve(rows.size());  // spares the moves of regrowth; pages are touched only when used
  for (auto& [account, account_rows] : by_account) {
    // Forward, then back-funded, then trim-to-cash proposals, each in cluster order.
    AccountScan(account, std::move(account_rows), today).run(out);
  }
  return out;
}

std::vector<ProposedDecisionDto> detect_proposals(const std::vector<TxnRow>& rows) {
  return detect_proposals(rows, format_ymd(today_utc()));
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
