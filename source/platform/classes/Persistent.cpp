/*
 * Routes Assign to the source's AssignTo, whose base version raises EConvertError, and builds
 * dotted name paths by walking up the owners.
 */
#include "platform/classes/Persistent.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"

void TPersistent::Assign(const TPersistent* Source) {
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
    // Called on Dest so that ClassName() there names the target class.
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    AnsiString sourceName = Source ? Source->ClassName() : AnsiString("nil");
    throw EConvertError(Format(SAssignError, {sourceName, ClassName()}));
}

AnsiString TPersistent::GetNamePath() const {
    AnsiString result = ClassName();
    TPersistent* owner = GetOwner();
    if (owner) {
        AnsiString s = owner->GetNamePath();
        // Owner path "Form" and class "TItems" give "Form.TItems"; an empty owner path adds no
        // dot.
        if (!s.empty()) result = s + "." + result;
    }
    return result;
}
