// Whether a statement of this thread waits for a lock another connection
// holds on its file.
//
// By default it waits, up to 5000 ms (Connection's busy handler). While a
// DeclinedLockWaits lives on a thread, a statement of that thread that meets
// such a lock before the thread has changed a row fails at once with
// SQLITE_BUSY instead, and the scope notes it (declined()). So a command run
// in the scope either finds the file free or ends having changed nothing, and
// can be run again from its start later. Once a row has changed (the update
// hook of any connection, on this thread, saw it), waits are as usual: the
// command holds the write lock (a wait at COMMIT is for another program's
// readers) or has committed, and running it again could repeat what it did.
//
//   DeclinedLockWaits scope;
//   auto answer = run_command();
//   if (!answer && scope.declined()) ... try again later, the connection given back
//
// Scopes nest: the innermost is the thread's until it ends. A scope belongs
// to the thread that made it.
#pragma once

namespace portfolio_core::db {

class DeclinedLockWaits {
 public:
  DeclinedLockWaits();
  ~DeclinedLockWaits();
  DeclinedLockWaits(const DeclinedLockWaits&) = delete;
  DeclinedLockWaits& operator=(const DeclinedLockWaits&) = delete;

  // A wait was declined while the scope was the thread's.
  bool declined() const { return declined_; }

 private:
  friend bool decline_lock_wait();
  friend void note_row_changed();

  DeclinedLockWaits* outer_;
  bool declined_ = false;
  bool changed_ = false;
};

// For the connection's busy handler: true when this thread's scope declines
// the wait (it is then noted), false when the statement waits as usual.
bool decline_lock_wait();
// For the connection's update hook: a row changed on this thread.
void note_row_changed();

}  // namespace portfolio_core::db
