/*
 * Keeps a per-thread stack of DeclinedLockWaits scopes: making one pushes it and ending it pops
 * it. Declining consults only the innermost scope, while a row change marks every scope on the
 * stack.
 */
#include "db/lock_waits.h"

namespace portfolio_core::db {
namespace {

thread_local DeclinedLockWaits* current_scope = nullptr;

}  // namespace

DeclinedLockWaits::DeclinedLockWaits() : outer_(current_scope) { current_scope = this; }

DeclinedLockWaits::~DeclinedLockWaits() { current_scope = outer_; }

bool decline_lock_wait() {
  DeclinedLockWaits* scope = current_scope;
  if (scope == nullptr || scope->changed_) return false;
  scope->declined_ = true;
  return true;
}

void note_row_changed() {
  for (DeclinedLockWaits* scope = current_scope; scope != nullptr; scope = scope->outer_)
    scope->changed_ = true;
}

}  // namespace portfolio_core::db
