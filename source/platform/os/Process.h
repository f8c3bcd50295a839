// The process: command line, environment, clocks and ids, in their Linux form.
//
// Text crossing to the OS is UTF-8 there and 1251 here: names and values are converted at
// these calls (a character outside 1251 comes back as '?'). The command line is read once from
// /proc/self/cmdline; a test or host may replace it with SetParams.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// ParamStr(0) is the executable's full path; 1..ParamCount() the arguments.
Integer ParamCount();
AnsiString ParamStr(Integer index);
// Replaces the arguments after ParamStr(0) (for tests and hosts that parse argv themselves).
void SetParams(const std::vector<AnsiString>& args);

// The executable's full file name (/proc/self/exe).
AnsiString ExeFileName();

// Environment: Get answers false (and "") for a missing variable; Set with remove=true
// deletes it. Names such as "Zelvan.AppFlags" are valid here.
bool GetEnvironmentVariable(const AnsiString& name, AnsiString& value);
bool SetEnvironmentVariable(const AnsiString& name, const AnsiString& value);
bool RemoveEnvironmentVariable(const AnsiString& name);

// The high-resolution counter (nanoseconds of the monotonic clock) and its frequency.
bool QueryPerformanceCounter(Int64& count);
bool QueryPerformanceFrequency(Int64& frequency);
// Milliseconds since the system started, wrapping at 32 bits as on the platform; the clock
// of messages and timers, which a test can hold and move (MessageLoop.h: UseTestClock).
Cardinal GetTickCount();
void Sleep(Cardinal milliseconds);

Cardinal GetCurrentProcessId();
Cardinal GetCurrentThreadId();
