// The drawing log.
#include "platform/gui/GdiLog.h"

#include <mutex>

namespace {
struct TLogState {
    std::mutex Mutex;
    std::vector<TDrawRecord> Records;
    bool Enabled = true;
};
TLogState& State() {
    static auto* s = new TLogState;
    return *s;
}
}  // namespace

const std::vector<TDrawRecord>& DrawLog() { return State().Records; }

std::vector<TDrawRecord> DrawLogOf(TDrawKind kind) {
    std::lock_guard g(State().Mutex);
    std::vector<TDrawRecord> out;
    for (const auto& r : State().Records)
        if (r.Kind == kind) out.push_back(r);
    return out;
}

void ClearDrawLog() {
    std::lock_guard g(State().Mutex);
    State().Records.clear();
}

bool SetDrawLogEnabled(bool enabled) {
    std::lock_guard g(State().Mutex);
    bool old = State().Enabled;
    State().Enabled = enabled;
    return old;
}

void AppendDrawRecord(TDrawRecord record) {
    std::lock_guard g(State().Mutex);
    if (State().Enabled) State().Records.push_back(std::move(record));
}
