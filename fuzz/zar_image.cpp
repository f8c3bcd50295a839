// libFuzzer target: a code image on any bytes. SetCode either refuses the image with an
// Exception or loads it; a loaded image then runs (the debugging run, with its trace hooks)
// for a bounded number of instructions, its texts kept small.
#include <cstddef>
#include <cstdint>

#include "package/Package.h"
#include "platform/classes/Streams.h"
#include "script/ZARProcs.h"

namespace {
constexpr int kMaxSteps = 4000;
constexpr size_t kMaxText = 4096;

bool Oversized(const Variant* v) {
    if (!v) return false;
    const AnsiString* s = v->StrPtr();
    if (s && s->size() > kMaxText) return true;
    const WideString* w = v->WideStrPtr();
    return w && w->size() > kMaxText;
}

// Every handler runs through a counter, also those the end of a run calls directly for the
// pending finally parts. Past the budget, or once an operand text grows large (only
// concatenation grows a text, at most doubling it), the run is sent to the end of the code.
TCommandProc gHandlers[cmdCount];
int gSteps = 0;

void Counted(TProcessor* p, Integer op1, Integer op2) {
    if (++gSteps > kMaxSteps) {
        p->Stop = true;
        p->ip_ = p->CodeSize;
        return;
    }
    gHandlers[p->Code()[p->ip_]](p, op1, op2);
    if (Oversized(p->Loc(op1)) || Oversized(p->Loc(op2)) || Oversized(p->Loc(0))) {
        p->Stop = true;
        p->ip_ = p->CodeSize;
    }
}

bool Setup() {
    Initialize();
    for (int i = 0; i < cmdCount; ++i) {
        gHandlers[i] = Commands[i];
        Commands[i] = &Counted;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialized = Setup();
    (void)initialized;
    gSteps = 0;
    TProcessor p(nullptr);
    TMemoryStream s;
    if (size) s.WriteBuffer(data, Integer(size));
    try {
        p.SetCode(&s);
    } catch (const Exception&) {
        return 0;
    }
    if (!p.GetIsReady()) return 0;
    // The code that was loaded is all the machine will read.
    if (p.CodeSize != 0 && p.Code() == nullptr) __builtin_trap();
    p.OnCommandTrace = [](TProcessor*, const TInstruction& ins) {
        if (ins.Cmd >= cmdCount) __builtin_trap();
    };
    p.OnGetExternalResult = [](TProcessor* q, Integer, Integer, Word n) {
        Variant v;
        for (Integer i = 0; i < n; ++i) q->GetParam(i, v);
        q->SetVarResult(Variant(1));
    };
    try {
        p.Debug();
    } catch (const Exception&) {
        // script errors that reach the host, and the platform's own
    }
    if (p.InProcess) __builtin_trap();
    return 0;
}
