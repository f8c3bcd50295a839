// zvErr: the library's error convention.
//
// ETyped is the exception for programming and state errors: its message starts with a
// context prefix naming where the error arose, 'Owner.TClass.Method: '. The builders (EC,
// ECF, ECNotImpl, ECObsolete) return a new exception without raising it: the caller writes
// `throw EC(...)`. The assertions raise when their condition is false. Every wrapped re-raise
// of the library goes through the process-wide hook ReRaise, which a host may replace.
//
// At load the unit sets ReRaise to the default, which raises the new exception; unloading
// leaves the hook as it is. No locks: the hook is written at load on the loading thread.
#pragma once

#include "platform/rtl/ComBase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VarRec.h"

class ETyped : public Exception {
public:
    ZV_EXCEPTION_BODY(ETyped, Exception)
    using Exception::Exception;
    // prefix of the context list + message
    ETyped(const AnsiString& message, TVarRecs context);
    // prefix (owner, class of object, method) + message
    ETyped(const AnsiString& message, const AnsiString& method, const TObject* object,
           const AnsiString& owner);
    // (prefix + format) formatted with the arguments
    ETyped(const AnsiString& format, TVarRecs args, TVarRecs context);
    ETyped(const AnsiString& format, TVarRecs args, const AnsiString& method, const TObject* object,
           const AnsiString& owner);
};

// The prefix of owner text, class of object and method name (the owner comes first in the
// text): 'Owner.TClass.Method: ', or "" when all three are empty.
AnsiString ErrPrefix(const AnsiString& method, const TObject* object, const AnsiString& owner);
// The prefix of a context list: objects give their class name, non-empty strings their text;
// nil objects, empty strings and every other kind of element are skipped.
AnsiString ErrPrefix(TVarRecs context);

ETyped EC(const AnsiString& message);
ETyped EC(const AnsiString& message, const TObject* object, const AnsiString& method);
ETyped EC(const AnsiString& message, std::nullptr_t object, const AnsiString& method);
ETyped EC(const AnsiString& message, const AnsiString& owner, const AnsiString& method);
ETyped ECF(const AnsiString& format, TVarRecs args);
ETyped ECF(const AnsiString& format, TVarRecs args, const TObject* object,
           const AnsiString& method);
ETyped ECF(const AnsiString& format, TVarRecs args, std::nullptr_t object,
           const AnsiString& method);
ETyped ECF(const AnsiString& format, TVarRecs args, const AnsiString& owner,
           const AnsiString& method);

void AssertEC(bool condition, const AnsiString& message);
void AssertEC(bool condition, const AnsiString& message, const TObject* object,
              const AnsiString& method);
void AssertEC(bool condition, const AnsiString& message, std::nullptr_t object,
              const AnsiString& method);
void AssertEC(bool condition, const AnsiString& message, const AnsiString& owner,
              const AnsiString& method);
void AssertECF(bool condition, const AnsiString& format, TVarRecs args);
void AssertECF(bool condition, const AnsiString& format, TVarRecs args, const TObject* object,
               const AnsiString& method);
void AssertECF(bool condition, const AnsiString& format, TVarRecs args, std::nullptr_t object,
               const AnsiString& method);
void AssertECF(bool condition, const AnsiString& format, TVarRecs args, const AnsiString& owner,
               const AnsiString& method);

// Stock exceptions of class Exception: 'Метод TFoo.Bar не реализован' and the obsolete form.
Exception ECNotImpl(const TObject* object, const AnsiString& method);
Exception ECNotImpl(const AnsiString& classText, const AnsiString& method);
Exception ECObsolete(const TObject* object, const AnsiString& method);

// Asks the reference for the interface iid into *out; returns only on success, else raises
// ETyped 'Context: Интерфейс IName не доступен' + the reason (nil reference, or the system's
// text for the failure code).
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const TObject* object,
                const AnsiString& method);
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const AnsiString& owner,
                const AnsiString& method);
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName,
                const TObject* object, const AnsiString& method);
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName,
                const AnsiString& owner, const AnsiString& method);

// Typed forms for ComPtr: ItfRequest(ref, out, this, "Open").
template <typename I, typename... Context>
void ItfRequest(IUnknown* ref, ComPtr<I>& out, Context&&... context) {
    ItfRequest(ref, I::IID(), out.PutVoid(), std::forward<Context>(context)...);
}

// Puts a note line in front of the message of an exception in flight; nil is ignored.
void ErrNote(Exception* e, const AnsiString& note);
void ErrNoteFmt(Exception* e, const AnsiString& format, TVarRecs args);

// The re-raise hook: raises newException in place of oldException (nil when there is none).
// Callers expect it not to return; the caller keeps ownership of both objects.
using TReRaiseProc = void (*)(const Exception& newException, const Exception* oldException);
extern TReRaiseProc ReRaise;
[[noreturn]] void DefaultReRaise(const Exception& newException, const Exception* oldException);

// Builds an exception of class cls (Exception when nil) whose text is the format with every
// "%*%" replaced by the old exception's message, formatted with the arguments, and hands it
// with the old exception to ReRaise. Returns only when a host's hook returns.
void ReRaiseStr(const AnsiString& format, TVarRecs args, const Exception* oldException, TClass cls);

void zvErr_Init();
