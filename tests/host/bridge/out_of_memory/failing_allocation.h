// Allocation failure on demand, for the tests of code that must survive it.
// The executable that links this replaces the global operator new.
#pragma once

namespace wexpost::host::testing {

// While an object lives, every allocation through operator new on this
// thread throws std::bad_alloc. Keep its scope to the call under test.
class FailingAllocations {
public:
    FailingAllocations();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations &) = delete;
    FailingAllocations &operator=(const FailingAllocations &) = delete;
};

// Calls f while allocations fail and returns what it returns. The result is
// made inside the failing scope, so it must need no memory of its own.
template <class F>
auto whileAllocationsFail(F f) {
    const FailingAllocations failing;
    return f();
}

}  // namespace wexpost::host::testing
