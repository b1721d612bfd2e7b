#pragma once
// Errors as values: every fallible step returns Result<T>, whose error is the
// system's own human-readable text (the interface shows it as is).
#include <string>
#include <utility>
#include <variant>

namespace ostrel {

struct Error {
    std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(v_).text; }
    Error take_error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace ostrel

// Propagates an error out of a function returning any Result<U>. OSTREL_TRY(var, expr) also
// names the value; OSTREL_TRY(expr) is for a step whose value is not needed (a Status).
#define OSTREL_TRY_VALUE_(var, expr)                                         \
    auto var##_result_ = (expr);                                             \
    if (!var##_result_.ok()) return std::move(var##_result_).take_error(); \
    auto var = std::move(var##_result_).value()
#define OSTREL_TRY_STEP_(expr)                                                           \
    do {                                                                                 \
        if (auto try_result_ = (expr); !try_result_.ok()) return std::move(try_result_).take_error(); \
    } while (false)
#define OSTREL_TRY_PICK_(_1, _2, chosen, ...) chosen
#define OSTREL_TRY(...) OSTREL_TRY_PICK_(__VA_ARGS__, OSTREL_TRY_VALUE_, OSTREL_TRY_STEP_, unused)(__VA_ARGS__)
