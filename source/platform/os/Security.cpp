/*
 * Fills a security descriptor with its revision and the effective user as owner, refusing nil or
 * another revision.
 */
#include "platform/os/Security.h"

#include <unistd.h>

bool InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision) {
    if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *descriptor = SECURITY_DESCRIPTOR{BYTE(revision), 0, 0, DWORD(::geteuid())};
    return true;
}
