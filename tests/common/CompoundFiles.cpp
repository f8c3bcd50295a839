/*
 * Runs a shell command and returns what it printed; a failed start or nonzero exit status is
 * recorded as a nonfatal test failure.
 */
#include "common/CompoundFiles.h"

#include <cstdio>

std::string RunTool(const std::string& Cmd) {
    std::string out;
    FILE* p = ::popen(Cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot run: " << Cmd;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (rc != 0) ADD_FAILURE() << "command failed (" << rc << "): " << Cmd << "\n" << out;
    return out;
}
