/*
 * Builds log records, passes them through a tree of sinks and writes them to files, plug-in
 * libraries or a viewer window. The Log and LogFmt calls end in a virtual LogRec: the fan-out
 * hands the same record to its children in turn, and a wrapper hands it on to its target. A record
 * starts unstamped, and the first sink that stamps it fixes the thread, process and time for the
 * sinks after it. zvLog_Init must run before the free routines have any effect, and zvLog_Done
 * clears AppLog before dropping its reference.
 */
#include "core/zvLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/zvGlobal.h"
#include "core/zvSysFile.h"
#include "core/zvUtils.h"
#include "platform/classes/IniFiles.h"
#include "platform/os/Process.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

TAppLog* AppLog = nullptr;

namespace {

// A ThreadId of 0 marks a record that is not yet stamped. A second sink returns early, so the file
// line and the viewer block of one record show the same time.
void Stamp(TLogMessage& msg) {
    if (msg.ThreadId != 0) return;
    msg.ThreadId = GetCurrentThreadId();
    msg.ProcessId = GetCurrentProcessId();
    msg.Time = Now();
}

// Bytes of a zero-terminated text, at most max.
size_t ZLen(const char* s, size_t max) {
    return s ? strnlen(s, max) : 0;
}

// Copies the bytes with memcpy because a field in a packed block need not be aligned for T. The
// caller must have sized out to at least at + sizeof v. The width written is that of T, which is
// why callers cast their constants explicitly.
template <class T>
void PutLE(std::vector<char>& out, size_t at, T v) {
    std::memcpy(out.data() + at, &v, sizeof v);  // little-endian host
}

}  // namespace

// The caller must provide room for s at p, and p must lie in the block that starts at base. With
// base at 100, p at 110 and "abc", c becomes length 3, offset 10, and the result is 113, ready for
// the next string. No zero byte is written, so only c tells where the string ends.
char* LogInfoPackStr(char* base, char* p, TStrContainer& c, const AnsiString& s) {
    c.Len = Integer(s.size());
    c.Offset = Integer(p - base);
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

AnsiString LogInfoUnPackStr(const char* base, const TStrContainer& c) {
    if (c.Len <= 0) return AnsiString();
    return AnsiString(base + c.Offset, size_t(c.Len));
}

// ---- TCustomLog

bool TCustomLog::GetInterface(const TIID& iid, void** obj) {
    if (iid == ILog::IID() || iid == IUnknown::IID()) {
        *obj = static_cast<ILog*>(this);
        // The caller receives a counted reference and has to release it.
        AddRef();
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

bool TCustomLog::LogRec(TLogMessage*) {
    return false;
}

bool TCustomLog::CanLog(Integer level) {
    // With a mask of 9, level 8 passes (8 & 9 = 8) and level 2 does not (2 & 9 = 0). The separate
    // test for 0 is needed because 0 shares no bit with any mask.
    return level == 0 || (level & levelMask_) != 0;
}

TCustomLog* TCustomLog::Clone(const AnsiString& source) {
    return new TWrapLog(this, source);
}

// When address belongs to no known module, the address of a function in this unit is looked up
// instead, so the tag falls back to the module holding this code.
TCustomLog* TCustomLog::CloneFor(const void* address) {
    AnsiString module = GetModuleFileNameOf(address);
    if (module.empty())
        module = GetModuleFileNameOf(reinterpret_cast<const void*>(&AppLogInitFile));
    return Clone(ExtractFileName(module));
}

bool TCustomLog::Log(const AnsiString& text, const AnsiString& source, Integer level) {
    // Zero initialisation leaves ThreadId at 0, which tells the sinks to stamp the record. The
    // record only borrows the characters of text and source, so its pointers hold no longer than
    // this call.
    TLogMessage msg{};
    msg.Source = source.c_str();
    msg.SourceLen = Integer(source.size());
    msg.Text = text.c_str();
    msg.TextLen = Integer(text.size());
    msg.Level = level;
    return LogRec(&msg);
}

bool TCustomLog::Log(const AnsiString& text, Integer level) {
    return Log(text, source_, level);
}

// An empty source means the log's own tag, so a caller cannot ask for an empty tag here; the
// three-argument Log can.
bool TCustomLog::LogFmt(const AnsiString& fmt, TVarRecs args, Integer level,
                        const AnsiString& source) {
    return Log(Format(fmt, args), source.empty() ? source_ : source, level);
}

// ---- TWrapLog

TWrapLog::TWrapLog(ILog* target, const AnsiString& source) : TCustomLog(source), target_(target) {}

// Forwards without consulting the wrapper's own LevelMask; the target alone decides. Without a
// target both methods answer false.
bool TWrapLog::LogRec(TLogMessage* msg) {
    return target_ && target_->LogRec(msg);
}

bool TWrapLog::CanLog(Integer level) {
    return target_ && target_->CanLog(level);
}

// ---- TLibLog

TLibLog::TLibLog(const AnsiString& libraryName, const char* procName) {
    // Cleared first, so that a library or export that fails to load leaves the mask at 0 instead
    // of the inherited accept-everything default.
    levelMask_ = 0;
    lib_ = LoadLibrary(libraryName.c_str());
    if (lib_) write_ = reinterpret_cast<TWriteProc>(GetProcAddress(lib_, procName));
    // The handshake: a null record goes to the export and its answer becomes the first LevelMask.
    // Without an export this call does nothing.
    LogRec(nullptr);
}

TLibLog::~TLibLog() {
    // The pointer leads into the library, so it is dropped before the library is unloaded.
    write_ = nullptr;
    if (lib_) FreeLibrary(lib_);
}

bool TLibLog::Active() const {
    return write_ != nullptr;
}

bool TLibLog::LogRec(TLogMessage* msg) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!write_) return false;
    try {
        // The mask is refreshed on each record, so a plug-in can change the levels it wants while
        // running.
        levelMask_ = write_(msg);
    } catch (...) {
        write_ = nullptr;  // a plug-in that raises is disabled
    }
    return true;
}

// ---- TWinLog

TWinLog::TWinLog(const AnsiString& wndClass) : Ticks(&GetTickCount), wndClass_(wndClass) {}

// Refuses by level before touching the window, so unwanted records cost no lookup. The window
// found here is kept for later calls, until a send is answered with 0.
bool TWinLog::CanLog(Integer level) {
    if (!TCustomLog::CanLog(level)) return false;
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!wnd_) {
        // Clearing the low 8 bits groups ticks into steps of 256 ms: 1000 and 1023 both give 768,
        // while 1024 gives 1024. A failed lookup is therefore repeated only when the step changes.
        const Cardinal bucket = Ticks() & ~Cardinal(0xFF);
        if (bucket != lastLookup_) {
            lastLookup_ = bucket;
            wnd_ = FindWindow(wndClass_.c_str(), nullptr);
        }
    }
    return wnd_ != nullptr;
}

bool TWinLog::LogRec(TLogMessage* msg) {
    try {
        if (!msg || !CanLog(msg->Level)) return false;
        Stamp(*msg);
        // A null pointer or a negative length counts as empty, so the sizes below cannot wrap to
        // huge values.
        const size_t sourceLen = msg->Source ? size_t(std::max(msg->SourceLen, 0)) : 0;
        const size_t textLen = msg->Text ? size_t(std::max(msg->TextLen, 0)) : 0;
        // One buffer holds head, source and text. Source "app" and text "hi" give 44 + 3 + 2 = 49
        // bytes, with the source at 44 and the text at 47; the head stores their offsets as 0 and
        // 3, counted from its end.
        std::vector<char> block(LogViewerHeadSize + sourceLen + textLen);
        // The tests run in order of precedence: level 3 has both low bits and becomes 8, not 12,
        // while the ordinary level 8 has neither and stays 7.
        Cardinal kind = 7;
        if (msg->Level == 0)
            kind = 6;
        else if (msg->Level & 1)
            kind = 8;
        else if (msg->Level & 2)
            kind = 12;
        PutLE(block, 0, msg->ThreadId);
        PutLE(block, 4, msg->ProcessId);
        PutLE(block, 8, msg->Time);
        PutLE(block, 16, kind);
        PutLE(block, 20, Cardinal(0));
        PutLE(block, 24, Integer(sourceLen));
        PutLE(block, 28, Integer(0));
        PutLE(block, 32, Integer(textLen));
        PutLE(block, 36, Integer(sourceLen));
        PutLE(block, 40, msg->Level);
        if (sourceLen) std::memcpy(block.data() + LogViewerHeadSize, msg->Source, sourceLen);
        if (textLen) std::memcpy(block.data() + LogViewerHeadSize + sourceLen, msg->Text, textLen);
        COPYDATASTRUCT cds{0, DWORD(block.size()), block.data()};

        std::lock_guard<std::recursive_mutex> g(lock_);
        // Tested again because the lock was free since CanLog, and another thread may have cleared
        // the window meanwhile.
        if (!wnd_) return false;
        // SendMessage returns only after the window has handled the message, so the local block
        // stays valid for as long as the receiver reads it.
        LRESULT answer = SendMessage(wnd_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        if (answer == 0) {
            wnd_ = nullptr;  // the viewer is gone
            return false;
        }
        // An answer of 1 just acknowledges the record and leaves the mask alone; other non-zero
        // answers replace it.
        if (answer != 1) levelMask_ = Integer(answer);  // the levels the viewer wants
        return true;
    } catch (...) {
        return false;
    }
}

// ---- THandleLog

namespace {

// Writes all of a line; false when any of it could not be written. A file-size limit
// raises SIGXFSZ, which would end the process: the signal is blocked on this thread for the
// write and a pending one is taken back before unblocking, so the write fails with EFBIG.
// A line written in part (the limit, a full disk) is cut off again: the file holds whole
// lines only, unless another writer appended after the fragment.
bool WriteLine(THandle h, const AnsiString& line) {
    sigset_t xfsz, old;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz, &old);
    struct stat before;
    // Only a regular file has a size to return to; for a pipe or terminal a partial line is left
    // as it is.
    const bool sized = ::fstat(int(h), &before) == 0 && S_ISREG(before.st_mode);
    const Integer written = FileWrite(h, line.data(), Integer(line.size()));
    const bool ok = written == Integer(line.size());
    struct stat after;
    // The size test shows whether the fragment is still the end of the file. With 1000 bytes
    // before and 40 written, 1040 allows the cut back to 1000; a larger size means someone else
    // appended, and cutting would destroy their line.
    if (!ok && written > 0 && sized && ::fstat(int(h), &after) == 0 &&
        after.st_size == before.st_size + written && ::ftruncate(int(h), before.st_size) == 0)
        ::lseek(int(h), before.st_size, SEEK_SET);
    // If the caller had already blocked the signal, both its mask and a pending signal are left to
    // the caller.
    if (!sigismember(&old, SIGXFSZ)) {
        // A zero timeout makes sigtimedwait poll, so the loop ends at once when nothing is
        // pending.
        const timespec now{0, 0};
        while (sigtimedwait(&xfsz, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    return ok;
}

}  // namespace

bool THandleLog::CanLog(Integer level) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (handle_ == INVALID_HANDLE_VALUE) return false;
    }
    return TCustomLog::CanLog(level);
}

THandle THandleLog::Handle() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return handle_;
}

// A source "core" and text "ready" give "[09:05:03.007][core] ready". A null source drops the
// second bracket pair, but an empty one, as Log passes for an empty tag, still prints "[]". The
// length fields of the record are not used.
AnsiString THandleLog::FormatMsg(const TLogMessage& msg) {
    AnsiString line(1, '[');
    line += FormatDateTime("hh:nn:ss.zzz", msg.Time);
    line += ']';
    if (msg.Source) {
        line += '[';
        line.append(msg.Source, ZLen(msg.Source, 255));
        line += ']';
    }
    line += ' ';
    if (msg.Text) line += msg.Text;
    line += "\r\n";
    return line;
}

bool THandleLog::LogRec(TLogMessage* msg) {
    if (!msg) return false;
    try {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!CanLog(msg->Level)) return false;  // the lock is recursive: CanLog takes it too
        Stamp(*msg);
        const AnsiString line = FormatMsg(*msg);
        // The write takes and returns its count as an Integer, so a longer line could not be
        // checked for completeness.
        if (line.size() > size_t(MaxInt)) return false;
        // An append handle writes at the end anyway; another one is moved there first.
        if (!(::fcntl(handle_, F_GETFL) & O_APPEND)) FileSeek(handle_, 0, 2);
        return WriteLine(handle_, line);
    } catch (...) {
        return false;
    }
}

// ---- TFileLog

TFileLog::TFileLog(const AnsiString& fileName, Integer flags) : flags_(flags) {
    // An empty fileName equals the initial fileName_, so nothing is opened and the handle stays
    // invalid. During construction the virtual OpenFile reached from here is this class's own, not
    // an override in a subclass.
    SetFileName(fileName);
}

TFileLog::~TFileLog() {
    CloseFile();
}

AnsiString TFileLog::FileName() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return fileName_;
}

THandle TFileLog::Open(const AnsiString& name) const {
    const Cardinal attr = GetFileAttributes(name);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY))
        SetFileAttributes(name, FILE_ATTRIBUTE_NORMAL);
    const Cardinal share =
        (flags_ & lfDenyWrite) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The truncate flag applies to each open, so closing and reopening the same file empties it
    // again.
    const Cardinal disposition = (flags_ & lfTruncate) ? CREATE_ALWAYS : OPEN_ALWAYS;
    const Cardinal fl = (flags_ & lfWriteThrough) ? FILE_FLAG_WRITE_THROUGH : FILE_ATTRIBUTE_NORMAL;
    THandle h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, share, false, disposition, fl);
    if (h != INVALID_HANDLE_VALUE) {
        // O_APPEND makes the system move to the end for each write, which keeps lines of several
        // writers from overwriting one another. A handle that cannot be given this mode is closed
        // and reported as a failed open.
        const int status = ::fcntl(h, F_GETFL);
        if (status == -1 || ::fcntl(h, F_SETFL, status | O_APPEND) == -1) {
            FileClose(h);
            return INVALID_HANDLE_VALUE;
        }
    }
    return h;
}

// The lock is held from closing to opening, so a record logged meanwhile waits and goes to
// the new file.
void TFileLog::SetFileName(const AnsiString& name) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Compares names only, so repeating the name after CloseFile does not reopen the file;
    // OpenFile does.
    if (name == fileName_) return;
    CloseFile();
    fileName_ = name;
    if (!fileName_.empty()) OpenFile();
}

void TFileLog::OpenFile() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (handle_ == INVALID_HANDLE_VALUE) handle_ = Open(fileName_);
}

void TFileLog::CloseFile() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (handle_ != INVALID_HANDLE_VALUE) FileClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

// ---- TAppLog

bool TAppLog::GetInterface(const TIID& iid, void** obj) {
    // ILog is inherited twice, through TCustomLog and through IAppLog, so a direct cast to it
    // would be ambiguous. The IAppLog pointer serves for all three interfaces, since each extends
    // the one before.
    if (iid == IAppLog::IID() || iid == ILog::IID() || iid == IUnknown::IID()) {
        *obj = static_cast<IAppLog*>(this);
        AddRef();
        return true;
    }
    return TInterfacedObject::GetInterface(iid, obj);
}

TAppLog::~TAppLog() {
    for (TCustomLog* log : logs_) log->Release();
}

// The copied references keep each child alive during the calls, even if another thread removes it
// from the list meanwhile.
std::vector<ComPtr<ILog>> TAppLog::Snapshot() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<ComPtr<ILog>> out;
    out.reserve(logs_.size());
    for (TCustomLog* log : logs_) out.emplace_back(static_cast<ILog*>(log));
    return out;
}

// Children are called outside the lock, so a sink may log or change the list itself.
bool TAppLog::LogRec(TLogMessage* msg) {
    bool any = false;
    // The call stands before the || so that it is made for each child; the other way round, the
    // first success would skip the rest.
    for (const ComPtr<ILog>& log : Snapshot()) any = log->LogRec(msg) || any;
    return any;
}

// The fan-out's own LevelMask plays no part. Without children the answer is false, even for level
// 0.
bool TAppLog::CanLog(Integer level) {
    for (const ComPtr<ILog>& log : Snapshot())
        if (log->CanLog(level)) return true;
    return false;
}

Integer TAppLog::AddLog(TCustomLog* log) {
    if (!log) return -1;
    // The reference is taken before the list can be seen by other threads. The index answered
    // below shifts down when an earlier child is removed.
    log->AddRef();
    std::lock_guard<std::mutex> g(lock_);
    logs_.push_back(log);
    return Integer(logs_.size() - 1);
}

// Takes out one entry per call, so a log added twice needs two calls. The list's reference is
// dropped after unlocking: the release may run the child's destructor, and lock_ is not recursive,
// so a destructor that logs through this object would deadlock.
Integer TAppLog::RemoveLog(TCustomLog* log) {
    TCustomLog* found = nullptr;
    Integer index = -1;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (size_t i = 0; i < logs_.size(); ++i) {
            if (logs_[i] == log) {
                found = logs_[i];
                index = Integer(i);
                logs_.erase(logs_.begin() + Integer(i));
                break;
            }
        }
    }
    if (found) found->Release();
    return index;
}

Integer TAppLog::AddILog(ILog* log) {
    // Each call makes a new wrapper, so adding the same log twice gives two entries.
    return log ? AddLog(new TWrapLog(log, AnsiString())) : -1;
}

Integer TAppLog::RemoveILog(ILog* log) {
    // The lookup has its own block because RemoveLog takes the same non-recursive lock again.
    TCustomLog* found = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (TCustomLog* child : logs_) {
            TWrapLog* w = child->Is<TWrapLog>() ? static_cast<TWrapLog*>(child) : nullptr;
            if (w && w->Target() == log) {
                found = child;
                break;
            }
        }
    }
    return found ? RemoveLog(found) : -1;
}

void TAppLog::Delete(Integer index) {
    TCustomLog* found = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (index < 0 || size_t(index) >= logs_.size()) return;
        found = logs_[size_t(index)];
        logs_.erase(logs_.begin() + index);
    }
    // Released outside the lock, for the same reason as in RemoveLog.
    found->Release();
}

// The pointer comes without an added reference and stays valid only while something else, such as
// the list, holds the log.
TCustomLog* TAppLog::FindLog(TClass cls) {
    std::lock_guard<std::mutex> g(lock_);
    for (TCustomLog* log : logs_)
        if (log->InheritsFrom(cls)) return log;
    return nullptr;
}

Integer TAppLog::Count() {
    std::lock_guard<std::mutex> g(lock_);
    return Integer(logs_.size());
}

// ---- TWrapAppLog

bool TWrapAppLog::LogRec(TLogMessage* msg) {
    // Unlike CanLog, this skips the wrapper's LevelMask; a caller that wants the mask honoured has
    // to ask CanLog first.
    return target_ && target_->LogRec(msg);
}

bool TWrapAppLog::CanLog(Integer level) {
    return TCustomLog::CanLog(level) && target_ && target_->CanLog(level);
}

// The log joins the target's list, not the one inherited here, so Count stays 0 and Delete finds
// nothing. RemoveLog casts to the same ILog pointer, by which the target can recognise the log.
Integer TWrapAppLog::AddLog(TCustomLog* log) {
    return target_ && log ? target_->AddILog(static_cast<ILog*>(log)) : -1;
}

Integer TWrapAppLog::RemoveLog(TCustomLog* log) {
    return target_ && log ? target_->RemoveILog(static_cast<ILog*>(log)) : -1;
}

Integer TWrapAppLog::AddILog(ILog* log) {
    return target_ ? target_->AddILog(log) : -1;
}

Integer TWrapAppLog::RemoveILog(ILog* log) {
    return target_ ? target_->RemoveILog(log) : -1;
}

// The target offers only interfaces, so its sinks cannot be searched by class.
TCustomLog* TWrapAppLog::FindLog(TClass) {
    return nullptr;
}

// ---- free routines

void Log(const AnsiString& text, Integer level) {
    // Before zvLog_Init and after zvLog_Done the text is dropped silently; the same holds for the
    // three routines below.
    if (AppLog) AppLog->Log(text, level);
}

void LogFrom(const AnsiString& text, const AnsiString& source, Integer level) {
    if (AppLog) AppLog->Log(text, source, level);
}

void LogFmt(const AnsiString& fmt, TVarRecs args, Integer level) {
    if (AppLog) AppLog->LogFmt(fmt, args, level);
}

void LogFromFmt(const AnsiString& fmt, TVarRecs args, Integer level, const AnsiString& source) {
    if (AppLog) AppLog->LogFmt(fmt, args, level, source);
}

TFileLog* AppLogInitFile(const AnsiString& fileName, Integer flags) {
    if (!AppLog || AppLog->Is<TWrapAppLog>()) return nullptr;
    // An existing file sink wins: the name and flags passed here are then ignored.
    if (TCustomLog* existing = AppLog->FindLog(TFileLog::StaticClass()))
        return static_cast<TFileLog*>(existing);
    AnsiString name = fileName;
    TCustomIniFile* ini = AppIni();
    if (name.empty() && ini) name = ini->ReadString("zvLog", "file", "");
    if (name.empty()) return nullptr;
    // Zero stands for "not given", so a caller cannot use it to override flags set in the ini.
    if (flags == 0 && ini) flags = ini->ReadInteger("zvLog", "flags", 0);
    const Integer mask = ini ? ini->ReadInteger("zvLog", "level", 0xFFFFFF) : 0xFFFFFF;
    // For "app.log" the file lies in AppPath; "logs/app.log" already has a folder and is used
    // unchanged.
    if (name == ".")
        name = ChangeFileExt(AppFileName, ".log");
    else if (ExtractFilePath(name).empty())
        name = AppPath + name;
    TFileLog* log = new TFileLog(name, flags);
    if (log->Handle() == INVALID_HANDLE_VALUE) {
        // No reference has been taken yet, so the object is deleted directly rather than released.
        delete log;
        return nullptr;
    }
    // The mask is set before the sink joins the list, so no record reaches it under the default
    // mask.
    log->SetLevelMask(mask);
    AppLog->AddLog(log);
    return log;
}

Integer AppLogAddPlugins(TAppLog* log, const AnsiString& folder) {
    Integer added = 0;
    try {
        for (const TSearchRec& f : FindFiles(IncludeTrailingPathDelimiter(folder) + "zvLog_*.so")) {
            TLibLog* lib =
                new TLibLog(IncludeTrailingPathDelimiter(folder) + f.Name, "zvLog_Write");
            // The constructor has already made the handshake, so its answer can be read here. A
            // mask of 0 means declined or not loaded, and Active also excludes an export that
            // raised.
            if (lib->LevelMask() != 0 && lib->Active()) {
                log->AddLog(lib);
                ++added;
            } else {
                delete lib;
            }
        }
    } catch (...) {
        // a failed search adds nothing more
    }
    return added;
}

// A second call changes nothing. With a published host log, the early return below leaves the
// choice of sinks to the host.
void zvLog_Init() {
    if (AppLog) return;
    if (auto* host = reinterpret_cast<IAppLog*>(GlobalGetProp("APP_LOG")))
        AppLog = new TWrapAppLog(host);
    else
        AppLog = new TAppLog();
    // A new object starts without an owner; this is the reference that zvLog_Done gives back.
    AppLog->AddRef();
    AppLog->SetSource(ExtractFileName(AppFileName));
    if (AppLog->Is<TWrapAppLog>()) return;
    // The viewer window is only a fallback for when no plug-in was accepted.
    if (AppLogAddPlugins(AppLog, AppPath) == 0) AppLog->AddLog(new TWinLog("TDebugWindow"));
}

void zvLog_Done() {
    if (!AppLog) return;
    TAppLog* log = AppLog;
    // Cleared before the release, so that a sink which logs while being destroyed finds no log
    // instead of one half torn down.
    AppLog = nullptr;
    log->Release();
}
