#include "commands/decisions/proposal_json.h"

#include <array>
#include <charconv>

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::util::append_json_number;
using portfolio_core::util::append_json_string;
using portfolio_core::util::JsonText;

namespace {

// The reply is written straight into one string: the keys and the
// punctuation around them are fixed texts, so they are appended as they are
// ("{\"order_date\":" and the like) and only the values go through the
// escaping and the number formatting of the JSON writer. The text is the one
// JsonWriter writes for the same calls.

void append_integer(std::string& out, int64_t n) {
  std::array<char, 24> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
  static_cast<void>(error);
  out.append(buffer.data(), end);
}

void append_texts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, texts[i]);
  }
  out += ']';
}

void append_leg(std::string& out, const ProposedLegDto& leg) {
  out += "{\"transaction_id\":";
  append_integer(out, leg.transaction_id);
  out += ",\"order_date\":";
  append_json_string(out, leg.order_date);
  out += ",\"symbol\":";
  append_json_string(out, leg.symbol);
  out += ",\"action_type\":";
  append_json_string(out, leg.action_type);
  out += ",\"quantity\":";
  append_json_number(out, leg.quantity);
  out += ",\"price\":";
  append_json_number(out, leg.price);
  out += ",\"amount\":";
  append_json_number(out, leg.amount);
  out += ",\"amount_attributed\":";
  append_json_number(out, leg.amount_attributed);
  out += '}';
}

void append_proposal(std::string& out, const ProposedDecisionDto& p) {
  out += "{\"account_id\":";
  append_json_string(out, p.account_id);
  out += ",\"source_symbols\":";
  append_texts(out, p.source_symbols);
  out += ",\"destination_symbols\":";
  append_texts(out, p.destination_symbols);
  out += ",\"destination_type\":";
  append_json_string(out, p.destination_type);
  out += ",\"idle_start\":";
  append_json_string(out, p.idle_start);
  out += ",\"idle_end\":";
  append_json_string(out, p.idle_end);
  out += ",\"idle_days\":";
  append_integer(out, p.idle_days);
  out += ",\"total_proceeds\":";
  append_json_number(out, p.total_proceeds);
  out += ",\"total_redeployed\":";
  append_json_number(out, p.total_redeployed);
  out += ",\"leftover_cash\":";
  append_json_number(out, p.leftover_cash);
  out += ",\"confidence_score\":";
  append_json_number(out, p.confidence_score);
  const ConfidenceFactorsDto& f = p.confidence_factors;
  out += ",\"confidence_factors\":{\"timing\":";
  append_json_number(out, f.timing);
  out += ",\"amount_match\":";
  append_json_number(out, f.amount_match);
  out += ",\"idle_duration\":";
  append_json_number(out, f.idle_duration);
  out += ",\"cleanliness\":";
  append_json_number(out, f.cleanliness);
  out += "},\"rationale\":";
  append_json_string(out, p.rationale);
  out += ",\"legs\":[";
  for (size_t i = 0; i < p.legs.size(); ++i) {
    if (i) out += ',';
    append_leg(out, p.legs[i]);
  }
  out += "]}";
}

// Room for the whole reply up front, so that a long one is not copied over
// and over as the string grows: a leg takes about 200 bytes, the rest of a
// proposal about 450.
size_t expected_size(const std::vector<ProposedDecisionDto>& proposals) {
  size_t legs = 0;
  for (const ProposedDecisionDto& p : proposals) legs += p.legs.size();
  return 2 + proposals.size() * 480 + legs * 224;
}

}  // namespace

JsonText proposals_json(const std::vector<ProposedDecisionDto>& proposals) {
  std::string out;
  out.reserve(expected_size(proposals));
  out += '[';
  for (size_t i = 0; i < proposals.size(); ++i) {
    if (i) out += ',';
    append_proposal(out, proposals[i]);
  }
  out += ']';
  return JsonText{std::move(out)};
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
