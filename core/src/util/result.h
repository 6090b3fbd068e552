// Result<T, E>: the value of an operation that can fail, carrying either a T
// or an error E. Errors travel as values through every layer of the system;
// nothing throws across a layer boundary.
//
//   Result<int, DbError> r = count_rows(conn);
//   if (!r) return fail(r.error());   // converts DbError into the caller's E
//   use(*r);
//
// A failure converts into any Result whose error type is constructible from
// it, so `return fail(db_error);` works in a function returning
// Result<T, CoreError> or Result<T, Error>.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace portfolio_core {

template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename G, typename = std::enable_if_t<std::is_constructible_v<E, G>>>
  Result(Failure<G> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    assert(!ok());
    return std::get<1>(state_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }

 private:
  // Index 0 holds the value, index 1 the error; exactly one is present.
  std::variant<T, E> state_;
};

// Result of an operation that yields nothing on success.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <typename G, typename = std::enable_if_t<std::is_constructible_v<E, G>>>
  Result(Failure<G> failure) : error_(std::in_place, E(std::move(failure.error))) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  E& error() & {
    assert(!ok());
    return *error_;
  }
  const E& error() const& {
    assert(!ok());
    return *error_;
  }
  E&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  std::optional<E> error_;  // empty on success
};

}  // namespace portfolio_core

// Early return on failure. WENDLE_TRY(expr) evaluates a Result and returns
// its error (converted to the enclosing function's error type) when it failed.
// WENDLE_TRY_ASSIGN(decl, expr) also binds the value on success.
#define WENDLE_CONCAT_INNER(a, b) a##b
#define WENDLE_CONCAT(a, b) WENDLE_CONCAT_INNER(a, b)

#define WENDLE_TRY(expr)                                                                           \
  do {                                                                                             \
    auto&& wendle_try_result_ = (expr);                                                            \
    if (!wendle_try_result_) return ::portfolio_core::fail(std::move(wendle_try_result_).error()); \
  } while (0)

#define WENDLE_TRY_ASSIGN_IMPL(tmp, decl, expr)                    \
  auto tmp = (expr);                                               \
  if (!tmp) return ::portfolio_core::fail(std::move(tmp).error()); \
  decl = std::move(tmp).value()

#define WENDLE_TRY_ASSIGN(decl, expr) WENDLE_TRY_ASSIGN_IMPL(WENDLE_CONCAT(wendle_try_, __LINE__), decl, expr)
