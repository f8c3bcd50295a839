// The platform's exception classes.
//
// Exceptions derive from TObject (class info, so handlers and hooks can ask for the class
// name) and from std::exception. They are thrown by value and caught by reference; handlers
// may edit the message of an exception in flight (catch by non-const reference, `throw;`).
// Every class can copy itself (Clone, the caller owns the copy) and throw itself with its
// dynamic type (Raise), so a hook that holds an Exception* raises the right class. Exception
// classes carry a factory that builds an instance from a message, used where a routine is
// handed an exception class.
#pragma once

#include <exception>
#include <memory>

#include "platform/rtl/ObjectModel.h"

class Exception : public TObject, public std::exception {
public:
    static TObject* CreateFromMessage_(const void* msg);
    ZV_CLASS_F(Exception, TObject, &Exception::CreateFromMessage_)

    explicit Exception(AnsiString msg = AnsiString()) : message_(std::move(msg)) {}
    Exception(const Exception& e)
        : TObject(e), std::exception(e), message_(e.message_), helpContext_(e.helpContext_) {}
    Exception& operator=(const Exception& e) {
        message_ = e.message_;
        helpContext_ = e.helpContext_;
        utf8_.clear();
        return *this;
    }

    const AnsiString& Message() const { return message_; }
    void SetMessage(AnsiString msg) {
        message_ = std::move(msg);
        utf8_.clear();
    }
    Integer HelpContext() const { return helpContext_; }
    void SetHelpContext(Integer v) { helpContext_ = v; }

    // The message in UTF-8, for the C++ world (test output, terminals).
    const char* what() const noexcept override;

    virtual Exception* Clone() const { return new Exception(*this); }
    [[noreturn]] virtual void Raise() const { throw *this; }

private:
    AnsiString message_;
    Integer helpContext_ = 0;
    mutable std::string utf8_;
};

// Declares the class info, Clone, Raise and the message factory of exception class Name.
#define ZV_EXCEPTION_BODY(Name, Parent)                                             \
    static TObject* CreateFromMessage_(const void* msg) {                           \
        return new Name(msg ? *static_cast<const AnsiString*>(msg) : AnsiString()); \
    }                                                                               \
    ZV_CLASS_F(Name, Parent, &Name::CreateFromMessage_)                             \
    Exception* Clone() const override {                                             \
        return new Name(*this);                                                     \
    }                                                                               \
    [[noreturn]] void Raise() const override {                                      \
        throw *this;                                                                \
    }

// An exception class that adds nothing but its name.
#define ZV_EXCEPTION(Name, Parent)      \
    class Name : public Parent {        \
    public:                             \
        using Parent::Parent;           \
        ZV_EXCEPTION_BODY(Name, Parent) \
    };

ZV_EXCEPTION(EAbort, Exception)
ZV_EXCEPTION(EConvertError, Exception)
ZV_EXCEPTION(EOutOfMemory, Exception)
ZV_EXCEPTION(EInvalidCast, Exception)
ZV_EXCEPTION(EInvalidPointer, Exception)
ZV_EXCEPTION(EInvalidOperation, Exception)
ZV_EXCEPTION(EInOutError, Exception)
ZV_EXCEPTION(EMathError, Exception)
ZV_EXCEPTION(EZeroDivide, EMathError)
ZV_EXCEPTION(EInvalidOp, EMathError)
ZV_EXCEPTION(EOverflow, EMathError)
ZV_EXCEPTION(EUnderflow, EMathError)
ZV_EXCEPTION(EIntError, Exception)
ZV_EXCEPTION(EDivByZero, EIntError)
ZV_EXCEPTION(ERangeError, EIntError)
ZV_EXCEPTION(EIntOverflow, EIntError)
ZV_EXCEPTION(EListError, Exception)
ZV_EXCEPTION(EStringListError, Exception)
ZV_EXCEPTION(EStreamError, Exception)
ZV_EXCEPTION(EReadError, EStreamError)
ZV_EXCEPTION(EWriteError, EStreamError)
ZV_EXCEPTION(EFCreateError, EStreamError)
ZV_EXCEPTION(EFOpenError, EStreamError)
ZV_EXCEPTION(EVariantError, Exception)
ZV_EXCEPTION(EComponentError, Exception)
ZV_EXCEPTION(EPropertyError, Exception)
ZV_EXCEPTION(EParserError, Exception)
// A bitmap or other resource of the library that is not there ("Resource %s not found").
ZV_EXCEPTION(EResNotFound, Exception)
// A member whose body is not written yet; the message names the member.
ZV_EXCEPTION(ENotImplemented, Exception)

// An operating-system error with its code (errno or a Windows-style code where a caller
// expects one).
class EOSError : public Exception {
public:
    explicit EOSError(AnsiString msg = AnsiString(), Cardinal code = 0)
        : Exception(std::move(msg)), errorCode_(code) {}
    ZV_EXCEPTION_BODY(EOSError, Exception)
    Cardinal ErrorCode() const { return errorCode_; }
    void SetErrorCode(Cardinal c) { errorCode_ = c; }

private:
    Cardinal errorCode_ = 0;
};
using EWin32Error = EOSError;

ZV_EXCEPTION(EOleError, Exception)

// A failed COM call: the HRESULT it returned.
class EOleSysError : public EOleError {
public:
    explicit EOleSysError(AnsiString msg = AnsiString(), int32_t code = 0, Integer helpContext = 0)
        : EOleError(std::move(msg)), errorCode_(code) {
        SetHelpContext(helpContext);
    }
    ZV_EXCEPTION_BODY(EOleSysError, EOleError)
    int32_t ErrorCode() const { return errorCode_; }
    void SetErrorCode(int32_t c) { errorCode_ = c; }

private:
    int32_t errorCode_ = 0;
};

// A COM error with the error information the server gave.
class EOleException : public EOleSysError {
public:
    explicit EOleException(AnsiString msg = AnsiString(), int32_t code = 0,
                           AnsiString source = AnsiString(), AnsiString helpFile = AnsiString(),
                           Integer helpContext = 0)
        : EOleSysError(std::move(msg), code, helpContext),
          source_(std::move(source)),
          helpFile_(std::move(helpFile)) {}
    ZV_EXCEPTION_BODY(EOleException, EOleSysError)
    const AnsiString& Source() const { return source_; }
    void SetSource(AnsiString s) { source_ = std::move(s); }
    const AnsiString& HelpFile() const { return helpFile_; }

private:
    AnsiString source_;
    AnsiString helpFile_;
};

// The silent cancel: raises EAbort with the platform's text.
[[noreturn]] void Abort();

// A new exception of class cls (Exception when cls is nil or not an exception class) with
// the message; the caller owns it.
std::unique_ptr<Exception> CreateException(TClass cls, const AnsiString& msg);

// The exception a catch handler is handling, when it is one of ours; nullptr otherwise.
// Valid only inside the handler.
Exception* ExceptObject();
