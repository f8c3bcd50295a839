/*
 * Keeps a last error code for each thread and turns it into text or an exception. Code that fails
 * sets it with SetLastError, or with SetLastErrorFromErrno after a system call;
 * RaiseLastWin32Error then reads it and throws EOSError with the text of Win32ErrorText. An errno
 * without a Windows counterpart travels inside the code and is unpacked again for its text.
 */
#include "platform/os/Win32Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/ResStrings.h"

namespace {
// Each thread has its own copy, so a failure on one thread does not overwrite the code another is
// about to read.
thread_local Cardinal tLastError = 0;
}

Cardinal GetLastError() {
    return tLastError;
}
void SetLastError(Cardinal code) {
    tLastError = code;
}

// Takes errno as an argument, so the caller can save it before other calls change it. The code is
// stored and also returned; 0 clears the last error.
Cardinal SetLastErrorFromErrno(int err) {
    Cardinal code;
    switch (err) {
        case 0:
            code = ERROR_SUCCESS;
            break;
        case ENOENT:
            code = ERROR_FILE_NOT_FOUND;
            break;
        case ENOTDIR:
            code = ERROR_PATH_NOT_FOUND;
            break;
        case EMFILE:
        case ENFILE:
            code = ERROR_TOO_MANY_OPEN_FILES;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            code = ERROR_ACCESS_DENIED;
            break;
        case EBADF:
            code = ERROR_INVALID_HANDLE;
            break;
        case ENOMEM:
            code = ERROR_NOT_ENOUGH_MEMORY;
            break;
        case EBUSY:
        case ETXTBSY:
        // A lock that another holder has, reported by a non-blocking call, counts as a sharing
        // violation.
        case EWOULDBLOCK:
            code = ERROR_SHARING_VIOLATION;
            break;
        case ENOTSUP:
            code = ERROR_NOT_SUPPORTED;
            break;
        case EEXIST:
            code = ERROR_FILE_EXISTS;
            break;
        case EINVAL:
            code = ERROR_INVALID_PARAMETER;
            break;
        case ENOSPC:
        case EDQUOT:
            code = ERROR_DISK_FULL;
            break;
        case ENAMETOOLONG:
            code = ERROR_INVALID_NAME;
            break;
        case ENOTEMPTY:
            code = ERROR_DIR_NOT_EMPTY;
            break;
        default:
            // Bit 29 marks a carried errno and the low bits keep its number: EPIPE, 32 on Linux,
            // becomes 0x20000020.
            code = 0x20000000u | Cardinal(err);
            break;
    }
    tLastError = code;
    return code;
}

// The texts have no closing full stop, and an unknown code gives an empty text, not a failure.
AnsiString Win32ErrorText(Cardinal code) {
    switch (code) {
        case ERROR_SUCCESS:
            return "The operation completed successfully";
        case ERROR_INVALID_FUNCTION:
            return "Incorrect function";
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "The system cannot open the file";
        case ERROR_ACCESS_DENIED:
            return "Access is denied";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough storage is available to process this command";
        case ERROR_NO_MORE_FILES:
            return "There are no more files";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another process";
        case ERROR_HANDLE_EOF:
            return "Reached the end of the file";
        case ERROR_NOT_SUPPORTED:
            return "The request is not supported";
        case ERROR_FILE_EXISTS:
            return "The file exists";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk";
        case ERROR_INSUFFICIENT_BUFFER:
            return "The data area passed to a system call is too small";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect";
        case ERROR_DIR_NOT_EMPTY:
            return "The directory is not empty";
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists";
        case ERROR_ENVVAR_NOT_FOUND:
            return "The system could not find the environment option that was entered";
        case ERROR_MORE_DATA:
            return "More data is available";
        case ERROR_NO_MORE_ITEMS:
            return "No more data is available";
        case ERROR_BAD_DEVICE:
            return "The specified device name is invalid";
        case ERROR_NOT_CONNECTED:
            return "This network connection does not exist";
        default:
            // Takes the errno back out of the low 16 bits: 0x20000020 gives 32 and so the system's
            // own text for EPIPE.
            if (code & 0x20000000u) return std::strerror(int(code & 0xFFFF));
            return AnsiString();
    }
}

void RaiseLastWin32Error() {
    // The code is read before anything else here can change it; it serves both the text and the
    // exception.
    Cardinal code = GetLastError();
    if (code == 0) throw EOSError(SUnkOSError, 0);
    char buf[512];
    // SOSError is the format and must take an int and a string in this order. snprintf cuts a
    // message that would pass the buffer.
    std::snprintf(buf, sizeof buf, SOSError, int(code), Win32ErrorText(code).c_str());
    throw EOSError(buf, code);
}
