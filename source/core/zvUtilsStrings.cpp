/*
 * Binds ini text to a file and lets callers work on parts of another string list without copying
 * it. The ini list marks itself modified when written to and saves itself on destruction, with
 * file errors turned into a flag. Both views turn a view index into a source index and pass the
 * call on, one by adding an offset, the other through a map of matching line numbers. That map is
 * a snapshot: edits made through the view adjust it, while changes made directly to the source
 * need UpdateMap.
 */
#include "core/zvUtilsStrings.h"

#include "core/zvSysText.h"
#include "core/zvUtils.h"
#include "platform/classes/IniFiles.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/StrBasics.h"

// ---- TIniStrings ------------------------------------------------------------------------

TIniStrings::TIniStrings(const AnsiString& FileName) {
    if (!FileName.empty()) LoadFromFile(FileName);
}

TIniStrings::~TIniStrings() {
    // SaveToFile swallows std::exception, so a failed save does not throw out of the destructor;
    // the changes are then lost with the list.
    if (modified_) Flush();
}

void TIniStrings::LoadFromFile(const AnsiString& Name) {
    Clear();
    fileName_ = Name;
    modified_ = false;
    fileOk_ = false;
    // Forgetting the earlier failure first means a successful reload makes the file writable
    // again.
    unread_.clear();
    try {
        fileOk_ = IniLoadText(Name, this);
    } catch (const std::exception&) {
        // Drops whatever was loaded before the error and remembers the name, which makes
        // SaveToFile refuse this file.
        Clear();
        unread_ = Name;
    }
}

void TIniStrings::SaveToFile(const AnsiString& Name) const {
    // Cleared before the early return, so a refused save reports failure just as a failed write
    // does. modified_ is reset only after IniSaveText returns, so a later Flush or the destructor
    // tries again.
    fileOk_ = false;
    fileName_ = Name;
    if (Name.empty() || Name == unread_) return;
    try {
        IniSaveText(Name, this);
        modified_ = false;
        fileOk_ = true;
    } catch (const std::exception&) {
    }
}

Integer TIniStrings::FindSection(const AnsiString& Section) const {
    return IniFindSection(this, Section);
}

AnsiString TIniStrings::Read(const AnsiString& Section, const AnsiString& Key,
                             const AnsiString& Default) const {
    return IniRead(this, Section, Key, Default, Flags);
}

TStrings* TIniStrings::ReadText(const AnsiString& Section, TStrings* Dest) const {
    return IniReadText(this, Section, Dest, Flags);
}

void TIniStrings::Write(const AnsiString& Section, const AnsiString& Key, const AnsiString& Value) {
    modified_ = true;
    IniWrite(this, Section, Key, Value, Flags);
}

void TIniStrings::WriteText(const AnsiString& Section, const TStrings* Lines) {
    modified_ = true;
    IniWriteText(this, Section, Lines, Flags);
}

Integer TIniStrings::RenameSection(const AnsiString& OldName, const AnsiString& NewName) {
    modified_ = true;
    if (NewName.empty()) return IniRemoveSection(this, OldName, Flags);
    return IniRenameSection(this, OldName, NewName, Flags);
}

// Call it repeatedly with the same Index to walk the sections. With the lines [a], x=1, [b], a
// call at 0 gives section a with x=1 and leaves Index at 2, where the next call finds [b]. Lines
// before the first header are skipped.
void TIniStrings::ReadNextSection(Integer& Index, TStrings* Lines, AnsiString& Section) const {
    Lines->Clear();
    Section.clear();
    Integer n = Count();
    if (Index < 0) Index = 0;
    while (Index < n && Section.empty()) Section = IniStr2Section(Get(Index++), 0);
    if (Section.empty()) return;
    while (Index < n) {
        AnsiString line = Get(Index);
        if (!IniStr2Section(line, Flags).empty()) break;
        Lines->Add(line);
        ++Index;
    }
}

// ---- TRangeStrings ----------------------------------------------------------------------

TRangeStrings::TRangeStrings(TStrings* ASource, bool AOwnsSource)
    : Source(ASource), OwnsSource(AOwnsSource) {}

TRangeStrings::~TRangeStrings() {
    if (OwnsSource) delete Source;
}

AnsiString TRangeStrings::Get(Integer Index) const {
    return Source->Get(GetSourceIndex(Index));
}

Integer TRangeStrings::GetCount() const {
    if (!Source) return 0;
    // With 10 source lines and Start 7, 3 lines remain: Limit 5 leaves 3, Limit 2 gives 2 and
    // Limit 0 gives none. A Start past the end gives 0 instead of a negative count.
    Integer n = std::max(0, Source->Count() - Start);
    if (Limit >= 0 && Limit < n) n = Limit;
    return n;
}

TObject* TRangeStrings::GetObject(Integer Index) const {
    return Source->GetObject(GetSourceIndex(Index));
}

void TRangeStrings::Put(Integer Index, const AnsiString& S) {
    Source->Put(GetSourceIndex(Index), S);
}

void TRangeStrings::PutObject(Integer Index, TObject* AObject) {
    Source->PutObject(GetSourceIndex(Index), AObject);
}

void TRangeStrings::Clear() {
    Source->Clear();
}

void TRangeStrings::Delete(Integer Index) {
    Source->Delete(GetSourceIndex(Index));
}

void TRangeStrings::Insert(Integer Index, const AnsiString& S) {
    Source->Insert(GetSourceIndex(Index), S);
}

void TRangeStrings::SetUpdateState(bool Updating) {
    // Passes the update bracket on to Source, because the changes are made there.
    if (!Source) return;
    if (Updating)
        Source->BeginUpdate();
    else
        Source->EndUpdate();
}

// ---- TMapStrings ------------------------------------------------------------------------

namespace {
// The map stores line numbers in the pointer slots of a TList; they are never dereferenced. Going
// through NativeInt matches the pointer width in both directions.
Integer MapAt(const TList* map, Integer i) {
    return Integer(reinterpret_cast<NativeInt>(map->Get(i)));
}
void MapPut(TList* map, Integer i, Integer v) {
    map->Put(i, reinterpret_cast<Pointer>(NativeInt(v)));
}
}  // namespace

TMapStrings::~TMapStrings() {
    FreeMap();
}

void TMapStrings::FreeMap() {
    delete map_;
    map_ = nullptr;
}

void TMapStrings::SetSource(TStrings* Lines) {
    source_ = Lines;
    UpdateMap();
}

void TMapStrings::SetSearchText(const AnsiString& Text) {
    // Setting the same text again does not rebuild the map. After changing Kind, SearchKind,
    // OnGetString or the source lines, call UpdateMap directly.
    if (Text == searchText_) return;
    searchText_ = Text;
    UpdateMap();
}

// Used both for matching and by Get, so the view shows the text that was searched, while Put
// replaces the whole source line.
AnsiString TMapStrings::TextOf(Integer SourceIndex) const {
    if (OnGetString) return OnGetString(source_, SourceIndex);
    return StrKindPart(source_->Get(SourceIndex), Kind);
}

void TMapStrings::UpdateMap() {
    FreeMap();
    // A null map means all lines are shown; an empty map means nothing matched.
    if (searchText_.empty() || !source_) return;
    map_ = new TList();
    // Key and text are both upper-cased, which makes the plain comparisons below ignore case.
    AnsiString key = AnsiUpperCase(searchText_);
    for (Integer i = 0, n = source_->Count(); i < n; ++i) {
        AnsiString text = AnsiUpperCase(TextOf(i));
        bool match;
        switch (SearchKind) {
            case skStarting:
                // A text shorter than the key compares as unequal, so no length test is needed.
                match = text.compare(0, key.size(), key) == 0;
                break;
            case skMatchesMask:
                match = Like(text, key, loNoCase);
                break;
            default:
                match = text.find(key) != AnsiString::npos;
                break;
        }
        // The scan runs upwards, so the map is in ascending order; Insert relies on this for its
        // place after the last shown line.
        if (match) map_->Add(reinterpret_cast<Pointer>(NativeInt(i)));
    }
}

Integer TMapStrings::GetSourceIndex(Integer Index) const {
    // Negative indexes pass through unmapped, so that InSource can reject them when CheckRange is
    // set.
    if (Index >= 0 && map_) return MapAt(map_, Index);
    return Index;
}

bool TMapStrings::InSource(Integer SourceIndex) const {
    return source_ && SourceIndex >= 0 && SourceIndex < source_->Count();
}

AnsiString TMapStrings::Get(Integer Index) const {
    Integer s = GetSourceIndex(Index);
    if (CheckRange && !InSource(s)) return AnsiString();
    return TextOf(s);
}

Integer TMapStrings::GetCount() const {
    if (map_) return map_->Count();
    return source_ ? source_->Count() : 0;
}

TObject* TMapStrings::GetObject(Integer Index) const {
    Integer s = GetSourceIndex(Index);
    if (CheckRange && !InSource(s)) return nullptr;
    return source_->GetObject(s);
}

void TMapStrings::Put(Integer Index, const AnsiString& S) {
    Integer s = GetSourceIndex(Index);
    if (CheckRange && !InSource(s)) return;
    // The map is not rebuilt, so an edited line stays in view even if it no longer matches.
    source_->Put(s, S);
}

void TMapStrings::PutObject(Integer Index, TObject* AObject) {
    Integer s = GetSourceIndex(Index);
    if (CheckRange && !InSource(s)) return;
    source_->PutObject(s, AObject);
}

void TMapStrings::Clear() {
    if (source_) source_->Clear();
    FreeMap();
}

void TMapStrings::Delete(Integer Index) {
    Integer s = GetSourceIndex(Index);
    if (!CheckRange || InSource(s)) source_->Delete(s);
    if (!map_) return;
    for (Integer i = map_->Count() - 1; i >= 0; --i) {
        Integer v = MapAt(map_, i);
        if (v == s)
            map_->Delete(i);
        else if (v > s)
            MapPut(map_, i, v - 1);
    }
}

void TMapStrings::Insert(Integer Index, const AnsiString& S) {
    if (!map_) {
        source_->Insert(Index, S);
        return;
    }
    // Before the view's line Index, or after its last line when Index is the count; the new
    // line is shown at Index, so that a line moved within the view stays in it.
    const Integer n = map_->Count();
    // Checked before Source is touched, so a bad index changes neither list.
    if (Index < 0 || Index > n) TList::Error(SListIndexError, Index);
    Integer s =
        Index < n ? MapAt(map_, Index) : (n > 0 ? MapAt(map_, n - 1) + 1 : source_->Count());
    source_->Insert(s, S);
    // The shift must come before the new entry is added, or that entry would be moved too. With
    // map 2, 5, 7, inserting at 1 gives s = 5, shifts to 2, 6, 8 and ends as 2, 5, 6, 8; inserting
    // at 3 gives s = 8 and 2, 5, 7, 8.
    for (Integer i = 0; i < n; ++i) {
        Integer v = MapAt(map_, i);
        if (v >= s) MapPut(map_, i, v + 1);
    }
    map_->Insert(Index, reinterpret_cast<Pointer>(NativeInt(s)));
}

void TMapStrings::SetUpdateState(bool Updating) {
    if (!source_) return;
    if (Updating)
        source_->BeginUpdate();
    else
        source_->EndUpdate();
}

// ---- TNexus ---------------------------------------------------------------------------

TNexus::TNexus(TCompFreeEvent AOnFree) : TComponent(nullptr), OnFree(std::move(AOnFree)) {}

void TNexus::Notification(TComponent* AComponent, TOperation Operation) {
    // The event runs before the base class handles the removal. The component is on its way out,
    // so a handler should drop its references and not keep the pointer.
    if (Operation == opRemove && OnFree) OnFree(this, AComponent);
    TComponent::Notification(AComponent, Operation);
}
