/*
 * Runs the cell stack of a script machine and the list of call records kept beside it. InitFrame
 * pushes a link cell with the old Base and Top and moves Base above it; DoneFrame reads that cell
 * to return, while temporary frames keep the old pair in a caller's TStackState. DoneFrame and
 * LoadState also drop the trace records of deeper frames, which they tell by the Base stored in
 * each record. Init and Done are counted and must pair up: the outermost Init resets Base and Top,
 * and the last Done frees the cells.
 */
#include "script/ZARStack.h"

#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "script/ZARCommon.h"
#include "script/ZARConst.h"
#include "script/ZARProcs.h"

void StackError() {
    throw EAssertionFailed("ZAR stack error");
}

namespace {
constexpr Integer kBlock = 32;

void ThrowOverflow() {
    throw Exception("Переполнение стека АБЛ"_a);
}

Variant LinkCell(Integer base, Integer top) {
    Variant v;
    v.Data().VType = varCurrency;
    v.Data().VLongs[0] = base;
    v.Data().VLongs[1] = top;
    return v;
}
}  // namespace

Integer TABLStack::Init() {
    if (InitCount++ == 0) {
        Base = 0;
        Top = -1;
    }
    return InitCount;
}

// The first block stays for the next run (its cells cleared), the others go.
void TABLStack::FreeAll() {
    const size_t kept = blocks_.empty() ? 0 : size_t(kBlock);
    for (size_t i = 0; i < kept && i < cells_.size(); ++i) cells_[i]->Clear();
    if (blocks_.size() > 1) blocks_.resize(1);
    // The pointers past the first block went stale with the blocks freed above, so the list is cut
    // to match.
    cells_.resize(kept);
    CellCount = 0;
    Top = -1;
    Traces.clear();
    TraceCount = 0;
}

Integer TABLStack::Done() {
    if (InitCount == 0) return -1;
    if (--InitCount == 0) FreeAll();
    return InitCount;
}

// CellCount rises to exactly the cells needed, while storage grows by whole blocks. With Top 30
// and n 5, 36 cells are needed: capacity goes from 32 to 64, CellCount becomes 36 and Top 35. The
// limit is tested first, so an overflow leaves the stack as it was.
void TABLStack::GrowCells(Integer n) {
    Integer needed = Top + n + 1;
    if (needed > CellCount) {
        if (needed > MaxCells) ThrowOverflow();
        while (Integer(cells_.size()) < needed) {
            blocks_.emplace_back(new Variant[kBlock]);
            for (Integer i = 0; i < kBlock; ++i) cells_.push_back(&blocks_.back()[size_t(i)]);
        }
        CellCount = needed;
    }
    Top += n;
}

void TABLStack::Pop(Variant* dest) {
    if (Top < Base - 1 || Top < 0) StackError();
    Variant* c = cells_[size_t(Top)];
    if (dest)
        *dest = std::move(*c);
    else
        c->Clear();
    --Top;
}

void TABLStack::GetStack(Integer offset, Variant& v) const {
    Variant* c = IndexRef(Base + offset);
    if (c)
        v = *c;
    else
        v.Clear();
}

void TABLStack::SetStack(Integer offset, const Variant& v) {
    Variant* c = IndexRef(Base + offset);
    if (!c) StackError();
    *c = v;
}

Variant* TABLStack::GetDataRef(Integer offset) {
    Variant* c = IndexRef(Base + offset);
    if (!c) StackError();
    return c;
}

// The bound is CellCount, not Top, so a cell above the current top still has an index.
Integer TABLStack::OfsIndex(Integer offset) const {
    Integer i = Base + offset;
    return i >= 0 && i < CellCount ? i : -1;
}

// The link is built before Push changes Top. From Base 0 and Top 4, InitFrame(3) puts the link (0,
// 4) in cell 5, sets Base to 6 and Top to 8.
void TABLStack::InitFrame(Integer n) {
    Variant link = LinkCell(Base, Top);
    *Push() = std::move(link);
    Base = Top + 1;
    GrowStack(n);
}

void TABLStack::DoneFrame() {
    // The outermost frame has Base 0 and no link cell, so there is nothing to return to.
    if (Base < 1 || Base > CellCount) return;
    const TVarData& d = cells_[size_t(Base - 1)]->Data();
    if (d.VType != varCurrency) StackError();
    Integer oldBase = d.VLongs[0], oldTop = d.VLongs[1];
    Base = oldBase;
    Top = oldTop;
    if (TraceCount > 0) TracePop(Base);
}

// Reserves n cells and, if types is a one-dimensional array of 16-bit type codes, gives the first
// cells an empty value of those types. More codes than cells is an error, raised before Top moves.
void TABLStack::InitVars(Integer n, const Variant* types) {
    if (n < 1) return;
    Integer count = 0;
    bool typed = types && (types->VType() & varArray) && VarArrayDimCount(*types) == 1 &&
                 VarArrayAsPSafeArray(*types)->ElementSize == 2;
    if (typed) {
        count = VarArrayHighBound(*types, 1) - VarArrayLowBound(*types, 1) + 1;
        if (count > n) StackError();
    }
    Integer first = Top + 1;
    GrowStack(n);
    if (!typed) return;
    Integer low = VarArrayLowBound(*types, 1);
    for (Integer i = 0; i < count; ++i) {
        Word vt = Word(VarArrayGet(*types, {low + i}).AsInteger());
        Variant& c = *cells_[size_t(first + i)];
        // The old value must be released before the type code is overwritten directly, or its
        // string or interface would leak.
        c.Clear();
        if (vt == varString || vt == varOleStr) {
            c = vt == varString ? Variant(AnsiString()) : Variant(WideString());
        } else if ((vt >= varSmallint && vt <= varDate) || vt == varError || vt == varBoolean ||
                   (vt >= varShortInt && vt <= varInt64) || vt == varDispatch || vt == varUnknown ||
                   vt == varAny) {
            c.Data().VType = vt;
            c.Data().VInt64 = 0;
        }
    }
}

void TABLStack::DoneVars(Integer n) {
    if (n <= 0) return;
    Integer newTop = Top - n;
    // The frame's link cell (Base - 1) is never dropped.
    if (newTop < Base - 1 || newTop < -1) StackError();
    for (Integer i = Top; i > newTop; --i) cells_[size_t(i)]->Clear();
    Top = newTop;
}

// Resizes the argument block on top of the stack so that argument 0 stays the top cell. Going from
// 2 to 3 with Top 5, cells 5 and 4 move to 6 and 5, and cell 4 is cleared as the new argument 2.
// Shrinking clears the highest-numbered arguments and slides the rest down. Returns the signed
// change in count.
Integer TABLStack::ChangeParams(Integer oldCount, Integer newCount) {
    if (oldCount < 0) return 0;
    if (newCount < 0) newCount = 0;
    Integer delta = newCount - oldCount;
    if (delta > 64 || delta < -64) StackError();
    if (oldCount > Top + 1) StackError();
    if (delta == 0) return 0;
    // Argument 0 is the top cell: the block is cells Top-old+1 .. Top, argument i at Top - i.
    Integer first = Top - oldCount + 1;
    if (delta > 0) {
        GrowStack(delta);
        // Runs from the top down so that no argument is overwritten before it has moved.
        for (Integer i = Top; i >= first + delta; --i)
            std::swap(*cells_[size_t(i)], *cells_[size_t(i - delta)]);
        for (Integer i = first; i < first + delta; ++i) cells_[size_t(i)]->Clear();
    } else {
        Integer drop = -delta;
        for (Integer i = first; i < first + drop; ++i) cells_[size_t(i)]->Clear();
        for (Integer i = first; i + drop <= Top; ++i)
            std::swap(*cells_[size_t(i)], *cells_[size_t(i + drop)]);
        Top -= drop;
    }
    return delta;
}

void TABLStack::LoadState(const TStackState& s) {
    Base = s.Base;
    Top = s.Top;
    if (TraceCount > 0) TracePop(s.Base);
}

// Writes no link cell, so s is the only record of the old frame. With Top 9 and n 1, Base becomes
// 10 and Top stays 9.
void TABLStack::InitTempFrame(Integer n, TStackState& s) {
    SaveState(s);
    Base = Top + n;
    Top = Base - 1;
}

Integer TABLStack::ReBase(Integer n) {
    Integer old = Base;
    Base = Top + n;
    return old;
}

void TABLStack::AddTrace(const TABLTraceRec& r) {
    if (TraceCount >= Integer(Traces.size())) Traces.resize(Traces.size() + 16);
    Traces[size_t(TraceCount++)] = r;
}

// The returned count must be handed to TraceDone, which cuts the trace back to it, or empties the
// trace when the outermost run ends.
Integer TABLStack::TraceInit(TProcessor* p, Integer address, Integer paramCount) {
    Integer before = TraceCount;
    ++TraceDepth;
    if (p) AddTrace({p, -1, address, Base, Word(paramCount), 0});
    return before;
}

void TABLStack::TraceDone(Integer saved) {
    if (--TraceDepth <= 0) {
        TraceCount = 0;
        TraceDepth = 0;
    } else if (saved < TraceCount) {
        TraceCount = saved < 0 ? 0 : saved;
    }
}

void TABLStack::TraceCmd(const TInstruction& ins, TProcessor* p) {
    if (ins.Cmd != cmdCall) return;
    AddTrace({p, ins.Line, ins.Op1, Base, Word(ins.Op2 & 0xFFFF), 0});
}

// The reference is valid only until a further record makes Traces grow.
TABLTraceRec& TABLStack::TraceLast() {
    if (TraceCount == 0) AddTrace({nullptr, 0, 0, Base, 0, 0});
    return Traces[size_t(TraceCount - 1)];
}

// Records made at the same base stay: with bases 0, 6 and 12, TracePop(6) drops only the last.
void TABLStack::TracePop(Integer base) {
    while (TraceCount > 0 && base < Traces[size_t(TraceCount - 1)].Base) --TraceCount;
}

void TABLStack::NewTrace(TProcessor* p) {
    AddTrace({p, -1, 0, Base, 0, 0});
}

AnsiString TABLStack::TraceToText(Integer index, bool withLine, Integer watchMode) const {
    if (index < 0 || index >= TraceCount) return AnsiString();
    const TABLTraceRec& r = Traces[size_t(index)];
    AnsiString text;
    // A negative address stands for the main program, whose parameters come from the processor
    // rather than from the stack.
    if (r.Address < 0) {
        if (!r.Processor) {
            text = "Unknown";
        } else {
            AnsiString list;
            if (watchMode != 0) {
                Integer n = r.Processor->GetMainParamCount();
                for (Integer i = 0; i < n; ++i) {
                    Variant v;
                    r.Processor->GetMainParam(i, v);
                    if (i) list += ",";
                    list += ParamWatch(v, watchMode);
                }
            }
            text = r.Processor->GetCaption();
            if (!list.empty()) text += "(" + list + ")";
        }
    } else {
        AnsiString name;
        if (!r.Processor || !r.Processor->ProcNameByAddress(r.Address, name))
            name = "L" + IntToHex(r.Address, 4);
        if (watchMode != 0 && r.ParamCount > 0 && r.Base < CellCount) {
            name += "(";
            for (Integer i = 0; i < r.ParamCount; ++i) {
                // The link cell lies at Base - 1, so argument 0 is at Base - 2 and argument 1 at
                // Base - 3.
                Variant* c = IndexRef(r.Base - i - 2);
                if (c) name += ParamWatch(*c, watchMode);
                name += ",";
            }
            // Each argument added a trailing comma, and the last one becomes the closing bracket.
            name.back() = ')';
        }
        text = (r.Processor ? r.Processor->GetCaption() : AnsiString("Unknown")) + "." + name;
    }
    if (withLine) text = Format("%s {line: %d}", {text, r.Line + 1});
    return text;
}
