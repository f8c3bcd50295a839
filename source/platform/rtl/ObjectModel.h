// TObject and class references.
//
// Every class of the object model declares ZV_CLASS(TName, TParent) in its public section;
// that gives it a TClassInfo (name, parent, optional factory) reachable both statically
// (TName::StaticClass()) and from an instance (obj->ClassType()). Class references compare by
// address, so they can key registries and walk to the nearest registered ancestor.
//
// A factory makes a new instance from one opaque argument whose meaning belongs to the
// hierarchy: an exception class takes a const AnsiString* message, a component class its
// owner. Classes without a factory have Create == nullptr.
#pragma once

#include "platform/rtl/Types.h"

class TObject;

struct TClassInfo {
    const char* Name;
    const TClassInfo* Parent;
    TObject* (*Create)(const void* arg);
};
using TClass = const TClassInfo*;

// True when c is p or derives from it.
bool ClassInheritsFrom(TClass c, TClass p);

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    AnsiString ClassName() const { return ClassType()->Name; }
    TClass ClassParent() const { return ClassType()->Parent; }
    bool InheritsFrom(TClass c) const { return ClassInheritsFrom(ClassType(), c); }
    template <typename T>
    bool Is() const {
        return InheritsFrom(T::StaticClass());
    }

    // Turns an exception escaping a safecall method of this object into its HRESULT (an
    // exception object, or nullptr for one outside the object model). COM objects override
    // it to leave error information; the default answers E_UNEXPECTED as the platform does.
    virtual int32_t SafeCallException(const TObject* exceptObject);
};

// The class name of an object, or "" for nil.
inline AnsiString ClassNameOf(const TObject* obj) {
    return obj ? obj->ClassName() : AnsiString();
}

// `obj is T` and `obj as T`; As returns nullptr where the platform would raise.
template <typename T>
bool Is(const TObject* obj) {
    return obj && obj->InheritsFrom(T::StaticClass());
}
template <typename T>
T* As(TObject* obj) {
    return Is<T>(obj) ? static_cast<T*>(obj) : nullptr;
}

#define ZV_CLASS_INFO_(Name, Parent, Factory)                                \
    static TClass StaticClass() {                                            \
        static const TClassInfo info{#Name, Parent::StaticClass(), Factory}; \
        return &info;                                                        \
    }                                                                        \
    TClass ClassType() const override {                                      \
        return StaticClass();                                                \
    }

// Declares the class info of Name, derived from Parent. Place it in a public section.
#define ZV_CLASS(Name, Parent) ZV_CLASS_INFO_(Name, Parent, nullptr)
// The same with a factory: TObject* (*)(const void* arg).
#define ZV_CLASS_F(Name, Parent, Factory) ZV_CLASS_INFO_(Name, Parent, Factory)
