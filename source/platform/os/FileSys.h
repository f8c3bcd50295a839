// Files, folders and file names in their Linux form.
//
// Names are 1251 text here and UTF-8 at the OS call. '/' is the path delimiter; routines that
// take a name apart also accept '\'. Handles are file descriptors, opened close-on-exec unless
// the caller asks for an inheritable one. Failures set GetLastError.
//
// Linux form of the share modes: advisory flock(2) locks on the open file, which bind every
// other opener that asks for them too (in this or any process). Sharing nothing
// (fmShareExclusive, fmCreate, CreateFile with share 0) takes an exclusive lock; sharing only
// reading (fmShareDenyWrite, FILE_SHARE_READ alone) a shared one; the other modes none. A lock
// that cannot be had fails the open as a share violation (ERROR_SHARING_VIOLATION).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

constexpr char PathDelim = '/';
inline bool IsPathDelimiter(char c) {
    return c == '/' || c == '\\';
}

using THandle = int;  // a file descriptor
constexpr THandle INVALID_HANDLE_VALUE = -1;

// 100-nanosecond intervals since 1601-01-01 (UTC unless a routine says local).
struct FILETIME {
    Cardinal dwLowDateTime;
    Cardinal dwHighDateTime;
};
inline UInt64 FileTimeValue(const FILETIME& ft) {
    return (UInt64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME FileTimeOf(UInt64 v) {
    return FILETIME{Cardinal(v), Cardinal(v >> 32)};
}

// The platform's open-mode word of FileOpen and TFileStream.
constexpr Word fmCreate = 0xFFFF;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

// CreateFile's access, share, disposition and flag values.
constexpr Cardinal GENERIC_READ = 0x80000000u;
constexpr Cardinal GENERIC_WRITE = 0x40000000u;
constexpr Cardinal FILE_SHARE_READ = 1;
constexpr Cardinal FILE_SHARE_WRITE = 2;
constexpr Cardinal FILE_SHARE_DELETE = 4;
constexpr Cardinal CREATE_NEW = 1;
constexpr Cardinal CREATE_ALWAYS = 2;
constexpr Cardinal OPEN_EXISTING = 3;
constexpr Cardinal OPEN_ALWAYS = 4;
constexpr Cardinal TRUNCATE_EXISTING = 5;
constexpr Cardinal FILE_ATTRIBUTE_READONLY = 0x1;
constexpr Cardinal FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr Cardinal FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr Cardinal FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr Cardinal FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr Cardinal FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;

// Opens or creates a file (CreateFile). A delete-on-close file is unlinked at once after
// opening, so it disappears with its last handle. INVALID_HANDLE_VALUE on failure.
THandle CreateFile(const AnsiString& name, Cardinal access, Cardinal share, bool inheritable,
                   Cardinal disposition, Cardinal flagsAndAttributes);
bool CloseHandle(THandle h);
// Read and write return the bytes moved, -1 on failure.
Integer FileRead(THandle h, void* buffer, Integer count);
Integer FileWrite(THandle h, const void* buffer, Integer count);
// origin 0 from the start, 1 from the current position, 2 from the end; -1 on failure.
Int64 FileSeek(THandle h, Int64 offset, Integer origin);
bool FileTruncate(THandle h, Int64 size);
Int64 FileSizeOf(THandle h);
bool FlushFileBuffers(THandle h);

// FileOpen / FileCreate with the platform's mode word; FileCreate locks before truncating,
// so a file held by another opener keeps its content.
THandle FileOpen(const AnsiString& name, Word mode);
THandle FileCreate(const AnsiString& name);
void FileClose(THandle h);

bool FileExists(const AnsiString& name);
bool DirectoryExists(const AnsiString& name);
bool DeleteFile(const AnsiString& name);
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
bool CreateDir(const AnsiString& name);
bool RemoveDir(const AnsiString& name);
bool ForceDirectories(const AnsiString& name);
AnsiString GetCurrentDir();

// MoveFileEx: MOVEFILE_DELAY_UNTIL_REBOOT has no Linux form and fails (ERROR_NOT_SUPPORTED).
constexpr Cardinal MOVEFILE_REPLACE_EXISTING = 1;
constexpr Cardinal MOVEFILE_DELAY_UNTIL_REBOOT = 4;
bool MoveFileEx(const AnsiString& from, const AnsiString& to, Cardinal flags);

// Name parts: a path delimiter is '/' or '\'; a drive "C:" counts as part of the folder.
AnsiString ExtractFilePath(const AnsiString& name);  // folder with its trailing delimiter
AnsiString ExtractFileDir(const AnsiString& name);   // folder without it
AnsiString ExtractFileName(const AnsiString& name);
AnsiString ExtractFileExt(const AnsiString& name);  // with the dot
AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
inline AnsiString IncludeTrailingBackslash(const AnsiString& p) {
    return IncludeTrailingPathDelimiter(p);
}
inline AnsiString ExcludeTrailingBackslash(const AnsiString& p) {
    return ExcludeTrailingPathDelimiter(p);
}
// An absolute, normalised name ('\' becomes '/').
AnsiString ExpandFileName(const AnsiString& name);

// One entry of a folder listing.
struct TSearchRec {
    AnsiString Name;  // without the folder
    Int64 Size = 0;
    Cardinal Attr = 0;     // FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY
    FILETIME LastWrite{};  // UTC
};
// The entries of the pattern's folder whose names match its last part, with the platform's
// wildcards ('*' any run, '?' one character; "*.*" matches every name), case-sensitive as
// the file system is. "." and ".." are not listed.
std::vector<TSearchRec> FindFiles(const AnsiString& pattern);
bool MatchesMask(const AnsiString& name, const AnsiString& mask);

// A file's attributes in the Win32 form: FILE_ATTRIBUTE_READONLY when nobody may write it
// (no write permission bit), FILE_ATTRIBUTE_DIRECTORY, else FILE_ATTRIBUTE_NORMAL;
// INVALID_FILE_ATTRIBUTES when it does not exist.
constexpr Cardinal INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
Cardinal GetFileAttributes(const AnsiString& name);
// FILE_ATTRIBUTE_READONLY removes the write permission bits, any other value gives the
// owner write permission back; the other Win32 attributes have no Linux form.
bool SetFileAttributes(const AnsiString& name, Cardinal attributes);

// The last write time (UTC) of a file or folder.
bool GetFileLastWrite(const AnsiString& name, FILETIME& time);
// FILETIME (UTC) <-> local FILETIME by the system's zone at that instant.
FILETIME FileTimeToLocal(const FILETIME& utc);
FILETIME LocalToFileTime(const FILETIME& local);
// The current time as a FILETIME (UTC).
FILETIME GetSystemTimeAsFileTime();

// The temporary folder with a trailing delimiter ($TMPDIR or /tmp).
AnsiString GetTempPath();
// Creates a new empty file in dir named prefix (first three characters) + a unique part +
// ".tmp", and answers its name; "" on failure.
AnsiString GetTempFileName(const AnsiString& dir, const AnsiString& prefix);

// %NAME% references replaced by environment values; unknown ones stay as written.
AnsiString ExpandEnvironmentStrings(const AnsiString& text);
// DOS devices and network names have no Linux form: both fail (false, with the last error).
bool QueryDosDevice(const AnsiString& device, AnsiString& target);
bool WNetGetUniversalName(const AnsiString& path, AnsiString& unc);
