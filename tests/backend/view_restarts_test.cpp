// When the view's web process ends, the shell reloads the start page, except
// at the third end within 60 s, when it asks; a reload chosen by the user
// starts the count anew.
#include "lib/view_restarts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wendle_finance_lib {
namespace {

using Next = ViewRestarts::Next;

TEST(ViewRestarts, AsksAtTheThirdEndWithinAMinute) {
  struct Case {
    const char* name;
    std::vector<int> seconds;  // when each end happens; -1: the user chose Reload
    std::vector<Next> want;    // the answer to each end, in order
  };
  const Case cases[] = {
      {"one end reloads", {0}, {Next::reload}},
      {"three quick ends ask", {0, 1, 2}, {Next::reload, Next::reload, Next::ask}},
      {"three ends within 59 s ask", {0, 30, 59}, {Next::reload, Next::reload, Next::ask}},
      {"the first end has left the minute", {0, 30, 60}, {Next::reload, Next::reload, Next::reload}},
      {"ends spread over time never ask",
       {0, 40, 80, 120, 160},
       {Next::reload, Next::reload, Next::reload, Next::reload, Next::reload}},
      {"the fourth of four quick ends asks again",
       {0, 1, 2, 3},
       {Next::reload, Next::reload, Next::ask, Next::ask}},
      {"a chosen reload starts the count anew",
       {0, 1, 2, -1, 3, 4, 5},
       {Next::reload, Next::reload, Next::ask, Next::reload, Next::reload, Next::ask}},
  };
  for (const Case& c : cases) {
    ViewRestarts restarts;
    const auto start = ViewRestarts::Clock::now();
    std::vector<Next> got;
    for (int s : c.seconds) {
      if (s < 0)
        restarts.restart_count();
      else
        got.push_back(restarts.on_termination(start + std::chrono::seconds(s)));
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(ViewRestarts, TheLineNamesTheReasonAndWhatFollows) {
  EXPECT_EQ(view_termination_line("crashed", Next::reload),
            "The view's web process ended (crashed); loading the start page again.");
  EXPECT_EQ(view_termination_line("exceeded its memory limit", Next::ask),
            "The view's web process ended (exceeded its memory limit), 3 times within 60 s; asking whether "
            "to reload.");
}

}  // namespace
}  // namespace wendle_finance_lib
