/*
 * Builds and raises exceptions whose text begins by naming the place that failed. The context of
 * an ETyped runs through ErrPrefix, which joins the non-empty parts with dots and ends them with a
 * colon; the EC and ECF builders arrange arguments for the constructors, and the assertions throw
 * what the builders return. ItfRequest turns an unsuccessful QueryInterface into the same kind of
 * exception. Wrapped errors take another path: ReRaiseStr composes the new text and hands the
 * result to the process-wide hook in ReRaise.
 */
#include "core/zvErr.h"

#include "core/zvConst.h"
#include "core/zvName.h"
#include "platform/rtl/Format.h"

namespace {

// Skipping empty parts keeps stray dots out: with no owner, class TFoo and method Open, the text
// grows from 'TFoo' to 'TFoo.Open'.
void JoinPart(AnsiString& text, const AnsiString& part) {
    if (part.empty()) return;
    if (!text.empty()) text += '.';
    text += part;
}

// With no parts at all the result stays empty, so a message without context does not start with a
// bare colon.
AnsiString Finish(AnsiString joined) {
    return joined.empty() ? joined : joined + ": ";
}

}  // namespace

AnsiString ErrPrefix(const AnsiString& method, const TObject* object, const AnsiString& owner) {
    AnsiString text;
    JoinPart(text, owner);
    JoinPart(text, ClassNameOf(object));
    JoinPart(text, method);
    return Finish(std::move(text));
}

// Parts appear in list order, so the caller has to put the owner or object before the method name.
AnsiString ErrPrefix(TVarRecs context) {
    AnsiString text;
    for (const TVarRec& r : context) {
        // The pointer tests on the string kinds keep a null pointer from being dereferenced or
        // turned into a string.
        if (r.VType == vtObject)
            JoinPart(text, ClassNameOf(r.VObject));
        else if (r.VType == vtAnsiString && r.VAnsiString)
            JoinPart(text, *r.VAnsiString);
        else if (r.VType == vtPChar && r.VPChar)
            JoinPart(text, r.VPChar);
    }
    return Finish(std::move(text));
}

// The message is appended as finished text and does not pass through Format, so a '%' in it needs
// no doubling.
ETyped::ETyped(const AnsiString& message, TVarRecs context)
    : Exception(ErrPrefix(context) + message) {}

ETyped::ETyped(const AnsiString& message, const AnsiString& method, const TObject* object,
               const AnsiString& owner)
    : Exception(ErrPrefix(method, object, owner) + message) {}

ETyped::ETyped(const AnsiString& format, TVarRecs args, TVarRecs context)
    : Exception(Format(ErrPrefix(context) + format, args)) {}

ETyped::ETyped(const AnsiString& format, TVarRecs args, const AnsiString& method,
               const TObject* object, const AnsiString& owner)
    : Exception(Format(ErrPrefix(method, object, owner) + format, args)) {}

ETyped EC(const AnsiString& message) {
    return ETyped(message);
}
ETyped EC(const AnsiString& message, const TObject* object, const AnsiString& method) {
    return ETyped(message, method, object, AnsiString());
}
// A literal nullptr matches this overload exactly; the prefix is then the method name alone.
ETyped EC(const AnsiString& message, std::nullptr_t, const AnsiString& method) {
    return ETyped(message, method, nullptr, AnsiString());
}
// The builder takes owner before method, while the constructor takes method first. Passing them on
// in the same order would give 'Method.Owner: '.
ETyped EC(const AnsiString& message, const AnsiString& owner, const AnsiString& method) {
    return ETyped(message, method, nullptr, owner);
}
// Formats here and passes on finished text, so the result carries no context prefix.
ETyped ECF(const AnsiString& format, TVarRecs args) {
    return ETyped(Format(format, args));
}
ETyped ECF(const AnsiString& format, TVarRecs args, const TObject* object,
           const AnsiString& method) {
    return ETyped(format, args, method, object, AnsiString());
}
ETyped ECF(const AnsiString& format, TVarRecs args, std::nullptr_t, const AnsiString& method) {
    return ETyped(format, args, method, nullptr, AnsiString());
}
ETyped ECF(const AnsiString& format, TVarRecs args, const AnsiString& owner,
           const AnsiString& method) {
    return ETyped(format, args, method, nullptr, owner);
}

// The exception is built only on failure, but the caller evaluates the arguments before the
// condition is tested, so an expensive message is paid for on passing checks too.
void AssertEC(bool condition, const AnsiString& message) {
    if (!condition) throw EC(message);
}
void AssertEC(bool condition, const AnsiString& message, const TObject* object,
              const AnsiString& method) {
    if (!condition) throw EC(message, object, method);
}
void AssertEC(bool condition, const AnsiString& message, std::nullptr_t, const AnsiString& method) {
    if (!condition) throw EC(message, nullptr, method);
}
void AssertEC(bool condition, const AnsiString& message, const AnsiString& owner,
              const AnsiString& method) {
    if (!condition) throw EC(message, owner, method);
}
// Formatting is put off until the condition has failed, so a passing check makes no Format call.
void AssertECF(bool condition, const AnsiString& format, TVarRecs args) {
    if (!condition) throw ECF(format, args);
}
void AssertECF(bool condition, const AnsiString& format, TVarRecs args, const TObject* object,
               const AnsiString& method) {
    if (!condition) throw ECF(format, args, object, method);
}
void AssertECF(bool condition, const AnsiString& format, TVarRecs args, std::nullptr_t,
               const AnsiString& method) {
    if (!condition) throw ECF(format, args, nullptr, method);
}
void AssertECF(bool condition, const AnsiString& format, TVarRecs args, const AnsiString& owner,
               const AnsiString& method) {
    if (!condition) throw ECF(format, args, owner, method);
}

Exception ECNotImpl(const TObject* object, const AnsiString& method) {
    return ECNotImpl(ClassNameOf(object), method);
}

// The dot is added only between two non-empty parts: 'TFoo' and 'Bar' give 'TFoo.Bar', while a
// missing class leaves 'Bar'.
Exception ECNotImpl(const AnsiString& classText, const AnsiString& method) {
    AnsiString name = classText;
    if (!classText.empty() && !method.empty()) name += '.';
    name += method;
    return Exception(Format(errNoMethod, {name}));
}

Exception ECObsolete(const TObject* object, const AnsiString& method) {
    AnsiString name = object ? object->ClassName() + "." + method : method;
    return Exception(Format(errObsolete, {name}));
}

namespace {

// Returns only when QueryInterface answers S_OK; every other path collects a reason, finds a
// printable interface name and throws. For a null ref, *out is left untouched.
void Request(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName,
             TVarRecs context) {
    AnsiString reason;
    if (!ref) {
        reason = ". " + errNil.Str();
    } else {
        HRESULT hr = ref->QueryInterface(iid, out);
        // S_OK alone counts as success. A positive code such as S_FALSE still raises, but without
        // a reason, because the texts below are looked up for negative codes only.
        if (hr == S_OK) return;
        if (hr < 0) {
            AnsiString text = SysErrorMessage(hr);
            // The cast through uint32_t stops sign extension: 0x80004002 is passed as 2147500034,
            // not as a negative number.
            if (text.empty()) text = Format(SOleError, {Int64(uint32_t(hr))});
            reason = ". " + text;
        }
    }
    AnsiString name = itfName;
    // Falls back from the caller's name to the registered one and then to the GUID text, so the
    // message can still identify the interface.
    if (name.empty()) name = FindName(iid);
    if (name.empty()) name = GUIDToStr(iid);
    // The interface name is the argument, not part of the format: a '%' in it stays text.
    throw ETyped(errNoItf.Str() + reason, {name}, context);
}

}  // namespace

// The empty interface name makes Request look the name up from iid.
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const TObject* object,
                const AnsiString& method) {
    Request(ref, iid, out, AnsiString(), {object, method});
}
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const AnsiString& owner,
                const AnsiString& method) {
    Request(ref, iid, out, AnsiString(), {owner, method});
}
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName,
                const TObject* object, const AnsiString& method) {
    Request(ref, iid, out, itfName, {object, method});
}
void ItfRequest(IUnknown* ref, const TIID& iid, void** out, const AnsiString& itfName,
                const AnsiString& owner, const AnsiString& method) {
    Request(ref, iid, out, itfName, {owner, method});
}

// Later notes end up in front: adding A and then B to message X gives the lines B, A, X.
void ErrNote(Exception* e, const AnsiString& note) {
    if (e) e->SetMessage(note + "\r\n" + e->Message());
}

// The pointer is tested before formatting, so a null exception costs no Format call.
void ErrNoteFmt(Exception* e, const AnsiString& format, TVarRecs args) {
    if (e) ErrNote(e, Format(format, args));
}

void DefaultReRaise(const Exception& newException, const Exception*) {
    newException.Raise();
    std::terminate();  // Raise never returns
}

// Initialised with a function address, so the hook is usable even before zvErr_Init has run.
TReRaiseProc ReRaise = &DefaultReRaise;

void ReRaiseStr(const AnsiString& format, TVarRecs args, const Exception* oldException,
                TClass cls) {
    AnsiString text = format;
    if (oldException) {
        // The old message is inserted as text: its '%' characters are doubled so that the
        // formatting step below leaves them as they were.
        AnsiString old;
        // A message '50%' becomes '50%%' here, and Format turns it back into '50%'.
        for (char c : oldException->Message()) {
            old += c;
            if (c == '%') old += '%';
        }
        static const AnsiString kMark = "%*%";
        // The search resumes behind the inserted text. An old message containing '%*%' is inserted
        // as '%%*%%', which holds the mark again, so rescanning it would never end.
        for (size_t pos = text.find(kMark); pos != AnsiString::npos;
             pos = text.find(kMark, pos + old.size()))
            text.replace(pos, kMark.size(), old);
    }
    // The new exception stays owned here and is freed whether the hook throws or returns.
    std::unique_ptr<Exception> e = CreateException(cls, Format(text, args));
    ReRaise(*e, oldException);
}

// Overwrites whatever hook is set, so a host has to install its own after this call.
void zvErr_Init() {
    ReRaise = &DefaultReRaise;
}
