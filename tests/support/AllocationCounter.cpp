#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

// Address and thread sanitizers own malloc and operator new; both offer the same allocation hook.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VELTRANE_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VELTRANE_SANITIZER_ALLOCATOR 1
    #endif
#endif

namespace
{
// Plain thread-local integers of the executable: reading them never allocates.
thread_local int activeScopes = 0;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (activeScopes > 0)
        ++allocations;
}
} // namespace

#if VELTRANE_SANITIZER_ALLOCATOR

// Under a sanitizer, the sanitizer owns malloc and operator new: replacing malloc with glibc's
// would hand memory from one allocator to the other. Its allocation hook sees every allocation
// (malloc, calloc, realloc, the aligned variants and operator new) on the allocating thread instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
    void (*) (const volatile void*));

namespace
{
void onSanitizerAllocation (const volatile void*, size_t) { noteAllocation(); }
void onSanitizerFree (const volatile void*) {}

// The sanitizer refuses a missing free hook, hence the empty one.
const int hookInstalled = __sanitizer_install_malloc_and_free_hooks (onSanitizerAllocation, onSanitizerFree);
} // namespace

#else

// glibc's allocator under its internal names; the public names below forward to them.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);
}

extern "C"
{
    void* malloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation();
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void* valloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (size_t size) noexcept
    {
        noteAllocation();
        return __libc_pvalloc (size);
    }

    void free (void* pointer) noexcept
    {
        __libc_free (pointer);
    }
}

#endif

AllocationCounter::Scope::Scope() noexcept
    : start (allocations)
{
#if VELTRANE_SANITIZER_ALLOCATOR
    (void) hookInstalled;
#endif
    ++activeScopes;
}

AllocationCounter::Scope::~Scope()
{
    --activeScopes;
}

long AllocationCounter::Scope::count() const noexcept
{
    return allocations - start;
}
