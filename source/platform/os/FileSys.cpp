/*
 * Serves Win32-style file, folder, name and time calls through POSIX ones. Names are converted by
 * OsName before they reach the OS, and the errno of a failed call becomes the last error, often
 * through Fail. Opening runs through CreateFile, which FileOpen, FileCreate and GetTempFileName
 * call with their own settings; it turns the share mode into a flock lock, taken after the open
 * and before any truncation. The name routines work on the text alone, apart from ExpandFileName,
 * which needs the current folder.
 */
#include "platform/os/FileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "platform/os/Process.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/CodePage.h"

namespace {

// The encoding is converted before the delimiters are swapped: in UTF-8 each byte of a multi-byte
// character is 0x80 or above, so a '\' byte found here is a real backslash. A drive prefix is left
// in place.
std::string OsName(const AnsiString& name) {
    std::string s = Utf8Of(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Must run straight after the failing call, before errno can change. It answers false so that a
// caller can return "call succeeded or Fail()" in one line; on success the last error is not
// touched.
bool Fail() {
    SetLastErrorFromErrno(errno);
    return false;
}

// The 134774 days from 1601 to 1970 are 11644473600 seconds of 10000000 ticks each.
constexpr UInt64 kUnixEpochAsFileTime = 116444736000000000ull;  // 1970-01-01 in FILETIME

// One tick is 100 ns and the rest is dropped: 1 s and 250 ns past 1970 adds 10000002. A negative
// tv_sec also works, as the unsigned sum wraps back to a value below the epoch constant.
FILETIME FileTimeOfTimespec(const timespec& ts) {
    return FileTimeOf(kUnixEpochAsFileTime + UInt64(ts.tv_sec) * 10000000ull +
                      UInt64(ts.tv_nsec) / 100);
}

// The zone offset (seconds east of UTC) in force at a UTC instant.
long ZoneOffsetAt(time_t t) {
    tm local;
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

// Searches from the end; the index is tested before it is decremented, so position 0 is looked at
// and an empty name gives npos at once. In "C:a.txt" the colon at 1 is found.
size_t LastDelimiter(const AnsiString& name) {
    for (size_t i = name.size(); i-- > 0;)
        if (IsPathDelimiter(name[i]) || name[i] == ':') return i;
    return AnsiString::npos;
}

}  // namespace

namespace {

// The advisory lock a share mode asks for (see the header); false when another opener holds
// a lock that refuses it.
bool LockShare(int fd, Cardinal share) {
    int op;
    // Only the read and write bits count, so FILE_SHARE_DELETE alone still asks for the exclusive
    // lock.
    if ((share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == 0)
        op = LOCK_EX;
    else if ((share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == FILE_SHARE_READ)
        op = LOCK_SH;
    else
        return true;
    // LOCK_NB makes flock answer at once instead of waiting for the other holder. The lock ends
    // when the last descriptor of this open file is closed, so there is no unlock call.
    return ::flock(fd, op | LOCK_NB) == 0;
}

Cardinal ShareOfMode(Word mode) {
    // The share mode sits in bits 4 to 7: fmOpenReadWrite | fmShareDenyWrite is 0x22, the mask
    // leaves 0x20, and only reading is shared.
    switch (mode & 0xF0) {
        case fmShareExclusive:
            return 0;
        case fmShareDenyWrite:
            return FILE_SHARE_READ;
        default:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;  // compat, deny read, deny none
    }
}

}  // namespace

// The order is fixed: open, refuse a folder, lock, truncate. A step that fails after the open
// closes the descriptor again, so the caller owns one only on success.
THandle CreateFile(const AnsiString& name, Cardinal access, Cardinal share, bool inheritable,
                   Cardinal disposition, Cardinal flags) {
    int oflags = 0;
    bool rd = access & GENERIC_READ, wr = access & GENERIC_WRITE;
    oflags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW:
            // O_EXCL makes the check and the creation one step, so two callers cannot both create
            // the same name.
            oflags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            oflags |= O_CREAT;
            break;  // truncated once the lock is held
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            oflags |= O_CREAT;
            break;
        // Without O_CREAT a missing file fails in open. The emptying is left to ftruncate below,
        // which needs a descriptor open for writing.
        case TRUNCATE_EXISTING:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    if (!inheritable) oflags |= O_CLOEXEC;
    if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
    // Used only if open creates the file, and the umask takes bits off it: 0666 under umask 022
    // gives 0644.
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    std::string os = OsName(name);
    int fd = ::open(os.c_str(), oflags, mode);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        // GetTempFileName looks for this code to decide on another try. The test reads errno
        // again, so it relies on the call above leaving errno alone.
        if ((disposition == CREATE_NEW) && errno == EEXIST) SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // open accepts a folder for reading, so folders have to be caught here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!LockShare(fd, share)) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) &&
        ::ftruncate(fd, 0) != 0) {
        // Recorded before close, which may change errno.
        SetLastErrorFromErrno(errno);
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // Comes last, so a refused lock or a failed truncation leaves the name in place.
    if (flags & FILE_FLAG_DELETE_ON_CLOSE) ::unlink(os.c_str());
    SetLastError(ERROR_SUCCESS);
    return fd;
}

bool CloseHandle(THandle h) {
    if (h < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return ::close(int(h)) == 0 || Fail();
}

Integer FileRead(THandle h, void* buffer, Integer count) {
    if (count <= 0) return 0;
    Integer done = 0;
    // read may deliver less than asked, so the loop runs until count is reached or 0 marks the end
    // of the file. Asking for 100 bytes with 60 left gives 60, then 0, and the answer is 60.
    while (done < count) {
        ssize_t n = ::read(int(h), static_cast<char*>(buffer) + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            // Bytes already moved are reported even though an error ended the loop, with the last
            // error set; -1 means that nothing was moved.
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += Integer(n);
    }
    return done;
}

// Works like FileRead: a short write resumes at buffer + done and an interrupted call is tried
// again. For a positive count, a smaller answer means that an error stopped it part-way.
Integer FileWrite(THandle h, const void* buffer, Integer count) {
    if (count <= 0) return 0;
    Integer done = 0;
    while (done < count) {
        ssize_t n = ::write(int(h), static_cast<const char*>(buffer) + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            return done > 0 ? done : -1;
        }
        done += Integer(n);
    }
    return done;
}

Int64 FileSeek(THandle h, Int64 offset, Integer origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    off_t r = ::lseek(int(h), off_t(offset), whence);
    if (r < 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    return Int64(r);
}

// Can also lengthen a file, with the added bytes reading as zero. The file position stays where it
// was, so after a cut it may lie past the end.
bool FileTruncate(THandle h, Int64 size) {
    return ::ftruncate(int(h), off_t(size)) == 0 || Fail();
}

Int64 FileSizeOf(THandle h) {
    struct stat st;
    if (fstat(int(h), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    return Int64(st.st_size);
}

bool FlushFileBuffers(THandle h) {
    return ::fsync(int(h)) == 0 || Fail();
}

THandle FileOpen(const AnsiString& name, Word mode) {
    static const Cardinal kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    // The two low bits index kAccess, which has no entry for 3. fmCreate (0xFFFF) is refused here
    // too; creating goes through FileCreate.
    if ((mode & 3) > 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFile(name, kAccess[mode & 3], ShareOfMode(mode), false, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL);
}

THandle FileCreate(const AnsiString& name) {
    return CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, false, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL);
}

void FileClose(THandle h) {
    if (h >= 0) ::close(int(h));
}

bool FileExists(const AnsiString& name) {
    struct stat st;
    // stat follows symbolic links, so a dangling link counts as absent. Whatever is not a folder,
    // a device for instance, counts as a file.
    return ::stat(OsName(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const AnsiString& name) {
    struct stat st;
    return ::stat(OsName(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const AnsiString& name) {
    return ::unlink(OsName(name).c_str()) == 0 || Fail();
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    // The platform's rename does not replace an existing file.
    if (FileExists(newName) || DirectoryExists(newName)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return ::rename(OsName(oldName).c_str(), OsName(newName).c_str()) == 0 || Fail();
}

bool CreateDir(const AnsiString& name) {
    return ::mkdir(OsName(name).c_str(), 0777) == 0 || Fail();
}
bool RemoveDir(const AnsiString& name) {
    return ::rmdir(OsName(name).c_str()) == 0 || Fail();
}

// Climbs to the nearest existing folder and creates on the way back: with only "/a" present,
// "/a/b/c" makes "/a/b" and then "/a/b/c". An empty name fails.
bool ForceDirectories(const AnsiString& name) {
    AnsiString dir = ExcludeTrailingPathDelimiter(name);
    if (dir.empty() || DirectoryExists(dir)) return !dir.empty();
    AnsiString parent = ExtractFileDir(dir);
    // At a root such as "/" or "C:" the parent equals the folder itself, and without that test the
    // recursion would not end. An empty parent means a name relative to the current folder.
    if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
    // Another process may create the folder between the check and mkdir; finding it there
    // afterwards counts as success.
    return CreateDir(dir) || DirectoryExists(dir);
}

AnsiString GetCurrentDir() {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return AnsiString();
    return AnsiFromUtf8(buf);
}

bool MoveFileEx(const AnsiString& from, const AnsiString& to, Cardinal flags) {
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && (FileExists(to) || DirectoryExists(to))) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    // rename replaces an existing file in one step. Nothing is copied, so a move to another file
    // system fails.
    return ::rename(OsName(from).c_str(), OsName(to).c_str()) == 0 || Fail();
}

AnsiString ExtractFilePath(const AnsiString& name) {
    size_t i = LastDelimiter(name);
    return i == AnsiString::npos ? AnsiString() : name.substr(0, i + 1);
}

// "d/a.txt" gives "d", "/a.txt" gives "/", "C:\a.txt" gives "C:\" (delimiter at 2, colon at 1) and
// "C:a.txt" gives "C:".
AnsiString ExtractFileDir(const AnsiString& name) {
    size_t i = LastDelimiter(name);
    if (i == AnsiString::npos) return AnsiString();
    // Keep the delimiter of a root ("/" or "C:\") and the colon of a drive.
    if (name[i] == ':' || i == 0 || (i == 2 && name[1] == ':')) return name.substr(0, i + 1);
    return name.substr(0, i);
}

AnsiString ExtractFileName(const AnsiString& name) {
    size_t i = LastDelimiter(name);
    return i == AnsiString::npos ? name : name.substr(i + 1);
}

AnsiString ExtractFileExt(const AnsiString& name) {
    // Stopping at a delimiter keeps a dot in a folder name out: "v1.2/readme" has no extension.
    // The last dot decides, so "a.tar.gz" gives ".gz".
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] == '.') return name.substr(i);
        if (IsPathDelimiter(name[i]) || name[i] == ':') break;
    }
    return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& name, const AnsiString& ext) {
    AnsiString old = ExtractFileExt(name);
    return name.substr(0, name.size() - old.size()) + ext;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    if (!path.empty() && IsPathDelimiter(path.back())) return path;
    return path + PathDelim;
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    // The size test keeps a lone "/" whole. Only one delimiter is removed: "a//" becomes "a/".
    if (path.size() > 1 && IsPathDelimiter(path.back())) return path.substr(0, path.size() - 1);
    return path;
}

AnsiString ExpandFileName(const AnsiString& name) {
    AnsiString s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    if (s.empty() || s[0] != '/') s = IncludeTrailingPathDelimiter(GetCurrentDir()) + s;
    // Normalise "." and ".." parts and repeated delimiters.
    std::vector<AnsiString> parts;
    // The name starts with '/' by now, so the first part begins at 1.
    size_t start = 1;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == AnsiString::npos) end = s.size();
        AnsiString part = s.substr(start, end - start);
        if (part == "..") {
            // ".." at the root is dropped. This is done on the text alone: symbolic links are not
            // resolved.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    AnsiString out;
    for (const AnsiString& p : parts) out += "/" + p;
    // No parts left means the root. A delimiter at the end is kept: "/a/./b/../c/" gives "/a/c/".
    if (out.empty() || (!s.empty() && s.back() == '/' && !parts.empty())) out += '/';
    return out;
}

bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
    if (mask == "*.*" || mask == "*") return true;
    // Iterative wildcard match with back-tracking to the last '*'.
    size_t n = 0, m = 0, star = AnsiString::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            // The star matches nothing at first; star and mark remember where to resume if that
            // proves too short.
            star = m++;
            mark = n;
        } else if (star != AnsiString::npos) {
            // The star takes one character more and the rest is tried again. For "abcbd" and
            // "a*bd" mark goes from 1 to 2 to 3, where "bd" fits.
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // "name.*" also matches "name" without an extension, as on the platform.
    if (m + 2 == mask.size() && mask[m] == '.' && mask[m + 1] == '*') return true;
    return m == mask.size();
}

std::vector<TSearchRec> FindFiles(const AnsiString& pattern) {
    std::vector<TSearchRec> found;
    AnsiString dir = ExtractFilePath(pattern);
    AnsiString mask = ExtractFileName(pattern);
    std::string osDir = dir.empty() ? std::string(".") : OsName(dir);
    DIR* d = ::opendir(osDir.c_str());
    if (!d) {
        SetLastErrorFromErrno(errno);
        return found;
    }
    while (dirent* e = ::readdir(d)) {
        std::string osEntry = e->d_name;
        if (osEntry == "." || osEntry == "..") continue;
        AnsiString entry = AnsiFromUtf8(osEntry);
        if (!MatchesMask(entry, mask)) continue;
        struct stat st;
        // An entry that cannot be examined, such as a dangling link or one deleted meanwhile, is
        // left out.
        if (::stat((osDir + "/" + osEntry).c_str(), &st) != 0) continue;
        TSearchRec r;
        r.Name = entry;
        r.Size = S_ISDIR(st.st_mode) ? 0 : Int64(st.st_size);
        r.Attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
        if (!(st.st_mode & 0222)) r.Attr |= FILE_ATTRIBUTE_READONLY;
        r.LastWrite = FileTimeOfTimespec(st.st_mtim);
        found.push_back(r);
    }
    ::closedir(d);
    SetLastError(found.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    return found;
}

bool GetFileLastWrite(const AnsiString& name, FILETIME& time) {
    struct stat st;
    if (::stat(OsName(name).c_str(), &st) != 0) return Fail();
    time = FileTimeOfTimespec(st.st_mtim);
    return true;
}

FILETIME FileTimeToLocal(const FILETIME& utc) {
    Int64 v = Int64(FileTimeValue(utc));
    // Signed arithmetic, because the difference is negative for times before 1970.
    time_t t = time_t((v - Int64(kUnixEpochAsFileTime)) / 10000000);
    return FileTimeOf(UInt64(v + Int64(ZoneOffsetAt(t)) * 10000000));
}

FILETIME LocalToFileTime(const FILETIME& local) {
    Int64 v = Int64(FileTimeValue(local));
    time_t guess = time_t((v - Int64(kUnixEpochAsFileTime)) / 10000000);
    // The offset is known only for UTC instants. The local time is first read as if it were UTC to
    // get a rough offset, and the offset at the instant corrected by it is the one used; near a
    // daylight-saving change the two can differ.
    long off = ZoneOffsetAt(guess - ZoneOffsetAt(guess));
    return FileTimeOf(UInt64(v - Int64(off) * 10000000));
}

FILETIME GetSystemTimeAsFileTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeOfTimespec(ts);
}

AnsiString GetTempPath() {
    AnsiString dir;
    if (!GetEnvironmentVariable("TMPDIR", dir) || dir.empty()) dir = "/tmp";
    return IncludeTrailingPathDelimiter(dir);
}

AnsiString GetTempFileName(const AnsiString& dir, const AnsiString& prefix) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    AnsiString base =
        IncludeTrailingPathDelimiter(dir.empty() ? GetTempPath() : dir) + prefix.substr(0, 3);
    // Creating the file is itself the test for a free name. Only ERROR_FILE_EXISTS leads to
    // another try; a different failure, such as a missing folder, would just repeat.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char unique[16];
        std::snprintf(unique, sizeof unique, "%X.tmp", unsigned(rng() & 0xFFFFF));
        AnsiString name = base + unique;
        THandle h = CreateFile(name, GENERIC_WRITE, 0, false, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return AnsiString();
    }
    return AnsiString();
}

AnsiString ExpandEnvironmentStrings(const AnsiString& text) {
    AnsiString out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%') {
            size_t close = text.find('%', i + 1);
            // "%%" encloses no name and is copied as it stands. After an unknown name only the
            // first '%' is copied, so its closing sign can open the next reference: in "%X%HOME%"
            // with X unset, HOME is still replaced.
            if (close != AnsiString::npos && close > i + 1) {
                AnsiString value;
                if (GetEnvironmentVariable(text.substr(i + 1, close - i - 1), value)) {
                    out += value;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    SetLastError(ERROR_SUCCESS);
    return out;
}

bool QueryDosDevice(const AnsiString&, AnsiString& target) {
    target.clear();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

bool WNetGetUniversalName(const AnsiString&, AnsiString&) {
    SetLastError(ERROR_NOT_CONNECTED);
    return false;
}

// ---- attributes

Cardinal GetFileAttributes(const AnsiString& name) {
    struct stat st;
    if (::stat(OsName(name).c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? FILE_ATTRIBUTE_NORMAL
                                                        : FILE_ATTRIBUTE_READONLY;
}

bool SetFileAttributes(const AnsiString& name, Cardinal attributes) {
    const std::string os = OsName(name);
    struct stat st;
    if (::stat(os.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // Keeps the permission bits and drops the file type. Read-only turns 0664 into 0444, and
    // clearing it then gives 0644: group write does not come back.
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)
                                                  : mode | S_IWUSR;
    if (::chmod(os.c_str(), mode) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}
