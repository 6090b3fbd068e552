#include "commands/decisions/proposal_json.h"

namespace wendle_finance_lib::commands::allocation_decisions {

using portfolio_core::util::JsonText;
using portfolio_core::util::JsonWriter;

namespace {

void write_texts(JsonWriter& out, const std::vector<std::string>& texts) {
  out.begin_array();
  for (const std::string& t : texts) out.value(t);
  out.end_array();
}

void write_leg(JsonWriter& out, const ProposedLegDto& leg) {
  out.begin_object();
  out.key("transaction_id");
  out.value(leg.transaction_id);
  out.key("order_date");
  out.value(leg.order_date);
  out.key("symbol");
  out.value(leg.symbol);
  out.key("action_type");
  out.value(leg.action_type);
  out.key("quantity");
  out.value(leg.quantity);
  out.key("price");
  out.value(leg.price);
  out.key("amount");
  out.value(leg.amount);
  out.key("amount_attributed");
  out.value(leg.amount_attributed);
  out.end_object();
}

void write_factors(JsonWriter& out, const ConfidenceFactorsDto& f) {
  out.begin_object();
  out.key("timing");
  out.value(f.timing);
  out.key("amount_match");
  out.value(f.amount_match);
  out.key("idle_duration");
  out.value(f.idle_duration);
  out.key("cleanliness");
  out.value(f.cleanliness);
  out.end_object();
}

}  // namespace

void write_proposal(JsonWriter& out, const ProposedDecisionDto& p) {
  out.begin_object();
  out.key("account_id");
  out.value(p.account_id);
  out.key("source_symbols");
  write_texts(out, p.source_symbols);
  out.key("destination_symbols");
  write_texts(out, p.destination_symbols);
  out.key("destination_type");
  out.value(p.destination_type);
  out.key("idle_start");
  out.value(p.idle_start);
  out.key("idle_end");
  out.value(p.idle_end);
  out.key("idle_days");
  out.value(p.idle_days);
  out.key("total_proceeds");
  out.value(p.total_proceeds);
  out.key("total_redeployed");
  out.value(p.total_redeployed);
  out.key("leftover_cash");
  out.value(p.leftover_cash);
  out.key("confidence_score");
  out.value(p.confidence_score);
  out.key("confidence_factors");
  write_factors(out, p.confidence_factors);
  out.key("rationale");
  out.value(p.rationale);
  out.key("legs");
  out.begin_array();
  for (const ProposedLegDto& leg : p.legs) write_leg(out, leg);
  out.end_array();
  out.end_object();
}

JsonText proposals_json(const std::vector<ProposedDecisionDto>& proposals) {
  JsonWriter out;
  out.begin_array();
  for (const ProposedDecisionDto& p : proposals) write_proposal(out, p);
  out.end_array();
  return std::move(out).finish();
}

}  // namespace wendle_finance_lib::commands::allocation_decisions
