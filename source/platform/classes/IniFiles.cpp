/*
 * Ini files are read and changed here in two ways. TIniFile goes to the disk on each call and
 * edits single lines, while TMemIniFile parses the file once into a list of sections and writes it
 * back when UpdateFile is called. Both read through IniLoadText, and both save through
 * TIniFileLock, which replaces the file by renaming a finished temporary over it. Savers exclude
 * each other with a lock on the file itself, so a saver must check after locking that the name
 * still leads to the file it locked. TCustomIniFile builds the typed reads and writes on the
 * string methods of these two classes.
 */
#include "platform/classes/IniFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/classes/Streams.h"
#include "platform/os/FileSys.h"
#include "platform/os/Process.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"

// ---- shared files ------------------------------------------------------------------------

namespace {

// How long a reader or saver waits for another opener to let the file go.
constexpr Cardinal kIniWaitMs = 30000;

[[noreturn]] void ReadFailed(const AnsiString& fileName) {
    throw EIniFileException(Format(SFOpenError, {fileName}));
}

[[noreturn]] void WriteFailed(const AnsiString& fileName) {
    throw EIniFileException(Format(SIniFileWriteError, {fileName}));
}

// Waits a little longer each time, up to the deadline; false once it has passed.
bool WaitMore(Cardinal& waited, Cardinal& step) {
    // The deadline is tested before the sleep and counts only the sleeps asked for, so the total
    // can pass kIniWaitMs by less than one step.
    if (waited >= kIniWaitMs) return false;
    Sleep(step);
    waited += step;
    // The steps run 1, 2, 4, 8, 16, 32 and then stay at 32, because doubling stops once step has
    // reached 20.
    if (step < 20) step *= 2;
    return true;
}

// The whole text of an open file into Lines; false when it cannot be read.
bool ReadHandle(int h, TStrings* Lines) {
    Int64 size = FileSizeOf(h);
    // FileRead takes its count as an Integer, so a larger file is refused here rather than having
    // its size cut by the cast below.
    if (size < 0 || size > Int64(MaxInt) || FileSeek(h, 0, 0) != 0) return false;
    AnsiString data(size_t(size), '\0');
    Integer got = size > 0 ? FileRead(h, data.data(), Integer(size)) : 0;
    if (got < 0) return false;
    // A read that returns fewer bytes than the size shortens the text to what came, so no zero
    // padding reaches Lines.
    data.resize(size_t(got));
    Lines->SetText(data);
    return true;
}

// Holds an ini file against other savers, in this or any process, for a read-modify-write.
// Waits while another holds it; raises EIniFileException when it cannot be had.
class TIniFileLock {
public:
    explicit TIniFileLock(const AnsiString& FileName);
    ~TIniFileLock();
    // The destructor closes the handle, so a copy would close it a second time and end the lock
    // early.
    TIniFileLock(const TIniFileLock&) = delete;
    TIniFileLock& operator=(const TIniFileLock&) = delete;

    // The file's text into Lines (empty when the lock made the file).
    void Load(TStrings* Lines) const;
    // Lines as the file's new text: temporary file, flush, rename.
    void Save(const TStrings* Lines);

private:
    AnsiString fileName_;
    // The open file that carries the lock. After Save it still refers to the replaced file, not to
    // the one now under the name.
    int handle_ = -1;
};

}  // namespace

// Answers false, with Lines empty, only when the file or its folder does not exist. A failure of
// another kind raises, so a caller can take false as "no settings yet".
bool IniLoadText(const AnsiString& FileName, TStrings* Lines) {
    Lines->Clear();
    Cardinal waited = 0, step = 1;
    for (;;) {
        THandle h = CreateFile(FileName, GENERIC_READ, FILE_SHARE_READ, false, OPEN_EXISTING, 0);
        if (h != INVALID_HANDLE_VALUE) {
            bool ok = ReadHandle(h, Lines);
            CloseHandle(h);
            if (!ok) ReadFailed(FileName);
            return true;
        }
        Cardinal e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return false;
        // The order of the test matters: WaitMore sleeps only after a sharing violation, and any
        // other error raises at once.
        if (e != ERROR_SHARING_VIOLATION || !WaitMore(waited, step)) ReadFailed(FileName);
    }
}

namespace {

// Each turn opens the file by name again, tries the lock without blocking and then compares the
// locked file with the one the name leads to. OPEN_ALWAYS creates a missing file, so there is
// something to lock even for a first save.
TIniFileLock::TIniFileLock(const AnsiString& FileName) : fileName_(FileName) {
    Cardinal waited = 0, step = 1;
    for (;;) {
        // Opened without a share lock, so the wait below can be bounded.
        THandle h = CreateFile(FileName, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, false, OPEN_ALWAYS, 0);
        if (h == INVALID_HANDLE_VALUE) WriteFailed(FileName);
        // LOCK_NB makes flock return at once when another holder exists, which leaves the waiting
        // and its limit to WaitMore.
        if (::flock(h, LOCK_EX | LOCK_NB) == 0) {
            // A saver that held the file before renamed a new one over it: lock that one.
            THandle now = CreateFile(FileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     false, OPEN_EXISTING, 0);
            struct stat held, named;
            // Equal device and inode numbers mean one and the same file. For example, B opens
            // inode 10 while A holds it; A renames inode 11 over the name and lets go; B then gets
            // the lock on 10, but the name gives 11, so B must start again.
            bool same = now != INVALID_HANDLE_VALUE && ::fstat(h, &held) == 0 &&
                        ::fstat(now, &named) == 0 && held.st_dev == named.st_dev &&
                        held.st_ino == named.st_ino;
            // A flock lock belongs to the open file it was taken on, so closing this second handle
            // leaves the lock on h in place.
            if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
            if (same) {
                handle_ = h;
                return;
            }
            // The lock held here is on a file that no longer has the name and would exclude
            // nobody. The next turn starts without a sleep and does not use up the waiting time.
            CloseHandle(h);
            continue;
        }
        // Closed before the wait, so that the next turn opens whatever file has the name by then.
        // It also has to come before the throw, since the destructor does not run for a
        // constructor that raises.
        CloseHandle(h);
        if (!WaitMore(waited, step)) WriteFailed(FileName);
    }
}

TIniFileLock::~TIniFileLock() {
    // The constructor either set handle_ or raised, so there is a handle to close here.
    CloseHandle(handle_);
}  // releases the lock

void TIniFileLock::Load(TStrings* Lines) const {
    Lines->Clear();
    // Reads through the locked handle, not by name. Call it before Save: afterwards the handle
    // still gives the old text.
    if (!ReadHandle(handle_, Lines)) ReadFailed(fileName_);
}

// Removes the temporary files ("<name>.tmp<pid>") of saves of the file that were killed
// before their rename. Called under the file's lock, when no other save of it runs.
void RemoveStaleTemporaries(const AnsiString& FileName) {
    std::string path = Utf8Of(FileName);
    for (char& c : path)
        if (c == '\\') c = '/';
    // For "conf\app.ini" the folder is "conf" and the prefix "app.ini.tmp". For "/app.ini" the
    // folder comes out empty, which is why opendir is given "/" in that case.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    // Clearing up is optional: a folder that cannot be listed does not stop the save.
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        // Only digits may follow the prefix: "app.ini.tmp123" is removed, while "app.ini.tmp1a"
        // stays. The length test above has already passed over a bare "app.ini.tmp".
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        ::unlink((folder + "/" + name).c_str());  // a folder of that name stays
    }
    ::closedir(dir);
}

// The order of the steps keeps the old file whole until the new one is complete: write, flush,
// close, then rename. Flushing before the rename keeps the name from leading to a text that has
// not reached the disk.
void TIniFileLock::Save(const TStrings* Lines) {
    RemoveStaleTemporaries(fileName_);
    const AnsiString text = Lines->Text();
    if (text.size() > size_t(MaxInt)) WriteFailed(fileName_);
    // The temporary lies beside the file, so the rename stays within one folder. The process id
    // matches the name pattern that RemoveStaleTemporaries looks for.
    const AnsiString temp = fileName_ + ".tmp" + IntToStr(Int64(GetCurrentProcessId()));
    THandle t = CreateFile(temp, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false,
                           CREATE_ALWAYS, 0);
    if (t == INVALID_HANDLE_VALUE) WriteFailed(fileName_);
    struct stat held;
    bool ok =
        text.empty() || FileWrite(t, text.data(), Integer(text.size())) == Integer(text.size());
    ok = ok && FlushFileBuffers(t);
    // The rights are taken from the locked handle, which is still the old file. The mask keeps the
    // permission bits and drops the file type bits of st_mode.
    if (ok && ::fstat(handle_, &held) == 0)
        ::fchmod(t, held.st_mode & 07777);  // keep the file's rights
    // CloseHandle stands first so that it runs even when an earlier step failed; with the operands
    // swapped, a failed write would leave the handle open.
    ok = CloseHandle(t) && ok;
    ok = ok && MoveFileEx(temp, fileName_, MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
        // The rename did not happen, so the file still has its old text and only the temporary has
        // to go.
        DeleteFile(temp);
        WriteFailed(fileName_);
    }
    // The rename itself reaches the disk with its folder.
    std::string folder = Utf8Of(ExtractFileDir(fileName_));
    for (char& c : folder)
        if (c == '\\') c = '/';
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new text is already in place at this point, so a folder that cannot be opened or synced
    // does not make the save fail.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

void IniSaveText(const AnsiString& FileName, const TStrings* Lines) {
    // The lock only puts this save in order with others. The present text is not loaded, so Lines
    // replaces whatever an earlier saver wrote.
    TIniFileLock lock(FileName);
    lock.Save(Lines);
}

// ---- TCustomIniFile ---------------------------------------------------------------------

bool TCustomIniFile::SectionExists(const AnsiString& Section) const {
    // Judged by the names ReadSection lists, so a header with nothing under it counts as no
    // section.
    TStringList s;
    ReadSection(Section, &s);
    return s.Count() > 0;
}

bool TCustomIniFile::ValueExists(const AnsiString& Section, const AnsiString& Ident) const {
    // Looks among the names, not the values, so a key with an empty value does exist.
    TStringList s;
    ReadSection(Section, &s);
    return s.IndexOf(Ident) > -1;
}

Integer TCustomIniFile::ReadInteger(const AnsiString& Section, const AnsiString& Ident,
                                    Integer Default) const {
    AnsiString s = ReadString(Section, Ident, AnsiString());
    // Turns "0x1F" into "$1F", the Pascal form of a hexadecimal number. The length test leaves a
    // bare "0x" as it is.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'X' || s[1] == 'x')) s = "$" + s.substr(2);
    return StrToIntDef(s, Default);
}

void TCustomIniFile::WriteInteger(const AnsiString& Section, const AnsiString& Ident,
                                  Integer Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const AnsiString& Section, const AnsiString& Ident,
                              bool Default) const {
    // Default travels through ReadInteger as 1 or 0 and comes back when the text is not a number,
    // as with "yes". Any number other than 0 gives true.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

// ---- TIniFile -------------------------------------------------------------------------
//
// Each call reads the file; a write changes the one line concerned and writes the whole
// file back, keeping comments and the order of everything else.

namespace {

// The file as raw lines, parsed anew at each search, so that lines nobody changes go back to the
// file exactly as they were. The positions its methods answer are indexes into lines and hold only
// until a line is inserted or erased.
struct IniLines {
    std::vector<AnsiString> lines;

    // "[name]" (blanks around allowed; a missing ']' ends the name at the line's end).
    static bool Header(const AnsiString& line, AnsiString& name) {
        AnsiString t = Trim(line);
        if (t.empty() || t[0] != '[') return false;
        size_t e = t.find(']');
        // The count e - 1 leaves out both brackets: in "[ab]" the ']' is at 3, so two characters
        // are taken. Text after the ']' is ignored, so "[ Main ] x" gives "Main".
        name = Trim(t.substr(1, e == AnsiString::npos ? AnsiString::npos : e - 1));
        return true;
    }
    // "name = value": both trimmed, one pair of matching quotes around the value dropped.
    static bool Key(const AnsiString& line, AnsiString& name, AnsiString* value) {
        AnsiString t = TrimLeft(line);
        if (t.empty() || t[0] == ';' || t[0] == '[') return false;
        // The first '=' divides the line, so "a=b=c" has the name "a" and the value "b=c". A line
        // without one is not a key.
        size_t eq = t.find('=');
        if (eq == AnsiString::npos) return false;
        name = Trim(t.substr(0, eq));
        if (value) {
            AnsiString v = Trim(t.substr(eq + 1));
            if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
                v = v.substr(1, v.size() - 2);
            *value = v;
        }
        return true;
    }

    // The header line of the first section named so, or -1.
    Integer FindSection(const AnsiString& section) const {
        // When a section name occurs twice, only the first is found, so reads and changes both
        // work on that one.
        AnsiString name;
        for (size_t i = 0; i < lines.size(); ++i)
            if (Header(lines[i], name) && AnsiSameText(name, section)) return Integer(i);
        return -1;
    }
    // One past the last line of the section starting at header.
    Integer SectionEnd(Integer header) const {
        // For a header with no lines under it this is header + 1, and for the last section it is
        // the number of lines.
        AnsiString name;
        size_t i = size_t(header) + 1;
        while (i < lines.size() && !Header(lines[i], name)) ++i;
        return Integer(i);
    }
    // Each key line passed on the way overwrites value, so value means something only when the
    // result is not -1.
    Integer FindKey(Integer header, const AnsiString& ident, AnsiString* value) const {
        AnsiString name;
        Integer end = SectionEnd(header);
        for (Integer i = header + 1; i < end; ++i)
            if (Key(lines[size_t(i)], name, value) && AnsiSameText(name, ident)) return i;
        return -1;
    }
};

IniLines LinesOf(const TStringList& list) {
    IniLines ini;
    ini.lines.reserve(size_t(list.Count()));
    for (Integer i = 0; i < list.Count(); ++i) ini.lines.push_back(list[i]);
    return ini;
}

IniLines ReadIni(const AnsiString& fileName) {
    TStringList list;
    // The answer is not needed: a missing file leaves the list empty, and every search in it then
    // finds nothing.
    IniLoadText(fileName, &list);
    return LinesOf(list);
}

// A read-modify-write of the file under its lock; change answers whether to save.
template <class F>
void ChangeIni(const AnsiString& fileName, F&& change) {
    // The lock is held from before the load until after the save, so no other saver can slip in
    // between and have its change lost. It also means that change must not save this same file
    // itself, as that would wait for the lock held here.
    TIniFileLock lock(fileName);
    TStringList list;
    lock.Load(&list);
    IniLines ini = LinesOf(list);
    if (!change(ini)) return;
    list.Clear();
    for (const AnsiString& l : ini.lines) list.Add(l);
    lock.Save(&list);
}

}  // namespace

AnsiString TIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                const AnsiString& Default) const {
    IniLines ini = ReadIni(FileName());
    Integer h = ini.FindSection(Section);
    AnsiString value;
    // A key that is present with an empty value answers the empty text, not Default.
    if (h >= 0 && ini.FindKey(h, Ident, &value) >= 0) return value;
    return Default;
}

void TIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                           const AnsiString& Value) {
    ChangeIni(FileName(), [&](IniLines& ini) {
        // The whole line is replaced, so an indent, blanks around the '=' or quotes in the old
        // line are not kept.
        AnsiString line = Ident + "=" + Value;
        Integer h = ini.FindSection(Section);
        if (h < 0) {
            ini.lines.push_back("[" + Section + "]");
            ini.lines.push_back(line);
        } else if (Integer k = ini.FindKey(h, Ident, nullptr); k >= 0) {
            ini.lines[size_t(k)] = line;
        } else {
            // After the section's last non-blank line, so the blank line before the next
            // section stays where it is.
            Integer at = ini.SectionEnd(h);
            while (at > h + 1 && Trim(ini.lines[size_t(at - 1)]).empty()) --at;
            // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, at
            // goes from 3 back to 2 and the new line lands before the blank one. The bound h + 1
            // keeps it below its own header when the section has only blank lines.
            ini.lines.insert(ini.lines.begin() + at, line);
        }
        return true;
    });
}

void TIniFile::ReadSection(const AnsiString& Section, TStrings* Strings) const {
    // The file is read before Strings is touched, so a failed read leaves the caller's list as it
    // was.
    IniLines ini = ReadIni(FileName());
    Strings->BeginUpdate();
    // Ends the update on every way out, also when an exception passes.
    TScopeExit endUpdate([Strings] { Strings->EndUpdate(); });
    Strings->Clear();
    Integer h = ini.FindSection(Section);
    if (h >= 0) {
        AnsiString name;
        Integer end = ini.SectionEnd(h);
        for (Integer i = h + 1; i < end; ++i)
            if (IniLines::Key(ini.lines[size_t(i)], name, nullptr)) Strings->Add(name);
    }
}

void TIniFile::ReadSections(TStrings* Strings) const {
    IniLines ini = ReadIni(FileName());
    Strings->BeginUpdate();
    TScopeExit endUpdate([Strings] { Strings->EndUpdate(); });
    Strings->Clear();
    AnsiString name;
    std::vector<AnsiString> seen;
    for (const AnsiString& l : ini.lines) {
        if (!IniLines::Header(l, name)) continue;
        bool dup = false;
        // Names are compared as in FindSection, without regard to case, so a name is listed once,
        // spelled as in the section that a read would find.
        for (const AnsiString& s : seen) dup = dup || AnsiSameText(s, name);
        if (dup) continue;
        seen.push_back(name);
        Strings->Add(name);
    }
}

void TIniFile::ReadSectionValues(const AnsiString& Section, TStrings* Strings) const {
    IniLines ini = ReadIni(FileName());
    Strings->BeginUpdate();
    TScopeExit endUpdate([Strings] { Strings->EndUpdate(); });
    Strings->Clear();
    Integer h = ini.FindSection(Section);
    if (h >= 0) {
        // Values come through Key, so the line a = "x" is listed as a=x, without blanks or quotes.
        AnsiString name, value;
        Integer end = ini.SectionEnd(h);
        for (Integer i = h + 1; i < end; ++i)
            if (IniLines::Key(ini.lines[size_t(i)], name, &value)) Strings->Add(name + "=" + value);
    }
}

void TIniFile::EraseSection(const AnsiString& Section) {
    // A look without the lock comes first, because taking the lock would create a missing file.
    // The search is repeated under the lock, since the file may have changed in between.
    if (ReadIni(FileName()).FindSection(Section) < 0) return;
    ChangeIni(FileName(), [&](IniLines& ini) {
        Integer h = ini.FindSection(Section);
        if (h < 0) return false;
        // Takes the header and everything up to the next header, comments and blank lines
        // included.
        ini.lines.erase(ini.lines.begin() + h, ini.lines.begin() + ini.SectionEnd(h));
        return true;
    });
}

void TIniFile::DeleteKey(const AnsiString& Section, const AnsiString& Ident) {
    IniLines found = ReadIni(FileName());
    Integer at = found.FindSection(Section);
    if (at < 0 || found.FindKey(at, Ident, nullptr) < 0) return;
    ChangeIni(FileName(), [&](IniLines& ini) {
        Integer h = ini.FindSection(Section);
        if (h < 0) return false;
        Integer k = ini.FindKey(h, Ident, nullptr);
        if (k < 0) return false;
        // The positions found before the lock are not used here, as they belong to an earlier
        // reading of the file.
        ini.lines.erase(ini.lines.begin() + k);
        return true;
    });
}

// ---- TMemIniFile ----------------------------------------------------------------------

TMemIniFile::TMemIniFile(const AnsiString& FileName)
    : TCustomIniFile(FileName), sections_(new TStringList) {
    LoadValues();
}

TMemIniFile::~TMemIniFile() {
    // Frees the sections without saving them; changes not yet written by UpdateFile are lost.
    Clear();
}

void TMemIniFile::Clear() {
    // The section lists are deleted by hand, and before the names are cleared, since the pointers
    // to them are kept only there. Pointers obtained from SectionOf or AddSection are invalid
    // afterwards.
    for (Integer i = 0; i < sections_->Count(); ++i) delete sections_->Objects(i);
    sections_->Clear();
}

void TMemIniFile::LoadValues() {
    TStringList list;
    // Replaces everything in memory, unsaved changes included. An empty file name or a missing
    // file gives no sections, while a file that cannot be read raises before the old sections are
    // dropped.
    if (!FileName().empty() && IniLoadText(FileName(), &list))
        SetStrings(&list);
    else
        Clear();
}

TStrings* TMemIniFile::AddSection(const AnsiString& Section) {
    auto* result = new TStringList;
    // A new section takes over the present case setting, so that names in it are compared in the
    // same way as section names.
    result->SetCaseSensitive(sections_->CaseSensitive());
    sections_->AddObject(Section, result);
    return result;
}

TStrings* TMemIniFile::SectionOf(const AnsiString& Section) const {
    Integer i = sections_->IndexOf(Section);
    // The cast relies on AddSection being the place where objects enter sections_, and it stores a
    // TStringList each time.
    return i >= 0 ? static_cast<TStrings*>(sections_->Objects(i)) : nullptr;
}

void TMemIniFile::SetStrings(const TStrings* List) {
    Clear();
    TStrings* strings = nullptr;
    for (Integer i = 0; i < List->Count(); ++i) {
        // Blank lines and comments are dropped here, so they do not come back when the file is
        // saved.
        AnsiString s = Trim(List->Strings(i));
        if (s.empty() || s[0] == ';') continue;
        // The ']' must end the line here, unlike in IniLines::Header. Lines before the first
        // header belong to no section and are passed over.
        if (s[0] == '[' && s.back() == ']') {
            strings = AddSection(Trim(s.substr(1, s.size() - 2)));
        } else if (strings) {
            size_t j = s.find('=');
            if (j != AnsiString::npos)
                strings->Add(Trim(s.substr(0, j)) + "=" + Trim(s.substr(j + 1)));
            else
                strings->Add(s);
        }
    }
}

void TMemIniFile::GetStrings(TStrings* List) const {
    // Adds to List without clearing it. The blank line after each section is skipped by
    // SetStrings, so the text can be read back.
    List->BeginUpdate();
    TScopeExit endUpdate([List] { List->EndUpdate(); });
    for (Integer i = 0; i < sections_->Count(); ++i) {
        List->Add("[" + sections_->Strings(i) + "]");
        auto* strings = static_cast<TStrings*>(sections_->Objects(i));
        for (Integer j = 0; j < strings->Count(); ++j) List->Add(strings->Strings(j));
        List->Add(AnsiString());
    }
}

void TMemIniFile::Rename(const AnsiString& FileName, bool Reload) {
    SetFileName(FileName);
    // Without Reload the sections stay in memory, and the next UpdateFile writes them under the
    // new name.
    if (Reload) LoadValues();
}

bool TMemIniFile::CaseSensitive() const {
    return sections_->CaseSensitive();
}

void TMemIniFile::SetCaseSensitive(bool Value) {
    if (Value == sections_->CaseSensitive()) return;
    // The list of sections and each section's own list must keep the same setting, so both are
    // changed together.
    sections_->SetCaseSensitive(Value);
    for (Integer i = 0; i < sections_->Count(); ++i)
        static_cast<TStringList*>(sections_->Objects(i))->SetCaseSensitive(Value);
}

AnsiString TMemIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                   const AnsiString& Default) const {
    if (TStrings* strings = SectionOf(Section)) {
        Integer i = strings->IndexOfName(Ident);
        if (i >= 0) return strings->ValueFromIndex(i);
    }
    return Default;
}

void TMemIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident,
                              const AnsiString& Value) {
    TStrings* strings = SectionOf(Section);
    if (!strings) strings = AddSection(Section);
    AnsiString s = Ident + "=" + Value;
    Integer i = strings->IndexOfName(Ident);
    if (i >= 0)
        strings->SetStrings(i, s);
    else
        strings->Add(s);
}

void TMemIniFile::ReadSection(const AnsiString& Section, TStrings* Strings) const {
    Strings->BeginUpdate();
    TScopeExit endUpdate([Strings] { Strings->EndUpdate(); });
    Strings->Clear();
    if (TStrings* strings = SectionOf(Section))
        for (Integer i = 0; i < strings->Count(); ++i) Strings->Add(strings->Names(i));
}

void TMemIniFile::ReadSections(TStrings* Strings) const {
    Strings->BeginUpdate();
    TScopeExit endUpdate([Strings] { Strings->EndUpdate(); });
    Strings->Clear();
    for (Integer i = 0; i < sections_->Count(); ++i) Strings->Add(sections_->Strings(i));
}

void TMemIniFile::ReadSectionValues(const AnsiString& Section, TStrings* Strings) const {
    Strings->BeginUpdate();
    TScopeExit endUpdate([Strings] { Strings->EndUpdate(); });
    Strings->Clear();
    // The entries are stored as "name=value" already, so they are copied as they are.
    if (TStrings* strings = SectionOf(Section)) Strings->AddStrings(strings);
}

void TMemIniFile::EraseSection(const AnsiString& Section) {
    Integer i = sections_->IndexOf(Section);
    if (i < 0) return;
    // Deleted before its entry, because the entry holds the only pointer to the list.
    delete sections_->Objects(i);
    sections_->Delete(i);
}

void TMemIniFile::DeleteKey(const AnsiString& Section, const AnsiString& Ident) {
    if (TStrings* strings = SectionOf(Section)) {
        Integer j = strings->IndexOfName(Ident);
        // The section stays even when this was its last key, and UpdateFile still writes its
        // header.
        if (j >= 0) strings->Delete(j);
    }
}

void TMemIniFile::UpdateFile() {
    TStringList list;
    // The new text comes from memory alone: the file is not read again, so what others saved since
    // the last load is replaced.
    GetStrings(&list);
    IniSaveText(FileName(), &list);
}
