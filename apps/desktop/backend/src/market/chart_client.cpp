/*
 * Sends one bounded GET to the chart service per call and turns what came back into a
 * ChartOutcome. ask_yahoo_chart first checks the abandon flag and the base URL. It then builds a
 * fresh libcurl handle for the target from chart_request, collects the body into a capped buffer
 * and passes status and body to read_chart_outcome. Failures before any usable response become
 * unanswered outcomes carrying a no-answer sentence. The only shared state is libcurl's global
 * initialisation, done once; fetch_yahoo_chart keeps only the series.
 */
#include "market/chart_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <string>

#include "market/service_sentence.h"

namespace wendle_finance_lib::market {

using error::AppResult;
using error::Error;
using portfolio_core::fail;

namespace {

constexpr const char* kRequestFailed = "Yahoo Finance request failed: ";
// 64 shifted left by 20 is 64 MiB (67108864 bytes); the too-large message shifts it back right by
// 20 to print 64.
constexpr size_t kMaxBodyBytes = 64u << 20;

// libcurl's global state, set up once before the first client.
bool curl_ready() {
  // A function-local static is initialised once even under concurrent first calls, so every later
  // client reuses this result; a failed init is never retried.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Body {
  std::string text;
  bool too_large = false;
};

// Example: with the cap minus 10 bytes already held, a 20-byte chunk returns 0, which libcurl
// treats as a write error; too_large lets the caller tell this from other failures.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->text.size() + n > kMaxBodyBytes) {
    body->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  body->text.append(data, n);
  return n;
}

// libcurl's progress callback, called often during a transfer and about
// once a second while nothing arrives: a non-zero return ends the transfer.
int abandon_when_set(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // `flag` is config.abandon, installed only when it is non-null, so it is never null here.
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

bool abandoned(const ChartServiceConfig& config) {
  return config.abandon != nullptr && config.abandon->load();
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Why no answer arrived, in a few words.
std::string no_answer_reason(CURL* c, CURLcode rc) {
  // The OS error number is used only to tell a refused connection from other connect failures.
  long os_errno = 0;
  curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host not found";
    case CURLE_COULDNT_CONNECT:
      if (os_errno == ECONNREFUSED) return "connection refused";
      return "could not connect";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return "connection closed";
    default:
      break;
  }
  std::string text = curl_easy_strerror(rc);
  // libcurl's text is lower-cased at its first letter so it reads as the middle of a sentence.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

AppResult<ChartSeries> fetch_yahoo_chart(const ChartServiceConfig& config, std::string_view symbol,
                                         std::chrono::sys_days from, std::chrono::sys_days to,
                                         ChartEvents events) {
  return ask_yahoo_chart(config, symbol, from, to, events).series;
}

ChartOutcome ask_yahoo_chart(const ChartServiceConfig& config, std::string_view symbol,
                             std::chrono::sys_days from, std::chrono::sys_days to, ChartEvents events) {
  // Every return through this helper has answered = false: the service never spoke for the symbol.
  auto unanswered = [](std::string text, std::string sentence) {
    return ChartOutcome{fail(Error::message(std::move(text))), false, std::move(sentence)};
  };
  // Checked before any network work, so a closing application starts no new request.
  if (abandoned(config))
    return unanswered(std::string(kRequestFailed) + "abandoned: the application is closing",
                      no_answer_sentence("the application is closing"));
  auto endpoint = check_base_url(config.base_url);
  if (!endpoint) {
    return unanswered(std::string(kRequestFailed) + "invalid chart service address '" + config.base_url + "'",
                      no_answer_sentence("invalid address"));
  }
  if (!curl_ready())
    return unanswered(std::string(kRequestFailed) + "HTTP client could not start",
                      no_answer_sentence("HTTP client could not start"));
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    return unanswered(std::string(kRequestFailed) + "HTTP client could not start",
                      no_answer_sentence("HTTP client could not start"));
  CURL* c = curl.get();

  // endpoint->base has no trailing slash and chart_target begins with "/", so they join with
  // exactly one slash.
  const std::string url = endpoint->base + chart_target(symbol, from, to, events);
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(
      curl_slist_append(nullptr, "Accept: application/json"));
  Body body;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps libcurl from collapsing dot segments, which together with encode_path_segment keeps the
  // symbol one path segment.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  // Only https is allowed, or only http for a loopback endpoint; with redirects off, the request
  // cannot move to another scheme or host.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, endpoint->loopback_http ? "http" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, as needed when transfers run on threads
  // other than the main one.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, config.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, config.total_timeout_ms);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "WENDLE Finance/1.0");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  // A body announced as larger is refused before any of it is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  if (config.abandon != nullptr) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abandon_when_set);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, config.abandon);
    // Progress callbacks run only with NOPROGRESS cleared, so without an abandon flag the transfer
    // never polls.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  // A loopback request never goes through a proxy from the environment.
  if (endpoint->loopback_http) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  // status stays 0 when no status line arrived; the branches below rely on that.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Checked before the generic failure branch, since an over-cap body also ends in an error code
  // and would otherwise read as a broken transfer.
  if (body.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return unanswered(
        "Yahoo Finance sent more than " + std::to_string(kMaxBodyBytes >> 20) + " MiB; nothing was stored",
        unreadable_sentence());
  // Only abandon_when_set can abort a transfer through a callback.
  if (rc == CURLE_ABORTED_BY_CALLBACK)
    return unanswered(std::string(kRequestFailed) + "abandoned: the application is closing",
                      no_answer_sentence("the application is closing"));
  if (rc != CURLE_OK) {
    // errbuf is filled by libcurl with a detailed message when it has one; otherwise the code's
    // generic text is used.
    const std::string why = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    // Without a status line no response arrived; after one, the body could not be read.
    if (status == 0) return unanswered(kRequestFailed + why, no_answer_sentence(no_answer_reason(c, rc)));
    // A refusal whose body was cut off is still a refusal: its status tells it.
    if (status < 200 || status > 299) return read_chart_outcome(status, {});
    // A 2xx status whose body then failed to arrive is treated as unreadable, not as the service's
    // answer.
    return unanswered("Failed to parse Yahoo Finance response: " + why, unreadable_sentence());
  }
  // A completed transfer with any status goes to read_chart_outcome, which sorts 2xx from
  // refusals.
  return read_chart_outcome(status, body.text);
}

}  // namespace wendle_finance_lib::market
