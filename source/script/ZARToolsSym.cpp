// TABLCompiler: symbols, constants and the value list, temporaries, the function tables,
// the standard procedures' signatures, type names and the order of a compile.
#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "script/ZARTools.h"

// ---- argument lists -----------------------------------------------------------------------

void TParamList::SetParam(Integer index, const TVariable& v) {
    // A negative index is ignored. Storing past the end grows params_ and Given together, so both
    // keep the same length; slots skipped on the way hold default variables and stay marked as not
    // given.
    if (index < 0) return;
    if (size_t(index) >= params_.size()) {
        params_.resize(size_t(index) + 1);
        Given.resize(size_t(index) + 1, false);
    }
    TVariable& p = params_[size_t(index)];
    p = v;
    // An untyped value takes the type declared for its position. GetValType answers 0 past the
    // declared types, so surplus arguments stay untyped.
    if (p.VarType == 0) p.VarType = GetValType(index);
    Given[size_t(index)] = true;
}

TVariable TParamList::GetParam(Integer index) const {
    return index >= 0 && size_t(index) < params_.size() ? params_[size_t(index)] : TVariable();
}

// Declares the next parameter: its position is the number of types declared so far. The default
// value goes into that slot but Given is left alone, which is how a default is told from an
// argument set by SetParam. Declare before setting arguments, because this overwrites the slot's
// value.
void TParamList::MapDefParam(Integer varType, const TVariable& v) {
    Integer index = Integer(types_.size());
    types_.push_back(varType);
    if (size_t(index) >= params_.size()) {
        params_.resize(size_t(index) + 1);
        Given.resize(size_t(index) + 1, false);
    }
    params_[size_t(index)] = v;
}

Integer TParamList::GetValType(Integer index) const {
    return index >= 0 && size_t(index) < types_.size() ? types_[size_t(index)] : 0;
}

void TParamList::Clear() {
    params_.clear();
    types_.clear();
    Given.clear();
}

// ---- the symbol table ---------------------------------------------------------------------

Integer ZARCmpItem(const TABLVarRec& a, const TABLVarRec& b) {
    Integer c = CompareInteger(a.Scope, b.Scope);
    return c != 0 ? c : AnsiCompareText(a.Name, b.Name);
}

Integer ZARCmpItemPos(const TABLVarRec& a, const TABLVarRec& b) {
    Integer c = CompareInteger(a.Scope, b.Scope);
    return c != 0 ? c : CompareInteger(a.Address, b.Address);
}

// Binary search for the first record not below (scope, name), ignoring the case of the name. cmp
// belongs to the returned record and is 0 only on a match; when every record is smaller, the
// result is ItemCount() and cmp is 1. It needs the list in name order, so it has no meaning after
// SortByPosition.
Integer TABLItemList::LowerBound(Integer scope, const AnsiString& name, Integer& cmp) const {
    Integer lo = 0, hi = ItemCount();
    cmp = 1;
    while (lo < hi) {
        Integer mid = (lo + hi) / 2;
        const TABLVarRec& r = *items_[size_t(mid)];
        Integer c = CompareInteger(r.Scope, scope);
        if (c == 0) c = AnsiCompareText(r.Name, name);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
            // hi moves only to a record that was just compared, so the last stored result belongs
            // to the record where the search ends.
            cmp = c;
        }
    }
    if (lo == ItemCount()) cmp = 1;
    return lo;
}

TABLVarRec* TABLItemList::FindLocal(Integer scope, const AnsiString& name) const {
    // Once the list is ordered by address a binary search by name would miss records, so name
    // lookup is switched off.
    if (byPosition_) return nullptr;
    const size_t h =
        std::hash<AnsiString>{}(name) ^ (size_t(Cardinal(scope)) * 0x9E3779B97F4A7C15ull);
    TFound& memo = found_[(h >> 7) % std::size(found_)];
    // The memo answers only while the list is unchanged since it was filled. Misses are remembered
    // too, as a null Item. The name is compared exactly here, so another spelling merely costs a
    // new search and finds the same record.
    if (memo.Generation == generation_ && memo.Scope == scope && memo.Name == name)
        return memo.Item;
    Integer cmp;
    Integer i = LowerBound(scope, name, cmp);
    TABLVarRec* r = i < ItemCount() && cmp == 0 ? items_[size_t(i)].get() : nullptr;
    memo.Generation = generation_;
    memo.Scope = scope;
    memo.Name = name;
    memo.Item = r;
    return r;
}

TABLVarRec* TABLItemList::FindBy(Integer scope, const AnsiString& name) const {
    if (TABLVarRec* r = FindLocal(scope, name)) return r;
    // A name unknown in its own scope falls back to scope 0, so a local symbol hides a global one
    // of the same name.
    return scope != 0 ? FindLocal(0, name) : nullptr;
}

// Inserts at the name-order position, before any record with the same scope and name; duplicates
// are not refused, so callers look first. Each record has its own allocation, so pointers handed
// out earlier survive the insertion.
TABLVarRec* TABLItemList::Add(const TABLVarRec& rec) {
    Integer cmp;
    Integer i = LowerBound(rec.Scope, rec.Name, cmp);
    items_.insert(items_.begin() + i, std::make_unique<TABLVarRec>(rec));
    // Without the new generation, a remembered miss or an erased record could still be returned by
    // FindLocal.
    ++generation_;
    return items_[size_t(i)].get();
}

// Searches by pointer identity, so it works in either order of the list. The record is destroyed
// here, and pointers to it must not be used afterwards.
void TABLItemList::Remove(TABLVarRec* rec) {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == rec) {
            items_.erase(items_.begin() + Integer(i));
            ++generation_;
            return;
        }
}

// Gives the half-open index range [first, last) of a scope: with scopes 0, 0, 3, 3, 5, asking for
// 3 gives 2 and 4. After SortByPosition it gives the whole list, so a caller then has to test each
// record's Scope.
void TABLItemList::ScopeRange(Integer scope, Integer& first, Integer& last) const {
    if (byPosition_) {
        first = 0;
        last = ItemCount();
        return;
    }
    auto below = [](const std::unique_ptr<TABLVarRec>& r, Integer s) { return r->Scope < s; };
    auto begin = std::lower_bound(items_.begin(), items_.end(), scope, below);
    // The upper bound is searched as scope + 1 in 64 bits, so the largest Integer scope does not
    // overflow.
    auto end = std::lower_bound(
        begin, items_.end(), Int64(scope) + 1,
        [](const std::unique_ptr<TABLVarRec>& r, Int64 s) { return Int64(r->Scope) < s; });
    first = Integer(begin - items_.begin());
    last = Integer(end - items_.begin());
}

void TABLItemList::RemoveScope(Integer scope) {
    // In address order ScopeRange covers the whole list, and erasing that range would drop every
    // scope; the records are therefore filtered one by one.
    if (byPosition_) {
        items_.erase(
            std::remove_if(items_.begin(), items_.end(),
                           [&](const std::unique_ptr<TABLVarRec>& r) { return r->Scope == scope; }),
            items_.end());
    } else {
        Integer first, last;
        ScopeRange(scope, first, last);
        items_.erase(items_.begin() + first, items_.begin() + last);
    }
    ++generation_;
}

// Orders by scope and then address; the stable sort keeps records with equal addresses in their
// earlier order. Nothing here goes back to name order, so this belongs after the last lookup by
// name.
void TABLItemList::SortByPosition() {
    std::stable_sort(
        items_.begin(), items_.end(),
        [](const std::unique_ptr<TABLVarRec>& a, const std::unique_ptr<TABLVarRec>& b) {
            return ZARCmpItemPos(*a, *b) < 0;
        });
    byPosition_ = true;
    ++generation_;
}

void TABLItemList::Get(Integer index, TZarLinkSymbol& symbol) const {
    const TABLVarRec& r = *items_[size_t(index)];
    symbol.Name = r.Name;
    symbol.Scope = r.Scope;
    symbol.Address = r.Address;
    symbol.Kind = r.Kind;
    symbol.MainRole = r.MainRole;
    symbol.Type = r.Type;
    // InitValue 0 means no initial value; entries of the value list have negative addresses,
    // starting at -1.
    symbol.HasInitValue = r.InitValue != 0;
}

// ---- compile state of a function ----------------------------------------------------------

Integer TProcInfo::LockVar() {
    // Takes the lowest free temporary cell, adding one when all are in use. Temporaries lie behind
    // the declared variables: with Base 1 and DeclaredCount 3, the first is cell 4. DeclaredCount
    // and Base must not change while a cell is locked, or UnLockVar would work out a different
    // bit.
    size_t bit = 0;
    while (bit < TempCells.size() && TempCells[bit]) ++bit;
    if (bit == TempCells.size()) TempCells.push_back(false);
    TempCells[bit] = true;
    return Integer(bit) + DeclaredCount + Base;
}

void TProcInfo::UnLockVar(Integer cell) {
    Integer bit = cell - DeclaredCount - Base;
    // Cells outside the temporary range, such as declared variables, are ignored.
    if (bit >= 0 && size_t(bit) < TempCells.size()) TempCells[size_t(bit)] = false;
}

// ---- the component's parts ----------------------------------------------------------------

void TABLCompiler::InitCompilerParts() {
    // A fixed line 0 (a statement on the first line) counts as fixed here.
    code_.OnGetLine = [this] {
        if (!parser_) return Integer(0);
        // A negative FixedLine means none is set, and the line of the current token is used.
        return parser_->FixedLine >= 0 ? parser_->FixedLine : parser_->Current.Line;
    };
    code_.OnInternalError = [this](Integer, const AnsiString& text) { RaiseError(text); };
    linker_.Sender = this;
}

void TABLCompiler::Initialize() {
    symbols_.Clear();
    funcs_.Clear();
    code_.Clear();
    values_.clear();
    pool_.Reset();
    linker_.ClearListing();
    linker_.ClearMainParams();
    mainProc_ = TProcInfo();
    // Code outside any function is compiled into mainProc_, so both proc_ and the code writer
    // start there.
    proc_ = &mainProc_;
    code_.Proc = &mainProc_.Code;
    scope_ = 0;
    scopeCounter_ = 0;
    breakLabel_ = -1;
    breakForbidden_ = false;
    outsideExcept_ = true;
    exceptDepthBlock_ = -1;
    regsUsed_ = 0;
    nesting_ = 0;
    firstVarSeen_ = false;
    includes_.clear();
    includeCount_ = 0;
    WithStack.clear();
    WithTypes.clear();
    IncludeStart = IncludeLength = IncludedLength = 0;
    ProgramName.clear();
    ProgramTag.clear();
    VersionText.clear();
    MainLine = 0;
    BindObjectType = -1;
    BindAddress = -1;
    ErrorAtEnd = false;
}

// Drops all register and stack temporaries at once, including those left locked when a compile
// stops on an error.
void TABLCompiler::Finalize() {
    regsUsed_ = 0;
    if (proc_) proc_->TempCells.clear();
}

// Runs one whole compile. Empty text returns at once, without events and with the results of the
// previous compile untouched. Otherwise the parser is opened, the state reset and the two
// connected before the first event.
void TABLCompiler::CompileText(const AnsiString& text) {
    if (text.empty()) return;
    OpenParser(text);
    Initialize();
    ConnectParser();
    // Runs after success and after an exception alike. OnAfterCompile comes first, while the
    // parser and the current function still exist, and LastTokens is read before CloseParser
    // because it is reached through parser_.
    auto finish = [this] {
        if (OnAfterCompile) OnAfterCompile(this);
        Finalize();
        LastTokens = parser_ ? parser_->Tokens : nullptr;
        CloseParser();
        code_.Proc = nullptr;
        proc_ = nullptr;
    };
    try {
        if (OnBeforeCompile) OnBeforeCompile(this);
        GlobalCompile();
        // With late binding the global link step is left out.
        if (!LateBinding) linker_.GlobalLink();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---- values and constants -----------------------------------------------------------------

Integer TABLCompiler::NewValue(const Variant& v) {
    values_.push_back(v);
    // List addresses are negative and start at -1, which keeps them apart from pool addresses: the
    // third value gets -3 and is found again at index 2.
    return -Integer(values_.size());
}

// Reads a constant by address. Negative addresses lead to the value list and those from 8 up to
// the pool, so 11 is pool entry 3. Addresses 0 to 7 hold no constant and give an empty Variant, as
// does a list address past the end.
Variant TABLCompiler::GetValue(Integer address) const {
    if (address < 0) {
        size_t i = size_t(-address - 1);
        return i < values_.size() ? values_[i] : Variant();
    }
    if (address < 8) return Variant();
    return pool_.GetVar(address - 8);
}

Variant TABLCompiler::ConstValue(const TABLVarRec* item) const {
    if (item->Address < 0) return GetValue(item->Address);
    if (item->Address >= 8) return GetValue(item->Address);
    // An address from 0 to 7 means the item has no storage yet, so its initial value is read
    // instead.
    return GetValue(item->InitValue);
}

Integer TABLCompiler::AddNoNameConst(const Variant& value) {
    return pool_.NewConst(value) + 8;
}

void TABLCompiler::AddConst(const AnsiString& name, const Variant& value, Integer line) {
    if (TABLVarRec* old = symbols_.FindLocal(0, name)) {
        if (old->Line >= 0 && line >= 0) {
            RaiseFmtError(_ErrMsgConstRedeclared, {name});
            return;
        }
        // The symbol already has a pool slot that emitted code may refer to, so its value stays as
        // it is; only a definition with a source line gets the warning.
        if (old->Address >= 8) {
            if (line >= 0) Warning(Format(_WarnMsgLocalConstConflict, {name, name}));
            return;
        }
        old->Kind = 1;
        old->Address = NewValue(value);
        old->InitValue = old->Address;
        old->Line = line;
        return;
    }
    TABLVarRec r;
    r.Name = name;
    r.Kind = 1;
    r.Line = line;
    r.Address = NewValue(value);
    r.InitValue = r.Address;
    // Constants can also be added while no parser is open, and then have no source position.
    if (parser_) r.At = parser_->Current;
    symbols_.Add(r);
}

// Gives a symbol its pool slot on first use and returns the address, so unused symbols take no
// space. The new address is at least 8, which makes later calls return the same slot. Items of
// kind 3 keep their address unchanged.
Integer TABLCompiler::UseItem(TABLVarRec* item) {
    item->Used = 1;
    if (item->Kind == 3) return item->Address;
    if (item->Address >= 8) return item->Address;
    if (item->Kind == 1) {
        item->Address = AddNoNameConst(GetValue(item->Address));
    } else if (item->InitValue < 0) {
        item->Address = pool_.NewVarVal(GetValue(item->InitValue)) + 8;
    } else {
        item->Address = pool_.NewVar(Word(zarcommon::At2Vt(item->Type))) + 8;
    }
    return item->Address;
}

// Converts a numeric literal, trying Integer first and then double, so 3000000000 becomes a double
// because it does not fit 32 bits. A literal starting with $ that is too large for Integer goes
// through Int64. On failure the error is raised, value is left alone and the result is false.
bool TABLCompiler::StrToNum(const AnsiString& text, Variant& value) {
    Integer n;
    if (!text.empty() && text.find('.') == AnsiString::npos && TryStrToInt(text, n)) {
        value = Variant(n);
        return true;
    }
    if (!text.empty() && text[0] == '$') {
        Int64 big;
        if (TryStrToInt64(text, big)) {
            value = Variant(double(big));
            return true;
        }
    } else {
        double d = 0;
        const char* b = text.data();
        // from_chars ignores the locale, so the decimal separator is always a point; the check of
        // end rejects trailing characters, as in 1.5x.
        auto [end, ec] = std::from_chars(b, b + text.size(), d);
        if (ec == std::errc() && end == b + text.size()) {
            value = Variant(d);
            return true;
        }
    }
    RaiseFmtError(_SInvalidNumber, {text});
    return false;
}

void TABLCompiler::CheckNameHint(const AnsiString& name, const char* sortGen) {
    if (BadIdTest(name) != 0)
        DoOnCompileError(Format(_WarnMsgMultilingualIdentifier, {AnsiString(sortGen), name}),
                         cmdHint, parser_->Current);
}

// Limits recursion to 200 levels; the 201st is refused with an error. The counter rises only on
// success, so a caller lowers it again only after true.
bool TABLCompiler::EnterNesting() {
    if (nesting_ >= 200) {
        RaiseError(ZARMsgTooDeep);
        return false;
    }
    ++nesting_;
    return true;
}

// ---- temporaries --------------------------------------------------------------------------

TVariable TABLCompiler::StubVar() const {
    TVariable v;
    v.Options = {voStub};
    return v;
}

TVariable TABLCompiler::BindTempVar(Integer varType) {
    TVariable v;
    v.VarType = varType;
    v.TypeId = zarcommon::Vt2At(varType);
    v.Options = {voTemp};
    // Tries the four registers first; bit r stands for address r + 1. With regsUsed_ at 5
    // (registers 1 and 3 taken), the result is address 2 and the mask becomes 7.
    for (Integer r = 0; r < 4; ++r)
        if (!(regsUsed_ & (1 << r))) {
            regsUsed_ = Byte(regsUsed_ | (1 << r));
            v.Addr = r + 1;
            return v;
        }
    // With all registers taken, a stack cell is used. The bias has to make the address negative,
    // since DoneVar recognises stack temporaries by their sign.
    v.Addr = proc_->LockVar() - StackOperandBias;
    return v;
}

// Releases the temporary held by v and those of its arguments, recursively. Variables without
// voTemp keep their storage.
void TABLCompiler::DoneVar(TVariable& v) {
    if (v.Options.Contains(voTemp)) {
        if (v.Addr >= 1 && v.Addr <= 4)
            regsUsed_ = Byte(regsUsed_ & ~(1 << (v.Addr - 1)));
        else if (v.Addr < 0)
            proc_->UnLockVar(v.Addr + StackOperandBias);
        // Clearing the flag makes a second call harmless; otherwise it could release a register
        // that has since been given to another value.
        v.Options >> voTemp;
    }
    if (v.Params) {
        // The list is detached before the recursion, so v no longer leads to arguments that are
        // already released.
        std::shared_ptr<TParamList> p = std::move(v.Params);
        for (Integer i = 0; i < p->ActCount(); ++i) DoneVar(p->GetVarRef(i));
    }
}

// Copies a value into a temporary of its own and makes v stand for it. Temporaries and stubs are
// left as they are. Only the types carry over: the old options and argument list are not kept in
// v.
void TABLCompiler::ForceTempVar(TVariable& v) {
    if (v.Options.Contains(voTemp) || v.Options.Contains(voStub)) return;
    TVariable t = BindTempVar(v.VarType);
    t.TypeId = v.TypeId;
    code_.WriteVarCommand(cmdMove, v.Addr, t.Addr);
    v = t;
}

// ---- function tables ----------------------------------------------------------------------

// The functions are ordered by name: the key is the upper-case name, compared ordinally,
// beside the name as written. The parameters are kept by the function's scope number in
// their insertion order. Both are search trees, so a compile of n functions stays
// n log n in its table work.
struct TZarFuncTables::TImpl {
    std::map<AnsiString, TZarFuncRow> Funcs;
    std::map<Integer, std::vector<TZarParamRow>> Params;
};

TZarFuncTables::TZarFuncTables() : impl_(std::make_unique<TImpl>()) {}
// Defined here because the destructor of unique_ptr needs the complete TImpl.
TZarFuncTables::~TZarFuncTables() = default;

void TZarFuncTables::Clear() {
    impl_->Funcs.clear();
    impl_->Params.clear();
}

bool TZarFuncTables::FindFunc(const AnsiString& name, TZarFuncRow& row) const {
    if (impl_->Funcs.empty()) return false;
    auto it = impl_->Funcs.find(AnsiUpperCase(name));
    if (it == impl_->Funcs.end()) return false;
    row = it->second;
    return true;
}

void TZarFuncTables::PutFunc(const TZarFuncRow& row) {
    // A row whose name differs only in case replaces the earlier one.
    impl_->Funcs.insert_or_assign(AnsiUpperCase(row.Name), row);
}

void TZarFuncTables::AddParam(const TZarParamRow& row) {
    impl_->Params[row.Bind].push_back(row);
}

std::vector<TZarParamRow> TZarFuncTables::Params(Integer bind) const {
    // Uses find rather than the index operator, so asking about a function without parameters adds
    // no empty entry.
    auto it = impl_->Params.find(bind);
    return it == impl_->Params.end() ? std::vector<TZarParamRow>() : it->second;
}

std::vector<TZarFuncRow> TZarFuncTables::Funcs() const {
    std::vector<TZarFuncRow> r;
    r.reserve(impl_->Funcs.size());
    for (const auto& [key, row] : impl_->Funcs) r.push_back(row);
    return r;
}

// ---- standard procedures and host binding -------------------------------------------------

namespace {
// Signature of a standard procedure: the first Count entries of Params are argument types, and Min
// and Max bound how many arguments a call may pass. Where Min is below Count, the last arguments
// are optional.
struct TStdSig {
    Integer Params[4];
    Integer Count;
    Integer Min, Max;
    Int64 Result;
    bool Deprecated;
};
constexpr Integer S = varString, I = varInteger, F = varDouble, O = 0;
// Rows are matched to the StdProcs names by index, so both must keep the same order. The first row
// takes two strings and an integer, of which the integer may be left out.
const TStdSig kStdSigs[ZARStdProcCount] = {
    {{S, S, I}, 3, 2, 3, atInteger, false},
    {{S}, 1, 1, 1, atInteger, false},
    {{S}, 1, 1, 1, atString, false},
    {{S, S, I}, 3, 1, 3, atInteger, false},
    {{I}, 1, 1, 1, atString, false},
    {{S, I}, 2, 1, 2, atInteger, false},
    {{S, I, I}, 3, 2, 3, atString, false},
    {{F}, 1, 1, 1, atString, false},
    {{S, F}, 2, 1, 2, atFloat, false},
    {{I, I, I}, 3, 3, 3, atFloat, false},
    {{F, I, I, I}, 4, 2, 4, ZARNoResultType, false},
    {{I, I, I}, 3, 3, 3, atFloat, false},
    {{F, I, I, I}, 4, 4, 4, ZARNoResultType, false},
    {{}, 0, 0, 0, atFloat, false},
    {{F}, 1, 1, 1, atString, false},
    {{S}, 1, 1, 1, atFloat, false},
    {{F}, 1, 1, 1, atString, false},
    {{S}, 1, 1, 1, atFloat, false},
    {{F}, 1, 1, 1, atFloat, false},
    {{}, 0, 0, 0, ZARNoResultType, false},
    {{S, S}, 2, 1, 2, atOleObject, false},
    {{0x101}, 1, 1, 1, ZARNoResultType, true},
    {{S, F}, 2, 2, 2, atString, false},
    {{S, F}, 2, 2, 2, atString, false},
    {{}, 0, 0, 0, atString, false},
    {{S}, 1, 1, 1, atString, false},
    {{O, O, I}, 3, 2, 3, atInteger, false},
    {{}, 0, 0, 0, atInteger, false},
    {{F}, 1, 1, 1, atInteger, false},
    {{O, I}, 2, 1, 2, atInteger, false},
    {{O, F}, 2, 1, 2, atFloat, false},
};
}  // namespace

TABLIdent TABLCompiler::BindStdFunc(TABLLink& link, const TAddParamProc& addParam) {
    const TABLTokens& t = CurrentTokens();
    for (Integer i = 0; i < ZARStdProcCount; ++i) {
        if (!AnsiSameText(t.StdProcs[i], link.Name)) continue;
        const TStdSig& s = kStdSigs[i];
        link.Address = i;
        link.ObjectType = 0;
        link.Type = s.Result;
        // Packs the argument limits into the low 16 bits, minimum in the upper byte: 2 to 3
        // arguments give 0x0203.
        link.Flags = (s.Min << 8) | s.Max | (s.Deprecated ? lnkDeprecated : 0);
        for (Integer k = 0; k < s.Count; ++k)
            if (addParam) addParam(s.Params[k]);
        // Row 24, which takes no arguments and returns a string, draws a warning when used outside
        // an except part.
        if (i == 24 && outsideExcept_) Warning(_WarnLastErrorIsUndefined);
        return idExtProc;
    }
    // No message is raised here; the caller can go on to look for the name elsewhere.
    return idError;
}

TABLIdent TABLCompiler::BindIdentifier(TABLLink& link, const TAddParamProc& addParam) {
    // The name itself is stored as a constant and its address put in the link, to be resolved at
    // run time. In the flag layout of BindStdFunc, 0x00FF admits 0 to 255 arguments.
    if (LateBinding || link.ObjectType == 5) {
        link.Address = AddNoNameConst(Variant(link.Name));
        link.Type = 0;
        link.Flags = lnkWritable | 0x00FF;
        return idExtProc;
    }
    if (!OnBindIdentifier) return idError;
    return OnBindIdentifier(this, link, addParam);
}

bool TABLCompiler::DoBindObjType(const AnsiString& name, Int64& descriptor, Integer scope) {
    // Scope -1 means an unqualified name. Built-in type names are tried first, so the host cannot
    // redefine them, and their descriptor is simply the index. Qualified names go straight to the
    // host.
    if (scope == -1) {
        const TABLTokens& t = CurrentTokens();
        for (Integer i = 0; i < ZARTypeNameCount; ++i)
            if (AnsiSameText(t.TypeNames[i], name)) {
                descriptor = i;
                return true;
            }
    }
    if (!OnGetTypeInfo) return false;
    TZarTypeInfo info;
    info.Name = name;
    info.Scope = scope;
    info.Flags = {atfBaseType};
    if (!OnGetTypeInfo(this, info)) return false;
    descriptor = info.Descriptor;
    // Type number 7 with an empty upper half is reserved, so a host descriptor of that form is
    // refused.
    if (ZarTypeNumber(descriptor) == 7 && (uint64_t(descriptor) >> 32) == 0) {
        RaiseFmtError(_SObjTypeIndexReserved, {7, name});
        return false;
    }
    return true;
}

// Reads a type name that may be qualified with dots. In A.B, A must be static and its type number
// becomes the scope in which B is looked up; the last name must not be static. On success the
// current token is the one after the type.
bool TABLCompiler::CompileZarType(Int64& descriptor) {
    Integer scope = -1;
    for (;;) {
        if (!IsIdentLexeme()) {
            NeedLexeme(lkSymbol);
            return false;
        }
        AnsiString name = parser_->Current.Text;
        if (!DoBindObjType(name, descriptor, scope)) {
            RaiseFmtError(_SUnknownType, {name});
            return false;
        }
        Next();
        if (parser_->Current.Kind != lkDot) break;
        if (!ZarIsStatic(descriptor)) {
            RaiseFmtError(_errNeedStatic, {AnsiString(".")});
            return false;
        }
        scope = ZarTypeNumber(descriptor);
        Next();
    }
    if (ZarIsStatic(descriptor)) {
        // Next has already moved past the last name, so the message takes it from Previous.
        RaiseFmtError(_errStaticCast, {parser_->Previous.Text});
        return false;
    }
    return true;
}
