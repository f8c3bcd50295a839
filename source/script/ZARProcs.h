// ZARProcs: the script machine. TProcessor loads a code image, keeps the data array
// (registers, pool constants and globals), runs the instruction loop on the value stack,
// calls script functions for the host, answers external calls (standard procedures,
// late-bound COM calls, host events) and turns an instruction's error into a script error
// that unwinds through the script's try frames.
//
// Code image (all integers little-endian, offsets from the start of the stream):
//   0   3  signature "ZAR"
//   3   1  structure version, 30 (30..39 are read)
//   4   2  reserved, 0
//   6   2  entry record count (int16)
//   8   4  offset of the entry table (24)
//   12  4  offset of the code
//   16  4  main entry, from the start of the code
//   20  4  offset of the pool
// then the entry table (9-byte records: int32 pool slot, int32 Variant type, uint8 flags:
// bit 0 optional parameter, bit 1 program result), the code (13-byte TInstruction records),
// two zero bytes, and the pool (int32 count, Variant stream records; entry i is slot i + 8).
// The code length is (pool offset - code offset).
//
// SetCode checks an image completely before it replaces the loaded one: header offsets and
// sizes, the entry table, every opcode, every jump and handler target (inside the code, on
// the 13-byte grid) and every operand slot; a bad image raises EZARImageError and leaves the
// processor as it was (without code when the old image was already dropped).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/com/ComStream.h"
#include "platform/com/Dispatch.h"
#include "platform/rtl/CodePage.h"
#include "script/ZARCommon.h"
#include "script/ZARConst.h"
#include "script/ZARStack.h"

class TProcessor;

// Counts one run or call active on this thread for its scope; raises when ZARMaxRunNesting
// are active already (nothing is counted then).
class TRunNesting {
public:
    TRunNesting();
    ~TRunNesting();
    TRunNesting(const TRunNesting&) = delete;
    TRunNesting& operator=(const TRunNesting&) = delete;
};

// True for the type codes whose value is its data word alone (no payload, reference or hook).
inline bool VarBitsOnly(TVarType t) {
    return t < 0x20 && ((0x1F0CFFu >> t) & 1u) != 0;
}
// dest := src; a plain bit copy when neither side holds anything but its data word.
inline void AssignVar(Variant& dest, const Variant& src) {
    if (VarBitsOnly(dest.VType()) && VarBitsOnly(src.VType()))
        dest.Data() = src.Data();
    else
        dest = src;
}

ZV_EXCEPTION(ELastZARException, Exception)
// A code image that cannot be run.
ZV_EXCEPTION(EZARImageError, Exception)

// How many runs and calls of scripts one thread may have active inside each other (a script
// calling the host calling a script through ExecProc, and so on); one more raises
// ZARMsgNestingTooDeep in the run that asked for it, long before the thread's stack runs out.
constexpr Integer ZARMaxRunNesting = 64;
inline constexpr const char* ZARMsgNestingTooDeep =
    "Слишком глубокая вложенность вызовов АБЛ-программ (более %d)"_z;

using TCommandProc = void (*)(TProcessor* p, Integer op1, Integer op2);
// The handlers by opcode; writable (the profiler replaces some while it records). Code that
// changes them while a run may be active adds 1 to CommandsGeneration afterwards, so that
// the run sees the change.
extern TCommandProc Commands[cmdCount];
extern uint32_t CommandsGeneration;

// The message box hook of MsgBox: (text, caption, style) -> button code. The default
// answers IDOK (1) and shows nothing.
using TMessageBoxProc =
    std::function<Integer(const AnsiString& text, const AnsiString& caption, Integer style)>;
extern TMessageBoxProc ZARMessageBox;

// Accepts a signature of 4 characters: "ZAR" and a version 30..39.
void CheckZarSign(const AnsiString& sign);
void CopyVars(const std::vector<Variant>& source, std::vector<Variant>& dest);
namespace zarprocs {
// 2, 3, 10, 17 -> 1; 4, 5, 6 -> 2; 8 and 0x100 -> 0x100; 9, 13 -> 5; 0x101 -> 4; else 0.
Integer Vt2At(Integer vt);
}  // namespace zarprocs

struct TABLEntryRec {
    Integer Slot = 0;
    Integer VarType = 0;
    Byte Flags = 0;
};

struct TABLTryFrame {
    Integer Handler = 0;
    TStackState State;
    AnsiString SavedError;
    bool IsExcept = false;
    Byte EntryCount = 0;
};

class TABLTryStack {
public:
    TABLTryFrame* NewRecord() {
        frames_.push_back(std::make_unique<TABLTryFrame>());
        return frames_.back().get();
    }
    TABLTryFrame* Last() const { return frames_.empty() ? nullptr : frames_.back().get(); }
    void RemoveLast() {
        if (!frames_.empty()) frames_.pop_back();
    }
    void Clear() { frames_.clear(); }
    Integer Count() const { return Integer(frames_.size()); }
    bool Empty() const { return frames_.empty(); }

private:
    std::vector<std::unique_ptr<TABLTryFrame>> frames_;
};

enum TObjRefKind { orkUnassigned = 0, orkStack = 1, orkVars = 2, orkTempObj = 3 };
struct TObjRefInfo {
    TObjRefKind Kind = orkUnassigned;
    Integer Index = 0;
    Variant Value;
};

using TExternalResultEvent =
    std::function<void(TProcessor* p, Integer index, Integer objType, Word paramCount)>;
using TProcessEvent = std::function<void(TProcessor* p)>;
using TCommandTraceEvent = std::function<void(TProcessor* p, const TInstruction& ins)>;
using TCodeLineTraceEvent = std::function<void(TProcessor* p, Integer line)>;
using TGetProfNameEvent =
    std::function<AnsiString(TProcessor* p, Cardinal cmd, Cardinal v1, Cardinal v2)>;

// The processor for in-process hosts that hold it by interface.
struct IProcessor : IUnknown {
    ZV_INTERFACE_IID("{41A16C4E-CD82-4D3B-A42B-C238523DFA31}")
    virtual void* Get_Obj() = 0;
    virtual void Set_Obj(void* p) = 0;
    virtual void CheckObj(void* p) = 0;
    virtual Integer Get_ResultType() = 0;
    virtual Integer Get_IntResult() = 0;
    virtual void Set_IntResult(Integer n) = 0;
    virtual double Get_FltResult() = 0;
    virtual void Set_FltResult(double x) = 0;
    virtual WideString Get_StrResult() = 0;
    virtual void Set_StrResult(const WideString& s) = 0;
    virtual void* Get_PtrResult() = 0;
    virtual void Set_PtrResult(void* p) = 0;
    virtual Variant Get_VarResult() = 0;
    virtual void Set_VarResult(const Variant& v) = 0;
    virtual void ClearResult() = 0;
    virtual Integer Get_ParamType(Integer i) = 0;
    virtual Integer Get_IntParam(Integer i) = 0;
    virtual void Set_IntParam(Integer i, Integer n) = 0;
    virtual double Get_FltParam(Integer i) = 0;
    virtual void Set_FltParam(Integer i, double x) = 0;
    virtual WideString Get_StrParam(Integer i) = 0;
    virtual void Set_StrParam(Integer i, const WideString& s) = 0;
    virtual void* Get_PtrParam(Integer i) = 0;
    virtual void Set_PtrParam(Integer i, void* p) = 0;
    virtual Variant Get_Param(Integer i) = 0;
    virtual void Set_Param(Integer i, const Variant& v) = 0;
    virtual Integer Get_MainResultType() = 0;
    virtual Integer Get_MainIntResult() = 0;
    virtual void Set_MainIntResult(Integer n) = 0;
    virtual double Get_MainFltResult() = 0;
    virtual void Set_MainFltResult(double x) = 0;
    virtual WideString Get_MainStrResult() = 0;
    virtual void Set_MainStrResult(const WideString& s) = 0;
    virtual void* Get_MainPtrResult() = 0;
    virtual void Set_MainPtrResult(void* p) = 0;
    virtual Integer Get_MainParamType(Integer i) = 0;
    virtual Integer Get_MainParamCount() = 0;
    virtual Integer Get_MainIntParam(Integer i) = 0;
    virtual void Set_MainIntParam(Integer i, Integer n) = 0;
    virtual double Get_MainFltParam(Integer i) = 0;
    virtual void Set_MainFltParam(Integer i, double x) = 0;
    virtual WideString Get_MainStrParam(Integer i) = 0;
    virtual void Set_MainStrParam(Integer i, const WideString& s) = 0;
    virtual void* Get_MainPtrParam(Integer i) = 0;
    virtual void Set_MainPtrParam(Integer i, void* p) = 0;
    virtual void Push(const Variant& v) = 0;
    virtual Variant Pop() = 0;
    virtual void PushPtr(void* p) = 0;
    virtual void* PopPtr() = 0;
    virtual void InitFrame(Integer n) = 0;
    virtual void DoneFrame() = 0;
    virtual bool _InitChildProcessor(ComPtr<IProcessor>& child) = 0;
    virtual void _InitCode(IStream* stream) = 0;
    virtual Integer _InitProcess() = 0;
    virtual Integer _DoneProcess() = 0;
    virtual void _ExecCode() = 0;
    virtual void _ExecProc(Integer address, Integer paramCount) = 0;
    virtual void GetResult(Integer index, Integer objType, Integer paramCount) = 0;
    virtual void SetResult(Integer index, Integer objType, Integer paramCount) = 0;
    virtual void InheritedGetResult(Integer index, Integer objType, Integer paramCount) = 0;
    virtual void InheritedSetResult(Integer index, Integer objType, Integer paramCount) = 0;
    virtual bool Get_Watching() = 0;
    virtual bool Get_InProcess() = 0;

protected:
    ~IProcessor() = default;
};

class TProcessor : public TComponent, public IProcessor {
public:
    ZV_COMPONENT(TProcessor, TComponent)
    explicit TProcessor(TComponent* AOwner);
    // Without owner: reference counted through IProcessor; the last Release frees it.
    static TProcessor* CreateOwnerless();
    ~TProcessor() override;

    // ---- public state set by the host ----
    bool KeepVars = false;
    bool SaveInitialVars = false;
    bool Watching = false;

    TExternalResultEvent OnGetExternalResult, OnSetExternalResult;
    TGetProfNameEvent OnGetProfName;
    TProcessEvent OnStartProcess, OnEndProcess;
    TCommandTraceEvent OnCommandTrace;
    TCodeLineTraceEvent OnCodeLineTrace;

    // ---- IUnknown ----
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    IProcessor* GetItf() { return this; }

    // ---- virtual slots, in order ----
    virtual void LoadVars(TStream* stream);
    virtual void CheckCodeLine(Integer line, Integer address, bool& lineFlag, bool justCalled);
    virtual void HandleDebugError(Integer line, Integer address) {
        (void)line;
        (void)address;
    }
    virtual void PushDebugError() {}
    virtual void PopDebugError(bool flag) { (void)flag; }
    virtual bool InitProcess();
    virtual bool DoneProcess(bool clearAll);
    virtual void InitChildProcessor(TProcessor* child);
    virtual AnsiString GetCaption();
    virtual bool ProcNameByAddress(Integer address, AnsiString& name) {
        (void)address;
        (void)name;
        return false;
    }
    virtual void ExecCode();
    virtual void ExecProc(Integer address, Integer paramCount);
    virtual void DoGetExternalResult(Integer index, Integer objType, Integer paramCount);
    virtual void DoSetExternalResult(Integer index, Integer objType, Integer paramCount);
    virtual AnsiString ProfGetName(Cardinal cmd, Cardinal v1, Cardinal v2);

    // ---- stack ----
    TABLStack* GetStack();
    void SetStack(TABLStack* s);

    // ---- loading ----
    void SetCode(TStream* stream);
    bool GetIsReady() const { return !code_.empty() && CodeSize != 0; }
    Integer CodeSize = 0;
    const Byte* Code() const { return code_.data(); }

    // ---- running ----
    void Execute();
    void ContinueExec();
    void RunCommand();
    bool InProcess = false;
    bool Finishing = false;
    bool ErrorActive = false;
    bool Nested = false;
    // Ends the run after the instruction running; another thread may set it (a run loop of
    // inline instructions sees it at its next backward jump).
    std::atomic<bool> Stop{false};
    bool LineStepping = false;
    AnsiString ErrorText;
    Integer PendingReturn = -1;
    Integer Condition = 0;
    Word ParamCount = 0;
    TABLTryStack* TryStack() { return tryStack_.get(); }

    // ---- data ----
    std::vector<Variant> Data;
    std::vector<Variant> InitialData;
    // The location of a data operand: a slot, a stack cell, or nil when it does not exist.
    Variant* Loc(Integer operand) {
        if (operand >= 0) return size_t(operand) < Data.size() ? &Data[size_t(operand)] : nullptr;
        return stack_ ? stack_->IndexRef(stack_->Base + (operand + StackOperandBias)) : nullptr;
    }
    void GetData(Integer operand, Variant& v) {
        Variant* p = Loc(operand);
        if (p)
            v = *p;
        else
            v.Clear();
    }
    void PutData(Integer operand, const Variant& v) {
        Variant* p = Loc(operand);
        if (p)
            AssignVar(*p, v);
        else if (operand < 0)
            StackError();
    }
    void PutData(Integer operand, Variant&& v) {
        Variant* p = Loc(operand);
        if (p)
            *p = std::move(v);
        else if (operand < 0)
            StackError();
    }
    Variant* GetDataRef(Integer operand);
    void GetReg(Integer i, Variant& v) {
        if (i >= 0 && i < 8)
            GetData(i, v);
        else
            v.Clear();
    }
    void SetReg(Integer i, const Variant& v) {
        if (i >= 0 && i < 8) PutData(i, v);
    }
    Variant GetVarResult() {
        Variant v;
        GetData(0, v);
        return v;
    }
    void SetVarResult(const Variant& v) { PutData(0, v); }
    Integer GetResultType() {
        Variant* p = Loc(0);
        return p ? p->VType() : 0;
    }

    // ---- main parameters and result ----
    Integer GetMainParamCount() const;
    Integer GetMainParamCountLow() const;
    Integer GetMainParamType(Integer i) const;
    void GetMainParam(Integer i, Variant& v);
    void SetMainParam(Integer i, const Variant& v);
    void GetMainResult(Variant& v);
    void SetMainResult(const Variant& v);
    Integer GetMainResultType() const {
        return resultEntry_ >= 0 ? Entries[size_t(resultEntry_)].VarType : 0;
    }
    void ClearMainParams() {
        Entries.clear();
        resultEntry_ = -1;
    }
    std::vector<TABLEntryRec> Entries;

    // ---- external calls ----
    void GetParam(Integer i, Variant& v);
    void SetParam(Integer i, const Variant& v);
    Integer GetParamType(Integer i);
    Integer ParamStackIndex(Integer i);

    // ---- Obj register ----
    void ChangeObj(Integer operand, bool copy);
    void SetVarObj(const Variant& v) {
        Obj.Kind = orkTempObj;
        Obj.Value = v;
    }
    Variant* ObjRef();
    void GetVarObj(Variant& v) {
        if (Variant* p = ObjRef()) v = *p;
    }
    TObjRefInfo Obj;

    // ---- objects of the run ----
    void RegisterObject(TObject* o);
    void UnregisterObject(TObject* o);

    // ---- code positions ----
    Integer GetCodePos() const { return ip_; }
    // Positions outside the code end the run; a position off the 13-byte grid raises.
    void SetCodePos(Integer p);
    void Jump(Integer p) { SetCodePos(p); }
    void Call(Integer p);
    void IJump(Integer p) { SetCodePos(p - TInstruction::Size); }
    void ICall(Integer p);
    void Return();
    void InitLocalVars(Integer n, Integer typesSlot);
    void DoneLocalVars(Integer n) { GetStack()->DoneVars(n); }
    Integer LineOf(Integer p) const;
    Integer CurLine() const { return LineOf(ip_); }
    Integer IPNumber(Integer p) const;
    Integer MainEntry = 0;

    AnsiString ContextPrefix();

    // ---- exceptions ----
    void NewTryFrame(Integer handler, bool isExcept);
    void ExceptionAction(Integer action, Integer data);
    void FinalizeExceptions();

    // ---- debugging runs ----
    void Debug();
    void DebugCode();
    void DebugProc(Integer address, Integer paramCount);
    bool StartDebug();
    void TraceCommand();
    void TraceCodeLine(bool stepOver);
    void EndDebug();
    void DebugCommand(Integer address);

    // ---- standard procedures and late binding ----
    void DoGetStdProc(Integer index, Integer paramCount);
    void DispInvoke(Integer index, Integer paramCount, Integer callType);

    // ---- IProcessor ----
    void* Get_Obj() override { return ToPtr(ObjRefValue()); }
    void Set_Obj(void* p) override { SetVarObj(ToVar(p)); }
    void CheckObj(void* p) override {
        if (Variant* r = ObjRef()) *r = ToVar(p);
    }
    Integer Get_ResultType() override { return GetResultType(); }
    Integer Get_IntResult() override { return GetVarResult().AsInteger(); }
    void Set_IntResult(Integer n) override { SetVarResult(Variant(n)); }
    double Get_FltResult() override { return GetVarResult().AsDouble(); }
    void Set_FltResult(double x) override { SetVarResult(Variant(x)); }
    WideString Get_StrResult() override { return GetVarResult().AsWideString(); }
    void Set_StrResult(const WideString& s) override { SetVarResult(Variant(s)); }
    void* Get_PtrResult() override { return ToPtr(GetVarResult()); }
    void Set_PtrResult(void* p) override { SetVarResult(ToVar(p)); }
    Variant Get_VarResult() override { return OleVariant(GetVarResult()); }
    void Set_VarResult(const Variant& v) override { SetVarResult(v); }
    void ClearResult() override { SetVarResult(Variant()); }
    Integer Get_ParamType(Integer i) override { return GetParamType(i); }
    Integer Get_IntParam(Integer i) override { return ParamOf(i).AsInteger(); }
    void Set_IntParam(Integer i, Integer n) override { SetParam(i, Variant(n)); }
    double Get_FltParam(Integer i) override { return ParamOf(i).AsDouble(); }
    void Set_FltParam(Integer i, double x) override { SetParam(i, Variant(x)); }
    WideString Get_StrParam(Integer i) override { return ParamOf(i).AsWideString(); }
    void Set_StrParam(Integer i, const WideString& s) override { SetParam(i, Variant(AnsiOf(s))); }
    void* Get_PtrParam(Integer i) override { return ToPtr(ParamOf(i)); }
    void Set_PtrParam(Integer i, void* p) override { SetParam(i, ToVar(p)); }
    Variant Get_Param(Integer i) override { return OleVariant(ParamOf(i)); }
    void Set_Param(Integer i, const Variant& v) override { SetParam(i, v); }
    Integer Get_MainResultType() override { return GetMainResultType(); }
    Integer Get_MainIntResult() override { return MainResultOf().AsInteger(); }
    void Set_MainIntResult(Integer n) override { SetMainResult(Variant(n)); }
    double Get_MainFltResult() override { return MainResultOf().AsDouble(); }
    void Set_MainFltResult(double x) override { SetMainResult(Variant(x)); }
    WideString Get_MainStrResult() override { return MainResultOf().AsWideString(); }
    void Set_MainStrResult(const WideString& s) override { SetMainResult(Variant(s)); }
    void* Get_MainPtrResult() override { return ToPtr(MainResultOf()); }
    void Set_MainPtrResult(void* p) override { SetMainResult(ToVar(p)); }
    Integer Get_MainParamType(Integer i) override { return GetMainParamType(i); }
    Integer Get_MainParamCount() override { return GetMainParamCount(); }
    Integer Get_MainIntParam(Integer i) override { return MainParamOf(i).AsInteger(); }
    void Set_MainIntParam(Integer i, Integer n) override { SetMainParam(i, Variant(n)); }
    double Get_MainFltParam(Integer i) override { return MainParamOf(i).AsDouble(); }
    void Set_MainFltParam(Integer i, double x) override { SetMainParam(i, Variant(x)); }
    WideString Get_MainStrParam(Integer i) override { return MainParamOf(i).AsWideString(); }
    void Set_MainStrParam(Integer i, const WideString& s) override {
        SetMainParam(i, Variant(AnsiOf(s)));
    }
    void* Get_MainPtrParam(Integer i) override { return ToPtr(MainParamOf(i)); }
    void Set_MainPtrParam(Integer i, void* p) override { SetMainParam(i, ToVar(p)); }
    void Push(const Variant& v) override { *GetStack()->Push() = v; }
    Variant Pop() override {
        Variant v;
        GetStack()->Pop(&v);
        return OleVariant(v);
    }
    void PushPtr(void* p) override { *GetStack()->Push() = ToVar(p); }
    void* PopPtr() override {
        Variant v;
        GetStack()->Pop(&v);
        return ToPtr(v);
    }
    void InitFrame(Integer n) override { GetStack()->InitFrame(n); }
    void DoneFrame() override { GetStack()->DoneFrame(); }
    bool _InitChildProcessor(ComPtr<IProcessor>& child) override;
    void _InitCode(IStream* stream) override;
    Integer _InitProcess() override { return InitProcess() ? -1 : 0; }
    Integer _DoneProcess() override { return DoneProcess(true) ? -1 : 0; }
    void _ExecCode() override { ExecCode(); }
    void _ExecProc(Integer address, Integer paramCount) override { ExecProc(address, paramCount); }
    void GetResult(Integer index, Integer objType, Integer paramCount) override;
    void SetResult(Integer index, Integer objType, Integer paramCount) override;
    void InheritedGetResult(Integer index, Integer objType, Integer paramCount) override {
        DoGetExternalResult(index, objType, paramCount);
    }
    void InheritedSetResult(Integer index, Integer objType, Integer paramCount) override {
        DoSetExternalResult(index, objType, paramCount);
    }
    bool Get_Watching() override { return Watching; }
    bool Get_InProcess() override { return InProcess; }

    bool OwnerLess() const { return ownerLess_; }
    Integer RefCount() const { return refCount_; }
    // The objects the run registered; -1 outside a run.
    Integer ObjectCount() const { return InProcess && objects_ ? Integer(objects_->size()) : -1; }

    // The instruction loop's position, exposed to the handlers.
    Integer ip_ = 0;

protected:
    // Where LoadVars puts the pool values it reads; SetCode appends them to the registers.
    std::vector<Variant>& PoolLoad() { return poolLoad_; }

private:
    static Variant OleVariant(const Variant& v);
    Variant ParamOf(Integer i) {
        Variant v;
        GetParam(i, v);
        return v;
    }
    Variant MainParamOf(Integer i) {
        Variant v;
        GetMainParam(i, v);
        return v;
    }
    Variant MainResultOf() {
        Variant v;
        GetMainResult(v);
        return v;
    }
    Variant ObjRefValue() {
        Variant* p = ObjRef();
        return p ? *p : Variant();
    }
    void RunLoop();
    // The run loop over the raw instructions, for positions off the instruction grid.
    void RunRaw();
    // Builds decoded_ from code_ (checked already).
    void Decode();
    void ContinueUnwinding();
    void Propagate(bool flag);
    void JumpToHandler(TABLTryFrame* f);
    void HandleError(const Exception& e);
    void ValidateImage(const std::vector<Byte>& code, Integer mainEntry, Integer dataCount);

    bool ReloadSame(TStream* stream);
    DISPID LateMemberId(IDispatch* disp, const AnsiString& name);

    // The member ids late-bound calls found, by call instruction (direct-mapped). An id
    // stays valid while its object lives. An entry holds no reference (the script's own
    // references decide when the object goes): it knows the object by its address and the
    // count of ended objects when it was made, so only objects whose end that count sees
    // are kept here. Entries are dropped when the run ends.
    struct TLateSite {
        Integer Ip = -1;
        const IDispatch* Disp = nullptr;
        uint64_t Freed = 0;
        AnsiString Name;
        DISPID Id = DISPID_UNKNOWN;
    };
    static constexpr Integer kLateSites = 16;
    std::unique_ptr<TLateSite[]> lateSites_;

    std::vector<Byte> code_;
    // The code decoded once at load, one entry per instruction plus one past the end: the
    // instruction itself, and for the first of a common sequence (a compare and its jump,
    // a move into a register and the operation on it, ...) the sequence as one step.
    struct TDecoded {
        Byte Cmd = 0;    // the instruction's opcode
        Byte Fused = 0;  // the sequence starting here (TFusedKind), 0 none
        Byte Cmd2 = 0;   // the sequence's second and third opcodes
        Byte Cmd3 = 0;
        Byte Kind = 0;             // the step the run loop takes: Fused, or else Cmd
        Integer Op1 = 0, Op2 = 0;  // the instruction's operands
        Integer X = 0, Y = 0;      // the sequence's further operands
        Integer Next = 0;          // the index after the sequence, or its jump target's
    };
    std::vector<TDecoded> decoded_;
    Integer decodedData_ = 0;  // the data count the code was checked against
    // The last image SetCode accepted, byte for byte, with what was read from it: loading the
    // same bytes again restores the state without reading and checking them once more.
    std::vector<Byte> image_;
    std::vector<Byte> imageRead_;
    std::vector<TABLEntryRec> imageEntries_;
    Integer imageResult_ = -1;
    Integer imageMain_ = 0;
    std::vector<Variant> poolLoad_;  // LoadVars' target while SetCode reads the pool
    std::vector<Variant> pristine_;  // the data array as loaded, registers Empty
    std::unique_ptr<TABLTryStack> tryStack_;
    TABLStack* stack_ = nullptr;
    bool ownsStack_ = false;
    bool debugging_ = false;  // an instruction of a debugging run is executing
    Integer resultEntry_ = -1;
    std::unique_ptr<std::vector<TObject*>> objects_;
    bool ownerLess_ = false;
    Integer refCount_ = 0;
};

// The same processor for the form designer: the six events published.
class TABLProcessor : public TProcessor {
public:
    ZV_COMPONENT(TABLProcessor, TProcessor)
    explicit TABLProcessor(TComponent* AOwner) : TProcessor(AOwner) {}
};

// The name of standard procedure i (0..30) in the English vocabulary; empty outside.
AnsiString StdProcName(Integer i);

// The varAny copy and clear hooks of the engine (installed when the unit starts, removed at
// its end when they are still the ones installed).
void ZARProcs_Init();
void ZARProcs_Done();
