// Proposal detection over small synthetic trade lists (today pinned).
#include <gtest/gtest.h>

#include <limits>

#include "commands/allocation_decisions.h"

namespace {

using namespace wendle_finance_lib::commands::allocation_decisions;
using wendle_finance_lib::Json;

// Fixed today for every detection call. A trim's idle period ends here, so a sale on 2024-03-01
// idles 31 + 30 + 31 = 92 days, the count seen throughout the expectations.
constexpr const char* kToday = "2024-06-01";

// Builds one trade at a fixed price of 10, signed as the exports sign it: a SELL gets a negative
// quantity and a positive Amount (cash in), a BUY the reverse. For example, sell 1000 gives
// quantity -100 and Amount 1000, and buy 1050 gives quantity 105 and Amount -1050. The TxnRow
// fields go in the order id, date, symbol, action, quantity, price, amount, account.
TxnRow trade(int64_t id, const char* date, const char* symbol, const char* action, double amount,
             const char* account = "X0001") {
  const double price = 10;
  const double qty = (std::string(action) == "SELL" ? -1 : 1) * amount / price;
  return TxnRow{id,     date, symbol, action, qty, price, std::string(action) == "SELL" ? amount : -amount,
                account};
}
// These shorthands keep the case table readable. Each row is in account X0001 unless a case names
// another.
TxnRow sell(int64_t id, const char* date, const char* symbol, double amount, const char* account = "X0001") {
  return trade(id, date, symbol, "SELL", amount, account);
}
TxnRow buy(int64_t id, const char* date, const char* symbol, double amount, const char* account = "X0001") {
  return trade(id, date, symbol, "BUY", amount, account);
}

// A sale whose commission took all of its gross, as the exports write it:
// 2 shares at 0.02 bring 0.04, less a 4.95 commission: Amount 0.04 - 4.95 =
// -4.91 (the account paid to sell).
TxnRow costly_sell(int64_t id, const char* date) {
  return TxnRow{id, date, "QPNY", "SELL", -2, 0.02, -4.91, "X0001"};
}

// Uses the library's own JSON number text, so the summaries show totals as 1000.0 and 0.0, exactly
// as the expected strings write them.
std::string num(double v) { return Json(v).dump(); }

// account|type|destinations|idle|days|proceeds/redeployed/leftover|rationale|legs id:attributed
std::string summary(const ProposedDecisionDto& p) {
  // Destinations and legs are comma-joined with no trailing separator. Each leg shows as
  // id:attributed, e.g. 1:1000.0.
  std::string dests;
  for (const auto& d : p.destination_symbols) dests += (dests.empty() ? "" : ",") + d;
  std::string legs;
  for (const auto& l : p.legs) {
    if (!legs.empty()) legs += ",";
    legs += std::to_string(l.transaction_id);
    legs += ":";
    legs += num(l.amount_attributed);
  }
  // The idle period shows as start..end. The three money totals are slash-separated in the order
  // proceeds, redeployed, leftover, so a 1000 sale followed by an 800 buy reads
  // 1000.0/800.0/200.0.
  return p.account_id + "|" + p.destination_type + "|" + dests + "|" + p.idle_start + ".." + p.idle_end +
         "|" + std::to_string(p.idle_days) + "|" + num(p.total_proceeds) + "/" + num(p.total_redeployed) +
         "/" + num(p.leftover_cash) + "|" + p.rationale + "|" + legs;
}

// Builds the expected summary of a trim-to-cash proposal: type cash, symbol SPAXX**, idle end
// pinned to kToday, nothing redeployed. The caller supplies the day count, amounts, percentage and
// legs. A 1000 sale on 2024-03-01 is trim("2024-03-01", 92, "1000.0/0.0/1000.0", 100, "1:1000.0").
std::string trim(const char* start, int64_t days, const char* amounts, int pct, const char* legs,
                 const char* account = "X0001") {
  return std::string(account) + "|cash|SPAXX**|" + start + "..2024-06-01|" + std::to_string(days) + "|" +
         amounts + "|Trim to cash \xC2\xB7 " + std::to_string(pct) + "% of proceeds held in cash/MM|" + legs;
}

// One table row: the trades, and the summaries detect_proposals must return in that order. An
// empty expected list means no proposal at all.
struct Case {
  const char* name;
  std::vector<TxnRow> rows;
  std::vector<std::string> expected;
};

TEST(ProposalDetection, FindsTheProposalsOfEachKind) {
  // The traced boundaries are these. Buys of 600 + 500 = 1100 are exactly 1.1 × 1000 and are
  // accepted, while 1100.01 drops the forward proposal and leaves the whole sale as a trim. A buy
  // 30 days out qualifies and one 31 days out does not. Sales 7 days apart cluster and sales 8
  // apart do not. A leftover of 100 out of 1000 (10%) is trimmed, but 99 out of 1000 is not.
  const Case cases[] = {
      {"empty input", {}, {}},
      {"forward, timing weakest",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-06", "B", 1050)},
       {"X0001|security|B|2024-03-01..2024-03-06|5|1000.0/1050.0/0.0|Redeployed in 5 days; 105% of proceeds "
        "covered|1:1000.0,2:1000.0"}},
      {"forward, every factor strong",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-04", "B", 1000)},
       {"X0001|security|B|2024-03-01..2024-03-04|3|1000.0/1000.0/0.0|Proceeds 100% redeployed within 3 "
        "days|1:1000.0,2:1000.0"}},
      {"back-funded, then trim of the rest",
       {buy(1, "2024-03-01", "B", 400), sell(2, "2024-03-03", "A", 1000)},
       {"X0001|security|B|2024-03-01..2024-03-03|2|1000.0/400.0/0.0|Back-funded \xC2\xB7 1 buy in 2 days "
        "\xC2\xB7 "
        "40% of proceeds|2:400.0,1:400.0",
        trim("2024-03-03", 90, "600.0/0.0/600.0", 60, "2:600.0")}},
      {"exactly 1.1 times the sale is accepted; the second buy is consumed whole",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-05", "B", 600), buy(3, "2024-03-06", "C", 500)},
       {"X0001|security|B,C|2024-03-01..2024-03-05|4|1000.0/1100.0/0.0|Proceeds 110% redeployed within 4 "
        "days|1:1000.0,2:600.0,3:400.0"}},
      {"a cent above 1.1 times rejects the forward proposal",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-05", "B", 600), buy(3, "2024-03-06", "C", 500.01)},
       {trim("2024-03-01", 92, "1000.0/0.0/1000.0", 100, "1:1000.0")}},
      {"a buy 30 days later is a candidate",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-31", "B", 1000)},
       {"X0001|security|B|2024-03-01..2024-03-31|30|1000.0/1000.0/0.0|Redeployed in 30 days; 100% of "
        "proceeds "
        "covered|1:1000.0,2:1000.0"}},
      {"a buy 31 days later is not",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-04-01", "B", 1000)},
       {trim("2024-03-01", 92, "1000.0/0.0/1000.0", 100, "1:1000.0")}},
      {"amount match equal to timing picks the timing text; the rest is trimmed",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-07", "B", 800)},
       {"X0001|security|B|2024-03-01..2024-03-07|6|1000.0/800.0/200.0|Redeployed in 6 days; 80% of proceeds "
        "covered|1:800.0,2:800.0",
        trim("2024-03-01", 92, "200.0/0.0/200.0", 20, "1:200.0")}},
      {"amount match weakest; forward covers 600 and the trim the other 400",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-05", "B", 600)},
       {"X0001|security|B|2024-03-01..2024-03-05|4|1000.0/600.0/400.0|Only 60% of proceeds redeployed within "
        "4 "
        "days|1:600.0,2:600.0",
        trim("2024-03-01", 92, "400.0/0.0/400.0", 40, "1:400.0")}},
      {"a sale of another symbol ends the scan",
       {sell(1, "2024-03-01", "A", 1000), sell(2, "2024-03-02", "C", 500), buy(3, "2024-03-04", "B", 1000)},
       {trim("2024-03-01", 92, "1000.0/0.0/1000.0", 100, "1:1000.0"),
        trim("2024-03-02", 91, "500.0/0.0/500.0", 100, "2:500.0")}},
      {"own-symbol sale and buy-back are passed over; a consumed buy funds nothing again",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-02", "A", 100), sell(3, "2024-03-20", "A", 1000),
        buy(4, "2024-03-25", "B", 1000)},
       {"X0001|security|B|2024-03-01..2024-03-25|24|1000.0/1000.0/0.0|Redeployed in 24 days; 100% of "
        "proceeds "
        "covered|1:1000.0,4:1000.0",
        trim("2024-03-20", 73, "1000.0/0.0/1000.0", 100, "3:1000.0")}},
      {"a consumed buy is not used by the back-funded pass",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-02", "B", 1000), sell(3, "2024-03-03", "C", 1000)},
       {"X0001|security|B|2024-03-01..2024-03-02|1|1000.0/1000.0/0.0|Proceeds 100% redeployed within 1 "
        "days|1:1000.0,2:1000.0",
        trim("2024-03-03", 90, "1000.0/0.0/1000.0", 100, "3:1000.0")}},
      {"sales 7 days apart form one cluster",
       {sell(1, "2024-03-01", "A", 500), sell(2, "2024-03-08", "A", 500), buy(3, "2024-03-10", "B", 1000)},
       {"X0001|security|B|2024-03-08..2024-03-10|2|1000.0/1000.0/0.0|Proceeds 100% redeployed within 2 "
        "days|1:500.0,2:500.0,3:1000.0"}},
      {"sales 8 days apart form two",
       {sell(1, "2024-03-01", "A", 500), sell(2, "2024-03-09", "A", 500), buy(3, "2024-03-10", "B", 1000)},
       {trim("2024-03-01", 92, "500.0/0.0/500.0", 100, "1:500.0"),
        trim("2024-03-09", 84, "500.0/0.0/500.0", 100, "2:500.0")}},
      {"a zero-amount buy ends the attribution; a share of exactly 0.1 is trimmed",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-02", "B", 0), buy(3, "2024-03-03", "B", 500),
        buy(4, "2024-03-04", "C", 400)},
       {"X0001|security|B|2024-03-01..2024-03-02|1|1000.0/900.0/100.0|Proceeds 90% redeployed within 1 "
        "days|1:900.0",
        trim("2024-03-01", 92, "100.0/0.0/100.0", 10, "1:100.0")}},
      {"a share just below 0.1 is not trimmed",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-02", "B", 901)},
       {"X0001|security|B|2024-03-01..2024-03-02|1|1000.0/901.0/99.0|Proceeds 90% redeployed within 1 "
        "days|1:901.0,2:901.0"}},
      {"back-funded singular: 1 buy, 1 day",
       {buy(1, "2024-03-01", "B", 1000), sell(2, "2024-03-02", "A", 1000)},
       {"X0001|security|B|2024-03-01..2024-03-02|1|1000.0/1000.0/0.0|Back-funded \xC2\xB7 1 buy in 1 day "
        "\xC2\xB7 "
        "100% of proceeds|2:1000.0,1:1000.0"}},
      {"back-funded plural, equal first dates attributed later cluster first",
       {buy(1, "2024-03-05", "B", 300), buy(2, "2024-03-05", "C", 200), sell(3, "2024-03-05", "A", 1000)},
       {"X0001|security|C,B|2024-03-05..2024-03-05|0|1000.0/500.0/0.0|Back-funded \xC2\xB7 2 buys in 0 days "
        "\xC2\xB7 "
        "50% of proceeds|3:500.0,2:200.0,1:300.0",
        trim("2024-03-05", 88, "500.0/0.0/500.0", 50, "3:500.0")}},
      {"accounts are independent and come in byte order",
       {sell(1, "2024-03-01", "A", 1000, "Z0002"), buy(2, "2024-03-02", "B", 1000, "A0001"),
        sell(3, "2024-03-10", "A", 1000, "A0001")},
       {trim("2024-03-10", 83, "1000.0/0.0/1000.0", 100, "3:1000.0", "A0001"),
        trim("2024-03-01", 92, "1000.0/0.0/1000.0", 100, "1:1000.0", "Z0002")}},
      // A sale's Amount is the cash it brought: one at 0 or below adds 0 to
      // the proceeds (not its absolute value) and is no leg.
      {"a sale that brought no proceeds is proposed as nothing, even with a buy after it",
       {costly_sell(1, "2024-03-01"), buy(2, "2024-03-02", "QXRT", 4.91)},
       {}},
      {"beside a sale with proceeds, only that sale is proposed",
       {costly_sell(1, "2024-03-01"), sell(2, "2024-03-02", "QVTI", 1000),
        buy(3, "2024-03-04", "QBUY", 1000)},
       {"X0001|security|QBUY|2024-03-02..2024-03-04|2|1000.0/1000.0/0.0|Proceeds 100% redeployed within 2 "
        "days|2:1000.0,3:1000.0"}},
      // Proceeds 1000 + 0 = 1000, not 1000 + 4.91; the idle period still
      // starts at the cluster's last sale (03-02), 2 days before the buy.
      {"in one cluster with a sale that brought cash, it adds 0 and is no leg",
       {sell(1, "2024-03-01", "QPNY", 1000), costly_sell(2, "2024-03-02"),
        buy(3, "2024-03-04", "QBUY", 1000)},
       {"X0001|security|QBUY|2024-03-02..2024-03-04|2|1000.0/1000.0/0.0|Proceeds 100% redeployed within 2 "
        "days|1:1000.0,3:1000.0"}},
      {"its trim to cash holds only the sale that brought cash",
       {sell(1, "2024-03-01", "QPNY", 1000), costly_sell(2, "2024-03-02")},
       {trim("2024-03-02", 91, "1000.0/0.0/1000.0", 100, "1:1000.0")}},
      {"a zero Amount sale is no source either",
       {TxnRow{1, "2024-03-01", "QPNY", "SELL", -1, 0, 0, "X0001"}},
       {}},
      {"an unparsable sale date gives only a trim with the marker day count",
       {sell(1, "2024-03-01 10:00", "A", 1000), buy(2, "2024-03-02", "B", 1000)},
       {"X0001|cash|SPAXX**|2024-03-01 10:00..2024-06-01|9223372036854775807|1000.0/0.0/1000.0|Trim to cash "
        "\xC2\xB7 100% of proceeds held in cash/MM|1:1000.0"}},
  };
  // Each case is checked twice: first the summaries in order, then that the JSON reply survives a
  // parse and rewrite unchanged. This pins both the content and the reply's text form.
  for (const Case& c : cases) {
    std::vector<std::string> got;
    const auto proposals = detect_proposals(c.rows, kToday);
    for (const auto& p : proposals) got.push_back(summary(p));
    EXPECT_EQ(got, c.expected) << c.name;
    // The reply text parses and is written back to itself.
    const std::string text = proposals_json(proposals).text;
    // write_json of the parsed tree must reproduce the reply byte for byte. Any difference means
    // proposals_json wrote something other than the common reply form.
    EXPECT_EQ(wendle_finance_lib::write_json(Json::parse(text)), text) << c.name;
  }
}

// Pins the four factors and the score exactly as text. In each case here the score is the plain
// mean of the factors, e.g. (0.9 + 1 + 1 + 1) / 4 = 0.975 and (0.8333… + 0.95 + 1 + 1) / 4 =
// 0.9458….
TEST(ProposalDetection, ScoresAndFactorsAreExact) {
  struct Score {
    const char* name;
    std::vector<TxnRow> rows;
    const char* factors;  // JSON of the first proposal's factors
    const char* score;
  };
  // The forward timing values fit 1 - days/30: 3 days give 0.9, 5 give 0.8333…, and 30 give 0.0.
  // idle_duration stays 1.0 through the grace period and then falls by 1/30 a day, so 30 days give
  // 0.7.
  const Score cases[] = {
      {"forward 5 days, 105%",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-06", "B", 1050)},
       R"({"timing":0.8333333333333334,"amount_match":0.95,"idle_duration":1.0,"cleanliness":1.0})",
       "0.9458333333333333"},
      {"forward 3 days, 100%",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-04", "B", 1000)},
       R"({"timing":0.9,"amount_match":1.0,"idle_duration":1.0,"cleanliness":1.0})",
       "0.975"},
      {"forward 30 days",
       {sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-31", "B", 1000)},
       R"({"timing":0.0,"amount_match":1.0,"idle_duration":0.7,"cleanliness":1.0})",
       "0.675"},
      {"back-funded 2 days, 40%",
       {buy(1, "2024-03-01", "B", 400), sell(2, "2024-03-03", "A", 1000)},
       R"({"timing":0.33333333333333337,"amount_match":0.4,"idle_duration":1.0,"cleanliness":1.0})",
       "0.6833333333333333"},
      {"trim",
       {sell(1, "2024-03-01", "A", 1000)},
       R"({"timing":1.0,"amount_match":1.0,"idle_duration":1.0,"cleanliness":1.0})",
       "1.0"},
  };
  for (const Score& c : cases) {
    auto proposals = detect_proposals(c.rows, kToday);
    ASSERT_FALSE(proposals.empty()) << c.name;
    // The factors are read back from the reply text rather than the struct. This pins their key
    // order and each factor's number text as well as their values.
    EXPECT_EQ(Json::parse(proposals_json({proposals[0]}).text)[0]["confidence_factors"].dump(), c.factors)
        << c.name;
    EXPECT_EQ(num(proposals[0].confidence_score), c.score) << c.name;
  }
  // The idle grace ends after 21 days.
  auto at21 = detect_proposals({sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-22", "B", 1000)}, kToday);
  auto at22 = detect_proposals({sell(1, "2024-03-01", "A", 1000), buy(2, "2024-03-23", "B", 1000)}, kToday);
  // This is exact equality on doubles, so the expected value for one day past the grace is
  // computed the same way, 1 - 1.0/30.
  EXPECT_EQ(at21[0].confidence_factors.idle_duration, 1.0);
  EXPECT_EQ(at22[0].confidence_factors.idle_duration, 1 - 1.0 / 30);
  // A trim ends today; a today that is no date gives the marker day count.
  auto undated = detect_proposals({sell(1, "2024-03-01", "A", 1000)}, "2024-06-01T00:00");
  // The trim is still produced with a text today. Only its day count becomes the marker, and
  // idle_end keeps the given text, time part included.
  ASSERT_EQ(undated.size(), 1u);
  EXPECT_EQ(undated[0].idle_days, INT64_MAX);
  EXPECT_EQ(undated[0].idle_end, "2024-06-01T00:00");
}

// The reply text parses and is written back to itself, in the form of every
// other reply, also for texts that need escaping and numbers the short forms
// do not cover.
TEST(ProposalDetection, ReplyTextIsTheRecordsTree) {
  // NaN and the infinities have no JSON literal. The test pins only that whatever text the reply
  // gives for them parses and rewrites to itself.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A record filled with extremes: text that needs escaping, a NUL byte, stray bytes, empty and
  // control-character symbols, INT64_MIN days, and NaN, -inf and -0.0 totals.
  ProposedDecisionDto odd;
  odd.account_id = "quote \" back \\ tab \t nul " + std::string(1, '\0') + " bad \xFF\xC3 \xC2\xB7";
  odd.source_symbols = {"", "A\"B", "\x01"};
  odd.destination_symbols = {};
  odd.destination_type = "cash";
  odd.idle_days = INT64_MIN;
  odd.total_proceeds = nan;
  odd.total_redeployed = -inf;
  odd.leftover_cash = -0.0;
  odd.confidence_score = 1e21;
  // 0.1 + 0.2 is not exactly 0.3, and 5e-324 is the smallest positive subnormal double. These, and
  // 1e15, 1e21 and 1e300, test numbers whose shortest text is long or in exponent form.
  odd.confidence_factors = ConfidenceFactorsDto{0.1 + 0.2, 5e-324, -1234567.891, 1e15};
  odd.rationale = "\xE2\x82";
  // The first leg carries the integer and double limits. The second leaves strings empty and puts
  // infinity in its quantity and NaN in its price.
  odd.legs = {ProposedLegDto{INT64_MAX, "2024-03-01 10:00", "\\", "SELL", -0.000123, 99.995, 1e300, 123.45},
              ProposedLegDto{-1, "", "B", "", inf, nan, -0.01, 0}};
  // A real detected proposal (a trim, since no buy follows), so the mixed list also covers
  // ordinary output. .at(0) throws rather than reading past an empty result.
  ProposedDecisionDto plain = detect_proposals({sell(7, "2024-03-01", "A", 1000)}, kToday).at(0);
  ProposedDecisionDto no_legs = plain;
  no_legs.legs.clear();
  // Four lists: empty, the odd record alone, ordinary and odd records together, and a record with
  // an empty legs array. Each must round-trip.
  const std::vector<std::vector<ProposedDecisionDto>> cases = {{}, {odd}, {plain, odd, no_legs}, {no_legs}};
  for (const auto& proposals : cases) {
    const std::string text = proposals_json(proposals).text;
    // Parsing without exceptions (a nullptr callback and false) turns a malformed reply into a
    // discarded value, so the assertion can print the offending text.
    const Json parsed = Json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    EXPECT_EQ(wendle_finance_lib::write_json(parsed), text) << proposals.size();
  }
}

TEST(ProposalDetection, JsonKeysFollowTheRecordOrder) {
  auto p = detect_proposals({sell(7, "2024-03-01", "A", 1000)}, kToday);
  ASSERT_EQ(p.size(), 1u);
  // The reply is compared whole. Keys come in the record's field order, the nested factors
  // included, and whole doubles keep a .0. The leg carries quantity -100 and amount 1000, as
  // trade() built them for a 1000 sale at price 10.
  EXPECT_EQ(proposals_json(p).text,
            R"([{"account_id":"X0001","source_symbols":["A"],"destination_symbols":["SPAXX**"],)"
            R"("destination_type":"cash","idle_start":"2024-03-01","idle_end":"2024-06-01","idle_days":92,)"
            R"("total_proceeds":1000.0,"total_redeployed":0.0,"leftover_cash":1000.0,"confidence_score":1.0,)"
            R"("confidence_factors":{"timing":1.0,"amount_match":1.0,"idle_duration":1.0,"cleanliness":1.0},)"
            R"("rationale":"Trim to cash · 100% of proceeds held in cash/MM","legs":[{"transaction_id":7,)"
            R"("order_date":"2024-03-01","symbol":"A","action_type":"SELL","quantity":-100.0,"price":10.0,)"
            R"("amount":1000.0,"amount_attributed":1000.0}]}])");
}

// Counts calendar days from start to end, negative when end comes first. The three malformed forms
// here, an impossible day, a time part and an empty string, each give kUnparsableDays.
TEST(DaysBetween, CountsWholeDaysAndMarksUnparsableDates) {
  struct DayCase {
    const char* start;
    const char* end;
    int64_t expected;
  };
  // 2024 is a leap year, so 02-28 to 03-01 spans 2 days. Crossing the year boundary counts as 1.
  const DayCase cases[] = {
      {"2024-02-28", "2024-03-01", 2},
      {"2024-03-01", "2024-02-28", -2},
      {"2023-12-31", "2024-01-01", 1},
      {"2024-02-30", "2024-03-01", kUnparsableDays},
      {"2024-03-01T00:00", "2024-03-02", kUnparsableDays},
      {"", "2024-03-01", kUnparsableDays},
  };
  for (const DayCase& c : cases)
    EXPECT_EQ(days_between(c.start, c.end), c.expected) << c.start << " " << c.end;
}

}  // namespace
