// The binary form of component-stream property lists (the form of binary form files), for
// objects that keep their published properties in a stream of their own.
//
// A value starts with its type byte (TValueType):
//   vaNull 0            end of a list
//   vaList 1            a list of values up to vaNull
//   vaInt8 2 / vaInt16 3 / vaInt32 4 / vaInt64 19   a signed little-endian integer of 1, 2,
//                       4 or 8 bytes; the writer takes the smallest that holds the value
//   vaString 6          a length byte and that many 1251 bytes
//   vaLString 12        a 4-byte length and the bytes
//   vaWString 18        a 4-byte count of UTF-16 units and the units (little-endian)
//   vaUTF8String 20     a 4-byte length and UTF-8 bytes (read only)
//   vaIdent 7           a length byte and the identifier
//   vaFalse 8, vaTrue 9, vaNil 13   False, True and nil, without a body
//   vaBinary 10         a 4-byte size and the bytes (a binary defined property)
//   vaSet 11            the names of the members, each a length byte and its text, then an
//                       empty name
// A property list is written WriteListBegin, then for each published property that is
// stored and differs from its default its name (a length byte and the text; "Font.Name" for
// a property of a property object) and its value, then WriteListEnd. Integers of a type with
// a registered IntToIdent are written as identifiers when it has one; enumerations and
// Booleans as identifiers; a character (tkChar) as a one-character string; events as the
// name of the root's published method they are bound to; component references by name (the
// root's components by their own name). A TStrings object keeps its lines as the defined
// property "Strings": a list of strings.
//
// Both sides buffer: the writer passes its buffer on when full and when it is freed (or by
// FlushBuffer); the reader reads ahead and, when freed, moves the stream back to the end of
// what it used. The reader checks every length and count against the bytes the stream still
// holds before it allocates; bad bytes raise EReadError (a check-only pass finds them before
// anything is set). An event is bound only to a
// published method of the root whose parameter list is the event's own; any other name
// raises EReadError and leaves the event as it was.
#pragma once

#include <vector>

#include "platform/classes/Filer.h"
#include "platform/classes/Streams.h"
#include "platform/classes/TypInfo.h"

enum TValueType : Byte {
    vaNull,
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaExtended,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaLString,
    vaNil,
    vaCollection,
    vaSingle,
    vaCurrency,
    vaDate,
    vaWString,
    vaInt64,
    vaUTF8String
};

class TBinaryWriter : public TFiler {
public:
    TBinaryWriter(TStream& Stream, Integer BufSize);
    // Flushes what is left; an error there is dropped, so a writer finishes with
    // FlushBuffer, which raises.
    ~TBinaryWriter() override;
    TBinaryWriter(const TBinaryWriter&) = delete;
    TBinaryWriter& operator=(const TBinaryWriter&) = delete;

    void SetRoot(TComponent* Value) { root_ = Value; }
    void FlushBuffer();
    void Write(const void* Buf, Integer Count);
    void WriteValue(TValueType Value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(Int64 Value);
    void WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }
    void WriteString(const AnsiString& Value);
    void WriteWideString(const WideString& Value);
    // "False", "True", "nil" and "Null" as their own value types.
    void WriteIdent(const AnsiString& Ident);
    void WritePropName(const AnsiString& Name);
    // The published properties of Instance (not the list markers) and its defined ones.
    void WriteProperties(TPersistent* Instance);

    void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

private:
    void WriteShortStr(const AnsiString& Value);
    void WriteProperty(TPersistent* Instance, const TPropInfo& Prop);
    void WritePropertiesOf(TPersistent* Instance, int Depth);
    TStream& stream_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    AnsiString prefix_;
    TPersistent* instance_ = nullptr;
    int depth_ = 0;
};

class TBinaryReader : public TFiler {
public:
    TBinaryReader(TStream& Stream, Integer BufSize);
    // Moves the stream back to the end of the bytes used.
    ~TBinaryReader() override;
    TBinaryReader(const TBinaryReader&) = delete;
    TBinaryReader& operator=(const TBinaryReader&) = delete;

    void SetRoot(TComponent* Value) { root_ = Value; }
    // Checks every name and value as a read would, without setting anything: a first pass
    // over a stream that must be taken whole or not at all.
    void SetCheckOnly(bool Value) { checkOnly_ = Value; }
    void Read(void* Buf, Integer Count);
    TValueType ReadValue();
    TValueType NextValue();
    void ReadListBegin();
    void ReadListEnd();
    bool EndOfList() { return NextValue() == vaNull; }
    Int64 ReadInteger();
    bool ReadBoolean();
    // vaString, vaLString, vaWString and vaUTF8String, as 1251 text.
    AnsiString ReadString();
    AnsiString ReadIdent();
    AnsiString ReadStr();
    // One name and value into Instance (a dotted name into its property objects).
    void ReadProperty(TPersistent* Instance);

    void DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc WriteData,
                        bool HasData) override;
    void DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData, TStreamProc WriteData,
                              bool HasData) override;

private:
    [[noreturn]] void Error(const AnsiString& Msg) const;
    // The bytes still to be read (buffered and in the stream).
    Int64 Remaining();
    void CheckLength(Int64 Count);
    void ReadPropValue(TPersistent* Instance, const TPropInfo& Prop, const AnsiString& Path);
    TStream& stream_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    TPersistent* instance_ = nullptr;
    AnsiString defName_;
    bool defFound_ = false;
    bool checkOnly_ = false;
};
