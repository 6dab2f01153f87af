#pragma once

/**
    Counts heap allocations made by the current thread while a Scope is alive.

    The test binary replaces malloc, calloc, realloc and the aligned variants with thin wrappers
    around glibc's own allocator (operator new reaches them through malloc). Outside a Scope the
    wrappers only forward, so the rest of the suite runs exactly as before; allocations on other
    threads are never counted.

    In a build with AddressSanitizer, which owns malloc and operator new itself, the sanitizer's
    allocation hook does the counting instead and nothing is replaced.
*/
struct AllocationCounter
{
    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        /** Allocations (including reallocations) on this thread since the scope began. */
        long count() const noexcept;

    private:
        long start;
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };
};
