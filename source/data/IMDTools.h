// IMDTools: the IMD packet, the library's binary form of a dataset (its fields, its
// parameters and its rows), written from any dataset and read back into any dataset.
//
// Current format (integers little-endian; String = Int32 length + bytes; short string =
// one length byte + bytes):
//
//   part            layout
//   signature       54 52 4E F1 ("TRN" + F1)
//   version         '0' (no repeats), '1' (string repeats), '2' (repeats, strict status)
//   field count     uint16
//   field record    uint8 DataType (TFieldType ordinal); uint16 Attributes; int32 Size;
//                   short string Name; a String when Attributes bit 15 is set; a String
//                   when bit 14 is set
//   parameters      the parameter stream (StmWriteParams), a count of 0 when none is sent
//   row             status 20h; null bitmap of (n + 7) / 8 bytes, bit i % 8 of byte i / 8
//                   set when field i has a value; then the values of those fields in order
//   end             FF
//
//   Attributes: bits 0-7 FieldGetAttr (writer flag 8, else 0); bit 13 a string field of a
//   packet written with repeats; bits 14/15 a second/first extra text follows the name.
//   Size: GetDataSize (ftString: characters + 1), ftBCD always 8.
//
//   values: blob kinds  int32 count + bytes
//           ftString    int32 length L (0 <= L < Size) + L bytes; in versions '1' and '2'
//                       L = -1 alone repeats the field's value of the previous row (never
//                       used for texts of 8 characters or fewer)
//           ftBCD       int64 Currency (ten-thousandths)
//           other       Size bytes of the native buffer form (platform/db/Fields.h)
//
// Legacy format (no signature; written on request, recognised when the first four bytes
// are not the signature):
//
//   header, 20 bytes   int32 row count; int32 field count; int32 stream position of the
//                      first row; int32 stream position after the last row; int32 0
//   field, 36 bytes    bytes 0-32 short string name (at most 32 characters); byte 33
//                      DataType; bytes 34-35 uint16 Size (ftString: characters, no NUL)
//   row                null bitmap (no status); per field with a value: blob kinds and
//                      ftString int32 count + bytes, other types GetDataSize bytes
//
//   The positions are absolute positions in the stream; no parameters, no end byte.
//
// Writer flags: 2 send the dataset's parameters; 4 legacy; 8 field attributes; 10h leave
// out calculated and lookup fields (and detach OnCalcFields); 20h version '1'; 40h version
// '2'. Reader flags: 1 rebuild the dataset's fields from the packet; 2 read the parameters
// into the dataset's; 8 with 1, give the new fields the packet's attributes (once the rows
// are in: a read-only or required field would refuse them); 8000h skip packet fields the
// dataset lacks.
//
// Map: "Name=Target, Name, *" (CommaMap/SeekMap); the writer maps dataset names to packet
// names, the reader packet names to dataset names; an empty map keeps every field.
//
// Packets are outside input: the reader checks every count and size against the bytes
// left and reads the whole packet before it changes the dataset, so a damaged packet
// raises EDatabaseError and leaves the dataset as it was.
#pragma once

#include <memory>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/com/ComStream.h"
#include "platform/db/DataSet.h"

class TStream;
class TParams;

constexpr Word imdFlagRecreate = 1;
constexpr Word imdFlagParams = 2;
constexpr Word imdFlagLegacy = 4;
constexpr Word imdFlagAttrs = 8;
constexpr Word imdFlagNoCalc = 0x10;
constexpr Word imdFlagV1 = 0x20;
constexpr Word imdFlagV2 = 0x40;
constexpr Word imdFlagSkipMissing = 0x8000;

struct TIMDFieldRec {
    Byte DataType = 0;
    Word Attributes = 0;
    Integer Size = 0;
    AnsiString Name;
    AnsiString Extra1, Extra2;
    Integer Offset = 0;
    TField* Field = nullptr;
    // The field's value in the previous row, for repeats (string fields of versions 1, 2).
    bool HasPrev = false;
    AnsiString Prev;
};
using TIMDFields = std::vector<TIMDFieldRec>;

struct TIMDHeader {
    char Signature[4] = {};
    char Version = '0';  // '-' for a legacy packet
    TIMDFields Fields;
    TParams* Params = nullptr;
    Int64 FirstRow = 0;
    Int64 EndRow = 0;
    Word Flags = 0;
};

Integer PackMappedData(TDataSet* DataSet, TStream* Stream, const AnsiString& Map, Word Flags);
Integer PackData(TDataSet* DataSet, TStream* Stream);
void UnPackMappedData(TStream* Stream, TDataSet* DataSet, Word Flags, const AnsiString& Map);
void UnPackMappedData(TStream* Stream, TDataSet* DataSet, bool Recreate, const AnsiString& Map);
void UnpackData(TStream* Stream, TDataSet* DataSet, bool Recreate);

// TTransporter: a read-only, forward-reading dataset over the rows of an IMD packet in a
// stream, read lazily (the stream must stay unchanged while the transporter is open).
//
// Record buffer: a TIMDRec (the previous row's position, -1 when not known; the row's
// position; the next row's position, -1 when not known; the row buffer) followed by the row
// buffer: per packet field, at the field's offset, a slot of the field's Size bytes (at
// least 8) and a flag byte (1 = the field has a value). A blob's slot holds the stream
// position of its Int32 byte count; a string's slot its text, zero-terminated.
//
// Navigation reads forward; Prior walks again from the first row up to the row before, so a
// backward scan over n rows reads of the order of n squared rows. A packet with string
// repeats is walked from the first row whenever a row is read out of order, so a repeat
// always takes the value of the row before it. No bookmarks, record count -1, record
// number 0. Field classes: ftString TLongStringField, ftBoolean TBoolField, ftBCD
// TCurrField (the value stays a currency), other types the platform's.
enum TStreamStatus : Byte { ssCurrent, ssBof, ssEof, ssEmpty };

struct TIMDRec {
    Int64 Prev;
    Int64 Pos;
    Int64 Next;
    char* Row;
};

class TTransporter : public TDataSet {
public:
    ZV_COMPONENT(TTransporter, TDataSet)
    explicit TTransporter(TComponent* AOwner);
    TTransporter(TComponent* AOwner, TStream* Stream, bool Owns);
    // Over a platform stream on Stream, owned by the transporter.
    TTransporter(TComponent* AOwner, const ComPtr<IStream>& Stream);
    ~TTransporter() override;

    // Closes, takes the stream (freed on close when Owns) and opens.
    void OpenStream(TStream* Stream, bool Owns);
    TParams* Params() const { return Params_; }
    // nil clears the parameters; otherwise they are assigned from Params.
    void SetParams(const TParams* Params);
    Int64 StartPos() const { return Header_.FirstRow; }
    Int64 EndPos() const { return Header_.EndRow; }
    // The four signature bytes.
    AnsiString FormatId() const { return AnsiString(Header_.Signature, 4); }
    // '0'..'2'; '-' for a legacy packet.
    char Ver() const { return Header_.Version; }
    TStreamStatus Status() const { return Status_; }

    bool GetFieldData(TField* Field, void* Buffer) const override;
    using TDataSet::GetFieldData;
    void SetFieldData(TField*, const void*) override {}
    using TDataSet::SetFieldData;
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    bool BookmarkValid(TBookmark) const override { return false; }
    Integer CompareBookmarks(TBookmark, TBookmark) const override { return 0; }
    void SetRecNo(Integer) override {}
    bool IsSequenced() const override { return false; }
    TFieldClass GetFieldClass(TFieldType FieldType) const override;

protected:
    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& Buffer) override;
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override;
    Integer GetRecordSize() const override { return Integer(sizeof(TIMDRec)) + RowSize_; }
    bool IsCursorOpen() const override { return Open_; }
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(char* Buffer) override;
    void InternalAddRecord(const void*, bool) override {}
    void InternalDelete() override {}
    void InternalPost() override {}
    void InternalHandleException() override;
    bool GetCanModify() const override { return false; }
    Integer GetRecordCount() const override { return -1; }
    Integer GetRecNo() const override { return 0; }
    TBookmarkFlag GetBookmarkFlag(char*) const override { return bfCurrent; }
    void DataConvert(const TField* Field, const void* Source, void* Dest,
                     bool ToNative) const override;

private:
    bool Empty() const { return Header_.FirstRow >= Header_.EndRow; }
    char* ActiveRec() const;
    // Reads the row at Pos into Row (nil: values not kept); false at the end byte.
    bool ReadRowAt(Int64 Pos, char* Row);
    bool ReadCurRecord(TIMDRec* Rec);
    void ReadNextRecord(TIMDRec* Rec);
    void ReadPrevRecord(TIMDRec* Rec);
    void FreeStream();

    TStream* Stream_ = nullptr;
    bool OwnsStream_ = false;
    bool Open_ = false;
    TIMDHeader Header_;
    std::vector<Integer> Offsets_;  // per packet field: its slot in the row buffer
    Integer RowSize_ = 0;
    Int64 Cur_ = 0;
    Int64 Prev_ = -1;
    Int64 Next_ = -1;
    // Where the row after the last one read starts: the repeat values hold that row's
    // predecessors.
    Int64 ReadEnd_ = -1;
    TStreamStatus Status_ = ssEmpty;
    TParams* Params_;
};

// A read-only memory stream over memory that belongs to someone else; writing writes
// nothing and answers 0. Keep, when given, holds the owner of the memory for as long as the
// stream reads it.
class TSharedStream : public TCustomMemoryStream {
public:
    ZV_CLASS(TSharedStream, TCustomMemoryStream)
    TSharedStream(const void* Memory, Integer Size, Integer Position,
                  std::shared_ptr<const void> Keep = nullptr);
    Integer Write(const void* buffer, Integer count) override;

private:
    std::shared_ptr<const void> Keep_;
};
