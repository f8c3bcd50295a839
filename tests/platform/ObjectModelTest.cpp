/*
 * Checks run-time class information, exceptions that keep their class when handled through a base
 * type, sets over enums, GUID text and the turning of failed COM results into exceptions. The
 * small classes declared first give a known inheritance chain for the class and exception tests.
 * The tests share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "common/TestText.h"
#include "platform/rtl/ComBase.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Sets.h"

namespace {

class TBase : public TObject {
public:
    ZV_CLASS(TBase, TObject)
};
class TDerived : public TBase {
public:
    ZV_CLASS(TDerived, TBase)
};
// Derives from EConvertError and not directly from Exception, so losing the real class on a copy
// or throw would show.
ZV_EXCEPTION(ETestError, EConvertError)

TEST(ObjectModel, ClassInfo) {
    TDerived d;
    TObject* o = &d;
    EXPECT_EQ(o->ClassName(), "TDerived");
    EXPECT_EQ(o->ClassParent(), TBase::StaticClass());
    EXPECT_TRUE(o->InheritsFrom(TObject::StaticClass()));
    EXPECT_TRUE(Is<TBase>(o));
    // A base object must not claim to be of the derived class; the check works in one direction
    // only.
    EXPECT_FALSE(TBase().InheritsFrom(TDerived::StaticClass()));
    EXPECT_EQ(As<TDerived>(o), &d);
    // Casting a null pointer gives null back and raises nothing.
    EXPECT_EQ(As<TDerived>(static_cast<TObject*>(nullptr)), nullptr);
    EXPECT_EQ(ClassNameOf(nullptr), "");
}

TEST(Exceptions, CloneAndRaiseKeepTheDynamicClass) {
    ETestError original("boom");
    // Clone is called through the base reference on purpose: the copy must still be an ETestError.
    // The pointer owns that copy.
    std::unique_ptr<Exception> held(static_cast<Exception&>(original).Clone());
    try {
        // Raise throws by the object's real class, so the handler for ETestError catches it. A
        // plain throw of *held would copy only the Exception part.
        held->Raise();
        FAIL() << "Raise returned";
    } catch (ETestError& e) {
        EXPECT_EQ(e.Message(), "boom");
        EXPECT_EQ(e.ClassName(), "ETestError");
    }
}

TEST(Exceptions, CreateFromClassReference) {
    // A class reference that is null or does not name an exception must still yield a usable
    // Exception carrying the text.
    struct Case {
        const char* name;
        TClass cls;
        const char* expectedClass;
    } cases[] = {
        {"nil gives Exception", nullptr, "Exception"},
        {"exception class", ETestError::StaticClass(), "ETestError"},
        {"non-exception class gives Exception", TObject::StaticClass(), "Exception"},
        {"ole exception", EOleException::StaticClass(), "EOleException"},
    };
    for (const Case& c : cases) {
        auto e = CreateException(c.cls, "text");
        EXPECT_EQ(e->ClassName(), c.expectedClass) << c.name;
        EXPECT_EQ(e->Message(), "text") << c.name;
    }
}

TEST(Exceptions, WhatIsUtf8AndAbortIsSilentCancel) {
    Exception e("Ошибка"_a);
    EXPECT_STREQ(e.what(), "Ошибка");
    EXPECT_THROW(Abort(), EAbort);
    try {
        throw ETestError("x");
    } catch (...) {
        // The handler names no variable, so the current exception can be reached only through this
        // call.
        Exception* current = ExceptObject();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->ClassName(), "ETestError");
    }
}

// The order matters: each member's ordinal is its bit in the set.
enum class TColor { Red, Green, Blue };

TEST(Sets, Operators) {
    TSet<TColor> a{TColor::Red, TColor::Blue};
    TSet<TColor> b{TColor::Blue};
    EXPECT_TRUE(a.Contains(TColor::Red));
    EXPECT_FALSE(a.Contains(TColor::Green));
    EXPECT_TRUE(b <= a);
    EXPECT_FALSE(a <= b);
    EXPECT_EQ(a - b, TSet<TColor>{TColor::Red});
    EXPECT_EQ(a * b, b);
    // Green is bit 1 and Blue is bit 2, so the set holds 2 + 4 = 6.
    EXPECT_EQ((b + TSet<TColor>{TColor::Green}).Bits(), 6u);
    // Changes a itself, removing Red; what is left equals b.
    a >> TColor::Red;
    EXPECT_EQ(a, b);
}

TEST(Guid, TextRoundTripAndErrors) {
    // Being constexpr, the text is parsed while compiling, whereas StringToGUID below does it at
    // run time.
    constexpr TGUID dispatch = MakeGUID("{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(GUIDToString(dispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(StringToGUID("{570a7980-1dd9-11d4-b977-b4bc82541604}"),
              MakeGUID("{570A7980-1DD9-11D4-B977-B4BC82541604}"));
    // In order: empty, one digit short in the last group, no braces, and a letter that is not
    // hexadecimal.
    for (const char* bad :
         {"", "{00020400-0000-0000-C000-00000000004}", "00020400-0000-0000-C000-000000000046",
          "{0002040G-0000-0000-C000-000000000046}"})
        EXPECT_THROW(StringToGUID(bad), EConvertError) << bad;
    TGUID g = CreateGUID();
    EXPECT_EQ(StringToGUID(GUIDToString(g)), g);
    // The top four bits of the third field hold the version, 4 for a random GUID.
    EXPECT_EQ(g.D3 >> 12, 4);
}

TEST(Com, OleCheckRaisesWithTheCode) {
    // S_FALSE is not zero but still a success code, so a test against S_OK alone would wrongly
    // raise here.
    EXPECT_NO_THROW(OleCheck(S_FALSE));
    try {
        OleCheck(E_NOINTERFACE);
        FAIL();
    } catch (EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), E_NOINTERFACE);
        EXPECT_EQ(e.Message(), "No such interface supported");
    }
    try {
        // A code with no known message must fall back to its eight hexadecimal digits.
        OleCheck(HRESULT(0x80041234));
        FAIL();
    } catch (EOleSysError& e) {
        EXPECT_EQ(e.Message(), "OLE error 80041234");
    }
}

}  // namespace
