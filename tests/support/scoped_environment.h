// An environment variable set for the life of an object.
#pragma once

#include <optional>
#include <string>

namespace wexpost::testing {

// Sets the variable while the object lives; then gives it back the value it
// had before, or unsets it if it had none.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace wexpost::testing
