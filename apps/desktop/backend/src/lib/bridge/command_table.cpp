// The command surface: every command the user interface can send, with its
// mode, whether it only reads (R) or writes (W), its arguments in decoding
// order (the decoders are their one declaration: "source" last where it takes
// one) and the body it calls. This file is the map: find a command here and
// follow the body to its module.
//
// Sync R runs on the window's thread. Sync W runs there too when the file is
// free; when another program holds its lock, it goes on from the writers'
// lane, in the order sent, and answers when it has succeeded or its limit ran
// out (lib/bridge/dispatcher.h). Async runs as a task on the worker pool.
//
// Every command but health_check and open_downloads_folder is given the shared
// ConnectionManager (ctx.conn) before its JSON arguments; backup_database and
// restore_database are also given the application handle (ctx.app).
#include <algorithm>

#include "commands/account_aliases.h"
#include "commands/allocation_decisions.h"
#include "commands/backup.h"
#include "commands/benchmark.h"
#include "commands/cash_flows.h"
#include "commands/cashlike_inclusions.h"
#include "commands/categories.h"
#include "commands/csv.h"
#include "commands/enrichment.h"
#include "commands/export.h"
#include "commands/init_database.h"
#include "commands/market_data.h"
#include "commands/onboarding.h"
#include "commands/performance.h"
#include "commands/price_date.h"
#include "commands/sleeve_history.h"
#include "commands/sleeves.h"
#include "commands/snapshot.h"
#include "commands/system.h"
#include "commands/transactions.h"
#include "lib/bridge/command.h"

namespace wendle_finance_lib::bridge {
namespace {

using M = Mode;
// Rows marked W with mode Sync go through the dispatcher's writers' path: run at once when the
// lane is idle, and if the try fails after a declined lock wait, run again on the lane with pauses
// until kLockLimit. A Sync W body may therefore run several times, and each failed try must leave
// the file unchanged. Rows marked R run exactly once on the delivering thread.
constexpr Access R = Access::Reads;
// W also covers commands that touch no data store, such as open_downloads_folder, which is given
// no connection but still acts outside the program.
constexpr Access W = Access::Writes;

// The chart service of the application, whose requests end when it closes.
market::ChartServiceConfig chart_service(const Context& c) {
  // The base URL comes from the application handle, so every chart request of a command goes to
  // the address the application was set up with.
  market::ChartServiceConfig config = market::ChartServiceConfig::with_base_url(c.app.chart_base_url);
  // ctx.closing points at the dispatcher's closing flag, which close() sets before it waits for
  // idle. Requests built from this config are dropped once that flag is true, so closing does not
  // wait on the chart service.
  config.abandon = c.closing;
  // Each call makes a fresh config, so no request state is shared between commands that run on
  // different workers.
  return config;
}

// Rows are grouped by topic, not by name; the sort at the end puts them in name order, so a new
// row may go anywhere. Every outer lambda captures nothing, because Command::run is a plain
// function pointer and only a lambda without captures converts to one. The inner lambdas capture
// by reference safely, because call runs them before it returns.
std::vector<Command> build_table() {
  // Each row is name, mode, access and the wiring function, in the field order of Command.
  std::vector<Command> table = {
      // ---- data store -------------------------------------------------------
      {"backup_database", M::Sync, W,
       [](Context& c, const Args& a) {
         // backupPath is optional, so a request without it still decodes and backup_database
         // decides what an absent path means. This and restore_database are the only bodies given
         // the application handle.
         return call(
             a, [&](auto path) { return commands::backup::backup_database(c.app, c.conn, path); },
             OptText{"backupPath"});
       }},
      {"health_check", M::Sync, R,
       [](Context&, const Args& a) {
         // With no decoders, a key probe lists nothing and decoding yields an empty tuple, so
         // std::apply calls the body with no arguments. The body's plain text-error Result picks
         // the second to_answer overload, and the answer is the JSON value true.
         return call(a, [] { return portfolio_core::Result<Json, std::string>(Json(true)); });
       }},
      {"init_database", M::Sync, W,
       [](Context& c, const Args& a) {
         // Source{} names no key here; it is still a decoder, so a key probe of init_database
         // lists it and a request that fails to decode it never reaches init_database.
         return call(
             a, [&](auto source) { return commands::init_database(c.conn, source); }, Source{});
       }},
      // Async: it builds the restored file from the backup first, which a
      // try from the start would repeat, and then waits for the lock once.
      {"restore_database", M::Async, W,
       [](Context& c, const Args& a) {
         // As an Async row it runs on the worker pool, not under the writers' order or the lane,
         // so any lock waiting is left to restore_database itself. backupFilePath is required: a
         // missing value fails in decoding.
         return call(
             a, [&](auto path) { return commands::backup::restore_database(c.app, c.conn, path); },
             Text{"backupFilePath"});
       }},
      // ---- system -----------------------------------------------------------
      {"open_downloads_folder", M::Sync, W,
       [](Context&, const Args& a) { return call(a, [] { return commands::system::open_downloads_folder(); }); }},
      // ---- onboarding, positions import, enrichment, export, cash-like list --
      {"add_cashlike_inclusion", M::Sync, W,
       [](Context& c, const Args& a) {
         // Decoders run in the listed order and their values reach the body in that order: symbol
         // first, then source.
         return call(
             a,
             [&](auto symbol, auto source) {
               return commands::cashlike_inclusions::add_cashlike_inclusion(c.conn, symbol, source);
             },
             Text{"symbol"}, Source{});
       }},
      {"complete_onboarding", M::Async, W,
       [](Context& c, const Args& a) {
         // Async W rows such as this one skip the dispatcher's lock retry; the pool runs the body
         // once and answers whatever it returns.
         return call(a, [&] { return commands::onboarding::complete_onboarding(c.conn); });
       }},
      {"get_onboarding_state", M::Async, R,
       [](Context& c, const Args& a) {
         // An Async row that only reads; it still runs on the pool rather than the delivering
         // thread.
         return call(a, [&] { return commands::onboarding::get_onboarding_state(c.conn); });
       }},
      {"list_cashlike_inclusions", M::Sync, R,
       [](Context& c, const Args& a) {
         // Source is this command's only argument, so the cash-like list is read per source.
         return call(
             a,
             [&](auto source) {
               // The body receives the decoded source value as is; what an empty source means is
               // decided inside list_cashlike_inclusions.
               return commands::cashlike_inclusions::list_cashlike_inclusions(c.conn, source);
             },
             Source{});
       }},
      {"mark_export_done", M::Async, W,
       [](Context& c, const Args& a) {
         // No arguments are decoded; the body works on the connection alone.
         return call(a, [&] { return commands::onboarding::mark_export_done(c.conn); });
       }},
      {"reconcile_onboarding_state", M::Async, W,
       [](Context& c, const Args& a) {
         // Another argument-free onboarding writer; like complete_onboarding, it is not retried by
         // the dispatcher.
         return call(a, [&] { return commands::onboarding::reconcile_onboarding_state(c.conn); });
       }},
      {"remove_cashlike_inclusion", M::Sync, W,
       [](Context& c, const Args& a) {
         // Same keys and order as add_cashlike_inclusion, so the interface can send both requests
         // with one argument object.
         return call(
             a,
             [&](auto symbol, auto source) {
               // The removal is keyed by symbol and source, mirroring the add.
               return commands::cashlike_inclusions::remove_cashlike_inclusion(c.conn, symbol, source);
             },
             Text{"symbol"}, Source{});
       }},
      {"enrich_portfolio_with_categories", M::Sync, W,
       [](Context& c, const Args& a) {
         // lookupCsvPath is required, and source follows it, matching the body's parameter order.
         return call(
             a,
             [&](auto path, auto source) {
               // The price date is computed from c.app.now() when the body runs, after decoding.
               // It is not a decoded argument, so a key probe does not list it. On a lane retry it
               // is recomputed on each try.
               return commands::enrichment::enrich_portfolio_with_categories(
                   c.conn, path, source, commands::price_date_at(c.app.now()));
             },
             Text{"lookupCsvPath"}, Source{});
       }},
      {"export_portfolio_json", M::Sync, R,
       [](Context& c, const Args& a) {
         // export_portfolio_json is the same function that get_portfolio_data calls below.
         return call(
             a, [&](auto source) { return commands::exports::export_portfolio_json(c.conn, source); },
             Source{});
       }},
      {"get_portfolio_data", M::Sync, R,
       [](Context& c, const Args& a) {
         // This row calls the same body with the same keys as export_portfolio_json, so both names
         // give the same answer for the same request; changing that body changes both.
         return call(
             a, [&](auto source) { return commands::exports::export_portfolio_json(c.conn, source); },
             Source{});
       }},
      {"import_fidelity_csvs", M::Async, W,
       [](Context& c, const Args& a) {
         // This row decodes only csvPaths and no source, so every path is handed to
         // import_fidelity_csvs without one.
         return call(
             a, [&](auto paths) { return commands::csv::import_fidelity_csvs(c.conn, paths); },
             TextList{"csvPaths"});
       }},
      {"import_yields_from_csv", M::Sync, W,
       [](Context& c, const Args& a) {
         // The yields file path is required, and source comes last, as in every row that takes
         // one.
         return call(
             a,
             [&](auto path, auto source) {
               // The path is passed on without further decoding; reading and checking the file
               // happens in import_yields_from_csv.
               return commands::enrichment::import_yields_from_csv(c.conn, path, source);
             },
             Text{"yieldsCsvPath"}, Source{});
       }},
      // ---- account history, snapshots -----------------------------------------
      {"create_snapshot", M::Sync, W,
       [](Context& c, const Args& a) {
         // snapshotDate is optional; an absent date reaches create_snapshot as an empty optional,
         // and the body chooses the date.
         return call(
             a,
             [&](auto date, auto source) {
               return commands::snapshot::create_snapshot(c.conn, date, source);
             },
             OptText{"snapshotDate"}, Source{});
       }},
      {"get_portfolio_changes", M::Sync, R,
       [](Context& c, const Args& a) {
         // days is optional; the body decides the span when it is absent.
         return call(
             a,
             [&](auto days, auto source) {
               return commands::snapshot::get_portfolio_changes(c.conn, days, source);
             },
             OptI32{"days"}, Source{});
       }},
      {"get_portfolio_changes_by_id", M::Sync, R,
       [](Context& c, const Args& a) {
         // The two ids decode in the order old, then new, and reach the body in that order.
         // Swapping the decoders would swap the comparison without any decode error, because both
         // are I64.
         return call(
             a,
             [&](auto old_id, auto new_id, auto source) {
               return commands::snapshot::get_portfolio_changes_by_id(c.conn, old_id, new_id, source);
             },
             I64{"oldSnapshotId"}, I64{"newSnapshotId"}, Source{});
       }},
      {"get_portfolio_history", M::Sync, R,
       [](Context& c, const Args& a) {
         // Same optional days and source as get_portfolio_changes.
         return call(
             a,
             [&](auto days, auto source) {
               return commands::snapshot::get_portfolio_history(c.conn, days, source);
             },
             OptI32{"days"}, Source{});
       }},
      {"get_snapshot_holdings", M::Sync, R,
       [](Context& c, const Args& a) {
         // The row name differs from the body it calls, get_snapshot_holdings_reply; search for
         // the body name when tracing this command.
         return call(
             a,
             [&](auto id, auto source) {
               return commands::snapshot::get_snapshot_holdings_reply(c.conn, id, source);
             },
             I64{"snapshotId"}, Source{});
       }},
      {"get_snapshots_summary", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only a source is decoded; the summary covers every snapshot of that source.
         return call(
             a, [&](auto source) { return commands::snapshot::get_snapshots_summary(c.conn, source); },
             Source{});
       }},
      {"get_symbol_price_history", M::Sync, R,
       [](Context& c, const Args& a) {
         // The decoders read symbol, then an optional days, then source, which is the body's
         // parameter order.
         return call(
             a,
             [&](auto symbol, auto days, auto source) {
               return commands::snapshot::get_symbol_price_history(c.conn, symbol, days, source);
             },
             Text{"symbol"}, OptI32{"days"}, Source{});
       }},
      {"import_transaction_csvs", M::Async, W,
       [](Context& c, const Args& a) {
         // Unlike import_fidelity_csvs, this import also takes a source, decoded after the paths.
         return call(
             a,
             [&](auto paths, auto source) {
               return commands::csv::import_transaction_csvs(c.conn, paths, source);
             },
             TextList{"csvPaths"}, Source{});
       }},
      // ---- transactions, cash flows, performance --------------------------------
      {"add_manual_cash_flow", M::Sync, W,
       [](Context& c, const Args& a) {
         // The variadic lambda forwards the decoded values in decoder order. Here
         // add_manual_cash_flow gets conn, effectiveDate, amount, flowType, description, source.
         // Reordering two decoders of the same type would silently swap arguments.
         return call(
             a, [&](auto... v) { return commands::cash_flows::add_manual_cash_flow(c.conn, v...); },
             Text{"effectiveDate"}, F64{"amount"}, Text{"flowType"}, OptText{"description"}, Source{});
       }},
      {"delete_cash_flow", M::Sync, W,
       [](Context& c, const Args& a) {
         // The id is required; deleting by id alone leaves all other checks to delete_cash_flow.
         return call(
             a, [&](auto... v) { return commands::cash_flows::delete_cash_flow(c.conn, v...); }, I64{"id"},
             Source{});
       }},
      {"get_aggregated_transactions_for_symbol", M::Sync, R,
       [](Context& c, const Args& a) {
         // Both date bounds are optional, so a request may give one, both or neither.
         return call(
             a,
             [&](auto... v) {
               return commands::transactions::get_aggregated_transactions_for_symbol(c.conn, v...);
             },
             Text{"symbol"}, OptText{"startDate"}, OptText{"endDate"}, Source{});
       }},
      {"get_modified_dietz", M::Sync, R,
       [](Context& c, const Args& a) {
         // The body is the _reply form of the modified Dietz computation; days is optional.
         return call(
             a, [&](auto... v) { return commands::performance::get_modified_dietz_reply(c.conn, v...); },
             OptI32{"days"}, Source{});
       }},
      {"get_net_flows_by_symbol", M::Sync, R,
       [](Context& c, const Args& a) {
         // Unlike the per-symbol transaction rows, both dates are required here, so a request
         // missing either fails in decoding.
         return call(
             a, [&](auto... v) { return commands::transactions::get_net_flows_by_symbol(c.conn, v...); },
             Text{"startDate"}, Text{"endDate"}, Source{});
       }},
      {"get_transactions_for_symbol", M::Sync, R,
       [](Context& c, const Args& a) {
         // Same keys and order as the aggregated variant above.
         return call(
             a, [&](auto... v) { return commands::transactions::get_transactions_for_symbol(c.conn, v...); },
             Text{"symbol"}, OptText{"startDate"}, OptText{"endDate"}, Source{});
       }},
      {"list_cash_flows", M::Sync, R,
       [](Context& c, const Args& a) {
         // Both bounds are optional; with neither, the body decides the span.
         return call(
             a, [&](auto... v) { return commands::cash_flows::list_cash_flows(c.conn, v...); },
             OptText{"startDate"}, OptText{"endDate"}, Source{});
       }},
      {"toggle_cash_flow_performance", M::Sync, W,
       [](Context& c, const Args& a) {
         // included is a Bool, so a request must send true or false explicitly; an absent value
         // fails in decoding.
         return call(
             a, [&](auto... v) { return commands::cash_flows::toggle_cash_flow_performance(c.conn, v...); },
             I64{"id"}, Bool{"included"}, Source{});
       }},
      // ---- sleeves and sleeve history -------------------------------------------
      {"add_symbol_to_sleeve", M::Sync, W,
       [](Context& c, const Args& a) {
         // The sleeve comes before the symbol, which matches the body's parameter order.
         return call(
             a, [&](auto... v) { return commands::sleeves::add_symbol_to_sleeve(c.conn, v...); },
             Text{"sleeveId"}, Text{"symbol"}, Source{});
       }},
      {"create_sleeve", M::Sync, W,
       [](Context& c, const Args& a) {
         // sleeveId is supplied by the caller rather than made here; role and notesMarkdown are
         // optional.
         return call(
             a, [&](auto... v) { return commands::sleeves::create_sleeve(c.conn, v...); }, Text{"sleeveId"},
             Text{"name"}, OptText{"role"}, OptText{"notesMarkdown"}, Source{});
       }},
      {"delete_sleeve", M::Sync, W,
       [](Context& c, const Args& a) {
         // Only the sleeve id and source are decoded.
         return call(
             a, [&](auto... v) { return commands::sleeves::delete_sleeve(c.conn, v...); }, Text{"sleeveId"},
             Source{});
       }},
      {"get_sleeve_performance_history", M::Sync, R,
       [](Context& c, const Args& a) {
         // This sleeve history row and get_sleeve_value_history take an optional days.
         return call(
             a,
             [&](auto... v) {
               return commands::sleeve_history::get_sleeve_performance_history(c.conn, v...);
             },
             Text{"sleeveId"}, OptI32{"days"}, Source{});
       }},
      {"get_sleeve_symbol_history", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only sleeveId and source are decoded.
         return call(
             a, [&](auto... v) { return commands::sleeve_history::get_sleeve_symbol_history(c.conn, v...); },
             Text{"sleeveId"}, Source{});
       }},
      {"get_sleeve_transactions", M::Sync, R,
       [](Context& c, const Args& a) {
         // Same keys as get_sleeve_symbol_history.
         return call(
             a, [&](auto... v) { return commands::sleeve_history::get_sleeve_transactions(c.conn, v...); },
             Text{"sleeveId"}, Source{});
       }},
      {"get_sleeve_value_history", M::Sync, R,
       [](Context& c, const Args& a) {
         // Same keys and order as get_sleeve_performance_history.
         return call(
             a, [&](auto... v) { return commands::sleeve_history::get_sleeve_value_history(c.conn, v...); },
             Text{"sleeveId"}, OptI32{"days"}, Source{});
       }},
      {"get_sleeves", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only a source is decoded; the body lists every sleeve of it.
         return call(
             a, [&](auto... v) { return commands::sleeves::get_sleeves(c.conn, v...); }, Source{});
       }},
      {"remove_symbol_from_sleeve", M::Sync, W,
       [](Context& c, const Args& a) {
         // Mirrors add_symbol_to_sleeve in keys and order.
         return call(
             a, [&](auto... v) { return commands::sleeves::remove_symbol_from_sleeve(c.conn, v...); },
             Text{"sleeveId"}, Text{"symbol"}, Source{});
       }},
      {"reorder_sleeves", M::Sync, W,
       [](Context& c, const Args& a) {
         // The new order arrives as a list of sleeve ids; the body decides what a short or
         // repeated list means.
         return call(
             a, [&](auto... v) { return commands::sleeves::reorder_sleeves(c.conn, v...); },
             TextList{"sleeveIds"}, Source{});
       }},
      {"update_sleeve", M::Sync, W,
       [](Context& c, const Args& a) {
         // Every field but the id is optional, so a request may change any subset of name, role
         // and notes.
         return call(
             a, [&](auto... v) { return commands::sleeves::update_sleeve(c.conn, v...); }, Text{"sleeveId"},
             OptText{"name"}, OptText{"role"}, OptText{"notesMarkdown"}, Source{});
       }},
      // ---- account aliases and categories ----------------------------------------
      {"create_category", M::Sync, W,
       [](Context& c, const Args& a) {
         // Categories are keyed by name, both here and in delete_category.
         return call(
             a, [&](auto... v) { return commands::categories::create_category(c.conn, v...); }, Text{"name"},
             Source{});
       }},
      {"delete_account_alias", M::Sync, W,
       [](Context& c, const Args& a) {
         // Aliases are removed by account id.
         return call(
             a, [&](auto... v) { return commands::account_aliases::delete_account_alias(c.conn, v...); },
             Text{"accountId"}, Source{});
       }},
      {"delete_category", M::Sync, W,
       [](Context& c, const Args& a) {
         // Deleting a category takes the same key as creating one.
         return call(
             a, [&](auto... v) { return commands::categories::delete_category(c.conn, v...); }, Text{"name"},
             Source{});
       }},
      {"list_account_aliases", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only a source is decoded.
         return call(
             a, [&](auto... v) { return commands::account_aliases::list_account_aliases(c.conn, v...); },
             Source{});
       }},
      {"list_account_id_summary", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only a source is decoded.
         return call(
             a, [&](auto... v) { return commands::account_aliases::list_account_id_summary(c.conn, v...); },
             Source{});
       }},
      {"list_categories", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only a source is decoded.
         return call(
             a, [&](auto... v) { return commands::categories::list_categories(c.conn, v...); }, Source{});
       }},
      {"rename_category", M::Sync, W,
       [](Context& c, const Args& a) {
         // oldCategory decodes before newCategory; both are required Text.
         return call(
             a, [&](auto... v) { return commands::categories::rename_category(c.conn, v...); },
             Text{"oldCategory"}, Text{"newCategory"}, Source{});
       }},
      {"reset_categories", M::Sync, W,
       [](Context& c, const Args& a) {
         // No key besides source; the reset applies to all categories of that source.
         return call(
             a, [&](auto... v) { return commands::categories::reset_categories(c.conn, v...); }, Source{});
       }},
      {"set_account_alias", M::Sync, W,
       [](Context& c, const Args& a) {
         // The whole alias record arrives as one object under the key input, decoded into
         // SetAccountAliasInput.
         return call(
             a, [&](auto... v) { return commands::account_aliases::set_account_alias(c.conn, v...); },
             Input<commands::account_aliases::SetAccountAliasInput>{"input"}, Source{});
       }},
      {"update_symbol_category", M::Sync, W,
       [](Context& c, const Args& a) {
         // symbol and newCategory are required.
         return call(
             a, [&](auto... v) { return commands::categories::update_symbol_category(c.conn, v...); },
             Text{"symbol"}, Text{"newCategory"}, Source{});
       }},
      // ---- allocation decisions, benchmark, market data ---------------------------
      {"check_decision_splits", M::Async, W,
       [](Context& c, const Args& a) {
         // This row uses chart_service, so its chart requests stop once the application closes. As
         // an Async W row it runs once on the pool.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::check_decision_splits(
                   c.conn, chart_service(c), v...);
             },
             TextList{"symbols"}, Source{});
       }},
      {"confirm_allocation_decision", M::Sync, W,
       [](Context& c, const Args& a) {
         // The decision arrives as one ConfirmDecisionInput object under input.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::confirm_allocation_decision(c.conn, v...);
             },
             Input<commands::allocation_decisions::ConfirmDecisionInput>{"input"}, Source{});
       }},
      {"delete_allocation_decision", M::Sync, W,
       [](Context& c, const Args& a) {
         // Decisions are deleted by their numeric id.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::delete_allocation_decision(c.conn, v...);
             },
             I64{"id"}, Source{});
       }},
      {"dismiss_proposal", M::Sync, W,
       [](Context& c, const Args& a) {
         // dismiss_proposal decodes the same ConfirmDecisionInput as confirm_allocation_decision,
         // so both commands accept the same request body.
         return call(
             a, [&](auto... v) { return commands::allocation_decisions::dismiss_proposal(c.conn, v...); },
             Input<commands::allocation_decisions::ConfirmDecisionInput>{"input"}, Source{});
       }},
      {"fetch_benchmark_data_cmd", M::Async, W,
       [](Context& c, const Args& a) {
         // Only a source is decoded; the chart config is added here and passed before it.
         return call(
             a,
             [&](auto... v) {
               return commands::benchmark::fetch_benchmark_data_cmd(
                   c.conn, chart_service(c), v...);
             },
             Source{});
       }},
      {"fetch_current_price", M::Async, W,
       [](Context& c, const Args& a) {
         // Marked W although it fetches a price, so the body may store what it fetches; it runs on
         // the pool and stops on close through chart_service.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::fetch_current_price(
                   c.conn, chart_service(c), v...);
             },
             Text{"symbol"}, Source{});
       }},
      {"get_benchmark_data_cmd", M::Sync, R,
       [](Context& c, const Args& a) {
         // indexSymbol is required and both dates are optional.
         return call(
             a, [&](auto... v) { return commands::benchmark::get_benchmark_data_cmd(c.conn, v...); },
             Text{"indexSymbol"}, OptText{"startDate"}, OptText{"endDate"}, Source{});
       }},
      {"get_benchmark_status_cmd", M::Sync, R,
       [](Context& c, const Args& a) {
         // Only the index symbol and source are decoded.
         return call(
             a, [&](auto... v) { return commands::benchmark::get_benchmark_status_cmd(c.conn, v...); },
             Text{"indexSymbol"}, Source{});
       }},
      {"get_counterfactual", M::Sync, R,
       [](Context& c, const Args& a) {
         // This Sync R row runs on the delivering thread.
         return call(
             a,
             [&](auto... v) {
               // The config is built directly from the base URL, so unlike chart_service it does
               // not carry ctx.closing.
               return commands::allocation_decisions::get_counterfactual(
                   c.conn, market::ChartServiceConfig::with_base_url(c.app.chart_base_url), v...);
             },
             I64{"decisionId"}, Source{});
       }},
      {"list_allocation_decisions", M::Sync, R,
       [](Context& c, const Args& a) {
         // status is optional; an absent status reaches the body as an empty optional.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::list_allocation_decisions(c.conn, v...);
             },
             OptText{"status"}, Source{});
       }},
      {"propose_allocation_decisions", M::Sync, R,
       [](Context& c, const Args& a) {
         // Marked R, so the proposals are computed and answered but not stored. lookbackDays is
         // the only OptI64 in the table.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::propose_allocation_decisions_reply(c.conn, v...);
             },
             OptText{"accountId"}, OptI64{"lookbackDays"}, Source{});
       }},
      {"refresh_decision_source_prices", M::Async, W,
       [](Context& c, const Args& a) {
         // Only a source is decoded; chart requests stop once the application closes.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::refresh_decision_source_prices(
                   c.conn, chart_service(c), v...);
             },
             Source{});
       }},
      {"update_allocation_decision", M::Sync, W,
       [](Context& c, const Args& a) {
         // The id is required; name and notes are optional, so either may be left as it is.
         return call(
             a,
             [&](auto... v) {
               return commands::allocation_decisions::update_allocation_decision(c.conn, v...);
             },
             I64{"id"}, OptText{"name"}, OptText{"notes"}, Source{});
       }},
      {"update_market_data_fields", M::Sync, W,
       [](Context& c, const Args& a) {
         // The update list arrives as one MarketDataUpdateList object under updates.
         return call(
             a,
             [&](auto... v) {
               // The price date is passed after the decoded values, so the body receives updates,
               // source, then the date.
               return commands::market_data::update_market_data_fields(c.conn, v...,
                                                                       commands::price_date_at(c.app.now()));
             },
             Input<commands::market_data::MarketDataUpdateList>{"updates"}, Source{});
       }},
  };
  // find_command's binary search needs this order. std::string_view compares bytes, so
  // "get_sleeve_value_history" sorts before "get_sleeves" because '_' is below 's'. If two rows
  // shared a name, std::sort is not stable, and which of them the lookup finds is not specified.
  std::sort(table.begin(), table.end(), [](const Command& l, const Command& r) { return l.name < r.name; });
  // Returned by value; command_table keeps the one copy that is used afterwards.
  return table;
}

}  // namespace

// Every row's name views a string literal, so the names stay valid for the whole program.
const std::vector<Command>& command_table() {
  // A function-local static is built once, on the first call, with thread-safe initialisation.
  // Later calls from any thread see the same sorted table.
  static const std::vector<Command> table = build_table();
  return table;
}

// The dispatcher uses this as its lookup unless another CommandLookup is given to it.
const Command* find_command(std::string_view name) {
  const auto& table = command_table();
  // Finds the first row whose name is not below the one sought. Looking up "get_sleeve", which is
  // absent, lands on "get_sleeve_performance_history".
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const Command& c, std::string_view n) { return c.name < n; });
  // The end check covers a name above every row, and the equality check covers a landing on a
  // different name. Either gives nullptr, and the dispatcher then answers "Command … not found"
  // and returns false.
  return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace wendle_finance_lib::bridge
