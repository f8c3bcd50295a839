// The drawing log.
#include "platform/gui/GdiLog.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {
// Keeps one process-wide list of drawing records behind a mutex and decides which records enter
// it. A record is kept when no mute is alive and either a reader has switched the log on or its DC
// is held, so a mute beats both. The functions that change the state lock the mutex themselves,
// and it is not recursive, so they must not be called with it held.
struct TLogState {
    std::mutex Mutex;
    std::vector<TDrawRecord> Records;
    bool Enabled = false;
    std::vector<HDC> Held;  // the DCs of documents printing, once per hold
    int Mutes = 0;
    bool Keeps(HDC dc) const {
        if (Mutes > 0) return false;
        return Enabled || std::find(Held.begin(), Held.end(), dc) != Held.end();
    }
};
TLogState& State() {
    // Allocated once and not deleted, so drawing done by static destructors at exit still finds a
    // valid state.
    static auto* s = new TLogState;
    return *s;
}
}  // namespace

const std::vector<TDrawRecord>& DrawLog() {
    return State().Records;
}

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

// Takes no DC, so true only means that some record could be kept; AppendDrawRecord still decides
// for each DC.
bool DrawLogRecording() {
    std::lock_guard g(State().Mutex);
    return (State().Enabled || !State().Held.empty()) && State().Mutes == 0;
}

void HoldDrawLog(HDC dc, bool hold) {
    std::lock_guard g(State().Mutex);
    auto& held = State().Held;
    if (hold) {
        held.push_back(dc);
    } else if (auto it = std::find(held.begin(), held.end(), dc); it != held.end()) {
        held.erase(it);
    }
}

std::vector<TDrawRecord> TakeDrawRecordsOf(HDC dc, size_t& mark) {
    std::lock_guard g(State().Mutex);
    auto& log = State().Records;
    std::vector<TDrawRecord> out;
    if (!State().Enabled) {
        // Only holds record: every record of dc in the log is this document's.
        auto keep = std::stable_partition(log.begin(), log.end(),
                                          [dc](const TDrawRecord& r) { return r.DC != dc; });
        out.assign(std::make_move_iterator(keep), std::make_move_iterator(log.end()));
        log.erase(keep, log.end());
        mark = log.size();
        return out;
    }
    // A mark of 10 against a log of 3 records starts again from 0.
    if (mark > log.size()) mark = 0;  // the log was cleared meanwhile
    for (size_t i = mark; i < log.size(); ++i)
        if (log[i].DC == dc) out.push_back(log[i]);
    mark = log.size();
    return out;
}

TDrawLogSession::TDrawLogSession() : was_(SetDrawLogEnabled(true)) {
    ClearDrawLog();
}

// Clears after restoring the state, so the next reader does not see this session's records.
TDrawLogSession::~TDrawLogSession() {
    SetDrawLogEnabled(was_);
    ClearDrawLog();
}

TDrawLogMute::TDrawLogMute() {
    std::lock_guard g(State().Mutex);
    ++State().Mutes;
}

TDrawLogMute::~TDrawLogMute() {
    std::lock_guard g(State().Mutex);
    --State().Mutes;
}

void AppendDrawRecord(TDrawRecord record) {
    std::lock_guard g(State().Mutex);
    if (State().Keeps(record.DC)) State().Records.push_back(std::move(record));
}
