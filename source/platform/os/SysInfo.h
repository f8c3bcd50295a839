// Names of the machine, the user and processes, in their Linux form. The Windows domain has no
// counterpart here: callers that ask for it get "".
#pragma once

#include "platform/os/WinTypes.h"

// The host name (gethostname) and the login name of the effective user; false when the system
// cannot tell.
bool GetComputerName(AnsiString& name);
bool GetUserName(AnsiString& name);
// The same names as results; '' when the system cannot tell.
AnsiString GetComputerName();
AnsiString GetUserName();
// The full path of a process's executable (/proc/<pid>/exe); false when it cannot be read.
bool QueryFullProcessImageName(DWORD processId, AnsiString& name);
// The user has the system's full rights (effective user 0).
bool IsUserAnAdmin();
