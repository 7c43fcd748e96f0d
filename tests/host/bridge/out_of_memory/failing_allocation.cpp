#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool failing = false;

}  // namespace

namespace wexpost::host::testing {

FailingAllocations::FailingAllocations() { failing = true; }
FailingAllocations::~FailingAllocations() { failing = false; }

}  // namespace wexpost::host::testing

// The other forms of new and delete (arrays, nothrow) reach these by default.
void *operator new(std::size_t size) {
    if (failing) throw std::bad_alloc();
    if (void *memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
