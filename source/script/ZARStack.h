// ZARStack: the value stack of the script machine. Cells are Variants allocated in blocks
// that never move, so a reference to a cell (the Obj register, a by-reference argument)
// stays valid while the stack grows. Offsets are relative to the frame base. A frame link
// cell is a Currency cell whose data holds the old Base (low 4 bytes) and Top (high 4).
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/variant/Variant.h"

// The consistency checks of the stack raise this with "ZAR stack error".
ZV_EXCEPTION(EAssertionFailed, Exception)

class TProcessor;

struct TStackState {
    Integer Base = 0;
    Integer Top = -1;
};

struct TABLTraceRec {
    TProcessor* Processor = nullptr;
    Integer Line = -1;
    Integer Address = 0;
    Integer Base = 0;
    Word ParamCount = 0;
    Byte LineFlag = 0;
};

struct TInstruction;

class TABLStack {
public:
    static constexpr Integer MaxCells = 65536;

    Integer InitCount = 0;
    Integer Base = 0;
    Integer Top = -1;
    Integer CellCount = 0;
    std::vector<TABLTraceRec> Traces;
    Integer TraceDepth = 0;
    Integer TraceCount = 0;

    TABLStack() = default;
    TABLStack(const TABLStack&) = delete;
    TABLStack& operator=(const TABLStack&) = delete;

    Integer Init();
    Integer Done();

    void GrowStack(Integer n) {
        if (Top + n + 1 <= CellCount)
            Top += n;
        else
            GrowCells(n);
    }
    Variant* Push() {
        GrowStack(1);
        return cells_[size_t(Top)];
    }
    void Pop(Variant* dest = nullptr);
    void GetStack(Integer offset, Variant& v) const;
    void SetStack(Integer offset, const Variant& v);
    Variant* GetDataRef(Integer offset);
    Integer OfsIndex(Integer offset) const;
    Variant* IndexRef(Integer index) const {
        return index >= 0 && index < CellCount ? cells_[size_t(index)] : nullptr;
    }
    // REQUIRES: 0 <= index < CellCount.
    Variant* Cell(Integer index) const { return cells_[size_t(index)]; }
    // The cell at Base + offset, or nil when it does not exist (no check raised).
    Variant* CellAt(Integer offset) const { return IndexRef(Base + offset); }
    Integer Capacity() const { return Integer(cells_.size()); }

    void InitFrame(Integer n);
    void DoneFrame();
    void InitVars(Integer n, const Variant* types);
    void DoneVars(Integer n);
    Integer ChangeParams(Integer oldCount, Integer newCount);

    void SaveState(TStackState& s) const {
        s.Base = Base;
        s.Top = Top;
    }
    void LoadState(const TStackState& s);
    void InitTempFrame(Integer n, TStackState& s);
    void DoneTempFrame(const TStackState& s) {
        Base = s.Base;
        Top = s.Top;
    }
    Integer ReBase(Integer n);
    void AdjustTop() {
        if (Top < Base - 1) Top = Base - 1;
    }

    Integer TraceInit(TProcessor* p, Integer address, Integer paramCount);
    void TraceDone(Integer saved);
    void TraceCmd(const TInstruction& ins, TProcessor* p);
    TABLTraceRec& TraceLast();
    void TracePop(Integer base);
    bool TraceActive() const { return TraceDepth > 0; }
    AnsiString TraceToText(Integer index, bool withLine, Integer watchMode) const;
    void NewTrace(TProcessor* p);

private:
    void GrowCells(Integer n);
    void AddTrace(const TABLTraceRec& r);
    void FreeAll();
    std::vector<Variant*> cells_;                     // Capacity entries, CellCount made
    std::vector<std::unique_ptr<Variant[]>> blocks_;  // the cells, 32 per block
};

[[noreturn]] void StackError();
