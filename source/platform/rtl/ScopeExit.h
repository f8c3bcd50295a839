// A scope guard: runs an action when the scope that holds it is left, by a return or by an
// exception, as the platform's try/finally does. An exception from the action on a normal
// exit reaches the caller; while another exception is already on its way, the action's own
// is dropped so that the first one arrives.
#pragma once

#include <exception>
#include <utility>

template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F action) : action_(std::move(action)) {}
    ~TScopeExit() noexcept(false) {
        if (std::uncaught_exceptions() == uncaught_) {
            action_();
            return;
        }
        try {
            action_();
        } catch (...) {
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F action_;
    int uncaught_ = std::uncaught_exceptions();
};
