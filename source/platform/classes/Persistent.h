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

protected:
    virtual void AssignTo(TPersistent* Dest) const;
    virtual TPersistent* GetOwner() const { return nullptr; }
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

using TPersistentClass = TClass;
