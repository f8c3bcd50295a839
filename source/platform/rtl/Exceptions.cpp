/*
 * Makes an exception from a class and a message, gives its message in UTF-8 and finds the one a
 * handler is dealing with.
 */
#include "platform/rtl/Exceptions.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ResStrings.h"

TObject* Exception::CreateFromMessage_(const void* msg) {
    return new Exception(msg ? *static_cast<const AnsiString*>(msg) : AnsiString());
}

const char* Exception::what() const noexcept {
    try {
        // The UTF-8 copy is made on first use and kept until the message changes.
        if (utf8_.empty() && !message_.empty()) utf8_ = Utf8Of(message_);
        return utf8_.c_str();
    } catch (...) {
        return "Exception";
    }
}

void Abort() {
    throw EAbort(SOperationAborted);
}

std::unique_ptr<Exception> CreateException(TClass cls, const AnsiString& msg) {
    // The ancestry test is what makes the cast below valid.
    if (!cls || !ClassInheritsFrom(cls, Exception::StaticClass()) || !cls->Create)
        return std::make_unique<Exception>(msg);
    return std::unique_ptr<Exception>(static_cast<Exception*>(cls->Create(&msg)));
}

Exception* ExceptObject() {
    std::exception_ptr p = std::current_exception();
    if (!p) return nullptr;
    try {
        std::rethrow_exception(p);
    } catch (Exception& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}
