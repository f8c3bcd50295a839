// Component streaming: the class registry, the filer's defined properties, and a writer and
// reader of components in a text form of our own.
//
// The text form (cp1251 bytes, lines ended by LF, two blanks of indent per level):
//
//   object Name: TClassName          a component; "object : TClass" when it has no name
//     Prop = value                   a published property that is stored and not default
//     Font.Name = 'Arial'            a property of a property's object (TPersistent)
//     OnClick = ButtonClick          an event, as the name of a published method of the root
//     PopupMenu = Menu               a component of the root, by name ("Module.Name" for a
//                                    component of another root, "nil" for none)
//     Data = {0A1B2C}                a binary defined property (hex, any length)
//     Items = <                      a collection: its items in order ("<>" when empty)
//       item
//         Caption = 'a'
//       end>
//     object Child: TClass ... end   the children, in GetChildren order
//   end
//
// A descendant written against its ancestor (WriteDescendent) starts "inherited Name:
// TClass", holds only the properties that differ from the ancestor's (an event or reference
// the descendant cleared is written "nil"; a collection that differs is written whole), and
// writes the components the ancestor has as "inherited" blocks and the new ones as "object".
//
// Values: integers (-12), floats with '.' (1.5, 1E-3), strings in single quotes with the
// quote doubled and control characters as #nn ('it''s'#13#10), identifiers for
// enumerations and Booleans (alClient, True), sets in brackets ([akLeft, akTop]).
//
// Reading creates each "object" child with the root as owner (an "inherited" one is the
// root's component of that name, read over), gives it its name and its parent
// (SetParentComponent), then assigns its properties and events, then reads its children; so
// a component's own properties and events are set before its children exist. Reading a
// descendant's text over a root read from its ancestor's text changes only what the
// descendant wrote. An event's method is looked up in the root's published methods
// (FindMethod, then OnFindMethod); an unknown one raises "Invalid property value". Component
// references are resolved when the whole text is read, so they may name components defined
// later; "Module.Name" whose module (FindGlobalComponent) does not exist yet stays open and
// is set when that module is read (GlobalFixupReferences). Every component read is in
// csLoading until the whole tree is read; then Loaded runs on each, the root first. Bad text
// raises EReadError (Streams.h) with the line number; the components created by the read
// are freed and no reference it opened is kept (references are checked before any is set),
// while the properties it already assigned to the root and to inherited components stay
// as read.
#pragma once

#include <functional>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/classes/Streams.h"

ZV_EXCEPTION(EFilerError, Exception)
ZV_EXCEPTION(EClassNotFound, EFilerError)

// The registry of classes by name (case-insensitive); registering a name twice with another
// class raises EFilerError "A class named X already exists".
void RegisterClass(TPersistentClass AClass);
void RegisterClasses(std::initializer_list<TPersistentClass> Classes);
void UnRegisterClass(TPersistentClass AClass);
TPersistentClass GetClass(const AnsiString& ClassName);   // nil when unknown
TPersistentClass FindClass(const AnsiString& ClassName);  // EClassNotFound "Class X not found"

// Modules by name, for references across roots: the procedures registered are asked in
// turn (Forms registers Screen's forms and data modules).
using TFindGlobalComponent = TComponent* (*)(const AnsiString& Name);
void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc);
void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc);
TComponent* FindGlobalComponent(const AnsiString& Name);
// Sets the open references to other modules whose module and component now exist.
void GlobalFixupReferences();
// Drops the open references held by Instance (or by the component read that holds it);
// components and collection items do it when freed.
void RemoveFixups(TPersistent* Instance);
// The number of open references (for checks).
int GlobalFixupCount();

class TReader;
class TWriter;

// What DefineProperties sees: the writer asks hasData and calls the write procedure; the
// reader calls the read procedure when the name comes up. While a descendant is written,
// Ancestor is the ancestor's object that matches the one whose properties are defined (nil
// otherwise), so hasData can compare against it.
class TFiler {
public:
    virtual ~TFiler() = default;
    using TReaderProc = std::function<void(TReader& Reader)>;
    using TWriterProc = std::function<void(TWriter& Writer)>;
    using TStreamProc = std::function<void(TStream& Stream)>;
    virtual void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                                bool HasData) = 0;
    virtual void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData,
                                      TStreamProc WriteData, bool HasData) = 0;
    TComponent* Root() const { return root_; }
    TPersistent* Ancestor() const { return ancestor_; }

protected:
    TComponent* root_ = nullptr;
    TPersistent* ancestor_ = nullptr;
};

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& Stream) : stream_(Stream) {}
    void WriteRootComponent(TComponent* Root);
    // Root written as a descendant of AAncestor (a root of Root's ancestor class read from
    // the ancestor's text); nil writes it whole.
    void WriteDescendent(TComponent* Root, TComponent* AAncestor);

    // Values of a defined property.
    void WriteInteger(Int64 Value);
    // A list of integers as a defined property's value: "(1 2 3)".
    void WriteListBegin();
    void WriteListEnd();
    void WriteFloat(double Value);
    void WriteString(const AnsiString& Value);
    void WriteBoolean(bool Value);
    void WriteIdent(const AnsiString& Ident);
    // A collection as the value of a defined property: its items as a list.
    void WriteCollection(TCollection* Value);

    void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

private:
    void WriteComponent(TComponent* Instance, TComponent* AAncestor, int Level);
    void WriteProperties(TPersistent* Instance, TPersistent* AAncestor, const AnsiString& Prefix,
                         int Level, int Depth);
    void WriteCollectionItems(TCollection* Value, int Level, int Depth);
    AnsiString CollectionText(TCollection* Value, TComponent* LookupRoot, int Depth);
    void Line(int Level, const AnsiString& Text);
    TStream& stream_;
    TComponent* rootAncestor_ = nullptr;
    bool comparing_ = false;  // a text only compared: a reference to the root is written as such
    int level_ = 0;
    AnsiString prefix_;   // the path of the object whose defined properties are written
    AnsiString pending_;  // the value a defined property's writer produced
    bool inList_ = false;
};

// Lets a reader supply or replace the method an event names: Address is what the root
// answered (nil when it has none) and Error whether that is a failure.
using TFindMethodEvent = std::function<void(TReader& Reader, const AnsiString& MethodName,
                                            const TMethodEntry*& Address, bool& Error)>;
// Lets a reader change the name it is about to give a component.
using TSetNameEvent = std::function<void(TReader& Reader, TComponent* Component, AnsiString& Name)>;

class TReader : public TFiler {
public:
    explicit TReader(TStream& Stream);
    // Reads the text into Root (its class must match the text's) and answers it.
    TComponent* ReadRootComponent(TComponent* Root);
    TFindMethodEvent OnFindMethod;
    TSetNameEvent OnSetName;
    // The root's published method of that name, through OnFindMethod; EReadError "Invalid
    // property value" when none.
    const TMethodEntry* FindMethod(TComponent* Root, const AnsiString& MethodName);

    Int64 ReadInteger();
    // A list written by WriteListBegin/WriteListEnd; EndOfList peeks at its closing bracket.
    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList();
    double ReadFloat();
    AnsiString ReadString();
    bool ReadBoolean();
    AnsiString ReadIdent();
    // A list of items (a defined property's value) into the collection, replacing its items.
    void ReadCollection(TCollection* Value);

    void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

private:
    struct TToken {
        enum TKind { tkEnd, tkIdent, tkString, tkNumber, tkSymbol, tkBinary } Kind = tkEnd;
        AnsiString Text;
        int Line = 0;
    };
    TToken Next();
    TToken Peek();
    [[noreturn]] void Error(const AnsiString& Msg) const;
    [[noreturn]] void ErrorAt(int Line, const AnsiString& Msg) const;
    void ReadObject(TComponent* Instance, TComponent* Parent, bool IsRoot);
    void ReadProperty(TPersistent* Instance, const AnsiString& Path, TComponent* Component);
    void ReadCollectionItems(TCollection* Value, TComponent* Component);
    void SetName(TComponent* Component, AnsiString Name);
    void FixupReferences();
    // Forgets the references held by an object freed while the text is read (the items of
    // a collection read again).
    friend void RemoveFixups(TPersistent* Instance);
    void DropFixups(TPersistent* Instance);
    AnsiString ReadValueText();  // the value as text for SetPropText

    // A component reference read, set when the whole text is read.
    struct TFixup {
        TPersistent* Instance;
        TPersistent* Holder;    // the component or collection item whose property path it is
        TComponent* Component;  // the component read that holds Instance
        const TPropInfo* Prop;
        AnsiString Name;
        int Line;
    };
    std::vector<TFixup> fixups_;
    std::vector<TComponent*> created_;  // in the order read
    std::vector<TComponent*> loading_;  // every component read, the root first
    int depth_ = 0;
    TComponent* current_ = nullptr;  // the component whose properties are read

    AnsiString text_;
    size_t pos_ = 0;
    int line_ = 1;
    bool peeked_ = false;
    TToken peek_;
    // The property being read through DefineProperties.
    AnsiString defName_;
    bool defFound_ = false;
};

// Writes a component tree to text (against an ancestor when one is given) and reads it back
// (the helpers of the two classes).
AnsiString ComponentToText(TComponent* Root, TComponent* Ancestor = nullptr);
void TextToComponent(const AnsiString& Text, TComponent* Root);
