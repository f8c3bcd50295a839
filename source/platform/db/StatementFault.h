// StatementFault: the data server's seam for injected statement failures.
//
// The data server calls CheckStatementFault with the statement's text before it hands each
// statement to the engine. A test sets a hook with SetStatementFaultHook; the hook raises
// the error the statement is to end with (or returns to let it run). With no hook set the
// check is one atomic load.
//
// Unit state: the one process-wide hook, empty at load. Setting and calling it are
// serialized by a lock, so a hook may count calls made from several threads; it must not
// set another hook from inside itself.
#pragma once

#include <atomic>
#include <functional>

#include "platform/rtl/Types.h"

using TStatementFaultHook = std::function<void(const AnsiString& sql)>;

// An empty hook removes the one set before.
void SetStatementFaultHook(TStatementFaultHook hook);

namespace statementfault_detail {
extern std::atomic<bool> armed;
void Run(const AnsiString& sql);
}  // namespace statementfault_detail

inline void CheckStatementFault(const AnsiString& sql) {
    if (statementfault_detail::armed.load(std::memory_order_acquire))
        statementfault_detail::Run(sql);
}
