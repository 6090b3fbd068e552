// The chart service's failures in the words the page shows, one sentence
// each, for the commands that report a failed request to the user (the
// fetch's error, the refresh's and the split check's failed symbols). The
// texts of chart_client.h stay those of the benchmark's fetch. Pure
// functions.
#pragma once

#include <string>
#include <string_view>

namespace wendle_finance_lib::market {

// "The price service did not answer (<why>)": no answer arrived.
std::string no_answer_sentence(std::string_view why);
// "The price service answered <status> <reason phrase>": it refused.
std::string status_sentence(long status);
// "The price service reported: <code> (<description>)" for its own error
// report (compact JSON text); a report of another shape is given as it is.
std::string reported_sentence(std::string_view report_json);
// "The price service's answer could not be read".
std::string unreadable_sentence();

}  // namespace wendle_finance_lib::market
