/*
 * Maps and unmaps private anonymous memory; the caller keeps each block's size, since munmap needs
 * it.
 */
#include "platform/os/VirtualMem.h"

#include <sys/mman.h>

void* VirtualAlloc(size_t size) {
    if (size == 0) return nullptr;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void VirtualFree(void* block, size_t size) {
    if (block && size) ::munmap(block, size);
}
