// Virtual memory in its Linux form: committed read-write blocks mapped privately.
//
// VirtualAlloc answers a zero-filled block of size bytes (rounded up to whole system pages)
// or nullptr when the system refuses; VirtualFree releases a block given its size.
#pragma once

#include <cstddef>

void* VirtualAlloc(size_t size);
void VirtualFree(void* block, size_t size);
