// The chart service's answers as it really sends them, through the
// dispatcher against a fake chart service on 127.0.0.1: a range without a
// trading day, bars dated by their exchange's day, and the errors a user can
// act on.
#include <gtest/gtest.h>

#include "sql_seed.h"
#include "support/app_fixture.h"
#include "support/fake_chart_server.h"

namespace {

using wendle_finance_lib::Json;
using wendle_test::AppFixture;
using wendle_test::FakeChartServer;

// The service's answer for a range with no trading day in it: meta, an empty
// quote, and no "timestamp" key at all.
constexpr const char* kMetaOnly =
    R"({"chart":{"result":[{"meta":{"currency":"USD","symbol":"^GSPC","exchangeName":"SNP",)"
    R"("instrumentType":"INDEX","regularMarketTime":1704488400,"gmtoffset":-18000,"timezone":"EST",)"
    R"("exchangeTimezoneName":"America/New_York","dataGranularity":"1d","range":"",)"
    R"("validRanges":["1d","5d","1mo"]},"indicators":{"quote":[{}],"adjclose":[{}]}}],"error":null}})";

TEST(ChartAnswers, AMetaOnlyAnswerIsARangeWithoutData) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  fake.respond(200, kMetaOnly);
  // One snapshot, dated a Saturday.
  wendle_test::exec(app,
                    "INSERT INTO portfolio_snapshots (snapshot_date, total_value, in_market_value, "
                    "ballast_value, num_holdings) VALUES ('2024-01-06', 1, 1, 0, 1)");
  EXPECT_EQ(app.reply("fetch_benchmark_data_cmd"), "Yahoo Finance returned no data for the requested range.");
  EXPECT_EQ(fake.requests().back().target,
            "/v8/finance/chart/%5EGSPC?interval=1d&period1=1704499200&period2=1704585600");
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM market_index_history"), 0);

  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "xjo"}}),
            "The price service returned no prices for XJO");
  wendle_test::exec(
      app,
      "INSERT INTO transactions (id, order_date, settlement_date, symbol, quantity, price, "
      "action_type, amount, account_id) VALUES (1, '2024-01-02', '2024-01-02', 'XJO', -1, 10, "
      "'SELL', 10, 'X0001');"
      "INSERT INTO allocation_decisions (id, account_id, status) VALUES (1, 'X0001', 'confirmed');"
      "INSERT INTO allocation_decision_legs (decision_id, transaction_id, role, "
      "amount_attributed) VALUES (1, 1, 'source', 10)");
  EXPECT_EQ(app.reply("refresh_decision_source_prices")["symbols_failed"].dump(),
            R"([["XJO","The price service returned no prices for XJO"]])");
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM counterfactual_prices"), 0);

  // Without meta, a result without timestamps is still no series.
  fake.respond(200, R"({"chart":{"result":[{"indicators":{"quote":[{}]}}],"error":null}})");
  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "XJO"}}),
            "The price service's answer could not be read");
}

TEST(ChartAnswers, PricesAreDatedByTheirExchangesDay) {
  struct Case {
    const char* name;
    Json meta;
    long long bar;
    const char* day;
  };
  const Json sydney = {{"exchangeTimezoneName", "Australia/Sydney"}, {"gmtoffset", 39600}};
  const Case cases[] = {
      // 2024-01-04 23:00 UTC is 10:00 on the 5th in Sydney (UTC+11 in summer).
      {"Sydney's session", sydney, 1704409200, "2024-01-05"},
      {"the offset alone", {{"gmtoffset", 39600}}, 1704409200, "2024-01-05"},
      {"an unknown zone falls back to the offset",
       {{"exchangeTimezoneName", "Mars/Olympus_Mons"}, {"gmtoffset", 39600}},
       1704409200,
       "2024-01-05"},
      // 2024-07-01 13:30 UTC is 23:30 in Sydney's winter (UTC+10), though the
      // answer's offset, that of the request, is the summer's +11.
      {"the zone's offset at the bar's moment", sydney, 1719840600, "2024-07-01"},
      // 2024-07-01 23:00 UTC is midnight in London's summer (UTC+1).
      {"London at midnight in summer",
       {{"exchangeTimezoneName", "Europe/London"}, {"gmtoffset", 0}},
       1719874800,
       "2024-07-02"},
      // 2024-01-04 14:30 UTC is 09:30 in New York (UTC−5).
      {"New York's session",
       {{"exchangeTimezoneName", "America/New_York"}, {"gmtoffset", -18000}},
       1704378600,
       "2024-01-04"},
      {"neither: the UTC date", {{"symbol", "XJO"}}, 1704409200, "2024-01-04"},
  };
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  for (const Case& c : cases) {
    fake.respond(200, wendle_test::chart_body({{c.bar, 7.5}}, c.meta));
    EXPECT_EQ(app.reply("fetch_current_price", {{"symbol", "XJO"}})["as_of_date"], c.day) << c.name;
  }

  // A split is dated by the same rule.
  fake.respond(200,
               wendle_test::chart_body(
                   {{1704409200, 7.5}}, sydney,
                   {{"1704409200",
                     {{"date", 1704409200}, {"numerator", 2}, {"denominator", 1}, {"splitRatio", "2:1"}}}}));
  app.reply("fetch_current_price", {{"symbol", "XJO"}});
  EXPECT_EQ(wendle_test::text(app, "SELECT split_date FROM price_splits WHERE symbol = 'XJO'"), "2024-01-05");
}

TEST(ChartAnswers, ErrorsSayWhatHappened) {
  struct Case {
    int status;
    const char* body;
    const char* content_type;
    std::string expected;  // the error text, as the page shows it
  };
  const std::string bar = wendle_test::chart_body({{1704378600, 7.5}});
  const Case cases[] = {
      {429, "Too Many Requests\r\n", "text/plain", "The price service answered 429 Too Many Requests"},
      {500, "<!DOCTYPE html><html><body><h1>Internal Server Error</h1></body></html>", "text/html",
       "The price service answered 500 Internal Server Error"},
      {503, bar.c_str(), "application/json", "The price service answered 503 Service Unavailable"},
      // The service's own report of a symbol it does not know, in its words.
      {404,
       R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})",
       "application/json", "The price service reported: Not Found (No data found, symbol may be delisted)"},
      {200, "<html><body>Will be right back</body></html>", "text/html",
       "The price service's answer could not be read"},
  };
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  for (const Case& c : cases) {
    fake.respond(c.status, c.body, c.content_type);
    EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "XJO"}}), c.expected) << c.status;
  }
  // A refusal whose body is cut short is still a refusal.
  fake.respond(500, "<html><body>Internal Server Error</body></html>", "text/html");
  fake.set_mode(FakeChartServer::Mode::TruncatedBody);
  EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "XJO"}}),
            "The price service answered 500 Internal Server Error");
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM counterfactual_prices"), 0);
}

TEST(ChartAnswers, ABodyOverTheLimitStoresNothing) {
  FakeChartServer fake;
  AppFixture app(wendle_test::charts_at(fake.base_url()));
  // A readable answer, made one byte longer than 64 MiB with blanks.
  std::string body = wendle_test::chart_body({{1704378600, 7.5}});
  body.append((std::size_t{64} << 20) + 1 - body.size(), ' ');
  fake.respond(200, std::move(body));
  for (auto mode : {FakeChartServer::Mode::Answer, FakeChartServer::Mode::UnannouncedLength}) {
    fake.set_mode(mode);
    EXPECT_EQ(app.error("fetch_current_price", {{"symbol", "XJO"}}),
              "The price service's answer could not be read");
  }
  EXPECT_EQ(fake.requests().size(), 2u);
  EXPECT_EQ(wendle_test::scalar(app, "SELECT count(*) FROM counterfactual_prices"), 0);
}

}  // namespace
