/*
 * Swaps one variable in the constructor and restores it in the destructor, the optional keeping
 * "unset" apart from "empty".
 */
#include "support/scoped_environment.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace wexpost::testing {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string &value)
    : name_(std::move(name)) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char *previous = std::getenv(name_.c_str())) previous_ = previous;
    if (::setenv(name_.c_str(), value.c_str(), 1) != 0) throw std::runtime_error("setenv failed");
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace wexpost::testing
