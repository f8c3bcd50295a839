// A log sink that keeps the texts and levels written to AppLog while it is attached.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/zvLog.h"

class TRecordingLog : public TCustomLog {
public:
    bool LogRec(TLogMessage* msg) override {
        records.emplace_back(std::string(msg->Text ? msg->Text : ""), msg->Level);
        return true;
    }
    std::vector<std::pair<std::string, Integer>> records;
};

// Attaches a recording log to AppLog for its lifetime.
class TLogCapture {
public:
    TLogCapture() : log_(new TRecordingLog) {
        log_->AddRef();
        AppLog->AddLog(log_);
    }
    ~TLogCapture() {
        AppLog->RemoveLog(log_);
        log_->Release();
    }
    const std::vector<std::pair<std::string, Integer>>& Records() const { return log_->records; }
    bool Contains(const std::string& text) const {
        for (auto& r : log_->records)
            if (r.first.find(text) != std::string::npos) return true;
        return false;
    }

private:
    TRecordingLog* log_;
};
