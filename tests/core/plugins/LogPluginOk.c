/* A log plug-in for the tests: keeps the last record it saw, wants levels 1 and 8. The
   record layout is written out here from the documented 64-bit form. */
#include <stdint.h>
#include <stdio.h>

struct LogMessage {
    uint32_t ThreadId, ProcessId;
    double Time;
    uint32_t Kind, Reserved;
    int32_t SourceLen;
    const char* Source;
    int32_t TextLen;
    const char* Text;
    int32_t Level;
};

static int count;
static char last[512];

int32_t zvLog_Write(struct LogMessage* m) {
    if (!m) return 9;
    ++count;
    snprintf(last, sizeof last, "%.*s|%.*s|%d|%s", (int)m->SourceLen, m->Source ? m->Source : "",
             (int)m->TextLen, m->Text ? m->Text : "", (int)m->Level,
             m->ThreadId == 0 ? "unstamped" : "stamped");
    return 9;
}

int zvLogTest_Count(void) { return count; }
const char* zvLogTest_Last(void) { return last; }
