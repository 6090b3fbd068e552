// The chart service client against a fake service on 127.0.0.1.
#include "market/chart_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_chart_server.h"

namespace {

using namespace wendle_finance_lib::market;
using std::chrono::sys_days;
using wendle_test::FakeChartServer;

sys_days day(int y, unsigned m, unsigned d) {
  return sys_days(
      std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)});
}

// The one-second timeouts keep the stall case well under its five-second limit.
ChartServiceConfig config_for(const FakeChartServer& fake) {
  ChartServiceConfig c = ChartServiceConfig::with_base_url(fake.base_url());
  c.connect_timeout_ms = 1000;
  c.total_timeout_ms = 1000;
  return c;
}

// Every call asks for the same range, from day 2 to day 5. A success yields "<success>", so a
// prefix check that expects an error fails with that text shown.
std::string error_of(const ChartServiceConfig& c, std::string_view symbol = "SPY") {
  auto r = fetch_yahoo_chart(c, symbol, day(2024, 1, 2), day(2024, 1, 5));
  return r ? std::string("<success>") : r.error().display();
}

TEST(ChartClient, SendsOneRequestAndReadsTheCloses) {
  FakeChartServer fake;
  fake.respond(
      200, wendle_test::chart_body({{1704205800, 470.5}, {1704292200, std::nullopt}, {1704378600, 472.25}}));
  auto series = fetch_yahoo_chart(config_for(fake), "^GSPC", day(2024, 1, 2), day(2024, 1, 5));
  ASSERT_TRUE(series) << series.error().display();
  const std::vector<ChartPoint>* points = &series->points;
  // Three timestamps give two points, because the bar with the null close is skipped.
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ((*points)[0].date, day(2024, 1, 2));
  EXPECT_EQ((*points)[0].close, 470.5);
  // The second point carries the third timestamp's day, since the skipped bar leaves no gap in the
  // vector.
  EXPECT_EQ((*points)[1].date, day(2024, 1, 4));
  EXPECT_EQ((*points)[1].close, 472.25);

  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target,
            "/v8/finance/chart/%5EGSPC?interval=1d&period1=1704153600&period2=1704499200");
  EXPECT_EQ(requests[0].header_values("User-Agent"), std::vector<std::string>{"WENDLE Finance/1.0"});
  EXPECT_EQ(requests[0].header_values("Accept"), std::vector<std::string>{"application/json"});
  // No Accept-Encoding header is sent.
  EXPECT_TRUE(requests[0].header_values("Accept-Encoding").empty());
}

TEST(ChartClient, EscapesTheSymbolAsOnePathSegment) {
  struct Case {
    const char* symbol;
    const char* path;
  };
  // Letters, ".", "-", "=" and "*" pass through. "^", "/", "?", "#", space and "%" are encoded, so
  // the symbol stays one path segment. A bare ".." is fully encoded, so it cannot act as a
  // dot-segment.
  const Case cases[] = {
      {"^GSPC", "/v8/finance/chart/%5EGSPC"},     {"^A^B", "/v8/finance/chart/%5EA%5EB"},
      {"BRK.B", "/v8/finance/chart/BRK.B"},       {"BRK-B", "/v8/finance/chart/BRK-B"},
      {"EURUSD=X", "/v8/finance/chart/EURUSD=X"}, {"MMKT**", "/v8/finance/chart/MMKT**"},
      {"..", "/v8/finance/chart/%2E%2E"},         {"A/../B?x=1#y", "/v8/finance/chart/A%2F..%2FB%3Fx=1%23y"},
      {"A B%", "/v8/finance/chart/A%20B%25"},
  };
  FakeChartServer fake;
  // This single canned answer serves every request in the loop.
  fake.respond(200, wendle_test::chart_body({}));
  for (const Case& c : cases) {
    auto r = fetch_yahoo_chart(config_for(fake), c.symbol, day(2024, 1, 2), day(2024, 1, 2));
    ASSERT_TRUE(r) << c.symbol << ": " << r.error().display();
  }
  auto requests = fake.requests();
  // Each call sends exactly one request, with no retry.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // from == to asks for exactly one day.
    EXPECT_EQ(requests[i].target,
              std::string(cases[i].path) + "?interval=1d&period1=1704153600&period2=1704240000")
        << cases[i].symbol;
  }
}

TEST(ChartClient, ReportsEachFailureWithItsText) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string expected;  // a prefix of the error text
  };
  // An API error is quoted as JSON text, and a string error keeps its quotes. A non-JSON body
  // reports the HTTP status. One malformed result fails the whole parse even when the first is
  // well formed. A null and an absent result give the same message, which differs from an empty
  // array.
  const Case cases[] = {
      {"api error with 404", 404,
       R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})",
       R"(Yahoo Finance API error: {"code":"Not Found","description":"No data found, symbol may be delisted"})"},
      {"string error keeps its quotes", 200, R"({"chart":{"result":[],"error":"boom"}})",
       R"(Yahoo Finance API error: "boom")"},
      {"html page", 502, "<html><body>Bad gateway</body></html>", "Yahoo Finance answered HTTP 502"},
      {"wrong type of timestamp entry", 200,
       R"({"chart":{"result":[{"timestamp":[1.7e9],"indicators":{"quote":[{"close":[1.0]}]}}]}})",
       "Failed to parse Yahoo Finance response: invalid type"},
      {"second result malformed", 200,
       R"({"chart":{"result":[{"timestamp":[],"indicators":{"quote":[]}},{"indicators":[]}]}})",
       "Failed to parse Yahoo Finance response: invalid type"},
      {"no chart", 200, R"({"other":1})", "Failed to parse Yahoo Finance response: missing field `chart`"},
      {"no result", 200, R"({"chart":{"result":null,"error":null}})", "Yahoo Finance returned no result"},
      {"absent result", 200, R"({"chart":{}})", "Yahoo Finance returned no result"},
      {"empty result", 200, R"({"chart":{"result":[],"error":null}})",
       "Yahoo Finance returned empty result array"},
      {"no timestamps", 200, R"({"chart":{"result":[{"indicators":{"quote":[{"close":[1.0]}]}}]}})",
       "Yahoo Finance returned no timestamps"},
      {"no quote", 200, R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[]}}]}})",
       "Yahoo Finance returned no close prices"},
      {"null close", 200,
       R"({"chart":{"result":[{"timestamp":[1],"indicators":{"quote":[{"close":null}]}}]}})",
       "Yahoo Finance returned no close prices"},
  };
  FakeChartServer fake;
  for (const Case& c : cases) {
    fake.respond(c.status, c.body);
    std::string err = error_of(config_for(fake));
    // Only the prefix is fixed, so the parser's detail after "invalid type" can vary.
    EXPECT_EQ(err.substr(0, c.expected.size()), c.expected) << c.name << ": " << err;
  }
}

TEST(ChartClient, PairsTimestampsAndClosesByPosition) {
  FakeChartServer fake;
  // Five timestamps, three closes, extra keys anywhere: three points at most.
  fake.respond(200, R"({"chart":{"result":[{"meta":{"x":1},"timestamp":[1704205800,1704292200,1704378600,)"
                    R"(1704465000,1704551400],"indicators":{"adjclose":[{}],"quote":[{"close":[1,2.5,3],)"
                    R"("volume":[1]}]}}],"error":null,"extra":true}})");
  auto r = fetch_yahoo_chart(config_for(fake), "SPY", day(2024, 1, 1), day(2024, 1, 9));
  ASSERT_TRUE(r) << r.error().display();
  // Timestamps and closes are paired by index, so five timestamps and three closes give min(5, 3)
  // = 3 points. Extra keys at any level are ignored.
  EXPECT_EQ(r->points.size(), 3u);
  // An empty timestamp list is a success with no points.
  fake.respond(200, R"({"chart":{"result":[{"timestamp":[],"indicators":{"quote":[{"close":[]}]}}]}})");
  r = fetch_yahoo_chart(config_for(fake), "SPY", day(2024, 1, 1), day(2024, 1, 9));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->points.empty());
}

TEST(ChartClient, TransportFailuresAreRequestFailures) {
  const std::string failed = "Yahoo Finance request failed: ";
  {
    FakeChartServer fake;
    fake.set_mode(FakeChartServer::Mode::CloseWithoutReply);
    EXPECT_EQ(error_of(config_for(fake)).substr(0, failed.size()), failed);
  }
  {
    FakeChartServer fake;
    fake.set_mode(FakeChartServer::Mode::Stall);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(config_for(fake)).substr(0, failed.size()), failed);
    // The total timeout of 1000 ms ends a stalled reply, and the five-second bound leaves room for
    // slow machines.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  {
    FakeChartServer fake;
    fake.respond(200, wendle_test::chart_body({{1704205800, 1.0}}));
    fake.set_mode(FakeChartServer::Mode::TruncatedBody);
    const std::string parse = "Failed to parse Yahoo Finance response: ";
    // A body cut short is read as a parse failure, not a request failure.
    EXPECT_EQ(error_of(config_for(fake)).substr(0, parse.size()), parse);
  }
  int closed_port;
  {
    FakeChartServer fake;
    // The port is taken from a fake that is destroyed at the end of this block, and the connection
    // attempt below targets that port.
    closed_port = fake.port();
  }
  ChartServiceConfig refused =
      ChartServiceConfig::with_base_url("http://127.0.0.1:" + std::to_string(closed_port));
  EXPECT_EQ(error_of(refused).substr(0, failed.size()), failed);
}

TEST(ChartClient, AcceptsOnlyHttpsOrLoopbackAddresses) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://query1.finance.yahoo.com", true},
      {"https://example.com:8443/", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.9.9.9", true},
      {"http://localhost:1", true},
      {"http://[::1]:8080", true},
      {"http://10.0.0.1", false},
      {"http://example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"https://host/path", false},
      {"https://user@host", false},
      {"ftp://127.0.0.1", false},
      {"", false},
      {"https://host:99999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_base_url(c.url).has_value(), c.accepted) << c.url;

  FakeChartServer fake;
  std::string err = error_of(ChartServiceConfig::with_base_url("http://10.0.0.1"));
  // A refused address surfaces as a request failure that quotes the address.
  EXPECT_EQ(err, "Yahoo Finance request failed: invalid chart service address 'http://10.0.0.1'");
}

}  // namespace
