// Component streaming: the class registry, the filer's defined properties, and a writer and
// reader of components in a text form of our own.
//
// The text form (cp1251 bytes, lines ended by LF, two blanks of indent per level):
//
//   object Name: TClassName          a component; "object : TClass" when it has no name
//     Prop = value                   a published property that is stored and not default
//     Font.Name = 'Arial'            a property of a property's object (TPersistent)
//     OnClick = ButtonClick          an event, as the name of its method
//     Data = {0A1B2C}                a binary defined property (hex, any length)
//     object Child: TClass ... end   the children, in GetChildren order
//   end
//
// Values: integers (-12), floats with '.' (1.5, 1E-3), strings in single quotes with the
// quote doubled and control characters as #nn ('it''s'#13#10), identifiers for
// enumerations and Booleans (alClient, True), sets in brackets ([akLeft, akTop]).
//
// Reading creates each child with the root as owner, gives it its name and its parent
// (SetParentComponent), then assigns its properties and events, then reads its children;
// so a component's own properties and events are set before its children exist. Every
// component read is in csLoading and csReading until the whole tree is read; then Loaded
// runs on each, parents first. Bad text raises EReadError (Streams.h) with the line number; nothing
// read so far is kept (the children created are freed).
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

class TReader;
class TWriter;

// What DefineProperties sees: the writer asks hasData and calls the write procedure; the
// reader calls the read procedure when the name comes up.
class TFiler {
public:
    virtual ~TFiler() = default;
    using TReaderProc = std::function<void(TReader& Reader)>;
    using TWriterProc = std::function<void(TWriter& Writer)>;
    using TStreamProc = std::function<void(TStream& Stream)>;
    virtual void DefineProperty(const AnsiString& Name, TReaderProc ReadData,
                                TWriterProc WriteData, bool HasData) = 0;
    virtual void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData,
                                      TStreamProc WriteData, bool HasData) = 0;
    TComponent* Root() const { return root_; }

protected:
    TComponent* root_ = nullptr;
};

// Events by name: the writer asks for the method name of each event the hook lists, the
// reader hands the names back to be bound.
using TGetEventsProc = std::function<std::vector<std::pair<AnsiString, AnsiString>>(
    TComponent* Instance)>;  // (event property, method name)
using TSetEventProc = std::function<void(TComponent* Instance, const AnsiString& EventName,
                                         const AnsiString& MethodName)>;

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& Stream) : stream_(Stream) {}
    void WriteRootComponent(TComponent* Root);
    TGetEventsProc OnGetEvents;

    // Values of a defined property.
    void WriteInteger(Int64 Value);
    void WriteFloat(double Value);
    void WriteString(const AnsiString& Value);
    void WriteBoolean(bool Value);
    void WriteIdent(const AnsiString& Ident);

    void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData,
                              TStreamProc WriteData, bool HasData) override;

private:
    void WriteComponent(TComponent* Instance, int Level);
    void WriteProperties(TPersistent* Instance, const AnsiString& Prefix, int Level);
    void Line(int Level, const AnsiString& Text);
    TStream& stream_;
    int level_ = 0;
    AnsiString pending_;  // the value a defined property's writer produced
};

class TReader : public TFiler {
public:
    explicit TReader(TStream& Stream);
    // Reads the text into Root (its class must match the text's) and answers it.
    TComponent* ReadRootComponent(TComponent* Root);
    TSetEventProc OnSetEvent;

    Int64 ReadInteger();
    double ReadFloat();
    AnsiString ReadString();
    bool ReadBoolean();
    AnsiString ReadIdent();

    void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData,
                              TStreamProc WriteData, bool HasData) override;

private:
    struct TToken {
        enum TKind { tkEnd, tkIdent, tkString, tkNumber, tkSymbol, tkBinary } Kind = tkEnd;
        AnsiString Text;
        int Line = 0;
    };
    TToken Next();
    TToken Peek();
    [[noreturn]] void Error(const AnsiString& Msg) const;
    void ReadObject(TComponent* Instance, TComponent* Parent, bool IsRoot,
                    std::vector<TComponent*>& Read);
    void ReadProperty(TComponent* Instance, const AnsiString& Path);
    AnsiString ReadValueText();  // the value as text for SetPropText

    AnsiString text_;
    size_t pos_ = 0;
    int line_ = 1;
    bool peeked_ = false;
    TToken peek_;
    // The property being read through DefineProperties.
    AnsiString defName_;
    bool defFound_ = false;
};

// Writes a component tree to text and reads it back (the helpers of the two classes).
AnsiString ComponentToText(TComponent* Root, TGetEventsProc Events = nullptr);
void TextToComponent(const AnsiString& Text, TComponent* Root, TSetEventProc Events = nullptr);
