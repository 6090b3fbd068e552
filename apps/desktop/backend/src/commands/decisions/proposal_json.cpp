/*
 * Serializes detected proposals into one JSON array by streaming each record through a single
 * JsonWriter. proposals_json reserves room, opens the array and hands each proposal to
 * write_proposal. write_proposal writes the scalar fields, the symbol lists through write_texts, a
 * nested factor object, and the legs through write_leg. Keys come out in a fixed order, so the
 * text changes only when the records do.
 */
#include "commands/decisions/proposal_json.h"

#include <utility>

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::util::JsonText;
using portfolio_core::util::JsonWriter;

namespace {

// Writes a list of strings as a JSON array; an empty list still gives an empty array.
void write_texts(JsonWriter& out, const std::vector<std::string>& texts) {
  out.begin_array();
  for (const std::string& text : texts) out.value(text);
  out.end_array();
}

void write_leg(JsonWriter& out, const ProposedLegDto& leg) {
  out.begin_object();
  out.field("transaction_id", leg.transaction_id);
  out.field("order_date", leg.order_date);
  out.field("symbol", leg.symbol);
  out.field("action_type", leg.action_type);
  out.field("quantity", leg.quantity);
  out.field("price", leg.price);
  out.field("amount", leg.amount);
  out.field("amount_attributed", leg.amount_attributed);
  out.end_object();
}

void write_proposal(JsonWriter& out, const ProposedDecisionDto& p) {
  out.begin_object();
  out.field("account_id", p.account_id);
  // Each key call is followed directly by the value it names, here the array that write_texts
  // writes.
  out.key("source_symbols");
  write_texts(out, p.source_symbols);
  out.key("destination_symbols");
  write_texts(out, p.destination_symbols);
  out.field("destination_type", p.destination_type);
  out.field("idle_start", p.idle_start);
  out.field("idle_end", p.idle_end);
  out.field("idle_days", p.idle_days);
  out.field("total_proceeds", p.total_proceeds);
  out.field("total_redeployed", p.total_redeployed);
  out.field("leftover_cash", p.leftover_cash);
  out.field("confidence_score", p.confidence_score);
  const ConfidenceFactorsDto& f = p.confidence_factors;
  out.key("confidence_factors");
  out.begin_object();
  out.field("timing", f.timing);
  out.field("amount_match", f.amount_match);
  out.field("idle_duration", f.idle_duration);
  out.field("cleanliness", f.cleanliness);
  out.end_object();
  out.field("rationale", p.rationale);
  out.key("legs");
  out.begin_array();
  for (const ProposedLegDto& leg : p.legs) write_leg(out, leg);
  out.end_array();
  out.end_object();
}

// Room for the whole reply up front, so that a long one is not copied over
// and over as the string grows: a leg takes about 200 bytes, the rest of a
// proposal about 450.
size_t expected_size(const std::vector<ProposedDecisionDto>& proposals) {
  size_t legs = 0;
  for (const ProposedDecisionDto& p : proposals) legs += p.legs.size();
  // Example: two proposals with three legs in all reserve 2 + 960 + 672 = 1634 bytes, the 2 being
  // the outer brackets.
  return 2 + proposals.size() * 480 + legs * 224;
}

}  // namespace

JsonText proposals_json(const std::vector<ProposedDecisionDto>& proposals) {
  JsonWriter out;
  out.reserve(expected_size(proposals));
  out.begin_array();
  for (const ProposedDecisionDto& p : proposals) write_proposal(out, p);
  out.end_array();
  return std::move(out).finish();
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
