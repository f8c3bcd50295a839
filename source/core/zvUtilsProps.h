// zvUtils, property bags and name/value pairs: TSysPropsImpl answers ISysProps, ISysPropList
// and ISysPropEnum from four virtual operations; TVarPairs keeps the pairs in a Variant;
// TStrPairs is a plain list of name/value strings. SysPropsOf (zvUtils.h) makes a bag for
// any Variant.
//
// TVarPairs reads three shapes of Variant:
//   not an array      one unnamed value (count 1; every name finds it)
//   flat array        name0, value0, name1, value1, ...  (element 0 is an OLE string)
//   nested array      every element a two-element array (name, value)
// A flat or nested bag appends a pair when a new name is set. Bags are reference counted
// (interfaces); a TVarPairs over the caller's Variant writes through to it, and that
// Variant must outlive the bag. No unit state.
#pragma once

#include "core/zvIntf.h"
#include "core/zvSysStr.h"
#include "platform/classes/Components.h"

class TSysPropsImpl : public TInterfacedObject, public ISysPropList, public ISysPropEnum {
public:
    ZV_CLASS(TSysPropsImpl, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    bool GetInterface(const TIID& IID, void** Obj) override;

    // The four operations the interface methods are built on.
    Integer GetCount() override { return 0; }
    // Fills whichever of Value and Name is given; answers whether Index exists.
    WordBool GetItem(Integer Index, Variant* Value, WideString* Name) override;
    // The first item whose name equals Name without case (as 1251 text); -1 when none.
    Integer IndexOf(const WideString& Name) override;
    // Index -1 adds an item (where the bag can add); a nil Value or Name is left as it is.
    virtual void SetItem(Integer Index, const Variant* Value, const WideString* Name);

    Variant GetProp(const WideString& Name) override;
    void SetProp(const WideString& Name, const Variant& Value) override;
    WideString GetNames(Integer Index) override;
    Variant GetIProp(Integer Index) override;
    void SetIProp(Integer Index, const Variant& Value) override;
};

class TVarPairs : public TSysPropsImpl {
public:
    ZV_CLASS(TVarPairs, TSysPropsImpl)
    // An empty bag of its own.
    TVarPairs();
    // Over the caller's V (changes write through), or over a copy of it when ownCopy.
    TVarPairs(Variant& V, bool ownCopy);
    // Over a copy of V (a constant or temporary cannot be written through).
    explicit TVarPairs(const Variant& V);
    ~TVarPairs() override;

    Integer GetCount() override;
    WordBool GetItem(Integer Index, Variant* Value, WideString* Name) override;
    Integer IndexOf(const WideString& Name) override;
    void SetItem(Integer Index, const Variant* Value, const WideString* Name) override;

    const Variant& Data() const { return *data_; }
    bool OwnsData() const { return ownsData_; }
    bool Flat() const { return flat_; }

private:
    void Init();

    Variant* data_;
    bool ownsData_;
    bool flat_ = false;
};

// Name/value string pairs in insertion order; names compare without case (TextEqual).
class TStrPairs : public TObject {
public:
    ZV_CLASS(TStrPairs, TObject)
    TDynStrPairs Items;

    Integer Count() const { return Integer(Items.size()); }
    void Add(const AnsiString& Name, const AnsiString& Value);
    // Appends every pair, or sets it by name when setExisting.
    void Add(const TDynStrPairs& Pairs, bool setExisting);
    Integer IndexOf(const AnsiString& Name) const;      // -1 when absent
    AnsiString GetValue(const AnsiString& Name) const;  // "" when absent
    // Replaces the value of the first pair with the name, or appends a pair.
    void SetValue(const AnsiString& Name, const AnsiString& Value);
    Integer Remove(const AnsiString& Name);  // the former index, or -1
    // REQUIRES: 0 <= Index < Count(); the others keep their order.
    void Delete(Integer Index);
};
