// The JSON type of command arguments and replies: insertion-ordered, so a
// record's keys are written in the order its fields are set.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace wendle_finance_lib {

using Json = nlohmann::ordered_json;

// Compact JSON text; text that is not valid UTF-8 is replaced, never thrown on.
// A value holding ready JSON text (see ready_json) is written as that text; it
// is meant to be a whole reply, and envelopes are written around it rather
// than holding it inside a tree, where it would be written as binary data.
std::string write_json(const Json& value);
// Appends write_json(value) to `out`.
void append_json(std::string& out, const Json& value);

// A value that carries JSON text a command wrote itself, to be sent as it
// is. It travels as a pair of an empty binary value of a subtype of its own
// and the text, moved in as a string (a long reply is not copied on its
// way); parsed JSON never holds binary values, so nothing else looks like it.
Json ready_json(std::string text);
bool is_ready_json(const Json& value);
// The text of a ready JSON value.
std::string_view ready_text(const Json& value);
// The value as a tree: ready JSON text is parsed, any other value returned
// as it is. For readers that look inside a reply.
Json json_tree(Json value);

}  // namespace wendle_finance_lib
