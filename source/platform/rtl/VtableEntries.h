// Which function an object's class runs for a virtual member, for hot paths that skip a call
// when a class keeps the base's own. GCC and Clang follow the Itanium C++ ABI: a pointer to a
// virtual member holds 1 plus the byte offset of its vtable entry, and an object of a class
// without virtual bases starts with its vtable pointer. Two entries that are equal run the
// same function.
#pragma once

#include <cstddef>
#include <cstring>

// The vtable pointer an object starts with.
inline const void* VtableOf(const void* Object) {
    const void* vtable;
    std::memcpy(&vtable, Object, sizeof(vtable));
    return vtable;
}

// The entry of Vtable for the virtual Member; nil for a member that is not virtual.
template <typename C, typename F>
const void* VtableEntryIn(const void* Vtable, F C::*Member) {
    struct {
        std::ptrdiff_t ptr, adj;
    } rep;
    static_assert(sizeof(Member) == sizeof(rep), "a pointer to member of the Itanium C++ ABI");
    std::memcpy(&rep, &Member, sizeof(rep));
    if ((rep.ptr & 1) == 0) return nullptr;
    const void* entry;
    std::memcpy(&entry, static_cast<const char*>(Vtable) + (rep.ptr - 1), sizeof(entry));
    return entry;
}
