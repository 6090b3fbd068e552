// open_downloads_folder starts the desktop's opener on $HOME/Downloads and
// answers without waiting for it; a stand-in xdg-open on PATH records what
// it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "commands/system.h"
#include "lib/bridge/command.h"
#include "support/temp_dir.h"

namespace wendle_finance_lib::commands::system {
namespace {

namespace fs = std::filesystem;
using wendle_test::read_file;
using wendle_test::TempDir;

// Sets (or unsets) an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A stand-in opener that writes its arguments to `record`, then lingers until
// `<record>.release` appears (at most a minute) and leaves `<record>.done`.
fs::path fake_opener(const TempDir& dir, const fs::path& record) {
  fs::path bin = dir / "fakebin";
  const std::string r = record.string();
  fs::path script =
      dir.write("fakebin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + r + ".part'\nmv '" + r +
                                        ".part' '" + r + "'\ni=0\nwhile [ ! -e '" + r +
                                        ".release' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); "
                                        "done\ntouch '" +
                                        r + ".done' 2>/dev/null\n");
  ::chmod(script.c_str(), 0755);
  return bin;
}

TEST(OpenDownloads, StartsTheOpenerOnHomeDownloadsWithoutWaiting) {
  TempDir dir;
  const fs::path record = dir / "args";
  EnvVar path("PATH", fake_opener(dir, record).string() + ":/usr/bin:/bin");
  EnvVar home("HOME", (dir / "home").string());  // no Downloads folder: still a success

  auto r = open_downloads_folder();
  ASSERT_TRUE(r) << r.error();
  // The opener lingers until released, so had the call waited for it, it would be done by now.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(record.string() + ".done")) << "the call waited for the opener";
  EXPECT_EQ(read_file(record), (dir / "home" / "Downloads").string() + "|");
  std::ofstream(record.string() + ".release").put('\n');
  // Released, the opener ends; until then it would keep the test's output open
  // and outlive its folder.
  const auto released = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record.string() + ".done") && std::chrono::steady_clock::now() < released)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(record.string() + ".done")) << "the opener did not end once released";
}

TEST(OpenDownloads, FailureTexts) {
  TempDir dir;
  struct Case {
    std::optional<std::string> home;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {std::nullopt, "/usr/bin:/bin", "environment variable not found"},
      {std::string("/home/caf\xE9"), "/usr/bin:/bin",
       "environment variable was not valid unicode: /home/caf\\xE9"},
      {(dir / "home").string(), (dir / "empty").string(),
       "Failed to open Downloads: No such file or directory"},
  };
  for (const Case& c : cases) {
    EnvVar path("PATH", c.path);
    EnvVar home("HOME", c.home);
    auto r = open_downloads_folder();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(OpenDownloads, IsASyncCommandWhosePlainTextErrorIsTheReply) {
  const bridge::Command* command = bridge::find_command("open_downloads_folder");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->mode, bridge::Mode::Sync);
  EnvVar home("HOME", std::nullopt);
  auto answer = bridge::to_answer(open_downloads_folder());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "environment variable not found");
}

TEST(OpenDownloads, InvalidUtf8IsEscapedByteByByte) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"/home/plain", "/home/plain"},          {"/home/Zo\xC3\xAB", "/home/Zo\xC3\xAB"},
      {"/x\xFF\xFEy", "/x\\xFF\\xFEy"},        {"/x\xC3", "/x\\xC3"},  // cut short
      {"/x\xC0\xAF", "/x\\xC0\\xAF"},                                  // overlong
      {"/x\xED\xA0\x80", "/x\\xED\\xA0\\x80"},                         // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(escape_invalid_utf8(c.in), c.out);
}

}  // namespace
}  // namespace wendle_finance_lib::commands::system
