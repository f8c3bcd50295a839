// The application log: a fan-out of sinks behind the process-wide AppLog.
//
// Sinks: a log file (TFileLog), log plug-in libraries beside the executable ("zvLog_*.so",
// TLibLog) and a viewer window of class "TDebugWindow" that receives records by WM_COPYDATA
// (TWinLog). When the host has published its own log on the per-process window (property
// "APP_LOG"), AppLog only forwards to it (TWrapAppLog), so that all modules of the process
// write into one log. Units write through Log, LogFrom, LogFmt, LogFromFmt, or through a
// clone (CloneFor) that tags records with their module's name.
//
// Levels are bits: 1 error, 8 an ordinary message (the default), 0 always. A log accepts a
// record when its LevelMask and the record's Level share a bit, or when the Level is 0.
// Logging never raises for sink trouble. Records may come from any thread: the fan-out, the
// file sink, the viewer sink and the plug-in sink serialise their own work. The file sink
// answers false for a line it could not write whole (a full disk, a file-size limit) rather
// than reporting it as logged.
//
// Sinks are reference counted (ILog); an object made with new belongs to whoever takes the
// first reference (AddLog takes one). AppLog lives from the unit's start-up to its unload.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/os/DynLib.h"
#include "platform/os/FileSys.h"
#include "platform/os/Window.h"
#include "platform/rtl/VarRec.h"

constexpr Integer LogLevelAlways = 0;
constexpr Integer LogLevelError = 1;
constexpr Integer LogLevelMessage = 8;

// The log record as sinks and in-process plug-ins receive it. This is the 64-bit form of
// the platform's 44-byte record: the same fields in the same order, each at its natural
// alignment, so the two addresses are full pointers:
//
//   offset  width  field
//   0       4      ThreadId   writing thread; 0 = not yet stamped
//   4       4      ProcessId  writing process (once stamped)
//   8       8      Time       local date and time, TDateTime (once stamped)
//   16      4      Kind       viewer kind (only in the viewer block)
//   20      4      Reserved   0
//   24      4      SourceLen  bytes of the source tag
//   28      4      (padding)
//   32      8      Source     address of the source tag (zero-terminated), nil for none
//   40      4      TextLen    bytes of the text
//   44      4      (padding)
//   48      8      Text       address of the text (zero-terminated)
//   56      4      Level      level bits
//   60      4      (padding)
//
// A plug-in exports `extern "C" int32_t zvLog_Write(TLogMessage* msg)` (the default calling
// convention of the platform, x86-64 System V), answering its level mask; nil is the
// handshake, 0 to it declines the plug-in. It must not keep the addresses after returning.
struct TLogMessage {
    Cardinal ThreadId;
    Cardinal ProcessId;
    TDateTime Time;
    Cardinal Kind;
    Cardinal Reserved;
    Integer SourceLen;
    const char* Source;
    Integer TextLen;
    const char* Text;
    Integer Level;
};
static_assert(sizeof(TLogMessage) == 64 && offsetof(TLogMessage, Source) == 32 &&
              offsetof(TLogMessage, Text) == 48 && offsetof(TLogMessage, Level) == 56);

// The viewer block sent with WM_COPYDATA keeps the platform's packed 44-byte head,
// little-endian, followed by the source and the text bytes (no zero bytes added):
//
//   offset  width  field
//   0       4      ThreadId
//   4       4      ProcessId
//   8       8      Time
//   16      4      Kind: 6 for level 0, else 8 when level bit 1 (error) is set, else 12
//                  when level bit 2 is set, else 7
//   20      4      Reserved (0)
//   24      4      SourceLen
//   28      4      Source: offset of the source from the end of the head (always 0)
//   32      4      TextLen
//   36      4      Text: offset of the text from the end of the head (= SourceLen)
//   40      4      Level
constexpr Integer LogViewerHeadSize = 44;

// Locates one string inside a packed block.
struct TStrContainer {
    Integer Len;
    Integer Offset;
};
// Sets c to (length of s, p - base), copies s to p and answers p advanced past it.
char* LogInfoPackStr(char* base, char* p, TStrContainer& c, const AnsiString& s);
// The c.Len bytes at base + c.Offset ('' for a length of 0 or less).
AnsiString LogInfoUnPackStr(const char* base, const TStrContainer& c);

struct ILog : IUnknown {
    ZV_INTERFACE_IID("{24B6AD23-25B3-4C94-92F9-6C43CC5B9CE1}")
    virtual bool LogRec(TLogMessage* msg) = 0;
    virtual bool CanLog(Integer level) = 0;
};

struct IAppLog : ILog {
    ZV_INTERFACE_IID("{489AAE92-E82B-42C6-8563-917A0B7A85D5}")
    virtual Integer AddILog(ILog* log) = 0;
    virtual Integer RemoveILog(ILog* log) = 0;
};

class TCustomLog : public TInterfacedObject, public ILog {
public:
    ZV_CLASS(TCustomLog, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;

    TCustomLog() = default;
    explicit TCustomLog(AnsiString source) : source_(std::move(source)) {}

    const AnsiString& Source() const { return source_; }
    void SetSource(const AnsiString& s) { source_ = s; }
    Integer LevelMask() const { return levelMask_; }
    void SetLevelMask(Integer m) { levelMask_ = m; }

    // Does nothing and answers false.
    bool LogRec(TLogMessage* msg) override;
    // True when level is 0 or shares a bit with LevelMask.
    bool CanLog(Integer level) override;
    // A new TWrapLog over this log with the source tag (the caller takes the reference).
    virtual TCustomLog* Clone(const AnsiString& source);
    // Clone tagged with the file name (without folder) of the module that contains address,
    // or of this library when none does.
    TCustomLog* CloneFor(const void* address);

    // Builds an unstamped record and hands it to LogRec.
    bool Log(const AnsiString& text, const AnsiString& source, Integer level);
    bool Log(const AnsiString& text, Integer level = LogLevelMessage);
    bool LogFmt(const AnsiString& fmt, TVarRecs args, Integer level = LogLevelMessage,
                const AnsiString& source = AnsiString());

protected:
    AnsiString source_;
    std::atomic<Integer> levelMask_{0xFFFFFF};
};

// Forwards to another log; records written through it carry its own source.
class TWrapLog : public TCustomLog {
public:
    ZV_CLASS(TWrapLog, TCustomLog)
    TWrapLog(ILog* target, const AnsiString& source);
    bool LogRec(TLogMessage* msg) override;
    bool CanLog(Integer level) override;
    ILog* Target() const { return target_.Get(); }

private:
    ComPtr<ILog> target_;
};

// A log plug-in library.
class TLibLog : public TCustomLog {
public:
    ZV_CLASS(TLibLog, TCustomLog)
    using TWriteProc = int32_t (*)(TLogMessage* msg);
    // Loads the library and its export; LevelMask is the export's answer to the handshake
    // (0 when the library or the export is missing).
    TLibLog(const AnsiString& libraryName, const char* procName);
    ~TLibLog() override;
    // Hands every record to the export (the plug-in filters by itself) and keeps its answer
    // as LevelMask; an exception in the export disables the plug-in. Answers whether the
    // export was set.
    bool LogRec(TLogMessage* msg) override;
    bool Active() const;

private:
    std::recursive_mutex lock_;  // a plug-in may log through AppLog itself
    HMODULE lib_ = nullptr;
    TWriteProc write_ = nullptr;
};

// The viewer: records go to a window of class WndClass by WM_COPYDATA.
class TWinLog : public TCustomLog {
public:
    ZV_CLASS(TWinLog, TCustomLog)
    explicit TWinLog(const AnsiString& wndClass);
    // False when the level is refused; without a known window, looks for one at most once
    // per 256 ms of Ticks.
    bool CanLog(Integer level) override;
    bool LogRec(TLogMessage* msg) override;
    HWND Wnd() const { return wnd_; }
    // The clock of the lookups (GetTickCount unless a test drives it).
    std::function<Cardinal()> Ticks;

private:
    std::recursive_mutex lock_;
    HWND wnd_ = nullptr;
    AnsiString wndClass_;
    Cardinal lastLookup_ = 1;  // never a bucket value: the first call looks at once
};

// Lines to an open file handle: "[hh:nn:ss.zzz][source] text" CR LF.
class THandleLog : public TCustomLog {
public:
    ZV_CLASS(THandleLog, TCustomLog)
    THandleLog() = default;
    bool CanLog(Integer level) override;
    // Stamps an unstamped record and writes its line at the end of the file in one write,
    // so that writers sharing the file (append handles) keep whole lines. False when the
    // line could not be written whole (a full disk, the process's file-size limit: the
    // limit's signal is held back while writing, so it does not end the process).
    bool LogRec(TLogMessage* msg) override;
    // The line of a record; the source at most 255 characters, both up to a zero byte.
    static AnsiString FormatMsg(const TLogMessage& msg);
    THandle Handle() const;

protected:
    // Guards handle_ and what subclasses keep with it; recursive, so that a change of file
    // can hold it across the virtual OpenFile.
    mutable std::recursive_mutex lock_;
    THandle handle_ = INVALID_HANDLE_VALUE;
};

// Flags of TFileLog.
constexpr Integer lfWriteThrough = 1;
constexpr Integer lfDenyWrite = 2;  // others may only read
constexpr Integer lfTruncate = 4;   // start a new file, else append

// The file is opened for appending, so several writers (logs, processes) may share it.
class TFileLog : public THandleLog {
public:
    ZV_CLASS(TFileLog, THandleLog)
    TFileLog(const AnsiString& fileName, Integer flags);
    ~TFileLog() override;
    AnsiString FileName() const;
    // Nothing when equal; else closes the file, stores the name and opens the new file
    // (when not empty) in one step, so records logged meanwhile wait for the new file.
    void SetFileName(const AnsiString& name);
    // Nothing when open. A read-only file is made writable first. Failure leaves the handle
    // invalid.
    virtual void OpenFile();
    void CloseFile();

private:
    THandle Open(const AnsiString& name) const;

    AnsiString fileName_;
    Integer flags_;
};

// The fan-out: every child gets every record and filters by itself.
class TAppLog : public TCustomLog, public IAppLog {
public:
    ZV_CLASS(TAppLog, TCustomLog)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& iid, void** obj) override;
    TAppLog() = default;
    ~TAppLog() override;

    bool LogRec(TLogMessage* msg) override;
    bool CanLog(Integer level) override;
    // -1 for nil; else appends log, takes a reference and answers its index.
    virtual Integer AddLog(TCustomLog* log);
    virtual Integer RemoveLog(TCustomLog* log);
    // AddLog of a new TWrapLog over log with an empty source.
    Integer AddILog(ILog* log) override;
    // Removes the first child that wraps exactly log; its index or -1.
    Integer RemoveILog(ILog* log) override;
    void Delete(Integer index);
    // The first child of the class or a descendant, else nil.
    virtual TCustomLog* FindLog(TClass cls);
    Integer Count();

private:
    std::vector<ComPtr<ILog>> Snapshot();

    std::mutex lock_;
    std::vector<TCustomLog*> logs_;  // each holds one reference
};

// Forwards to the IAppLog of another module, held without a reference (the host keeps it
// alive).
class TWrapAppLog : public TAppLog {
public:
    ZV_CLASS(TWrapAppLog, TAppLog)
    explicit TWrapAppLog(IAppLog* target) : target_(target) {}
    bool LogRec(TLogMessage* msg) override;
    // The wrapper's own LevelMask, then the target, both asked about the level itself.
    bool CanLog(Integer level) override;
    Integer AddLog(TCustomLog* log) override;
    Integer RemoveLog(TCustomLog* log) override;
    Integer AddILog(ILog* log) override;
    Integer RemoveILog(ILog* log) override;
    TCustomLog* FindLog(TClass cls) override;

private:
    IAppLog* target_;
};

// The process-wide log (holds one reference of its own); nil outside the unit's life.
extern TAppLog* AppLog;

void Log(const AnsiString& text, Integer level = LogLevelMessage);
void LogFrom(const AnsiString& text, const AnsiString& source, Integer level = LogLevelMessage);
void LogFmt(const AnsiString& fmt, TVarRecs args, Integer level = LogLevelMessage);
void LogFromFmt(const AnsiString& fmt, TVarRecs args, Integer level, const AnsiString& source);

// Adds the file sink: nil for a forwarding AppLog; an existing TFileLog child is returned.
// An empty fileName and zero flags are read from the per-user ini, section "zvLog" (keys
// "file", "flags"; the mask from "level", default $FFFFFF). "." is the executable's name
// with ".log"; a name without a folder is taken from AppPath. Nil when the file cannot be
// opened.
TFileLog* AppLogInitFile(const AnsiString& fileName = AnsiString(), Integer flags = 0);

// Adds a TLibLog for every "zvLog_*.so" in folder whose handshake answers a mask; answers
// how many were added.
Integer AppLogAddPlugins(TAppLog* log, const AnsiString& folder);

void zvLog_Init();
void zvLog_Done();
