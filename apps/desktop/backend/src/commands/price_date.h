// The day of the prices that a positions file, a lookup file or a hand edit
// sets: the New York trading day whose closes they show, from the moment the
// file was written or the import or edit was made. Before the 09:30 open
// they are the previous session's (market::positions_price_day); a weekend
// day stays as it is (the price days count it for the Friday before). The
// core library learns no time zones: the commands pass it this day.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace wendle_finance_lib::commands {

// "%Y-%m-%d"; the UTC date of `t` when the New York day cannot be told.
std::string price_date_at(std::time_t t);
std::string price_date_at(std::chrono::system_clock::time_point t);

}  // namespace wendle_finance_lib::commands
