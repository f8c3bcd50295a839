// zvUtils, special string lists: TIniStrings (an ini text bound to a file), TRangeStrings (a
// window onto a range of another list), TMapStrings (a filtered view of another list) and
// TNexus (relays free notifications to an event).
//
// The views do not copy: they read and write their Source at the source index. A
// TRangeStrings frees its Source only when it owns it; a TMapStrings never does. Index
// arguments must be valid unless CheckRange says otherwise; the platform lists' own index
// errors guard them. No unit state.
#pragma once

#include <functional>

#include "core/zvSysStr.h"
#include "platform/classes/Components.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Strings.h"

// Ini text kept in memory and bound to a file. Flags go to the ini routines (1: strict
// headers, 2: values only). Modified is set by the writing methods below only.
class TIniStrings : public TStringList {
public:
    ZV_CLASS(TIniStrings, TStringList)
    explicit TIniStrings(const AnsiString& FileName = AnsiString());
    ~TIniStrings() override;  // flushes when Modified

    Integer Flags = 0;

    // Errors are swallowed: FileOk tells whether the file was found (load) or written (save).
    // Files are read and saved as the platform's ini files share them between processes. A
    // file that exists but could not be read is not saved over by this list until a load
    // of it succeeds, so its text is not replaced by what was never read.
    void LoadFromFile(const AnsiString& Name) override;
    // Writes a file of this process beside Name and renames it over Name, so a failed save
    // leaves the old file.
    void SaveToFile(const AnsiString& Name) const override;
    void Flush() { SaveToFile(fileName_); }

    Integer FindSection(const AnsiString& Section) const;
    AnsiString Read(const AnsiString& Section, const AnsiString& Key,
                    const AnsiString& Default) const;
    TStrings* ReadText(const AnsiString& Section, TStrings* Dest) const;
    void Write(const AnsiString& Section, const AnsiString& Key, const AnsiString& Value);
    void WriteText(const AnsiString& Section, const TStrings* Lines);
    // Renames the section, or removes it when NewName is empty; its index or -1.
    Integer RenameSection(const AnsiString& OldName, const AnsiString& NewName);
    // The next section from line Index on: Section gets its name ('' when there is none) and
    // Lines its lines, untrimmed; Index is left on the header that ends it.
    void ReadNextSection(Integer& Index, TStrings* Lines, AnsiString& Section) const;

    const AnsiString& FileName() const { return fileName_; }
    bool Modified() const { return modified_; }
    void SetModified(bool Value) { modified_ = Value; }
    bool FileOk() const { return fileOk_; }

private:
    // Saving is const on the platform's lists but records where and how it went.
    mutable AnsiString fileName_;
    mutable bool modified_ = false;
    mutable bool fileOk_ = false;
    AnsiString unread_;  // the file whose last load failed
};

// At most Limit lines (-1: all) of Source from line Start on.
class TRangeStrings : public TStrings {
public:
    ZV_CLASS(TRangeStrings, TStrings)
    TRangeStrings(TStrings* Source, bool OwnsSource);
    ~TRangeStrings() override;

    TStrings* Source = nullptr;
    Integer Start = 0;
    Integer Limit = -1;
    bool OwnsSource = false;

    Integer GetSourceIndex(Integer Index) const { return Index + Start; }
    AnsiString Get(Integer Index) const override;
    Integer GetCount() const override;
    TObject* GetObject(Integer Index) const override;
    void Put(Integer Index, const AnsiString& S) override;
    void PutObject(Integer Index, TObject* AObject) override;
    void Clear() override;  // clears the whole of Source
    void Delete(Integer Index) override;
    void Insert(Integer Index, const AnsiString& S) override;

protected:
    void SetUpdateState(bool Updating) override;
};

enum TStringsSearchKind { skContaining, skStarting, skMatchesMask };
using TGetStringsEvent = std::function<AnsiString(TStrings* List, Integer Index)>;

// The lines of Source whose text (the Kind part, or OnGetString's answer) matches SearchText
// without case; all of Source while SearchText is empty. The map holds source indexes.
class TMapStrings : public TStrings {
public:
    ZV_CLASS(TMapStrings, TStrings)
    TMapStrings() = default;
    ~TMapStrings() override;

    TStrKind Kind = skStr;
    TStringsSearchKind SearchKind = skContaining;
    bool CheckRange = false;
    TGetStringsEvent OnGetString;

    TStrings* Source() const { return source_; }
    void SetSource(TStrings* Lines);
    const AnsiString& SearchText() const { return searchText_; }
    void SetSearchText(const AnsiString& Text);
    // The source indexes shown, or nil when all of Source is.
    const TList* Map() const { return map_; }
    virtual void UpdateMap();
    virtual Integer GetSourceIndex(Integer Index) const;

    AnsiString Get(Integer Index) const override;
    Integer GetCount() const override;
    TObject* GetObject(Integer Index) const override;
    void Put(Integer Index, const AnsiString& S) override;
    void PutObject(Integer Index, TObject* AObject) override;
    void Clear() override;
    void Delete(Integer Index) override;
    // Inserts into Source before the view's line Index (after its last line when Index is
    // the count); the new line is shown at Index.
    void Insert(Integer Index, const AnsiString& S) override;

protected:
    void SetUpdateState(bool Updating) override;

private:
    bool InSource(Integer SourceIndex) const;
    AnsiString TextOf(Integer SourceIndex) const;
    void FreeMap();

    TStrings* source_ = nullptr;
    AnsiString searchText_;
    TList* map_ = nullptr;
};

using TCompFreeEvent = std::function<void(TObject* Sender, TComponent* AComponent)>;

// A component without owner that calls OnFree for every component it is linked to (through
// FreeNotification) when that component goes.
class TNexus : public TComponent {
public:
    ZV_CLASS(TNexus, TComponent)
    explicit TNexus(TCompFreeEvent OnFree);

    TCompFreeEvent OnFree;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
};
