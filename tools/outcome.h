// A value or the text of the error that prevented it: how the host program's
// operations report failure without exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace wexpost::tool {

template <typename T>
class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    static Outcome failure(std::string error) {
        Outcome outcome;
        outcome.error_ = std::move(error);
        return outcome;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    T &operator*() { return *value_; }
    const T &operator*() const { return *value_; }
    // Empty when ok().
    const std::string &error() const { return error_; }

private:
    Outcome() = default;
    std::optional<T> value_;
    std::string error_;
};

// The error text of an operation that produces nothing; empty on success.
using Status = std::string;

}  // namespace wexpost::tool
