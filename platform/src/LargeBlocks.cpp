// The program's allocation functions: blocks of 2 MiB and more (a picture's
// per-pixel buffers) start on a 2 MiB boundary and their whole 2 MiB pages
// are marked for transparent huge pages. A 2-megapixel picture touches about
// 80 MB of such buffers; in 4 KiB pages that is 20,000 page faults, which on
// a virtual machine cost about as long as analysing a diagram. Everything
// else is plain malloc and free, so delete works on every block alike.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void* Allocate(std::size_t size) {
    if (size < kHugePage) return std::malloc(size == 0 ? 1 : size);
    // aligned_alloc wants a multiple of the alignment; the tail past size is
    // never touched, and only whole pages inside size are marked, so the
    // last page is not rounded up to 2 MiB of memory.
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block != nullptr) madvise(block, size / kHugePage * kHugePage, MADV_HUGEPAGE);  // a hint only
    return block;
}

}  // namespace

void* operator new(std::size_t size) {
    for (;;) {
        if (void* block = Allocate(size)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
