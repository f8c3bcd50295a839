// Statics: the SQL script, its section list, section runs, the macro resolver, prepared
// sections and the performance statistics.
#include <chrono>
#include <cstring>

#include "core/zvErr.h"
#include "core/zvSysStr.h"
#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/classes/IniFiles.h"
#include "platform/os/FileSys.h"
#include "platform/os/Process.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"
#include "relation/StaticsEnum.h"
#include "relation/uSqlGen.h"

// The three tables are indexed by the same TSwapDataStatus value, so an entry added or moved in
// one must be added or moved in the others. This one gives the ident under which a kind's sections
// stand in the script.
const char* const SwapDataIdents[SwapDataCount] = {"PumpData",   "InsertData",  "ModifyData",
                                                   "DeleteData", "RefreshData", "GroupData",
                                                   "SelectData", "RepumpData",  "MapData"};
const TUpdateStatus Swap2UpdateStatus[SwapDataCount] = {usUnmodified, usInserted,   usModified,
                                                        usDeleted,    usUnmodified, usUnmodified,
                                                        usUnmodified, usUnmodified, usUnmodified};
// GetSQL and CheckAutoSql read this table only for swInsertData to swRefreshData. The AUTO_SQL
// macro reads it for whatever status is running, so the entries after RefreshData need a valid
// kind too.
const Byte Swap2SqlKind[SwapDataCount] = {skSelect,  skInsert,  skUpdate,  skDelete, skRefresh,
                                          skRefresh, skRefresh, skRefresh, skRefresh};

// Nonzero switches the timing on. Bit 2 also makes Statics_Done write the log, so 1 only collects
// while 2 or 3 collect and write.
Integer SSPerfFlag = 0;

namespace {

const char* const kCantPrepare = "Невозможно подготовить динамический запрос"_z;

// Annotation flag: a ":name" parameter is followed by its value as a comment.
constexpr Integer kAnnotateParams = 0x10000;
// PrepareSQL flag: keep the query manager (parameters become "?").
constexpr Integer kKeepManager = 0x20000;
constexpr char kTimeTail[] = "+0.000011563";

// The table is a local static, built at the first call, so its use does not depend on the order in
// which global objects are constructed.
std::vector<TSSPerf>& PerfTable() {
    static std::vector<TSSPerf> table;
    return table;
}

using TClock = std::chrono::steady_clock;
// A steady clock is not moved by changes of the system time. The result is cut to whole
// milliseconds, so a run of 0.9 ms adds 0.
Integer MsSince(TClock::time_point Start) {
    return Integer(
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count());
}

[[noreturn]] void CantPrepare() {
    throw Exception(kCantPrepare);
}

// The text must be longer than the prefix: "OLD_" alone is no prefixed name. So something is
// always left of the name after the caller cuts the prefix off.
bool StartsWithText(const AnsiString& S, const char* Prefix) {
    size_t n = std::strlen(Prefix);
    return S.size() > n && TextEqual(S.substr(0, n), Prefix);
}

// Each quote inside the text is doubled, so O'Neil becomes 'O''Neil'.
AnsiString QuoteText(const AnsiString& S) {
    AnsiString r = "'";
    for (char c : S) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return r + "'";
}

// A parameter's value as an SQL literal: numbers as numbers, everything else quoted.
AnsiString ParamToSQL(const TParam* P) {
    const Variant v = P->Value();
    if (VarIsNull(v) || VarIsEmpty(v)) return "null";
    switch (VarType(v)) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return VarToStr(v);
        case varBoolean:
            return v.AsBoolean() ? "1" : "0";
        case varSingle:
        case varDouble:
        case varCurrency: {
            AnsiString t = VarToStr(v);
            // The text of a number may carry a decimal comma from the regional settings, and in
            // SQL a comma would split it in two: 1,5 becomes 1.5.
            for (char& c : t)
                if (c == ',') c = '.';
            return t;
        }
        case varDate:
            return QuoteText(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v.AsDateTime()));
        default:
            return QuoteText(VarToStr(v));
    }
}

// Bytes from 0xC0 up are accepted, which lets non-ASCII letters into a name. The Byte cast
// matters: where char is signed, these bytes are negative and the comparison would fail.
bool IsMacroNameChar(char c) {
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           c == '_' || Byte(c) >= 0xC0;
}

// Restores a flag or value when the scope ends.
template <class T>
struct TRestore {
    T& Ref;
    T Saved;
    // Saved takes the old value in the initializer list, before the body overwrites it. The
    // variable is held by reference and must outlive the guard; it is put back on an exception as
    // well.
    TRestore(T& R, T V) : Ref(R), Saved(R) { Ref = V; }
    ~TRestore() { Ref = Saved; }
};

}  // namespace

// ---- the section list -------------------------------------------------------------------

TSQLRec* TSQLList::AddRecord() {
    items_.push_back(std::make_unique<TSQLRec>());
    return items_.back().get();
}

// Pos counts the sections of this ident, while the result is a position in the whole list. With
// Insert, Pump, Insert in the list, an Insert at Pos 1 goes to list position 1, right after the
// first Insert. Pos 0 or less puts it before all idents; a Pos past the ident's last section
// appends to the list.
Integer TSQLList::InsRecord(const AnsiString& Ident, Integer Pos) {
    auto rec = std::make_unique<TSQLRec>();
    rec->Ident = Ident;
    if (Pos <= 0) {
        items_.insert(items_.begin(), std::move(rec));
        return 0;
    }
    Integer after = IdentIndex(Ident, Pos - 1);
    if (after < 0) {
        items_.push_back(std::move(rec));
        return Count() - 1;
    }
    items_.insert(items_.begin() + after + 1, std::move(rec));
    return after + 1;
}

// N counts only matching sections, since N-- is evaluated only after the ident has matched. In
// Pump, Insert, Insert the Insert number 1 is at list position 2. A negative N or too few matches
// give -1.
Integer TSQLList::IdentIndex(const AnsiString& Ident, Integer N) const {
    if (N < 0) return -1;
    for (Integer i = 0; i < Count(); ++i)
        if (TextEqual(items_[size_t(i)]->Ident, Ident) && N-- == 0) return i;
    return -1;
}

TSQLRec* TSQLList::IdentRec(const AnsiString& Ident, Integer N) const {
    Integer i = IdentIndex(Ident, N);
    return i < 0 ? nullptr : items_[size_t(i)].get();
}

Integer TSQLList::IdentCount(const AnsiString& Ident) const {
    Integer n = 0;
    for (const auto& r : items_)
        if (TextEqual(r->Ident, Ident)) ++n;
    return n;
}

// Pos is a list position that the caller starts at 0 and hands back unchanged; it is moved past
// the record returned. The record found becomes the current one, while running off the end leaves
// the current one as it was.
TSQLRec* TSQLList::NextRec(Integer& Pos, const AnsiString& Ident) {
    while (Pos >= 0 && Pos < Count()) {
        TSQLRec* r = items_[size_t(Pos++)].get();
        // The same text is the same ident without asking the locale.
        if (r->Ident == Ident || TextEqual(r->Ident, Ident)) {
            current_ = r;
            return r;
        }
    }
    return nullptr;
}

// ---- the script text ----------------------------------------------------------------------

TSQLList* TStaticSet::SQLList() {
    // The list is made empty at the first request and owned by the set. Asking for it does not
    // parse the script; LoadSQLScript does that.
    if (!SQLList_) SQLList_ = new TSQLList();
    return SQLList_;
}

void TStaticSet::DoneSQLList() {
    if (!SQLList_) return;
    // The records are unprepared before the list goes, because they hold the only handles by which
    // the query manager can release its prepared queries.
    for (Integer i = 0; i < SQLList_->Count(); ++i) UnPrepareRec(SQLList_->Items(i));
    delete SQLList_;
    SQLList_ = nullptr;
}

// Runs the pump sections for a result first, then expands the first MapData section. MapText comes
// back empty if there is no such section.
void TStaticSet::OpenFieldSource(AnsiString& MapText) {
    ProcessSQLIdent(swPumpData, nullptr, true);
    MapText = LookupSql(swMapData, 0);
}

void TStaticSet::SQLScriptChange(TObject*) {
    // SaveSQLScript sets the flag while it writes the text. Without it that write would parse the
    // list anew and drop its prepared handles.
    if (!SavingScript_) LoadSQLScript();
}

// At run time the text is rebuilt from the sections before it is handed out, so that changes made
// through SetInfo or SQLInsert show in it. At design time the text is returned as it was entered.
TStrings* TStaticSet::SQLScript() const {
    if (!ComponentState().Contains(csDesigning)) SaveSQLScript();
    return SQLScript_.get();
}

// Replaces the list by the sections parsed from the text. "[InsertData] $R 1 {insert ...}" gives
// one record with that ident, RowsToAffect 1 and OwnRows set. Several bodies may follow one ident,
// each becoming a section. Other text outside the braces is passed over, a body before the first
// ident is dropped, and so is a body whose closing brace is missing.
void TStaticSet::LoadSQLScript() {
    TSQLList* list = SQLList();
    for (Integer i = 0; i < list->Count(); ++i) UnPrepareRec(list->Items(i));
    list->Clear();
    const AnsiString text = SQLScript_->Text();
    enum { stOut, stIdent, stBody, stComment, stQuote } state = stOut;
    AnsiString ident;
    bool haveIdent = false;
    Integer count = RowsToAffect_;
    bool given = false;
    size_t start = 0, i = 0;
    const size_t n = text.size();
    char quote = 0;
    while (i < n) {
        const char c = text[i];
        switch (state) {
            case stOut:
                if (c == '[') {
                    state = stIdent;
                    start = i + 1;
                } else if (c == '{') {
                    state = stBody;
                    start = i + 1;
                } else if (c == '$' && i + 1 < n) {
                    const char letter = text[i + 1];
                    i += 2;
                    while (i < n && Byte(text[i]) < Byte('!')) ++i;
                    size_t w = i;
                    while (i < n && Byte(text[i]) >= Byte('!') && text[i] != '{') ++i;
                    // Only the letter R is acted on; the word after any other letter is read past.
                    // A count that is no number becomes -1, which switches the row check off in
                    // RunSectionText.
                    if (letter == 'R' || letter == 'r') {
                        Integer v = 0;
                        given = TryStrToInt(text.substr(w, i - w), v);
                        count = given ? v : -1;
                    }
                    continue;  // the character that ended the word is read again
                }
                break;
            case stIdent:
                if (c == ']') {
                    ident = text.substr(start, i - start);
                    haveIdent = true;
                    // A count holds only until the next ident, so each ident starts again with the
                    // default of the set.
                    count = RowsToAffect_;
                    given = false;
                    state = stOut;
                }
                break;
            case stBody:
                if (c == '/' && i + 1 < n && text[i + 1] == '*') {
                    state = stComment;
                    ++i;
                } else if (c == '\'' || c == '"') {
                    quote = c;
                    state = stQuote;
                } else if (c == '}') {
                    if (haveIdent) {
                        TSQLRec* rec = list->AddRecord();
                        rec->Ident = ident;
                        rec->Text = text.substr(start, i - start);
                        rec->RowsToAffect = count;
                        rec->OwnRows = given;
                    }
                    state = stOut;
                }
                break;
            case stComment:
                if (c == '*' && i + 1 < n && text[i + 1] == '/') {
                    state = stBody;
                    ++i;
                }
                break;
            case stQuote:
                // A doubled quote needs no case of its own: the first closes the string and the
                // second opens it again at once. In 'it''s }' the brace is still inside the string
                // and does not end the body.
                if (c == quote) state = stBody;
                break;
        }
        ++i;
    }
}

// Writes the sections grouped by ident, with the idents sorted. Within an ident the list order is
// kept, so the number by which a section is addressed is the same after the text is read back; the
// order between different idents is not kept.
void TStaticSet::SaveSQLScript() const {
    if (!SQLList_) return;
    std::vector<AnsiString> idents;
    for (Integer i = 0; i < SQLList_->Count(); ++i) {
        const AnsiString& id = SQLList_->Items(i)->Ident;
        bool known = false;
        for (const AnsiString& k : idents) known = known || TextEqual(k, id);
        if (!known) idents.push_back(id);
    }
    std::stable_sort(idents.begin(), idents.end(), [](const AnsiString& a, const AnsiString& b) {
        return AnsiCompareText(a, b) < 0;
    });
    AnsiString out;
    for (const AnsiString& id : idents) {
        out += "[" + id + "]";
        // A "$R" count holds for the bodies after it until the next ident; a section without
        // its own count after one with a count starts the ident again, so that reading the
        // text back does not give it the count before it.
        bool counted = false;
        for (Integer i = 0; i < SQLList_->Count(); ++i) {
            const TSQLRec* r = SQLList_->Items(i);
            if (!TextEqual(r->Ident, id)) continue;
            // With a count of 1 on {a} and none on {b}, the text is "[X]", "$R 1", "{a}", then
            // "[X]" again and "{b}".
            if (!r->OwnRows && counted) {
                out += "\r\n\r\n[" + id + "]";
                counted = false;
            }
            if (r->OwnRows) {
                out += "\r\n$R " + IntToStr(r->RowsToAffect);
                counted = true;
            }
            out += "\r\n{" + r->Text + "}";
        }
        out += "\r\n\r\n";
    }
    auto* self = const_cast<TStaticSet*>(this);
    TRestore<bool> saving(self->SavingScript_, true);
    SQLScript_->SetText(out);
}

// The new default reaches only the sections without a count of their own; those read with "$R n"
// keep theirs.
void TStaticSet::SetRowsToAffect(Integer Value) {
    RowsToAffect_ = Value;
    if (!SQLList_) return;
    for (Integer i = 0; i < SQLList_->Count(); ++i)
        if (!SQLList_->Items(i)->OwnRows) SQLList_->Items(i)->RowsToAffect = Value;
}

// ---- sections by kind -------------------------------------------------------------------

AnsiString TStaticSet::GetInfo(const AnsiString& Ident, Integer Index) {
    if (Index < 0) return AnsiString();
    TSQLRec* r = SQLList()->IdentRec(Ident, Index);
    return r ? r->Text : AnsiString();
}

// An empty text deletes the section and a new text replaces the old one. An Index past the last
// section appends just one: with one section present, Index 7 creates number 1, not number 7.
void TStaticSet::SetInfo(const AnsiString& Ident, Integer Index, const AnsiString& Text) {
    if (Index < 0) return;
    TSQLList* list = SQLList();
    Integer i = list->IdentIndex(Ident, Index);
    if (i >= 0) {
        TSQLRec* r = list->Items(i);
        // The prepared query and the kept expansion belong to the old text, so they go before the
        // text changes or the record is deleted.
        UnPrepareRec(r);
        if (Text.empty()) {
            // Delete frees the record, so the list must not keep it as the current one.
            if (list->Current() == r) list->SetCurrent(nullptr);
            list->Delete(i);
        } else {
            r->Text = Text;
        }
    } else if (!Text.empty()) {
        TSQLRec* r = list->AddRecord();
        r->Ident = Ident;
        r->Text = Text;
        r->RowsToAffect = RowsToAffect_;
    }
}

// A section in the list wins even if its text is empty. The generator is asked only for Index 0 of
// an insert, modify, delete or refresh, and only with sdoAutoSql set.
AnsiString TStaticSet::GetSQL(TSwapDataStatus Status, Integer Index) {
    if (SQLList()->IdentRec(SwapDataIdents[Status], Index))
        return GetInfo(SwapDataIdents[Status], Index);
    if (Index == 0 && Options_.Contains(sdoAutoSql) && SqlGen_ && Status >= swInsertData &&
        Status <= swRefreshData)
        return SqlGen_->GetSQL(TSQLKind(Swap2SqlKind[Status]));
    return AnsiString();
}

Integer TStaticSet::GetSQLCount(TSwapDataStatus Status) {
    return SQLList()->IdentCount(SwapDataIdents[Status]);
}

// Pos counts within the kind, but the result is the position in the whole list, as InsRecord
// returns it. SQLDelete returns the same sort of position, or -1 if there is no such section.
Integer TStaticSet::SQLInsert(TSwapDataStatus Status, Integer Pos, const AnsiString& Text) {
    TSQLList* list = SQLList();
    Integer i = list->InsRecord(SwapDataIdents[Status], Pos);
    list->Items(i)->Text = Text;
    list->Items(i)->RowsToAffect = RowsToAffect_;
    return i;
}

Integer TStaticSet::SQLDelete(TSwapDataStatus Status, Integer Index) {
    if (Index < 0) return -1;
    TSQLList* list = SQLList();
    Integer i = list->IdentIndex(SwapDataIdents[Status], Index);
    if (i < 0) return -1;
    UnPrepareRec(list->Items(i));
    if (list->Current() == list->Items(i)) list->SetCurrent(nullptr);
    list->Delete(i);
    return i;
}

// LookupSQLText calls GetSQLValue back for the macros it meets. The time is booked as parse time
// on the running section; with no section running, PerfAdd drops it.
AnsiString TStaticSet::ExpandText(const AnsiString& Text) {
    std::chrono::steady_clock::time_point t0 = TClock::now();
    AnsiString r = LookupSQLText(
        Text, MacroChar_, TGetSQLValueProc::Of<&TStaticSet::GetSQLValue>(this), MacroOptions_);
    if (SSPerfFlag) PerfAdd(RunRec_, MsSince(t0), 0, false);
    return r;
}

// Lets the records of one ExpandRun_ share an expansion: the first record expands the text and
// records its bindings, and later records only bind their values again. This holds only while the
// text cannot differ from record to record, which GetSQLValue reports through the recording's Pure
// flag.
AnsiString TStaticSet::ExpandSection(TSQLRec* Rec) {
    // Only the changes of an apply, through a manager (a bound macro answers "?"), and with
    // no OnGetSQLParameter, which is asked for every macro and may answer by the record.
    if (!ExpandRun_ || !QueryManager_ || OnGetSQLParameter || RunStatus_ < swInsertData ||
        RunStatus_ > swDeleteData)
        return ExpandText(Rec->Text);
    const bool cacheOld = SaveList_ && CachedUpdates_;
    // Everything that can alter the expansion without clearing Pure is compared here. A new
    // setting that GetSQLValue reads must be added to TExpandedSection and to this test, or a
    // stale text would be run.
    if (const TExpandedSection* e = Rec->Expanded.get())
        if (e->Run == ExpandRun_ && e->Status == RunStatus_ && e->Options == Options_ &&
            e->MacroOptions == MacroOptions_ && e->MacroChar == MacroChar_ &&
            e->CacheOld == cacheOld && e->Manager == QueryManager_ && e->Source == Rec->Text) {
            // The same text again; each binding reads this record's value as the macro did.
            for (const TPreparedParamRec& p : e->Binds) GetPreparedSQLValue(p);
            return e->Text;
        }
    // The old entry goes before the expansion starts, so an exception on the way leaves none
    // behind that no longer fits.
    Rec->Expanded.reset();
    TExpandRecording recording;
    AnsiString text;
    {
        // The inner block ends the recording before its result is used, and Recording_ never keeps
        // pointing at the local object after this method has left.
        TRestore<TExpandRecording*> recorded(Recording_, &recording);
        text = ExpandText(Rec->Text);
    }
    if (recording.Pure) {
        auto e = std::make_unique<TExpandedSection>();
        e->Source = Rec->Text;
        e->Text = text;
        e->Binds = std::move(recording.Binds);
        e->Run = ExpandRun_;
        e->Status = RunStatus_;
        e->Options = Options_;
        e->MacroOptions = MacroOptions_;
        e->MacroChar = MacroChar_;
        e->CacheOld = cacheOld;
        e->Manager = QueryManager_;
        Rec->Expanded = std::move(e);
    }
    return text;
}

AnsiString TStaticSet::LookupSql(TSwapDataStatus Status, Integer Index) {
    AnsiString text = GetInfo(SwapDataIdents[Status], Index);
    if (text.empty()) return text;
    // The resolver decides by RunStatus_ which sources a name may use, so the status must be set
    // for the expansion even though no section runs. An exception restores it as well.
    TRestore<TSwapDataStatus> st(RunStatus_, Status);
    return ExpandText(text);
}

// Collects the raw names after the macro character, repeated ones as often as they occur. With
// Strings null, a new list is made and the caller owns it.
TStrings* TStaticSet::ScanMacroParams(TSwapDataStatus Status, Integer Index, TStrings* Strings) {
    std::unique_ptr<TStringList> own;
    TStrings* out = Strings;
    if (!out) {
        own = std::make_unique<TStringList>();
        out = own.get();
    }
    const AnsiString text = GetSQL(Status, Index);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != MacroChar_) continue;
        size_t j = i + 1;
        while (j < text.size() && IsMacroNameChar(text[j])) ++j;
        if (j > i + 1) out->Add(text.substr(i + 1, j - i - 1));
        // The loop's own step then lands on the character that ended the name, so a macro that
        // follows directly is found too.
        i = j - 1;
    }
    // The pointer already stands in out, so ownership passes to the caller. Until here an
    // exception would have freed the list. If the caller gave a list, there is nothing to release.
    own.release();
    return out;
}

void TStaticSet::SetMacroses(const TStrings* Value) {
    if (!Value)
        Macroses_->Clear();
    else
        Macroses_->Assign(Value);
}

AnsiString TStaticSet::GetMacro(const AnsiString& Name) const {
    return Macroses_->Values(Name);
}

void TStaticSet::SetMacro(const AnsiString& Name, const AnsiString& Value) {
    if (Name.empty()) return;
    Integer i = Macroses_->IndexOfName(Name);
    if (i >= 0)
        Macroses_->SetStrings(i, Name + "=" + Value);
    else
        Macroses_->Add(Name + "=" + Value);
}

bool TStaticSet::CanProcessSection(TSwapDataStatus Status, Integer Index, AnsiString& Text,
                                   Pointer Buffer) {
    // The handler may change Text, and false keeps the section from being sent; ProcessSQLQuery
    // then returns -1.
    if (OnProcessSection) return OnProcessSection(this, Status, Index, Text, Buffer);
    return true;
}

// ---- running sections -------------------------------------------------------------------

void TStaticSet::ProcessSQLIdent(TSwapDataStatus Status, Pointer Buffer, bool NeedResult) {
    struct TFirstPumpReset {
        bool& Flag;
        // The flag is meant for this call only, so it is dropped on every way out, also when no
        // section ran or one of them threw.
        ~TFirstPumpReset() { Flag = false; }
    } firstPumpReset{FirstPumpOpen_};
    RowsDiffer_ = false;
    RunStatus_ = Status;
    RunIndex_ = 0;
    TSQLList* list = SQLList();
    Integer pos = 0, ran = 0;
    const AnsiString ident = SwapDataIdents[Status];
    while (TSQLRec* rec = list->NextRec(pos, ident)) {
        RunSection(rec, Buffer, NeedResult);
        ++ran;
        ++RunIndex_;
        TDataSet* source = GetQuerySource();
        // A pump goes on to its next section only while the query source has an AfterOpen handler;
        // without one the first result is the only one.
        if (Status == swPumpData && source && !source->AfterOpen) break;
    }
    // The generator gets the select only when exactly one pump section ran. A section run by its
    // prepared handle leaves LastExpanded_ empty, and then the generator keeps what it had.
    if (ran == 1 && Status == swPumpData && SqlGen_ && !LastExpanded_.empty())
        SqlGen_->SetSQL(skSelect, LastExpanded_);
    if (ran == 0) CheckAutoSql(Status, Buffer, NeedResult);
}

void TStaticSet::CheckAutoSql(TSwapDataStatus Status, Pointer Buffer, bool NeedResult) {
    if (!Options_.Contains(sdoAutoSql) || !SqlGen_ || Status < swInsertData ||
        Status > swRefreshData)
        return;
    // The generated statement runs through a spare record outside the list, so section counts and
    // numbers do not change. Handle and Params are cleared so that RunSectionText expands the text
    // and does not take the record for a prepared one.
    TSQLRec& spare = SQLList()->Spare();
    spare.Ident = SwapDataIdents[Status];
    spare.Text = SqlGen_->GetSQL(TSQLKind(Swap2SqlKind[Status]));
    spare.RowsToAffect = RowsToAffect_;
    spare.Handle = 0;
    spare.Params.reset();
    if (!spare.Text.empty()) RunSection(&spare, Buffer, NeedResult);
}

void TStaticSet::RunSection(TSQLRec* Rec, Pointer Buffer, bool NeedResult) {
    TRestore<TSQLRec*> running(RunRec_, Rec);
    LastExpanded_.clear();
    if (FirstPumpOpen_) {
        // The flag is dropped before the handler is called, so a section run from inside the
        // handler does not come this way again.
        FirstPumpOpen_ = false;
        TDataSet* source = GetQuerySource();
        if (RunStatus_ == swPumpData && source && SourceHookOwned_ && source->AfterOpen) {
            std::chrono::steady_clock::time_point t0 = TClock::now();
            // The handler is called from a copy, which stays valid even if AfterOpen is changed
            // during the call. The section's own query is not sent in this case.
            TDataSetNotifyEvent hook = source->AfterOpen;
            hook(source);
            if (SSPerfFlag) PerfAdd(Rec, 0, MsSince(t0), false);
            return;
        }
    }
    TQueryManager* qm = QueryManager_;
    const TUpdateStatus us = Swap2UpdateStatus[RunStatus_];
    // Manager, status and handle are taken once, so that EndExec closes exactly what BeginExec
    // opened even if the section is unprepared in between.
    const Integer handle = Rec->Handle;
    if (qm) {
        qm->ResetParams();
        qm->BeginExec(us, handle);
    }
    try {
        RunSectionText(Rec, Buffer, NeedResult);
    } catch (...) {
        // A second exception from EndExec is swallowed, so that the caller sees the one that
        // stopped the section.
        if (qm) try {
                qm->EndExec(us, handle);
            } catch (...) {
            }
        throw;
    }
    if (qm) qm->EndExec(us, handle);
}

void TStaticSet::RunSectionText(TSQLRec* Rec, Pointer Buffer, bool NeedResult) {
    AnsiString text;
    // With a record given, the macros and bindings read their values from it through the temporary
    // buffer. The buffer is closed on both paths, and before the query is sent.
    const bool temp = Buffer && DataList_;
    if (temp) InitTempBuffer(Buffer, {});
    try {
        if (Rec->Handle) {
            // A prepared section is sent as a zero character and its handle, for example "\0" and
            // "12", in place of SQL text. Its parameters are bound again in the order in which
            // Prepare recorded them.
            text = AnsiString(1, '\0') + IntToStr(Rec->Handle);
            if (Rec->Params)
                for (const TPreparedParamRec& p : *Rec->Params) GetPreparedSQLValue(p);
        } else {
            text = ExpandSection(Rec);
        }
    } catch (...) {
        if (temp) DoneTempBuffer({});
        throw;
    }
    if (temp) DoneTempBuffer({});
    LastExpanded_ = Rec->Handle ? AnsiString() : text;
    if (Trim(text).empty()) return;
    Integer n = ProcessSQLQuery(NeedResult, text, Rec->RowsToAffect >= 0, Buffer);
    // A negative RowsToAffect means that any number of rows will do. With 1 expected and 0
    // reported, the flag is set and the run goes on.
    if (!NeedResult && Rec->RowsToAffect >= 0 && n != Rec->RowsToAffect) RowsDiffer_ = true;
}

// Returns the number of rows affected, or -1 when it is not known: no manager or source, a section
// refused by the handler, or a manager that does not check rows.
Integer TStaticSet::ProcessSQLQuery(bool NeedResult, const AnsiString& Text, bool CheckRows,
                                    Pointer Buffer) {
    TQueryManager* qm = QueryManager_;
    if (!qm || !qm->GetSource()) return -1;
    AnsiString text = Text;
    if (!CanProcessSection(RunStatus_, RunIndex_, text, Buffer)) return -1;
    qm->SetCheckRowsAffected(CheckRows && !NeedResult);
    std::chrono::steady_clock::time_point t0 = TClock::now();
    if (OnSQLError)
        qm->ProcessQueryResult(NeedResult, text,
                               [this](Exception& E) { return SQLErrorHandler(E); });
    else
        qm->ProcessQuery(NeedResult, text);
    if (SSPerfFlag) PerfAdd(RunRec_, 0, MsSince(t0), true);
    return qm->CheckRowsAffected() ? qm->RowsAffected() : -1;
}

TQueryAction TStaticSet::SQLErrorHandler(Exception& E) {
    // Abort is the answer unless the handler chooses another action.
    TQueryAction action = qaAbort;
    if (OnSQLError) OnSQLError(this, &E, RunStatus_, RunIndex_, action);
    return action;
}

// ---- the macro resolver -----------------------------------------------------------------

AnsiString TStaticSet::BindParam(const TPersistent* Source, AnsiString Name, TNeedOld Old,
                                 Integer Count) {
    if (Old != neoNone) Name = "OLD_" + Name;
    if (Preparing_) {
        if (!RunRec_ || !RunRec_->Params)
            throw Exception("BindParam: no prepared section is running");
        RunRec_->Params->push_back({Name, Source, Smallint(Count), Old});
    }
    if (Recording_) Recording_->Binds.push_back({Name, Source, Smallint(Count), Old});
    if (QueryManager_) {
        // One "?" is returned even for Count 2, because the caller writes it twice: "between ? and
        // ?" needs the same value bound two times.
        for (Integer i = 0; i < Count; ++i) QueryManager_->NewParam(Source, Name);
        return "?";
    }
    AnsiString t = ":" + Name;
    if (AnnotFlags_ & kAnnotateParams) t += " /* " + DBObj2Info(Source, 0) + " */";
    return t;
}

// The record whose previous values an OLD_ name reads: the one a section runs for (shown
// in the temporary buffer, as its other names read it), else the active record.
Pointer TStaticSet::OldValueRecord() const {
    if (Pointer rec = TempRecord()) return rec;
    return ActiveBuffer() ? Header(ActiveBuffer())->Record : nullptr;
}

// Answers one macro. The sources are asked in this order: an OnGetSQLParameter handler that
// accepts, AUTO_SQL, a field, Macroses_, the standard parameters, and last the handler's default
// value. From the field on, an empty answer passes the name on to the next source.
AnsiString TStaticSet::GetSQLValue(const AnsiString& Name, TSQLParamType ParamType) {
    // A recorded expansion stays reusable only while every answer binds a field of the set.
    struct TPureAnswer {
        TExpandRecording* Recording;
        // The default is false and the destructor sees every way out, so a new kind of answer
        // stops the reuse unless it sets Pure itself.
        bool Pure = false;
        ~TPureAnswer() {
            if (Recording && !Pure) Recording->Pure = false;
        }
    } answer{Recording_};
    if (Name.empty()) return AnsiString();
    TParamInfo info;
    info.Name = Name;
    info.Index = RunIndex_;
    info.Status = RunStatus_;
    info.ParamType = ParamType;
    if (OnGetSQLParameter) {
        OnGetSQLParameter(this, &info);
        if (info.Accept == paAccept) {
            // A ready value cannot go into a prepared text: it would stay the same for every later
            // record.
            if (Preparing_) CantPrepare();
            return info.Value;
        }
    }
    if (SqlGen_ && TextEqual(Name, "AUTO_SQL")) {
        if (Preparing_) CantPrepare();
        return ExpandText(SqlGen_->GetSQL(TSQLKind(Swap2SqlKind[RunStatus_])));
    }

    AnsiString name = Name;
    TEqOp eq = eqNone;
    TNeedOld old = neoNone;
    // A field whose real name begins with the prefix wins over the prefix. The lambda sees the
    // name as already shortened, so EQ_OLD_ID is taken apart into eqEQ, an old value and ID.
    auto prefixed = [&](const char* Prefix) {
        return StartsWithText(name, Prefix) && !FindField(name);
    };
    if (!Options_.Contains(sdoNoOld)) {
        if (prefixed("EQ_")) {
            eq = eqEQ;
            name.erase(0, 3);
        } else if (prefixed("EQT_")) {
            eq = eqEQT;
            name.erase(0, 4);
        }
        if (prefixed("OLD_")) {
            // With cached updates and a save list, old values come from the saved copy of the
            // record. A section test stays with the record itself, whose modified status it asks
            // for.
            old = (SaveList_ && CachedUpdates_ && ParamType != sptSection) ? neoCache : neoOld;
            name.erase(0, 4);
        }
        // A prepared text must suit every record, so only plain parameters may stand in it. An EQ_
        // answer may turn into "is null", and the other kinds write a value or a condition into
        // the text.
        if (Preparing_ && (eq != eqNone || ParamType != sptParam)) CantPrepare();
    }
    const bool prefix = eq != eqNone || old != neoNone;

    AnsiString value;
    TField* field = nullptr;
    // A MAS_ name reads the master set's field. The set's own fields are not looked up in a pump,
    // so there a plain name goes on to the macros and the standard parameters.
    if (prefixed("MAS_") && MasterSource() && MasterSource()->DataSet())
        field = MasterSource()->DataSet()->FindField(name.substr(4));
    else if (RunStatus_ != swPumpData)
        field = FindField(name);
    if (field) {
        // The record the value is read from.
        Pointer rec = nullptr;
        if (field->DataSet() == this && old != neoNone) {
            rec = OldValueRecord();
            if (old == neoCache && rec)
                if (Pointer copy = SaveListCopy(rec)) rec = copy;
        }
        const bool temp = rec && DataList_;
        if (temp) InitTempBuffer(rec, {});
        try {
            bool null = false;
            switch (ParamType) {
                case sptSection: {
                    TSector* s = FieldSector(field);
                    Pointer r = rec ? rec : (field->DataSet() == this ? GetDataBuffer() : nullptr);
                    // A field without a sector always counts as changed. Otherwise the answer is
                    // "!" only if the record has the field's sector marked as modified.
                    value = (!s || (r && s->GetBufStatus(r, ssModified))) ? "!" : "";
                    break;
                }
                case sptSimple:
                    value = FieldToSQL(field, null);
                    break;
                case sptParam:
                    if (eq != eqNone && field->IsNull())
                        null = true;
                    else
                        value = BindParam(field, name, old, eq == eqEQT ? 2 : 1);
                    // A plain binding of the set's own field gives the same text for every record.
                    // An EQ_ answer does not, as it depends on whether the value is null.
                    answer.Pure = eq == eqNone && field->DataSet() == this;
                    break;
            }
            // EQ_NAME gives "= ?", or "is null" with no parameter bound if the field is null.
            // EQT_D gives "between ? and ?+0.000011563", with the value bound twice.
            if (eq != eqNone && ParamType != sptSection) {
                if (null)
                    value = "is null";
                else if (eq == eqEQ)
                    value = "= " + value;
                else
                    value = "between " + value + " and " + value + kTimeTail;
            }
        } catch (...) {
            if (temp) DoneTempBuffer({});
            throw;
        }
        if (temp) DoneTempBuffer({});
    }

    if (value.empty() && Macroses_->Count() > 0) {
        Integer i = Macroses_->IndexOfName(name);
        if (i >= 0) {
            AnsiString v = Macroses_->ValueFromIndex(i);
            if (ParamType == sptParam) {
                // The value is bound and not written into the text, so quotes around the whole of
                // it would become part of the data: 'abc' is bound as abc.
                if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0])
                    v = v.substr(1, v.size() - 2);
                // The "Macro_" name keeps this parameter apart from a standard parameter of the
                // same name. BindParam needs an object as its source, and a bare string from the
                // list is none.
                TParam* p = NeedParam("Macro_" + name, Variant(v), ftUnknown, ptUnknown);
                value = BindParam(p, "Macro_" + name, neoNone, 1);
            } else {
                value = v;
            }
        } else if (TextEqual(name, "_MultiID")) {
            // The active record's own ID: an integer literal or a bound value.
            if (TField* id = FindField("ID")) {
                bool null = false;
                // The result is a list of one, "(15)" or "(?)".
                value = "(" +
                        (ParamType == sptParam ? BindParam(id, "ID", neoNone, 1)
                                               : FieldToSQL(id, null)) +
                        ")";
            }
        }
    }

    // A name that had an EQ_ or OLD_ prefix does not get here, since its bare name could match a
    // parameter that has nothing to do with the field.
    if (value.empty() && !prefix)
        if (TParam* p = StdParams_->FindParam(name)) switch (ParamType) {
                case sptParam:
                    value = BindParam(p, name, neoNone, 1);
                    break;
                case sptSection:
                    value = p->IsNull() ? "" : "!";
                    break;
                case sptSimple:
                    value = ParamToSQL(p);
                    break;
            }

    if (value.empty() && info.Accept == paDefault) {
        if (Preparing_) CantPrepare();
        value = info.Value;
    }
    return value;
}

// ---- prepared sections ------------------------------------------------------------------

void TStaticSet::UnPrepareRec(TSQLRec* Rec) {
    if (!Rec) return;
    if (Rec->Handle && QueryManager_) QueryManager_->UnPrepareQuery(Rec->Handle);
    Rec->Handle = 0;
    Rec->Params.reset();
    Rec->Expanded.reset();
}

// Prepares the section with number Index, or all of the kind if Index is negative. The expansion
// runs with Preparing_ set, which makes BindParam record each parameter and the resolver refuse
// answers that hold for one record only.
void TStaticSet::Prepare(TSwapDataStatus Status, Integer Index) {
    TQueryManager* qm = QueryManager_;
    if (!qm || !qm->GetSource()) return;
    TRestore<bool> preparing(Preparing_, true);
    TRestore<TSwapDataStatus> st(RunStatus_, Status);
    TRestore<Integer> ix(RunIndex_, 0);
    TSQLList* list = SQLList();
    Integer pos = 0, n = 0;
    while (TSQLRec* rec = list->NextRec(pos, SwapDataIdents[Status])) {
        // Sections that are skipped are counted as well, so that k stays the number by which Index
        // and RunIndex_ address a section.
        const Integer k = n++;
        if (Index >= 0 && k != Index) continue;
        if (rec->Text.empty() || rec->Handle) continue;
        RunIndex_ = k;
        TRestore<TSQLRec*> running(RunRec_, rec);
        // The list must exist before the expansion, because BindParam adds to it and throws
        // without one.
        rec->Params = std::make_unique<TPreparedList>();
        try {
            qm->ResetParams();
            AnsiString text = ExpandText(rec->Text);
            rec->Handle = qm->PrepareQuery(text);
        } catch (...) {
            // A section that fails goes back to unprepared and can still run from its text.
            // Sections prepared earlier in the same call stay prepared.
            rec->Params.reset();
            rec->Handle = 0;
            throw;
        }
    }
}

void TStaticSet::UnPrepare(TSwapDataStatus Status, Integer Index) {
    TSQLList* list = SQLList();
    Integer pos = 0, n = 0;
    while (TSQLRec* rec = list->NextRec(pos, SwapDataIdents[Status])) {
        const Integer k = n++;
        if (Index < 0 || k == Index) UnPrepareRec(rec);
    }
}

// Repeats one recorded binding for the present record. The choice of the record for old values
// must match the one in GetSQLValue, or a prepared section would bind other values than its
// expanded text does.
void TStaticSet::GetPreparedSQLValue(const TPreparedParamRec& Param) {
    if (!QueryManager_) return;
    Pointer rec = nullptr;
    if (Param.OldMode != neoNone) {
        rec = OldValueRecord();
        if (Param.OldMode == neoCache && rec)
            if (Pointer copy = SaveListCopy(rec)) rec = copy;
    }
    const bool temp = rec && DataList_;
    if (temp) InitTempBuffer(rec, {});
    try {
        for (Integer i = 0; i < Param.Count; ++i) QueryManager_->NewParam(Param.Source, Param.Name);
    } catch (...) {
        if (temp) DoneTempBuffer({});
        throw;
    }
    if (temp) DoneTempBuffer({});
}

// The low byte of Flags is the section number. Flags 0x10002 expands the third section with values
// as comments and with ":name" parameters, because without kKeepManager the query manager is
// hidden for the call. Text comes back empty if there is no such section.
void TStaticSet::PrepareSQL(TSwapDataStatus Status, Integer Flags, AnsiString& Text) {
    AnnotFlags_ |= Flags & 0xF0000;
    TRestore<TSwapDataStatus> st(RunStatus_, Status);
    TRestore<Integer> ix(RunIndex_, Flags & 0xFF);
    TQueryManager* keep = QueryManager_;
    TRestore<TQueryManager*> qm(QueryManager_, (Flags & kKeepManager) ? keep : nullptr);
    TSQLRec* rec = SQLList()->IdentRec(SwapDataIdents[Status], Flags & 0xFF);
    TRestore<TSQLRec*> running(RunRec_, rec);
    Text = rec ? ExpandText(rec->Text) : AnsiString();
}

// ---- statistics ---------------------------------------------------------------------------

AnsiString TStaticSet::PerfKey(const TSQLRec* Rec) const {
    // The key is built from the inside out: the second InsertData section of DS on Form1 gives
    // "Form1.DS.{InsertData:1}". Owners further up go in front, and one without a name leaves just
    // a point.
    AnsiString key = Format("{%s:%d}", {Rec ? Rec->Ident : AnsiString(), RunIndex_});
    for (const TComponent* c = this; c; c = c->Owner()) key = c->Name() + "." + key;
    return key;
}

// Adds to the entry of the key, which is made at first use. Only a query that was sent counts as a
// hit; times for expansion or for the AfterOpen call are added without raising HitCount.
void TStaticSet::PerfAdd(const TSQLRec* Rec, Integer ParseMs, Integer RunMs, bool Hit) {
    if (!Rec) return;
    const AnsiString key = PerfKey(Rec);
    std::vector<TSSPerf>& table = PerfTable();
    TSSPerf* p = nullptr;
    for (TSSPerf& r : table)
        if (TextEqual(r.Ident, key)) {
            p = &r;
            break;
        }
    if (!p) {
        table.push_back(TSSPerf{key, 0, 0, 0});
        // The pointer is taken after push_back, which may move the entries.
        p = &table.back();
    }
    p->Parse += ParseMs;
    p->Run += RunMs;
    if (Hit) ++p->HitCount;
}

const std::vector<TSSPerf>& SSPerfRecords() {
    return PerfTable();
}

void SSPerfClear() {
    PerfTable().clear();
}

void SSPerfWriteLog(const AnsiString& FileName) {
    // Any failure is swallowed, so that writing statistics cannot disturb the caller, which may be
    // closing down.
    try {
        AnsiString block = Format("[Statics.Perf %s]", {DateTimeToStr(Now())}) + "\r\n" +
                           "Ident\tHitCount\tParse(ms)\tRun(ms)\r\n";
        for (const TSSPerf& r : PerfTable())
            block += Format("%s\t%d\t%d\t%d", {r.Ident, r.HitCount, r.Parse, r.Run}) + "\r\n";
        // Appended; a file that cannot be opened is skipped.
        const THandle h = CreateFile(FileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     false, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
        if (h == INVALID_HANDLE_VALUE) return;
        TScopeExit close([h] { CloseHandle(h); });
        // Origin 2 is the end of the file, so earlier blocks are kept; OPEN_ALWAYS creates the
        // file if there is none.
        if (FileSeek(h, 0, 2) < 0) return;
        FileWrite(h, block.data(), Integer(block.size()));
    } catch (...) {
    }
}

// ---- unit routines ----------------------------------------------------------------------

void LinkStaticSets(TComponent* Owner, TQueryManager* Manager) {
    if (!Owner) return;
    for (Integer i = 0; i < Owner->ComponentCount(); ++i)
        if (auto* ss = dynamic_cast<TStaticSet*>(Owner->Components(i)))
            ss->SetQueryManager(Manager);
}

void Statics_Init() {
    try {
        // If the setting cannot be read, the statistics stay off and the start goes on.
        SSPerfFlag = CompsIniFile()->ReadInteger("statics", "perf", 0);
    } catch (...) {
        SSPerfFlag = 0;
    }
    RegisterDSUtil(TSSUtil::Instance());
}

void Statics_Done() {
    UnRegisterDSUtil(TSSUtil::Instance());
    // The log reads the table, so it must be written before the table is cleared.
    if (SSPerfFlag & 2) SSPerfWriteLog(ExtractFilePath(ParamStr(0)) + "Zelvan.log");
    PerfTable().clear();
}
