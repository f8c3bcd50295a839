// Security attributes of kernel objects, in their Linux form. Named objects of this layer
// (mutexes) are the current user's own: another user can neither open nor hold them, and a
// descriptor here only records its owner, the effective user that set it up. There is no
// access list to open an object to every user.
#pragma once

#include "platform/os/WinTypes.h"

constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;

struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    uint16_t Control;
    DWORD Owner;  // the effective user id
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// A descriptor owned by the current user; false for a nil descriptor or another revision.
bool InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision);
