#include "market/chart_request.h"

#include <cctype>

namespace wendle_finance_lib::market {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool valid_port(std::string_view s) {
  // The five-digit cap keeps stol in range; "08080" passes as 8080, while "0" and "65536" fail the
  // range check.
  if (!is_digits(s) || s.size() > 5) return false;
  long v = std::stol(std::string(s));
  return v >= 1 && v <= 65535;
}

bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  size_t start = 0;
  int first = -1;
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    std::string_view part =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!is_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    if (parts == 0) first = std::stoi(std::string(part));
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4 && first == 127;
}

bool valid_host_name(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
  }
  return true;
}

bool valid_ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2)) {
    if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
  }
  return true;
}

}  // namespace

std::optional<ChartEndpoint> check_base_url(std::string_view url) {
  ChartEndpoint ep;
  std::string_view rest;
  bool https;
  if (url.substr(0, 8) == "https://") {
    https = true;
    rest = url.substr(8);
  } else if (url.substr(0, 7) == "http://") {
    https = false;
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Nothing but host[:port]: no user info, path, query or fragment.
  if (rest.find_first_of("/?#@\\ ") != std::string_view::npos) return std::nullopt;
  std::string_view host = rest;
  // A bracketed IPv6 host takes a port only as ":digits" right after "]", e.g. "[::1]:8080" gives
  // host "[::1]".
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!after.empty() && (after.front() != ':' || !valid_port(after.substr(1)))) return std::nullopt;
    if (!valid_ipv6_literal(host)) return std::nullopt;
  } else {
    // The first colon splits host from port, so an unbracketed "::1" fails because ":1" is not
    // digits.
    size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      if (!valid_port(host.substr(colon + 1))) return std::nullopt;
      host = host.substr(0, colon);
    }
    if (!valid_host_name(host)) return std::nullopt;
  }
  if (!https) {
    std::string lower;
    // The loopback match ignores case, so "LOCALHOST" passes; an IPv6 host must be exactly
    // "[::1]", so a longer spelling of the same address is refused.
    for (char c : host) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!(lower == "localhost" || lower == "[::1]" || is_loopback_ipv4(lower))) return std::nullopt;
    ep.loopback_http = true;
  }
  // The base keeps the URL's own text (scheme, case, port) minus one trailing slash; url is
  // non-empty here because a scheme prefix matched.
  ep.base = std::string(url.substr(0, url.size() - (url.back() == '/' ? 1 : 0)));
  return ep;
}

std::string encode_path_segment(std::string_view symbol) {
  // Only whole dot segments are escaped; a dot inside a longer symbol such as "BRK.B" stays
  // literal.
  if (symbol == ".") return "%2E";
  if (symbol == "..") return "%2E%2E";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : symbol) {
    unsigned char c = static_cast<unsigned char>(ch);
    const bool keep =
        std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos;
    // Bytes of 0x80 and above are always escaped, even if isalnum accepts them in the current
    // locale; "^" (0x5E) becomes "%5E".
    if (keep && c < 0x80) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

long long unix_midnight(std::chrono::sys_days day) {
  return static_cast<long long>(
      std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count());
}

std::string chart_target(std::string_view symbol, std::chrono::sys_days from, std::chrono::sys_days to,
                         ChartEvents events) {
  // period2 is the midnight after `to`, making `to` inclusive: from = to = 1970-01-02 gives
  // period1=86400 and period2=172800.
  return "/v8/finance/chart/" + encode_path_segment(symbol) +
         "?interval=1d&period1=" + std::to_string(unix_midnight(from)) +
         "&period2=" + std::to_string(unix_midnight(to + std::chrono::days(1))) +
         (events == ChartEvents::Splits ? "&events=split" : "");
}

}  // namespace wendle_finance_lib::market
