/*
 * Interprets compiled script images. SetCode checks an image and splits it into variables (Data),
 * parameter entries and instructions; Execute or Debug then prepares a run, steps through the
 * instructions by way of the Commands table and ends in DoneProcess, which also restores the
 * variables. Slots 0 to 7 of Data do not come from the image, whose pool starts at slot 8. The run
 * loop adds one instruction size after each command, so a command that jumps sets ip_ one
 * instruction before its target. Errors travel through ErrorText, ErrorActive and the try stack
 * until a handler takes them or Propagate throws to the host. ExecProc and DebugProc run one
 * procedure inside this state and put the caller's state back afterwards.
 */
#include "script/ZARProcs.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "core/zvErr.h"
#include "core/zvStm.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "script/ZarProf.h"

TMessageBoxProc ZARMessageBox;

// ---- unit routines ----------------------------------------------------------------------

void CheckZarSign(const AnsiString& sign) {
    // The signature is the three letters followed by one version byte, four bytes in all.
    if (sign.size() != 4 || sign.compare(0, 3, "ZAR") != 0)
        throw Exception(Format("Неверная сигнатура АБЛ-программы \"%s\""_a, {sign}));
    // The cast keeps bytes above 127 positive. The tens digit must be 3, so 30 to 39 pass: 31 / 10
    // is 3, while 40 / 10 is 4 and raises.
    Integer version = static_cast<unsigned char>(sign[3]);
    if (version / 10 != 3)
        throw Exception(
            Format("Не поддерживаемя версия структуры АБЛ-программы (%d)"_a, {version}));
}

void CopyVars(const std::vector<Variant>& source, std::vector<Variant>& dest) {
    dest = source;
}

namespace zarprocs {
// Many-to-one mapping: 2, 3, 10 and 17 all become 1, for instance. A code that is not listed gives
// 0, so callers cannot tell it from other unlisted ones.
Integer Vt2At(Integer vt) {
    switch (vt) {
        case 2:
        case 3:
        case 10:
        case 17:
            return 1;
        case 4:
        case 5:
        case 6:
            return 2;
        case 8:
        case 0x100:
            return 0x100;
        case 9:
        case 13:
            return 5;
        case 0x101:
            return 4;
        default:
            return 0;
    }
}
}  // namespace zarprocs

// ---- life -------------------------------------------------------------------------------

TProcessor::TProcessor(TComponent* AOwner)
    : TComponent(AOwner), tryStack_(std::make_unique<TABLTryStack>()) {}

// The processor made here lives by its reference count and deletes itself in Release; one created
// with the ordinary constructor ignores the count.
TProcessor* TProcessor::CreateOwnerless() {
    auto* p = new TProcessor(nullptr);
    p->ownerLess_ = true;
    return p;
}

TProcessor::~TProcessor() {
    // The profiler is told while the processor still exists, before its parts go.
    if (ZarProfiler) ZarProfiler->FreeProcessor(this);
    if (objects_)
        for (TObject* o : *objects_) delete o;
    if (ownsStack_) delete stack_;
}

// A failed query sets the result to null, and a null obj is refused before anything is written.
// Success takes a reference, which has an effect just on ownerless processors.
HRESULT TProcessor::QueryInterface(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    if (iid == IProcessor::IID() || iid == IUnknown::IID()) {
        *obj = static_cast<IProcessor*>(this);
        AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

uint32_t TProcessor::AddRef() {
    return ownerLess_ ? uint32_t(++refCount_) : 0;
}

// After the delete no member may be touched, so the zero is returned as a literal.
uint32_t TProcessor::Release() {
    if (!ownerLess_) return 0;
    if (--refCount_ == 0) {
        delete this;
        return 0;
    }
    return uint32_t(refCount_);
}

// Creates a stack on first use and marks it as owned, unless SetStack has supplied one.
TABLStack* TProcessor::GetStack() {
    if (!stack_) {
        stack_ = new TABLStack;
        ownsStack_ = true;
    }
    return stack_;
}

// The given stack remains the caller's and has to outlive its use here. After a null, GetStack
// creates a fresh owned one.
void TProcessor::SetStack(TABLStack* s) {
    if (ownsStack_) delete stack_;
    stack_ = s;
    ownsStack_ = false;
}

// ---- loading ----------------------------------------------------------------------------

namespace {
// In the stream this takes 24 bytes: 4 + 2 + 2 + 4 * 4. The offsets count from the start of the
// stream.
struct THeader {
    char Sign[4];
    int16_t Reserved;
    int16_t EntryCount;
    Integer EntryOfs, CodeOfs, MainEntry, PoolOfs;
};

[[noreturn]] void BadImage(const AnsiString& what) {
    throw EZARImageError("Повреждённый код АБЛ-программы: "_a + what);
}

// Says how ValidateImage tests an operand: as a data slot or stack cell, a jump target, a cell
// count, an optional slot with types, or the second operand of a push, where -1 is allowed too.
enum TOperandKind : Byte { okNone, okData, okTarget, okCount, okTypes, okPushSecond };

struct TOperandKinds {
    Byte Op1, Op2;
};

// Commands not listed have their operands passed unchecked, so a new command that uses an operand
// as a slot, count or address must be added here.
TOperandKinds KindsOf(Byte cmd) {
    switch (cmd) {
        case cmdInitFrame:
            return {okCount, okNone};
        case cmdInitVars:
            return {okCount, okTypes};
        case cmdSetObj:
        case cmdCast:
        case cmdSetOrdinalInt:
        case cmdSetOrdinalFlt:
        case cmdCmpOrdinalInt:
        case cmdCmpOrdinalFlt:
        case cmdAddOrdinal:
        case cmdSubOrdinal:
        case cmdMulOrdinal:
        case cmdDivOrdinalInt:
        case cmdDivOrdinalFlt:
        case cmdPopVar:
        case cmdFlagToVar:
        case cmdNot:
        case cmdNotLog:
            return {okData, okNone};
        case cmdChGet:
        case cmdChSet:
        case cmdMove:
        case cmdXcng:
        case cmdShl:
        case cmdShr:
        case cmdCmp:
        case cmdAdd:
        case cmdSub:
        case cmdMul:
        case cmdFracInt:
        case cmdFrac:
        case cmdMod:
        case cmdModFlt:
        case cmdDiv:
        case cmdDivFlt:
        case cmdAnd:
        case cmdOr:
        case cmdXor:
            return {okData, okData};
        case cmdPushVar:
            return {okData, okPushSecond};
        case cmdJL:
        case cmdJG:
        case cmdJE:
        case cmdJNE:
        case cmdJump:
        case cmdCall:
        case cmdTry:
            return {okTarget, okNone};
        case cmdTypeOfVariable:
            return {okNone, okData};
        default:
            return {okNone, okNone};
    }
}
}  // namespace

// Throws at the first bad instruction and changes nothing, so SetCode can call it before it
// replaces the loaded program.
void TProcessor::ValidateImage(const std::vector<Byte>& code, Integer mainEntry,
                               Integer dataCount) {
    const Integer size = Integer(code.size());
    // Rounds down to whole instructions; a shorter remainder at the end is not executed or
    // checked.
    const Integer instrEnd = size / TInstruction::Size * TInstruction::Size;
    // An entry equal to instrEnd is allowed and means there is nothing to run. For empty code 0 is
    // the one valid entry.
    if (mainEntry < 0 || mainEntry > instrEnd || mainEntry % TInstruction::Size != 0)
        BadImage(Format("main entry %d", {mainEntry}));
    // Operands from 0 up are Data slots; negative ones are stack cells, whose offset from the
    // frame base appears after adding the bias. The extra 2 below matches the parameters, which
    // start at offset -2. The 64-bit sum cannot overflow.
    auto dataOk = [&](Integer v) {
        if (v >= 0) return v < dataCount;
        Int64 ofs = Int64(v) + StackOperandBias;
        return ofs >= -Int64(TABLStack::MaxCells) - 2 && ofs <= TABLStack::MaxCells;
    };
    auto check = [&](Integer pos, Byte kind, Integer v, const char* which) {
        bool ok = true;
        switch (kind) {
            case okData:
                ok = dataOk(v);
                break;
            case okTarget:
                // A jump to instrEnd is valid and leaves the program.
                ok = v >= 0 && v <= instrEnd && v % TInstruction::Size == 0;
                break;
            case okCount:
                ok = v >= 0 && v <= TABLStack::MaxCells;
                break;
            case okTypes:
                // Zero or less means no type list, matching InitLocalVars, which looks at the slot
                // just when it is above 0.
                ok = v <= 0 || v < dataCount;
                break;
            case okPushSecond:
                ok = v == -1 || dataOk(v);
                break;
            default:
                break;
        }
        if (!ok) BadImage(Format("operand %s = %d at %d", {which, v, pos}));
    };
    for (Integer pos = 0; pos + TInstruction::Size <= size; pos += TInstruction::Size) {
        TInstruction ins = TInstruction::Read(code.data() + pos);
        // RunCommand indexes Commands with this byte without a test of its own, so an opcode out
        // of range has to be stopped here.
        if (ins.Cmd >= cmdCount) BadImage(Format("opcode %d at %d", {Integer(ins.Cmd), pos}));
        TOperandKinds k = KindsOf(ins.Cmd);
        check(pos, k.Op1, ins.Op1, "1");
        check(pos, k.Op2, ins.Op2, "2");
        // In this form the low 24 bits of the first operand are a data slot and the top byte is
        // left out: 0x02000009 is checked as slot 9.
        if ((ins.Cmd == cmdGet_Result || ins.Cmd == cmdSet_Result) && ins.Op2 == 5)
            check(pos, okData, ins.Op1 & 0xFFFFFF, "1");
    }
}

// The state SetCode leaves for the image it loaded last, when the stream holds exactly those
// bytes; false (nothing changed) otherwise. A processor class of its own may read the pool
// its way, so only the base classes take this path.
bool TProcessor::ReloadSame(TStream* stream) {
    if (image_.empty() ||
        (typeid(*this) != typeid(TProcessor) && typeid(*this) != typeid(TABLProcessor)))
        return false;
    // The size is compared first, which spares reading a stream that cannot match.
    if (stream->Size() != Int64(image_.size())) return false;
    imageRead_.resize(image_.size());
    stream->SetPosition(0);
    if (stream->Read(imageRead_.data(), Integer(imageRead_.size())) != Integer(imageRead_.size()) ||
        std::memcmp(imageRead_.data(), image_.data(), image_.size()) != 0)
        return false;
    if (Data.size() < 8) Data.resize(8);
    Data.resize(pristine_.size());
    // Slots 0 to 7 keep what they hold; the image's own variables go back to their loaded values.
    // With 12 pristine entries, slots 8 to 11 are reassigned.
    for (size_t i = 8; i < pristine_.size(); ++i) AssignVar(Data[i], pristine_[i]);
    if (SaveInitialVars)
        InitialData = Data;
    else
        InitialData.clear();
    Entries = imageEntries_;
    resultEntry_ = imageResult_;
    CodeSize = Integer(code_.size());
    MainEntry = imageMain_;
    Integer poolOfs;
    std::memcpy(&poolOfs, image_.data() + 20, 4);
    // Offset 20 of the header holds the pool offset. The stream is left there because a full load
    // of a kept image ends at the same place.
    stream->SetPosition(poolOfs);
    return true;
}

// Does nothing during a run or a nested call, as the code being executed must not change. The new
// image is built in local variables and checked before it replaces the old one, so a bad image
// raises with Data, Entries and code_ untouched.
void TProcessor::SetCode(TStream* stream) {
    if (InProcess || Nested) return;
    if (ReloadSame(stream)) return;
    // Forgotten up front, so that a load that fails halfway makes the next one go the full way.
    image_.clear();
    stream->SetPosition(0);
    Byte raw[24];
    // A stream shorter than the header counts as an empty program, not as an error: no code, and
    // just the first eight slots.
    if (stream->Read(raw, 24) < 24) {
        Data.resize(8);
        code_.clear();
        decoded_.clear();
        CodeSize = 0;
        MainEntry = 0;
        return;
    }
    THeader h;
    // Copied field by field, so the result does not depend on how the compiler pads THeader.
    std::memcpy(h.Sign, raw, 4);
    std::memcpy(&h.Reserved, raw + 4, 2);
    std::memcpy(&h.EntryCount, raw + 6, 2);
    std::memcpy(&h.EntryOfs, raw + 8, 4);
    std::memcpy(&h.CodeOfs, raw + 12, 4);
    std::memcpy(&h.MainEntry, raw + 16, 4);
    std::memcpy(&h.PoolOfs, raw + 20, 4);
    CheckZarSign(AnsiString(h.Sign, 4));

    // Every offset and size is checked against the stream before anything is read.
    const Int64 total = stream->Size();
    if (h.EntryCount < 0) BadImage(Format("entry count %d", {Integer(h.EntryCount)}));
    // Each entry takes 9 bytes and the table must end before the code: three entries from offset
    // 24 end at 51, so CodeOfs has to be at least 51. The 64-bit product avoids overflow.
    if (h.EntryOfs < 24 || Int64(h.EntryOfs) + 9 * Int64(h.EntryCount) > h.CodeOfs)
        BadImage(Format("entry table offset %d", {h.EntryOfs}));
    // The parts follow one another: the code runs from CodeOfs up to PoolOfs, and the pool starts
    // there.
    if (h.CodeOfs < 24 || h.PoolOfs < h.CodeOfs || Int64(h.PoolOfs) > total)
        BadImage(Format("code offset %d, pool offset %d", {h.CodeOfs, h.PoolOfs}));

    // The first eight slots are carried over from the previous data; the pool is appended behind
    // them, so pool item 0 becomes slot 8.
    std::vector<Variant> data(8);
    for (size_t i = 0; i < 8 && i < Data.size(); ++i) data[i] = Data[i];
    stream->SetPosition(h.PoolOfs);
    LoadVars(stream);  // the base reads into poolLoad_
    data.insert(data.end(), std::make_move_iterator(poolLoad_.begin()),
                std::make_move_iterator(poolLoad_.end()));
    poolLoad_.clear();

    std::vector<TABLEntryRec> entries(size_t(h.EntryCount));
    stream->SetPosition(h.EntryOfs);
    Integer result = -1;
    for (Integer i = 0; i < h.EntryCount; ++i) {
        Byte rec[9];
        stream->ReadBuffer(rec, 9);
        TABLEntryRec& e = entries[size_t(i)];
        // A record is a 4-byte slot, a 4-byte type and one byte of flags.
        std::memcpy(&e.Slot, rec, 4);
        std::memcpy(&e.VarType, rec + 4, 4);
        e.Flags = rec[8];
        // An entry must name a variable of the image, hence the lower limit of 8.
        if (e.Slot < 8 || e.Slot >= Integer(data.size()))
            BadImage(Format("entry %d slot %d", {i, e.Slot}));
        // Flag 2 marks the program's result; if several entries carry it, the last one counts.
        if (e.Flags & 2) result = i;
    }

    std::vector<Byte> code(size_t(h.PoolOfs - h.CodeOfs));
    stream->SetPosition(h.CodeOfs);
    if (!code.empty()) stream->ReadBuffer(code.data(), Integer(code.size()));
    ValidateImage(code, h.MainEntry, Integer(data.size()));

    // From here on the processor's own state changes; the checks of the image are behind.
    Data = std::move(data);
    // Eight empty values stand in for the first slots, so that an index means the same slot here
    // and in Data.
    pristine_.assign(8, Variant());
    pristine_.insert(pristine_.end(), Data.begin() + 8, Data.end());
    if (SaveInitialVars)
        InitialData = Data;
    else
        InitialData.clear();
    Entries = std::move(entries);
    resultEntry_ = result;
    code_ = std::move(code);
    CodeSize = Integer(code_.size());
    decodedData_ = Integer(Data.size());
    Decode();
    MainEntry = h.MainEntry;
    // Kept for loading the same image again (the whole stream, as compared then).
    imageEntries_ = Entries;
    imageResult_ = resultEntry_;
    imageMain_ = MainEntry;
    // Larger images are not kept and are loaded in full each time. A short read also drops the
    // copy, which turns the quick reload off.
    if (total <= Int64(TABLStack::MaxCells) * 64) {
        image_.resize(size_t(total));
        stream->SetPosition(0);
        if (stream->Read(image_.data(), Integer(total)) != Integer(total)) image_.clear();
        stream->SetPosition(h.PoolOfs);
    }
}

// Fills poolLoad_ and not Data, so a pool that cannot be read leaves the current variables alone.
// The leading :: selects the free function; without it the call would look in the class first.
void TProcessor::LoadVars(TStream* stream) {
    ::LoadVars(stream, poolLoad_);
}

void TProcessor::_InitCode(IStream* stream) {
    if (!stream) return;
    TAxStream s{ComPtr<IStream>(stream)};
    SetCode(&s);
}

// ---- main parameters --------------------------------------------------------------------

Integer TProcessor::GetMainParamCount() const {
    return Integer(Entries.size()) - (resultEntry_ >= 0 ? 1 : 0);
}

// Counts the parameters left after dropping the trailing ones with flag 1. Flags 0, 1, 0, 1, 1
// give 3: the last two are dropped and the third entry stops the count. The result entry is
// skipped wherever it stands.
Integer TProcessor::GetMainParamCountLow() const {
    Integer low = GetMainParamCount();
    for (Integer i = Integer(Entries.size()) - 1; i >= 0 && low > 0; --i) {
        if (i == resultEntry_) continue;
        if (!(Entries[size_t(i)].Flags & 1)) break;
        --low;
    }
    return low;
}

// The index runs over Entries, in which the result has a place as well, while GetMainParamCount
// leaves it out.
Integer TProcessor::GetMainParamType(Integer i) const {
    return i >= 0 && i < Integer(Entries.size()) ? Entries[size_t(i)].VarType : 0;
}

void TProcessor::GetMainParam(Integer i, Variant& v) {
    if (i < 0 || i >= Integer(Entries.size())) {
        v.Clear();
        return;
    }
    GetData(Entries[size_t(i)].Slot, v);
}

// An index out of range is ignored here, whereas GetMainParam answers it with an empty value.
void TProcessor::SetMainParam(Integer i, const Variant& v) {
    if (i < 0 || i >= Integer(Entries.size())) return;
    PutData(Entries[size_t(i)].Slot, v);
}

void TProcessor::GetMainResult(Variant& v) {
    if (resultEntry_ < 0) {
        v.Clear();
        return;
    }
    GetData(Entries[size_t(resultEntry_)].Slot, v);
}

void TProcessor::SetMainResult(const Variant& v) {
    if (resultEntry_ >= 0) PutData(Entries[size_t(resultEntry_)].Slot, v);
}

// ---- running ----------------------------------------------------------------------------

bool TProcessor::InitProcess() {
    // A second start during a run is refused before any state is touched.
    if (InProcess) return false;
    Finishing = false;
    Nested = false;
    tryStack_->Clear();
    ErrorText.clear();
    ErrorActive = false;
    PendingReturn = -1;
    LineStepping = false;
    InProcess = true;
    // The list of the run's objects is kept from run to run.
    if (objects_)
        objects_->clear();
    else
        objects_ = std::make_unique<std::vector<TObject*>>();
    // DoneProcess empties Data when a saved copy exists, so the copy is put back at the next
    // start.
    if (Data.empty()) Data = InitialData;
    // The handler is called before the stack, Stop and ip_ are set, so changes it makes to those
    // do not last.
    if (OnStartProcess) OnStartProcess(this);
    GetStack()->Init();
    Stop = false;
    ip_ = MainEntry;
    return true;
}

namespace {
// The profiler's node of a run or a call: opened when the profiler records, and on any exit
// the profiler goes back to the node that was current before.
class TProfRun {
public:
    TProfRun(TProcessor* p, Cardinal cmd, Integer v1) {
        if (ZarProfiler && ZarProfiler->State() == apsActive) {
            prof_ = ZarProfiler;
            // Taken before the new node is opened; going back to it closes that node and any left
            // open beneath it.
            at_ = prof_->Current();
            prof_->NODE_BEGIN(cmd, Cardinal(v1), 0, p);
        }
    }
    ~TProfRun() {
        if (prof_) prof_->UnwindTo(at_);
    }
    // A copy would unwind the profiler a second time.
    TProfRun(const TProfRun&) = delete;
    TProfRun& operator=(const TProfRun&) = delete;

private:
    TZarProfiler* prof_ = nullptr;
    const TProfileNode* at_ = nullptr;
};
}  // namespace

// Executes the instruction at ip_ and does not step on; that is the caller's part. The opcode is
// byte 0 and the operands start at bytes 1 and 5, unaligned, hence the memcpy.
void TProcessor::RunCommand() {
    const Byte* p = code_.data() + ip_;
    Integer op1, op2;
    std::memcpy(&op1, p + 1, 4);
    std::memcpy(&op2, p + 5, 4);
    try {
        Commands[p[0]](this, op1, op2);
    } catch (const Exception& e) {
        HandleError(e);
    }
}

// Either finds a handler and points ip_ at it, or leaves by an exception from Propagate; a normal
// return means the run goes on.
void TProcessor::HandleError(const Exception& e) {
    ErrorText = e.Message();
    ErrorActive = true;
    ExceptionAction(2, 1);
}

// Up to four bytes of code count as no program.
void TProcessor::ExecCode() {
    if (CodeSize <= 4) return;
    TProfRun prof(this, 0, MainEntry);
    ip_ = MainEntry;
    RunLoop();
}

namespace {
// Runs a process's body and ends the process whichever way the body leaves; an error that
// DoneProcess itself raises (a finally part that failed) is the one the caller gets.
template <typename F>
void RunToDone(TProcessor* p, bool keepVars, F body) {
    try {
        body();
    } catch (...) {
        // If Propagate has already ended the run, this call returns at once, because InProcess is
        // false by then.
        p->DoneProcess(!keepVars);
        throw;
    }
    p->DoneProcess(!keepVars);
}
}  // namespace

void TProcessor::Execute() {
    if (!InitProcess()) return;
    RunToDone(this, KeepVars, [this] { ExecCode(); });
}

// Goes on from the current ip_ without preparing anything, and like Execute ends the process when
// the body is left.
void TProcessor::ContinueExec() {
    if (!InProcess) return;
    RunToDone(this, KeepVars, [this] { RunLoop(); });
}

// Runs one procedure on the current stack, inside a run or outside one. An error it does not
// handle leaves as an exception, and since Nested is set the surrounding process is not ended by
// it.
void TProcessor::ExecProc(Integer address, Integer paramCount) {
    (void)paramCount;
    if (CodeSize < 5) return;
    // The address must be the start of a whole instruction inside the code, unlike a jump target,
    // which may be the end.
    if (address < 0 || address % TInstruction::Size != 0 || address > CodeSize - TInstruction::Size)
        throw Exception(Format("Неверный адрес функции АБЛ-программы (%d)"_a, {address}));
    TABLStack* st = GetStack();
    TStackState saved;
    st->SaveState(saved);
    Integer savedIp = ip_;
    bool savedNested = Nested;
    // The procedure gets an empty try stack, so its errors cannot jump into handlers of the code
    // that called it.
    std::unique_ptr<TABLTryStack> savedTry = std::move(tryStack_);
    tryStack_ = std::make_unique<TABLTryStack>();
    Nested = true;
    auto restore = [&] {
        tryStack_ = std::move(savedTry);
        st->LoadState(saved);
        ip_ = savedIp;
        Nested = savedNested;
        // Outside a process no DoneProcess will follow to reset this, so the outermost call does
        // it.
        if (!InProcess && !Nested) lateSites_.reset();
    };
    try {
        // The negative number pushed next is the return address: when the procedure returns, ip_
        // becomes negative and the loop ends.
        st->InitFrame(0);
        *st->Push() = Variant(-26);
        ip_ = address;
        TProfRun prof(this, cmdCall, address);
        RunLoop();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Ends a run in a fixed order: pending finally parts, the end handler, stack and objects, then the
// variables. A call made while it is already at work, or without a run, returns false. Errors do
// not stop the cleanup; the first one is raised at the end.
bool TProcessor::DoneProcess(bool clearAll) {
    if (Finishing || !InProcess) return false;
    Finishing = true;
    std::unique_ptr<Exception> pending;
    try {
        // Comes first, as the finally parts still need the stack, the variables and the registered
        // objects.
        FinalizeExceptions();
    } catch (const Exception& e) {
        // Cloned because the caught exception is gone when this block ends.
        pending.reset(e.Clone());
    }
    try {
        if (OnEndProcess) OnEndProcess(this);
    } catch (const Exception& e) {
        if (!pending) pending.reset(e.Clone());
    }
    Stop = true;
    InProcess = false;
    GetStack()->Done();
    ClearMainParams();
    tryStack_->Clear();
    if (objects_) {
        // The list is moved out first, so a destructor that calls UnregisterObject changes the
        // emptied member and not the vector being walked.
        std::vector<TObject*> objs = std::move(*objects_);
        objects_->clear();
        for (TObject* o : objs) delete o;
    }
    if (clearAll) {
        // The next run starts from the image's values: the saved copy, or the pool as loaded.
        if (InitialData.empty() && Data.size() == pristine_.size()) {
            for (size_t i = 0; i < Data.size(); ++i) {
                TVarData& d = Data[i].Data();
                const TVarData& s = pristine_[i].Data();
                // When neither value needs releasing, the bits are copied directly; otherwise the
                // old value is cleared and the new one assigned properly.
                if (VarBitsOnly(d.VType) && VarBitsOnly(s.VType)) {
                    d.VType = s.VType;
                    d.VInt64 = s.VInt64;
                } else {
                    Data[i].Clear();
                    AssignVar(Data[i], pristine_[i]);
                }
            }
        } else {
            for (Variant& v : Data) {
                if (VarBitsOnly(v.VType())) {
                    v.Data().VType = varEmpty;
                    v.Data().VInt64 = 0;
                } else {
                    v.Clear();
                }
            }
            // With a saved copy Data stays empty until InitProcess refills it; without one it gets
            // the loaded values now.
            if (!InitialData.empty())
                Data.clear();
            else
                Data = pristine_;
        }
    } else {
        // Even when variables are kept for the next run, the first eight slots are emptied.
        for (size_t i = 0; i < 8 && i < Data.size(); ++i) Data[i].Clear();
    }
    // Obj may refer to a slot or stack cell of the run that has just ended.
    Obj.Kind = orkUnassigned;
    Obj.Value.Clear();
    lateSites_.reset();
    Finishing = false;
    // Raised last, with Finishing already reset, so the processor can start again after the error.
    if (pending) pending->Raise();
    return true;
}

namespace {
// Answers a host call (a result to get or set) with the stack based at the call's frame and
// the call's argument count; both are put back afterwards, also when the answer raises, so a
// nested call made through ExecProc leaves this call's count as it was.
template <typename F>
void AnswerHostCall(TABLStack* st, Word& paramCount, Integer callCount, F answer) {
    Integer old = st->ReBase(2);
    Word oldCount = paramCount;
    paramCount = Word(callCount);
    try {
        answer();
    } catch (...) {
        st->Base = old;
        paramCount = oldCount;
        throw;
    }
    st->Base = old;
    paramCount = oldCount;
}
}  // namespace

// For the time of the answer ParamCount holds this call's count, so GetParam and SetParam reach
// its arguments.
void TProcessor::GetResult(Integer index, Integer objType, Integer paramCount) {
    AnswerHostCall(GetStack(), ParamCount, paramCount,
                   [&] { DoGetExternalResult(index, objType, paramCount); });
}

void TProcessor::SetResult(Integer index, Integer objType, Integer paramCount) {
    AnswerHostCall(GetStack(), ParamCount, paramCount,
                   [&] { DoSetExternalResult(index, objType, paramCount); });
}

// Parameter i lies at offset -(i + 2) from the frame base: the first at -2, the second at -3.
// Without a stack or with a bad index the result is empty.
void TProcessor::GetParam(Integer i, Variant& v) {
    if (!stack_ || i < 0 || i >= ParamCount) {
        v.Clear();
        return;
    }
    stack_->GetStack(-(i + 2), v);
}

void TProcessor::SetParam(Integer i, const Variant& v) {
    if (!stack_ || i < 0 || i >= ParamCount) return;
    stack_->SetStack(-(i + 2), v);
}

Integer TProcessor::GetParamType(Integer i) {
    Variant v;
    GetParam(i, v);
    return v.VType();
}

// The same place as in GetParam, as a stack index; -1 when there is no such parameter.
Integer TProcessor::ParamStackIndex(Integer i) {
    if (!stack_ || i < 0 || i >= ParamCount) return -1;
    return stack_->OfsIndex(-(i + 2));
}

// A stack cell that does not exist goes to StackError, but a missing data slot comes back as null,
// which callers have to check.
Variant* TProcessor::GetDataRef(Integer operand) {
    Variant* p = Loc(operand);
    if (!p && operand < 0) StackError();
    return p;
}

// ---- Obj register -----------------------------------------------------------------------

void TProcessor::ChangeObj(Integer operand, bool copy) {
    // With copy the value itself moves into Obj and later changes to the variable are not seen;
    // without it Obj records where the variable is.
    if (copy) {
        Variant v;
        GetData(operand, v);
        SetVarObj(v);
    } else if (operand >= 0) {
        Obj.Kind = orkVars;
        Obj.Index = operand;
        Obj.Value.Clear();
    } else {
        Obj.Kind = orkStack;
        // Stored relative to the whole stack and not to the frame, so it still means the same cell
        // after Base has moved: base 10 and offset -2 give 8.
        Obj.Index = GetStack()->Base + (operand + StackOperandBias);
        Obj.Value.Clear();
    }
}

// Looks the place up anew at each call, with bounds checks, because Data and the stack may have
// changed since ChangeObj. The pointer should not be kept past such a change.
Variant* TProcessor::ObjRef() {
    switch (Obj.Kind) {
        case orkStack:
            return stack_ ? stack_->IndexRef(Obj.Index) : nullptr;
        case orkVars:
            return Obj.Index >= 0 && size_t(Obj.Index) < Data.size() ? &Data[size_t(Obj.Index)]
                                                                     : nullptr;
        case orkTempObj:
            return &Obj.Value;
        default:
            return nullptr;
    }
}

// Hands the object to the run, and DoneProcess deletes it. Outside a run it is not taken and stays
// the caller's. A second registration is ignored, since two entries would mean two deletes.
void TProcessor::RegisterObject(TObject* o) {
    if (!InProcess || !objects_ || !o) return;
    if (std::find(objects_->begin(), objects_->end(), o) == objects_->end()) objects_->push_back(o);
}

// Takes the object out of the run's list, after which DoneProcess no longer frees it.
void TProcessor::UnregisterObject(TObject* o) {
    if (!objects_) return;
    objects_->erase(std::remove(objects_->begin(), objects_->end(), o), objects_->end());
}

// ---- code positions ---------------------------------------------------------------------

void TProcessor::SetCodePos(Integer p) {
    // A negative multiple leaves remainder 0 and passes too; the end address pushed by ExecProc
    // depends on that.
    if (p % TInstruction::Size != 0)
        throw Exception(Format("Неверный адрес в коде АБЛ-программы (%d)"_a, {p}));
    ip_ = p;
}

// Saves the current position as the return address. Unlike ICall it sets ip_ to the target itself,
// so it suits a caller that does not step on afterwards.
void TProcessor::Call(Integer p) {
    *GetStack()->Push() = Variant(GetCodePos());
    SetCodePos(p);
}

// For use from within a command: one instruction size is taken off because the loop adds it back
// and then lands on p.
void TProcessor::ICall(Integer p) {
    *GetStack()->Push() = Variant(GetCodePos());
    SetCodePos(p - TInstruction::Size);
}

void TProcessor::Return() {
    Variant v;
    GetStack()->Pop(&v);
    // Anything but an integer on top means the stack is out of balance, and jumping there would
    // run arbitrary code positions.
    if (v.VType() != varInteger) throw Exception("Неверный адрес возврата АБЛ-программы"_a);
    SetCodePos(v.Data().VInteger);
}

// A slot that is missing or holds no array is treated like no type list.
void TProcessor::InitLocalVars(Integer n, Integer typesSlot) {
    const Variant* types = nullptr;
    if (typesSlot > 0) {
        Variant* p = Loc(typesSlot);
        if (p && VarIsArray(*p)) types = p;
    }
    GetStack()->InitVars(n, types);
}

// The source line is stored at byte 9 of an instruction, behind the opcode and both operands.
// Positions without a whole instruction give -1.
Integer TProcessor::LineOf(Integer p) const {
    if (p < 0 || p >= CodeSize || p > CodeSize - TInstruction::Size) return -1;
    Integer line;
    std::memcpy(&line, code_.data() + p + 9, 4);
    return line;
}

Integer TProcessor::IPNumber(Integer p) const {
    if (p < 0 || p > CodeSize - TInstruction::Size || p % TInstruction::Size != 0) return -1;
    return p / TInstruction::Size;
}

AnsiString TProcessor::GetCaption() {
    return Name() + "(" + IntToHex(Int64(reinterpret_cast<uintptr_t>(this)), 16) + ")";
}

AnsiString TProcessor::ContextPrefix() {
    Integer line = CurLine();
    AnsiString s = line >= 0 ? Format("%s[%d]", {GetCaption(), line + 1}) : GetCaption();
    return s + ": ";
}

void TProcessor::InitChildProcessor(TProcessor* child) {
    child->OnGetExternalResult = OnGetExternalResult;
    child->OnSetExternalResult = OnSetExternalResult;
}

// Tries to create a child of the same class as this processor and falls back to the base class.
bool TProcessor::_InitChildProcessor(ComPtr<IProcessor>& child) {
    TClass cls = ClassType();
    TProcessor* p = nullptr;
    if (cls->Create) p = dynamic_cast<TProcessor*>(cls->Create(nullptr));
    if (!p) p = new TProcessor(nullptr);
    // Must be set before the ComPtr takes the child; otherwise AddRef and Release would do nothing
    // and the child would not be freed.
    p->ownerLess_ = true;
    InitChildProcessor(p);
    child = ComPtr<IProcessor>(static_cast<IProcessor*>(p));
    return bool(child);
}

Variant TProcessor::OleVariant(const Variant& v) {
    // The byte string type belongs to the Delphi runtime and is unknown to OLE, so such text is
    // passed on as a wide string.
    if (v.VType() == varString) return Variant(v.AsWideString());
    return v;
}

// ---- exceptions -------------------------------------------------------------------------

void TProcessor::NewTryFrame(Integer handler, bool isExcept) {
    TABLTryFrame* f = tryStack_->NewRecord();
    f->Handler = handler;
    // Lets JumpToHandler drop whatever the protected code has left on the stack.
    GetStack()->SaveState(f->State);
    f->IsExcept = isExcept;
    f->EntryCount = 0;
    if (isExcept) {
        // An error already being handled is set aside here and comes back when action 4 leaves
        // this frame.
        if (ErrorActive) f->SavedError = ErrorText;
        PushDebugError();
    }
}

// A handler already entered is not started again, so an error inside it cannot loop back to it.
void TProcessor::JumpToHandler(TABLTryFrame* f) {
    if (f->EntryCount != 0) return;
    GetStack()->LoadState(f->State);
    ip_ = f->Handler - TInstruction::Size;
}

// Runs the next finally part that has not been entered, dropping except frames and entered ones on
// the way. It is called again when that part ends, and with none left it completes the return or
// the end of the run.
void TProcessor::ContinueUnwinding() {
    while (TABLTryFrame* f = tryStack_->Last()) {
        // Frames with a lower base belong to the calling procedures and must survive a return; at
        // the end of the run they are all due.
        if (!Finishing && f->State.Base < GetStack()->Base) break;
        if (f->IsExcept || f->EntryCount > 0) {
            tryStack_->RemoveLast();
            continue;
        }
        JumpToHandler(f);
        return;
    }
    if (Finishing)
        ip_ = CodeSize;
    else if (PendingReturn >= 0)
        ip_ = PendingReturn;
    PendingReturn = -1;
}

void TProcessor::Propagate(bool flag) {
    if (!tryStack_->Empty()) {
        // A finally part reached without an error ends here; ErrorActive may still be set for a
        // handler further out.
        if (!flag) return;
        // A handler that is already running is left: the error goes on to the frames
        // around it, as an error raised by an instruction there would.
        while (tryStack_->Last() && tryStack_->Last()->EntryCount > 0) tryStack_->RemoveLast();
        if (TABLTryFrame* f = tryStack_->Last()) {
            JumpToHandler(f);
            // Counted once here and once more by action 1 if the handler performs it, so a count
            // above 1 tells action 2 that an error led there.
            ++f->EntryCount;
            return;
        }
    }
    ErrorActive = false;
    // Copied because ending the process runs finally parts and a host handler, which may change
    // ErrorText.
    AnsiString text = ErrorText;
    // A nested call leaves the process running; its caller decides what the error means.
    if (!Nested) DoneProcess(!KeepVars);
    ELastZARException e(text);
    ReRaise(e, nullptr);
    throw e;
}

// The entry point for all steps of error handling, chosen by action; data matters for action 2
// alone, where 1 reports a new error and other values end the current frame.
void TProcessor::ExceptionAction(Integer action, Integer data) {
    bool flag = false;
    switch (action) {
        case 1:
            // The count stops at 255. Zero is reserved for a handler not yet entered, and all
            // values above 1 mean the same.
            if (TABLTryFrame* f = tryStack_->Last())
                if (f->EntryCount < 255) ++f->EntryCount;
            return;
        case 2:
            if (data == 1) {
                // A new error cancels a return that was on its way through finally parts, and it
                // leaves the handlers already running.
                PendingReturn = -1;
                while (tryStack_->Last() && tryStack_->Last()->EntryCount > 0)
                    tryStack_->RemoveLast();
                flag = true;
            } else if (TABLTryFrame* f = tryStack_->Last()) {
                // Read before the frame is removed. Count 2 means an error brought us here and it
                // travels on; count 1 means the part was reached in the normal course.
                flag = f->EntryCount > 1;
                tryStack_->RemoveLast();
            }
            // A pending return or the end of the run takes precedence over an active error.
            if (PendingReturn >= 0 || Finishing)
                ContinueUnwinding();
            else if (ErrorActive)
                Propagate(flag);
            return;
        case 3:
            if (ErrorText.empty()) return;
            // The error path an instruction's exception takes, without the throw; a
            // debugging run and the end-of-run finally parts see it raised.
            if (!Finishing && !debugging_) {
                ErrorActive = true;
                ExceptionAction(2, 1);
                return;
            }
            throw Exception(ErrorText);
        case 4:
            if (TABLTryFrame* f = tryStack_->Last()) {
                if (f->IsExcept) {
                    // Leaving the except part ends its error and brings back the one that was
                    // active when the frame was made, or none if that text is empty.
                    ErrorText = f->SavedError;
                    ErrorActive = !ErrorText.empty();
                    PopDebugError(true);
                }
                tryStack_->RemoveLast();
            }
            return;
        case 5:
            if (!ErrorText.empty()) {
                Exception e(ErrorText);
                ReRaise(e, nullptr);
                throw e;
            }
            return;
        case 6:
            // When the finally parts are done, ip_ comes back to this instruction and the loop
            // steps past it.
            PendingReturn = ip_;
            ContinueUnwinding();
            return;
        default:
            return;
    }
}

void TProcessor::FinalizeExceptions() {
    if (!InProcess) return;
    bool oldFinishing = Finishing;
    // Makes ContinueUnwinding take the frames of all calls and not just the current one.
    Finishing = true;
    std::unique_ptr<Exception> pending;
    while (tryStack_->Last() && tryStack_->Last()->IsExcept) tryStack_->RemoveLast();
    if (TABLTryFrame* f = tryStack_->Last()) {
        GetStack()->LoadState(f->State);
        // Set to the handler itself, not one instruction before it, since the loop below has not
        // stepped yet.
        ip_ = f->Handler;
        while (ip_ >= 0 && ip_ <= CodeSize - TInstruction::Size) {
            TInstruction ins = TInstruction::Read(code_.data() + ip_);
            try {
                Commands[ins.Cmd](this, ins.Op1, ins.Op2);
            } catch (const Exception& e) {
                // The failing finally part ends here; the others still run, then the
                // first error is raised once the run is cleaned up. A part that failed
                // before it counted itself entered is counted now, so that the unwinding
                // goes on to the next one instead of running the same part again.
                if (!pending) pending.reset(e.Clone());
                if (TABLTryFrame* f = tryStack_->Last())
                    if (f->EntryCount == 0) f->EntryCount = 1;
                ContinueUnwinding();
            }
            ip_ += TInstruction::Size;
        }
    }
    // The former value is put back because DoneProcess has set the flag already and still needs
    // it.
    Finishing = oldFinishing;
    if (pending) pending->Raise();
}

// ---- debugging runs ---------------------------------------------------------------------

void TProcessor::CheckCodeLine(Integer line, Integer address, bool& lineFlag, bool justCalled) {
    (void)address;
    (void)lineFlag;
    (void)justCalled;
    if (!OnCodeLineTrace) return;
    try {
        OnCodeLineTrace(this, line);
    } catch (const Exception& e) {
        // An error raised by the host's trace handler is recorded like a script error before it
        // goes on to the caller.
        ErrorText = e.Message();
        ErrorActive = true;
        throw;
    }
}

void TProcessor::DebugCommand(Integer address) {
    const Byte* p = code_.data() + ip_;
    Integer op1, op2;
    std::memcpy(&op1, p + 1, 4);
    std::memcpy(&op2, p + 5, 4);
    // Remembered because a command can lead into another debugged procedure, which must not switch
    // the flag off for this one.
    bool wasDebugging = debugging_;
    debugging_ = true;
    try {
        Commands[p[0]](this, op1, op2);
        debugging_ = wasDebugging;
    } catch (const Exception& e) {
        debugging_ = wasDebugging;
        // ELastZARException comes from Propagate, so the error has already been through a run's
        // handling and is not reported again.
        if (!dynamic_cast<const ELastZARException*>(&e)) HandleDebugError(CurLine(), address);
        HandleError(e);
    } catch (...) {
        debugging_ = wasDebugging;
        throw;
    }
}

namespace {
// Executes one instruction with its trace events. The line event comes just when the line differs
// from the one in the trace record, so several instructions of one line report once.
void DebugStep(TProcessor* p, bool& justCalled) {
    // Only the instruction is timed: the profiler is suspended around the bookkeeping.
    bool profiled = ZarProfiler && ZarProfiler->State() == apsActive;
    if (profiled) ZarProfiler->PROFILE_SUSPEND();
    struct TResume {
        bool on;
        ~TResume() {
            if (on && ZarProfiler) ZarProfiler->PROFILE_RESUME();
        }
    } resume{profiled};
    TABLStack* st = p->GetStack();
    TABLTraceRec& r = st->TraceLast();
    TInstruction ins = TInstruction::Read(p->Code() + p->ip_);
    if (ins.Line != r.Line) {
        r.Line = ins.Line;
        bool flag = r.LineFlag != 0;
        Integer address = r.Address;
        p->CheckCodeLine(ins.Line, address, flag, justCalled);
        // TraceLast is asked again and r is not used, as the hook may have run code that changed
        // the trace records.
        st->TraceLast().LineFlag = flag ? 1 : 0;
        justCalled = false;
    }
    if (p->OnCommandTrace) p->OnCommandTrace(p, ins);
    if (profiled) ZarProfiler->PROFILE_RESUME();
    p->DebugCommand(st->TraceLast().Address);
    if (profiled) ZarProfiler->PROFILE_SUSPEND();
    // The call has been executed by now, so a record is opened for the callee, and its first line
    // event is told that a call took place.
    if (ins.Cmd == cmdCall) {
        st->TraceCmd(ins, p);
        justCalled = true;
    }
}
}  // namespace

void TProcessor::Debug() {
    if (!InitProcess()) return;
    RunToDone(this, KeepVars, [this] { DebugCode(); });
}

void TProcessor::DebugCode() {
    if (CodeSize <= 4) return;
    TRunNesting nesting;
    TABLStack* st = GetStack();
    // The returned value must go back to TraceDone on each way out, so that an outer debugging run
    // finds its trace as it was.
    Integer saved = st->TraceInit(this, -1, 0);
    ip_ = MainEntry;
    bool justCalled = false;
    TProfRun prof(this, 0, MainEntry);
    try {
        while (ip_ >= 0 && ip_ <= CodeSize - TInstruction::Size) {
            DebugStep(this, justCalled);
            ip_ += TInstruction::Size;
            if (Stop) break;
        }
    } catch (...) {
        st->TraceDone(saved);
        throw;
    }
    st->TraceDone(saved);
}

// The debugging counterpart of ExecProc, with the same saving of stack, position and try frames,
// plus a trace record for the procedure.
void TProcessor::DebugProc(Integer address, Integer paramCount) {
    if (CodeSize < 5) return;
    if (address < 0 || address % TInstruction::Size != 0 || address > CodeSize - TInstruction::Size)
        throw Exception(Format("Неверный адрес функции АБЛ-программы (%d)"_a, {address}));
    TRunNesting nesting;
    TABLStack* st = GetStack();
    TStackState saved;
    st->SaveState(saved);
    Integer savedIp = ip_;
    bool savedNested = Nested;
    std::unique_ptr<TABLTryStack> savedTry = std::move(tryStack_);
    tryStack_ = std::make_unique<TABLTryStack>();
    Nested = true;
    Integer savedTrace = st->TraceInit(this, address, paramCount);
    auto restore = [&] {
        tryStack_ = std::move(savedTry);
        st->LoadState(saved);
        ip_ = savedIp;
        Nested = savedNested;
    };
    try {
        // As in ExecProc, a negative return address follows; on return ip_ drops below 0 and the
        // loop ends.
        st->InitFrame(0);
        *st->Push() = Variant(-26);
        ip_ = address;
        TProfRun prof(this, cmdCall, address);
        bool justCalled = true;
        while (ip_ >= 0 && ip_ <= CodeSize - TInstruction::Size) {
            DebugStep(this, justCalled);
            ip_ += TInstruction::Size;
            if (ip_ < 0 || Stop) break;
        }
    } catch (...) {
        st->TraceDone(savedTrace);
        restore();
        throw;
    }
    // Must be read before TraceDone takes the procedure's records away.
    bool flag = st->TraceCount > 0 && st->TraceLast().LineFlag != 0;
    st->TraceDone(savedTrace);
    restore();
    // Line -1 reports that the procedure has returned. It is sent after restore, so the host sees
    // the caller's state.
    CheckCodeLine(-1, address, flag, true);
}

// With a run already in progress this ends it, clears the variables whatever KeepVars says, and
// returns false.
bool TProcessor::StartDebug() {
    if (InitProcess()) return true;
    DoneProcess(true);
    return false;
}

// Performs one step and starts a run if there is none. The run is ended when the program stops,
// leaves the code or raises.
void TProcessor::TraceCommand() {
    if (!InProcess) StartDebug();
    if (!InProcess || ip_ < 0 || ip_ > CodeSize - TInstruction::Size) {
        EndDebug();
        return;
    }
    if (OnCommandTrace) OnCommandTrace(this, TInstruction::Read(code_.data() + ip_));
    try {
        RunCommand();
    } catch (...) {
        EndDebug();
        throw;
    }
    ip_ += TInstruction::Size;
    if (Stop || ip_ < 0 || ip_ > CodeSize - TInstruction::Size) EndDebug();
}

// Steps until the source line changes or the run stops. Without stepOver a call leads into the
// procedure, whose first line then counts as the change.
void TProcessor::TraceCodeLine(bool stepOver) {
    Integer l = CurLine();
    do {
        LineStepping = true;
        bool isCall =
            ip_ >= 0 && ip_ <= CodeSize - TInstruction::Size && code_[size_t(ip_)] == cmdCall;
        if (stepOver && isCall) {
            Integer after = ip_ + TInstruction::Size;
            // The callee is executed until control is back behind the call; the first step is
            // unconditional, as it performs the call itself.
            do TraceCommand();
            while (InProcess && !Stop && ip_ != after);
        } else {
            TraceCommand();
        }
        LineStepping = false;
        // The run ended on this line, so no new line is reported.
        if (!InProcess) return;
        Integer now = CurLine();
        if (!Stop && now != l) {
            bool flag = stepOver;
            CheckCodeLine(now, 0, flag, false);
            return;
        }
    } while (!Stop);
}

void TProcessor::EndDebug() {
    DoneProcess(!KeepVars);
}

// Names known here come first: v2 equal to 5 with v1 equal to 12 gives "OLE.12". The host's
// handler is asked just when that leaves the name empty.
AnsiString TProcessor::ProfGetName(Cardinal cmd, Cardinal v1, Cardinal v2) {
    AnsiString s;
    if ((cmd == cmdGet_Result || cmd == cmdSet_Result) && v2 == 0 && v1 < 31)
        s = StdProcName(Integer(v1));
    else if ((cmd == cmdGet_Result || cmd == cmdSet_Result) && v2 == 5)
        s = Format("OLE.%d", {Integer(v1)});
    if (s.empty() && OnGetProfName) s = OnGetProfName(this, cmd, v1, v2);
    return s;
}

// ---- varAny hooks -----------------------------------------------------------------------
// A raw pointer is copied as it is and forgotten on clear. It is not turned into an
// interface before a conversion: the pointer may be any host object, and taking a COM
// reference on it would call into memory that is no interface. A conversion of a raw
// pointer therefore raises the platform's cast error (the script's own casts, comparisons
// and texts handle raw pointers themselves).

namespace {
void AnyRef(TVarData&) {}
void AnyClear(TVarData&) {}
}  // namespace

void ZARProcs_Init() {
    RefAnyProc = &AnyRef;
    ClearAnyProc = &AnyClear;
}

// A hook is removed just if it is still the one set by ZARProcs_Init, so a replacement installed
// later stays in place.
void ZARProcs_Done() {
    if (RefAnyProc == &AnyRef) RefAnyProc = nullptr;
    if (ClearAnyProc == &AnyClear) ClearAnyProc = nullptr;
}
