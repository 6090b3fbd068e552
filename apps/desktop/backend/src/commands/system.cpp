/*
 * Checks that HOME is valid UTF-8, then starts xdg-open on its Downloads folder and returns
 * without waiting for it. escape_invalid_utf8 walks the text with utf8_sequence_length, copying
 * each valid sequence and writing each byte that starts no valid sequence as \xNN.
 * open_downloads_folder finds invalid bytes by comparing the escaped text with the original.
 * spawn_detached starts the child through posix_spawnp and gives its pid to a detached thread that
 * waits for it.
 */
#include "commands/system.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;

namespace wendle_finance_lib::commands::system {
namespace {

// The length of the valid UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence_length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t len = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if ((b0 & 0xE0) == 0xC0)
    len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4, cp = b0 & 0x07, min = 0x10000;
  else
    return 0;
  // A sequence cut short by the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF and
  // UTF-16 surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string escape_invalid_utf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      char buf[5];
      // Four characters plus the terminator fit in buf; byte 0xFF becomes \xFF. Only this byte is
      // skipped, so the bytes after it are checked again on their own.
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += buf;
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

int spawn_detached(const std::string& program, const std::string& argument) {
  std::string prog = program;
  std::string arg = argument;
  // posix_spawnp takes non-const char pointers, hence the local copies.
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return rc;
  // Reap the child whenever it ends; its status is of no interest.
  std::thread([pid] {
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

portfolio_core::Result<void, std::string> open_downloads_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return portfolio_core::fail(std::string("environment variable not found"));
  const std::string value = home;
  const std::string checked = escape_invalid_utf8(value);
  // Any escaped byte makes the texts differ.
  if (checked != value) {
    return portfolio_core::fail("environment variable was not valid unicode: " + checked);
  }
  std::string downloads = value;
  // HOME "/home/u" gives "/home/u/Downloads"; a trailing slash is not doubled, and an empty HOME
  // gives the relative "Downloads".
  if (!downloads.empty() && downloads.back() != '/') downloads += '/';
  downloads += "Downloads";
  if (int err = spawn_detached("xdg-open", downloads); err != 0) {
    return portfolio_core::fail("Failed to open Downloads: " + std::string(std::strerror(err)));
  }
  return {};
}

}  // namespace wendle_finance_lib::commands::system
