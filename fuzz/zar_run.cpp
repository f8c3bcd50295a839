// libFuzzer target: a code image on any bytes, run twice: on the run loop's inline paths and
// sequences, and with every instruction through its handler. Both runs must leave the same
// values and the same condition, and raise or not alike. Only images whose runs are bounded
// are run: every jump, call and handler target lies ahead of its instruction, nothing
// returns, no standard procedure is called (some read the clock), and few instructions can
// grow a text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "package/Package.h"
#include "platform/classes/Streams.h"
#include "script/ZARProcs.h"

namespace {
constexpr size_t kMaxImage = 4096;
constexpr int kMaxGrowing = 10;

TCommandProc gBuilt[cmdCount];
TCommandProc gForward[cmdCount];

template <size_t I>
void Forward(TProcessor* p, Integer op1, Integer op2) {
    gBuilt[I](p, op1, op2);
}
template <size_t... I>
void MakeForwards(std::index_sequence<I...>) {
    ((gForward[I] = &Forward<I>), ...);
}

bool Setup() {
    Initialize();
    std::memcpy(gBuilt, Commands, sizeof gBuilt);
    MakeForwards(std::make_index_sequence<cmdCount>());
    return true;
}

bool Bounded(const TProcessor& p) {
    int growing = 0;
    for (Integer pos = 0; pos + TInstruction::Size <= p.CodeSize; pos += TInstruction::Size) {
        const TInstruction ins = TInstruction::Read(p.Code() + pos);
        switch (ins.Cmd) {
            case cmdJL:
            case cmdJG:
            case cmdJE:
            case cmdJNE:
            case cmdJump:
            case cmdCall:
            case cmdTry:
                if (ins.Op1 <= pos) return false;
                break;
            case cmdRet:
            case cmdExceptionAction:
                return false;
            case cmdGet_Result:
            case cmdSet_Result:
                if (ins.Op2 == 0 && (ins.Op1 & 0xFFFFFF) < 31) return false;
                break;
            case cmdAdd:
            case cmdXcng:
            case cmdChSet:
                if (++growing > kMaxGrowing) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

struct TOutcome {
    std::vector<Variant> Data;
    Integer Condition = 0;
    bool Raised = false;
};

TOutcome RunOnce(const uint8_t* data, size_t size, bool handlers) {
    TOutcome out;
    TProcessor p(nullptr);
    TMemoryStream s;
    s.WriteBuffer(data, Integer(size));
    p.SetCode(&s);
    p.KeepVars = true;
    p.OnGetExternalResult = [](TProcessor* q, Integer, Integer, Word n) {
        Variant v;
        for (Integer i = 0; i < n; ++i) q->GetParam(i, v);
        q->SetVarResult(Variant(1));
    };
    if (handlers) std::memcpy(Commands, gForward, sizeof Commands);
    try {
        p.Execute();
    } catch (const Exception&) {
        out.Raised = true;
    }
    std::memcpy(Commands, gBuilt, sizeof Commands);
    if (p.InProcess) __builtin_trap();
    out.Data = p.Data;
    out.Condition = p.Condition;
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = Setup();
    (void)initialized;
    if (size == 0 || size > kMaxImage) return 0;
    {
        TProcessor p(nullptr);
        TMemoryStream s;
        s.WriteBuffer(data, Integer(size));
        try {
            p.SetCode(&s);
        } catch (const Exception&) {
            return 0;
        }
        if (!p.GetIsReady() || !Bounded(p)) return 0;
    }
    const TOutcome fast = RunOnce(data, size, false);
    const TOutcome slow = RunOnce(data, size, true);
    if (fast.Raised != slow.Raised || fast.Data.size() != slow.Data.size()) __builtin_trap();
    if (fast.Raised) return 0;
    if (fast.Condition != slow.Condition) __builtin_trap();
    for (size_t i = 8; i < fast.Data.size(); ++i) {
        const Variant& a = fast.Data[i];
        const Variant& b = slow.Data[i];
        if (a.VType() != b.VType()) __builtin_trap();
        if ((a.VType() & (varArray | varByRef)) == 0 && a.VType() != varDispatch &&
            a.VType() != varUnknown && a.VType() != varAny && !VarSameValue(a, b))
            __builtin_trap();
    }
    return 0;
}
