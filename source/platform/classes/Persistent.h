// TPersistent: the base of objects that copy their state from each other (Assign) and that
// have a path of names for the property table and state texts (GetNamePath).
//
// Assign(Source) asks Source to AssignTo this object when this class does not know Source's
// class; when neither side knows the other, EConvertError "Cannot assign a X to a Y" is
// raised. Published properties: see TypInfo.h.
#pragma once

#include <functional>

#include "platform/rtl/Exceptions.h"

struct TPropTable;
struct TMethodTable;
struct TMethodEntry;
class TFiler;

// The platform's event with only a sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    ZV_CLASS(TPersistent, TObject)
    virtual void Assign(const TPersistent* Source);
    virtual AnsiString GetNamePath() const;
    // The published properties of this object's class (TypInfo.h); none here.
    static const TPropTable& StaticPropTable();
    virtual const TPropTable& PropTable() const;
    // Properties streamed beside the published ones (Filer.h); none here.
    virtual void DefineProperties(TFiler*) {}
    // The published methods of this object's class (TypInfo.h); none here.
    static const TMethodTable& StaticMethodTable();
    virtual const TMethodTable& MethodTable() const;
    // The published method of that name (without case), nil when none; and the name of a
    // published method of this object's class ("" when it is not one).
    const TMethodEntry* MethodAddress(const AnsiString& Name) const;
    AnsiString MethodName(const TMethodEntry* Code) const;

protected:
    virtual void AssignTo(TPersistent* Dest) const;
    virtual TPersistent* GetOwner() const { return nullptr; }
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

using TPersistentClass = TClass;
