/*
 * Holds the hook behind a mutex and mirrors its presence in an atomic flag.
 */
#include "platform/db/StatementFault.h"

#include <mutex>

namespace statementfault_detail {

std::atomic<bool> armed{false};

namespace {
std::mutex lock;
TStatementFaultHook hook;
}  // namespace

void Run(const AnsiString& sql) {
    std::lock_guard<std::mutex> guard(lock);
    // Tested again under the lock: the hook may have been removed since the caller read the flag.
    if (hook) hook(sql);
}

}  // namespace statementfault_detail

void SetStatementFaultHook(TStatementFaultHook hook) {
    using namespace statementfault_detail;
    std::lock_guard<std::mutex> guard(lock);
    statementfault_detail::hook = std::move(hook);
    armed.store(bool(statementfault_detail::hook), std::memory_order_release);
}
