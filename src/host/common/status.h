// How the host program's operations report their outcome without exceptions:
// a Status (success, or a failure with the reason as a person reads it), and a
// Result that holds either a value or the Status of the failure that
// prevented it.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace wexpost::host {

class [[nodiscard]] Status {
public:
    enum class Code {
        Ok,
        Failed,
        Busy,   // another run or the tosser holds the area; worth trying again later
        Usage,  // the command line asks for something the program does not do
    };

    Status() = default;  // success
    static Status failed(std::string message) { return Status(Code::Failed, std::move(message)); }
    // "<what>: <the system's text for the error>"; cause() keeps the error.
    static Status failed(const std::string &what, std::error_code error) {
        Status status = failed(what + ": " + error.message());
        status.cause_ = error;
        return status;
    }
    // The system's error alone, its text as the message, for a caller that
    // says what failed (failed(what, status.cause())).
    static Status failed(std::error_code error) {
        Status status = failed(error.message());
        status.cause_ = error;
        return status;
    }
    static Status busy(std::string message) { return Status(Code::Busy, std::move(message)); }
    static Status usage(std::string message) { return Status(Code::Usage, std::move(message)); }
    // A failure told in full where it happened (check's report): no message
    // is left to print.
    static Status reported() { return Status(Code::Failed, {}); }

    bool ok() const { return code_ == Code::Ok; }
    bool busy() const { return code_ == Code::Busy; }
    Code code() const { return code_; }
    // Empty on success.
    const std::string &message() const { return message_; }
    // The system's error behind a failure, where one is; none otherwise.
    const std::error_code &cause() const { return cause_; }

private:
    Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}
    Code code_ = Code::Ok;
    std::string message_;
    std::error_code cause_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
    // A failure; `status` must not be ok.
    Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design
    static Result failure(std::string message) { return Status::failed(std::move(message)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    T &operator*() { return *value_; }
    const T &operator*() const { return *value_; }
    // The failure; ok when there is a value.
    const Status &status() const { return status_; }
    // The failure's message; empty when there is a value.
    const std::string &error() const { return status_.message(); }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace wexpost::host
