// Sectors: the relation file (writer, reader, the older fixed-header reader) and the pump
// that copies records between relations of different layouts.
//
// File (all integers little-endian; Int32 4 bytes, UInt16 2 bytes; texts in code page 1251):
//   | Magic            | 4  | 0x01717E25                                                   |
//   | HeaderSize       | 4  | 16: header bytes from this field on (a reader skips more)    |
//   | Version          | 4  | 0x30000                                                      |
//   | RequiredVersion  | 4  | 0x30000: the lowest reader version that reads the file       |
//   | LastID           | 4  | the record ID counter                                        |
//   | sections         |    | Information, SectorInfo, ConstData, VarData (with indirect)  |
// Section label: Int32 SectionSize (body bytes), Int32 SectionId (1..4), Int32 FixedSize (the
// body's fixed part: 0, 4, 8, 0). A reader skips sections of other ids and the bytes of a
// section beyond what it reads.
//   Information  | Int32 N, N bytes of the information block                            |
//   SectorInfo   | Int32 count; per stored sector: Int32 name length, name, Int32 12,    |
//                | Int32 Size, UInt16 code, UInt16 flags (bit 0 NumberCompare, bit 1     |
//                | texts compare without case, bits 8-15 NullOrder)                      |
//   ConstData    | Int32 count, Int32 record size, the records in list order             |
//   VarData      | per record, per sector with the 0x4000 bit: Int32 length, the bytes   |
//                | of its long buffer (a long string's length counts its zero; 0 = none) |
//
// Record in the file: the in-memory record with 32-bit slots, per stored sector in layout
// order (slot, then its status byte), then Int32 record ID and the record status byte:
//   | code                         | memory slot        | file slot | travels as             |
//   | 0x4100, 0x6011 (0x4000 bit)  | 8: long-buf handle | 4         | 0; the value in VarData|
//   | 0x101 pointer                | 8                  | 4         | the low 32 bits        |
//   | 13 interface                 | 8                  | 4         | 0; read back as null   |
//   | 12 Variant                   | 16                 | 16        | 0; read back as null   |
//   | every other code             | Size               | Size      | the bytes as they are  |
// The Size field of SectorInfo is 4 for codes 0x101 and 13.
//
// Older format (read only; it follows the caller's own magic Int32 0x00717E25): Int32
// HeaderSize = 128, then Int32 count, Int32 record size, Int32 LastID, 116 bytes of
// information (its first Int32 bit 1: a chunk relation follows the records), the records
// (per sector of the reading relation Size bytes and a status byte, a long string as a
// zero-terminated text in Size bytes, a BLOB as the Int32 ID of its first chunk; then the ID
// and the status byte), and with that bit 0x00717E25 and a relation of chunks "Id", "Size",
// "Next", "Data" in the same format.
#include <algorithm>
#include <memory>

#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

using sectors_detail::TTempBufferScope;

namespace {
constexpr Integer kMagic = 0x01717E25;
constexpr Integer kOldMagic = 0x00717E25;
constexpr Integer kVersion = 0x30000;
constexpr Integer kOldVersion = 0x20000;
constexpr Integer kHeaderSize = 16;
constexpr Integer kOldHeaderSize = 128;
constexpr Integer kOldInfoSize = 116;
constexpr Integer kSectorBlockSize = 12;

enum : Integer { sidInformation = 1, sidSectorInfo = 2, sidConstData = 3, sidVarData = 4 };

const char* const kNoSection = "TRelation.LoadData: Не найдена секция "_z;
const char* const kStructureDiffers = "TRelation.LoadData: Структура различна"_z;
const char* const kDamaged = "TRelation.LoadData: Секция %s повреждена"_z;
const char* const kTooLarge = "TRelation.SaveData: Секция %s больше 2 Гбайт"_z;
const char* const kChunkChain = "TRelation.LoadOldData: Цепочка блоков BLOB повреждена"_z;

const char* SectionName(Integer Id) {
    switch (Id) {
        case sidInformation:
            return "Information";
        case sidSectorInfo:
            return "SectorInfo";
        case sidConstData:
            return "ConstData";
        default:
            return "VarData";
    }
}

[[noreturn]] void Damaged(const char* Section) {
    throw Exception(Format(kDamaged, {AnsiString(Section)}));
}

bool HandleCode(Word Code) {
    return Code == sdtPointer || Code == sdtInterface;
}

// The file slot of a sector.
Integer WireSlot(const TSector* s) {
    if ((s->DataType & sdtIndirectFlag) || HandleCode(s->DataType)) return 4;
    return s->SlotSize;
}
// The Size a sector has in SectorInfo.
Integer WireSizeField(const TSector* s) {
    return HandleCode(s->DataType) ? 4 : s->Size;
}

void WriteInt(TStream* S, Integer V) {
    S->WriteBuffer(&V, 4);
}
Integer ReadInt(TStream* S) {
    Integer v;
    S->ReadBuffer(&v, 4);
    return v;
}
Int64 Remaining(TStream* S) {
    return S->Size() - S->Position();
}

void WriteLabel(TStream* S, Int64 Size, Integer Id, Integer Fixed) {
    if (Size > INT32_MAX) throw Exception(Format(kTooLarge, {AnsiString(SectionName(Id))}));
    WriteInt(S, Integer(Size));
    WriteInt(S, Id);
    WriteInt(S, Fixed);
}

// Finds the next label with the wanted id; raises when the stream ends first. Positions the
// stream after the label.
TSectionLabel FindSection(TStream* S, Integer Id) {
    for (;;) {
        if (Remaining(S) < 12) throw Exception(AnsiString(kNoSection) + SectionName(Id));
        TSectionLabel l;
        l.SectionSize = ReadInt(S);
        l.SectionId = ReadInt(S);
        l.FixedSize = ReadInt(S);
        if (l.SectionSize < 0 || l.SectionSize > Remaining(S))
            Damaged(SectionName(l.SectionId == Id ? Id : 0));
        if (l.SectionId == Id) {
            if (l.FixedSize < 0 || l.FixedSize > l.SectionSize) Damaged(SectionName(Id));
            return l;
        }
        S->Seek(l.SectionSize, soFromCurrent);
    }
}

// The bytes [At, At + N) of a memory stream that holds them all; nil for another stream.
const Byte* MemoryAt(TStream* S, Int64 At, Int64 N) {
    auto* m = dynamic_cast<TCustomMemoryStream*>(S);
    if (!m || !m->Memory() || At < 0 || N < 0 || At > m->Size() || N > m->Size() - At)
        return nullptr;
    return static_cast<const Byte*>(m->Memory()) + At;
}

}  // namespace

// Adds a filled record (reporting loInsert); -1 when a handler took it out again. A record
// the list did not take is freed here, one the list holds is left to it.
Integer TRelation::AddLoaded(Pointer Rec) {
    Integer index;
    try {
        index = TCheckList::Add(Rec);
    } catch (...) {
        if (IndexOf(Rec) < 0) DoneRecord(Rec);
        throw;
    }
    if (index < Count() && Get(index) == Rec) return index;
    return IndexOf(Rec);
}

Integer TRelation::WireRecordSize() const {
    Integer n = kRecordTailSize;
    for (Integer i = 0; i < sectorCount_; ++i) n += WireSlot(SectorItems[size_t(i)]) + 1;
    return n;
}

// ---- writing -----------------------------------------------------------------------------

void TRelation::SaveData(TStream* Stream) {
    if (!active_ || !Stream) return;
    CheckModified();
    WriteInt(Stream, kMagic);
    WriteInt(Stream, kHeaderSize);
    WriteInt(Stream, kVersion);
    WriteInt(Stream, kVersion);
    WriteInt(Stream, LastID);

    std::vector<Byte> info;
    if (OnGetInformation) OnGetInformation(this, info);
    WriteLabel(Stream, Int64(info.size()) + 4, sidInformation, 0);
    WriteInt(Stream, Integer(info.size()));
    if (!info.empty()) Stream->WriteBuffer(info.data(), Integer(info.size()));

    Int64 sectorBytes = 4;
    for (Integer i = 0; i < sectorCount_; ++i)
        sectorBytes += 16 + Int64(SectorItems[size_t(i)]->Name.size());
    WriteLabel(Stream, sectorBytes, sidSectorInfo, 4);
    WriteInt(Stream, sectorCount_);
    for (Integer i = 0; i < sectorCount_; ++i) {
        TSector* s = SectorItems[size_t(i)];
        WriteInt(Stream, Integer(s->Name.size()));
        if (!s->Name.empty()) Stream->WriteBuffer(s->Name.data(), Integer(s->Name.size()));
        WriteInt(Stream, kSectorBlockSize);
        WriteInt(Stream, WireSizeField(s));
        Word code = s->DataType;
        Word flags = Word((s->NumberCompare ? 1 : 0) |
                          ((s->CompareFlags & Integer(NORM_IGNORECASE)) ? 2 : 0) |
                          (Word(s->NullOrder) << 8));
        Stream->WriteBuffer(&code, 2);
        Stream->WriteBuffer(&flags, 2);
    }

    Integer wire = WireRecordSize();
    WriteLabel(Stream, 8 + Int64(Count()) * wire, sidConstData, 8);
    WriteInt(Stream, Count());
    WriteInt(Stream, wire);
    // Records go out in blocks; each record is packed into its file form.
    std::vector<Byte> block;
    block.reserve(size_t(std::max<Integer>(wire, 1 << 16)) + size_t(wire));
    for (Integer r = 0; r < Count(); ++r) {
        const Byte* rec = static_cast<const Byte*>(List()[r]);
        size_t at = block.size();
        block.resize(at + size_t(wire));
        Byte* out = block.data() + at;
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            const Byte* slot = rec + s->Offset;
            Integer w = WireSlot(s);
            if (s->DataType == sdtPointer) {
                uint64_t v =
                    uint64_t(reinterpret_cast<uintptr_t>(sectors_detail::At<Pointer>(slot)));
                uint32_t lo = uint32_t(v);
                std::memcpy(out, &lo, 4);
            } else if (s->Indirect) {
                std::memset(out, 0, size_t(w));
            } else {
                std::memcpy(out, slot, size_t(w));
            }
            out[w] = slot[s->SlotSize];
            out += w + 1;
        }
        std::memcpy(out, rec + idOffset_, size_t(kRecordTailSize));
        if (block.size() >= (1u << 16)) {
            Stream->WriteBuffer(block.data(), Integer(block.size()));
            block.clear();
        }
    }
    if (!block.empty()) Stream->WriteBuffer(block.data(), Integer(block.size()));

    if (indirectCount_ == 0) return;
    std::vector<TSector*> longs;
    for (Integer i = 0; i < sectorCount_; ++i)
        if (SectorItems[size_t(i)]->DataType & sdtIndirectFlag)
            longs.push_back(SectorItems[size_t(i)]);
    auto handleOf = [](const Byte* rec, const TSector* s) -> Pointer {
        if (!(rec[s->Offset + s->SlotSize] & ssPresent)) return nullptr;
        return sectors_detail::HandleAt(rec + s->Offset);
    };
    Int64 varBytes = 0;
    for (Integer r = 0; r < Count(); ++r) {
        const Byte* rec = static_cast<const Byte*>(List()[r]);
        for (TSector* s : longs) {
            Pointer h = handleOf(rec, s);
            varBytes += 4 + (h ? LongBufLength(h) : 0);
        }
    }
    WriteLabel(Stream, varBytes, sidVarData, 0);
    // The values go out in blocks too; a value longer than a block goes on its own.
    block.clear();
    for (Integer r = 0; r < Count(); ++r) {
        const Byte* rec = static_cast<const Byte*>(List()[r]);
        for (TSector* s : longs) {
            Pointer h = handleOf(rec, s);
            Integer n = h ? LongBufLength(h) : 0;
            size_t at = block.size();
            if (n > (1 << 16)) {
                block.resize(at + 4);
                std::memcpy(block.data() + at, &n, 4);
                Stream->WriteBuffer(block.data(), Integer(block.size()));
                Stream->WriteBuffer(h, n);
                block.clear();
                continue;
            }
            block.resize(at + 4 + size_t(std::max(n, 0)));
            std::memcpy(block.data() + at, &n, 4);
            if (n > 0) std::memcpy(block.data() + at + 4, h, size_t(n));
            if (block.size() >= (1u << 16)) {
                Stream->WriteBuffer(block.data(), Integer(block.size()));
                block.clear();
            }
        }
    }
    if (!block.empty()) Stream->WriteBuffer(block.data(), Integer(block.size()));
}

void TRelation::SaveToFile(const AnsiString& FileName) {
    if (FileName.empty()) return;
    TFileStream f(FileName, fmCreate);
    SaveData(&f);
}

// ---- reading -----------------------------------------------------------------------------

void TRelation::ReadSectorInfo(Integer Version, const TSectionLabel& Label, TStream* Stream) {
    Int64 start = Stream->Position();
    Int64 end = start + Label.SectionSize;
    DoneRelation();
    if (Label.FixedSize < 4) Damaged("SectorInfo");
    Integer count = ReadInt(Stream);
    // Every sector takes at least 16 bytes.
    if (count < 0 || Int64(count) * 16 > Label.SectionSize - 4) Damaged("SectorInfo");
    Stream->SetPosition(start + Label.FixedSize);
    for (Integer i = 0; i < count; ++i) {
        Integer len = ReadInt(Stream);
        if (len < 0 || Int64(len) + 4 > end - Stream->Position()) Damaged("SectorInfo");
        AnsiString name(size_t(len), '\0');
        if (len) Stream->ReadBuffer(name.data(), len);
        Int64 blockAt = Stream->Position();
        Integer blockSize = ReadInt(Stream);
        if (blockSize < kSectorBlockSize || blockSize > end - blockAt) Damaged("SectorInfo");
        Integer size = ReadInt(Stream);
        Word code, flags;
        Stream->ReadBuffer(&code, 2);
        Stream->ReadBuffer(&flags, 2);
        Stream->SetPosition(blockAt + blockSize);
        if (Version == kOldVersion) {
            static const Word kOldCodes[] = {sdtString,  sdtInteger,    sdtFloat, sdtBoolean,
                                             sdtPointer, sdtLongString, sdtBlob};
            Byte index = Byte(code & 0xFF);
            if (index <= 6) {
                flags = Word((code >> 8) | 2);
                code = kOldCodes[index];
            }
        }
        if (code & sdtCalculatedFlag) Damaged("SectorInfo");
        if (size < 0) Damaged("SectorInfo");
        TSector* s = AddSector(name, code, size, nullptr, nullptr);
        s->NumberCompare = (flags & 1) != 0;
        Byte nulls = Byte((flags >> 8) & 3);
        s->NullOrder = nulls <= nulHigh ? TNullOrder(nulls) : nulNone;
        if (!(flags & 2)) s->CompareFlags = 0;
        s->InitCompares();
    }
    InitRelation();
    Stream->SetPosition(end);
}

void TRelation::ReadConstData(Integer FixedSize, Integer SectionSize, Integer Flags,
                              TStream* Stream) {
    Int64 start = Stream->Position();
    if (FixedSize < 8) Damaged("ConstData");
    Integer count = ReadInt(Stream);
    Integer stored = ReadInt(Stream);
    Integer wire = WireRecordSize();
    // The file form of a record is fixed by the layout: another size is another layout.
    if (count < 0 || stored != wire || Int64(count) * stored > Int64(SectionSize) - FixedSize)
        Damaged("ConstData");
    Stream->SetPosition(start + FixedSize);
    bool keep = (Flags & 1) != 0;
    // A memory stream that holds every record is read in place (unless handlers run per record).
    const Byte* image = OnPumpRecord || OnListOperation
                            ? nullptr
                            : MemoryAt(Stream, start + FixedSize, Int64(count) * stored);
    std::vector<Byte> buf(image ? 0 : static_cast<size_t>(stored));
    // The list grows once for the records present, not step by step.
    if (image && !CloneSource && Capacity() - Count() < count && Int64(Count()) + count <= MaxInt)
        SetCapacity(Count() + count);
    for (Integer r = 0; r < count; ++r) {
        const Byte* in;
        if (image) {
            in = image + size_t(r) * size_t(stored);
        } else {
            Stream->ReadBuffer(buf.data(), stored);
            in = buf.data();
        }
        Byte* rec = static_cast<Byte*>(keep ? InitTempRecord() : InitRecord());
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            Byte* slot = rec + s->Offset;
            Integer w = WireSlot(s);
            Byte status = in[w];
            if (s->DataType == sdtPointer) {
                uint32_t lo;
                std::memcpy(&lo, in, 4);
                Pointer p = reinterpret_cast<Pointer>(uintptr_t(lo));
                std::memcpy(slot, &p, sizeof(p));
            } else if (s->Indirect) {
                // No handle or reference survives a file: VarData supplies long buffers, and
                // Variant and interface values come back null.
                if (!(s->DataType & sdtIndirectFlag)) status = Byte(status & ~ssPresent);
            } else {
                std::memcpy(slot, in, size_t(w));
            }
            slot[s->SlotSize] = status;
            in += w + 1;
        }
        if (keep) std::memcpy(rec + idOffset_, in, size_t(kRecordTailSize));
        Integer index = AddLoaded(rec);
        if (OnPumpRecord && index >= 0) OnPumpRecord(this, rec, index, count);
    }
    Stream->SetPosition(start + SectionSize);
}

void TRelation::ReadVarData(Integer FixedSize, Integer SectionSize, TStream* Stream) {
    Int64 start = Stream->Position();
    Int64 end = start + SectionSize;
    Stream->SetPosition(start + FixedSize);
    std::vector<TSector*> longs;
    for (Integer i = 0; i < sectorCount_; ++i)
        if (SectorItems[size_t(i)]->DataType & sdtIndirectFlag)
            longs.push_back(SectorItems[size_t(i)]);
    struct TReset {
        TRelation* r;
        ~TReset() {
            r->TempBuffer = nullptr;
            r->moving_ = false;
        }
    } reset{this};
    moving_ = true;
    if (const Byte* image = FixedSize >= 0 ? MemoryAt(Stream, start, SectionSize) : nullptr) {
        // A memory stream that holds the section: the values are taken in place.
        Int64 at = FixedSize;
        for (Integer r = 0; r < Count(); ++r) {
            TempBuffer = List()[r];
            for (TSector* s : longs) {
                if (SectionSize - at < 4) Damaged("VarData");
                Integer len = sectors_detail::At<Integer>(image + at);
                at += 4;
                if (len < 0 || len > SectionSize - at) Damaged("VarData");
                s->InitData(len ? image + at : nullptr, len);
                at += len;
            }
        }
        Stream->SetPosition(end);
        return;
    }
    std::vector<Byte> value;
    for (Integer r = 0; r < Count(); ++r) {
        TempBuffer = List()[r];
        for (TSector* s : longs) {
            if (end - Stream->Position() < 4) Damaged("VarData");
            Integer len = ReadInt(Stream);
            if (len < 0 || len > end - Stream->Position()) Damaged("VarData");
            value.resize(size_t(len));
            if (len) Stream->ReadBuffer(value.data(), len);
            s->InitData(len ? value.data() : nullptr, len);
        }
    }
    Stream->SetPosition(end);
}

bool TRelation::LoadData(TStream* Stream, Integer Flags) {
    if (!active_ || !Stream) return false;
    {
        // The list's array stays for the records to be read: freeing it after the records
        // would make the heap sort through every block they left.
        struct TKeep {
            bool& flag;
            ~TKeep() { flag = false; }
        } keep{keepListCapacity_};
        keepListCapacity_ = true;
        Reset();
    }
    Integer header[5];
    if (Stream->Read(header, 4) != 4 || header[0] != kMagic) return false;
    if (Stream->Read(header + 1, 16) != 16) return false;
    Integer headerSize = header[1], requiredVersion = header[3], version = header[2];
    if (headerSize < kHeaderSize || requiredVersion > kVersion) return false;
    try {
        if (headerSize - kHeaderSize > Remaining(Stream)) Damaged("Header");
        Stream->Seek(headerSize - kHeaderSize, soFromCurrent);
        LastID = (Flags & 1) ? header[4] : 0;

        TSectionLabel l = FindSection(Stream, sidInformation);
        Int64 at = Stream->Position();
        if (l.SectionSize < 4) Damaged("Information");
        Integer n = ReadInt(Stream);
        if (n < 0 || n > l.SectionSize - 4) Damaged("Information");
        std::vector<Byte> info(static_cast<size_t>(n));
        if (n) Stream->ReadBuffer(info.data(), n);
        if (OnSetInformation) OnSetInformation(this, info.data(), n);
        Stream->SetPosition(at + l.SectionSize);

        l = FindSection(Stream, sidSectorInfo);
        bool direct = true;
        if (Flags & 2) {
            ReadSectorInfo(version, l, Stream);
            LastID = (Flags & 1) ? header[4] : 0;
        } else {
            std::unique_ptr<TRelation> temp(new TRelation());
            temp->ReadSectorInfo(version, l, Stream);
            // 0 same, 1 convertible, 2 different.
            Integer verdict = 0;
            if (temp->SectorCount() != SectorCount()) verdict = 2;
            for (Integer i = 0; i < sectorCount_ && verdict < 2; ++i) {
                TSector* mine = SectorItems[size_t(i)];
                Integer j = -1;
                for (Integer k = 0; k < temp->SectorCount(); ++k)
                    if (TextEqual(temp->GetSector(k)->Name, mine->Name)) {
                        j = k;
                        break;
                    }
                if (j < 0) {
                    verdict = 2;
                    break;
                }
                TSector* theirs = temp->GetSector(j);
                bool compatible = theirs->Indirect
                                      ? theirs->DataType == mine->DataType
                                      : !mine->Indirect &&
                                            WireSizeField(theirs) == WireSizeField(mine) &&
                                            WireSlot(theirs) == WireSlot(mine);
                if (compatible) {
                    if (j != i) verdict = std::max<Integer>(verdict, 1);
                } else {
                    verdict = std::max<Integer>(verdict, theirs->GetBaseType() == sdtString &&
                                                                 mine->GetBaseType() == sdtString
                                                             ? 1
                                                             : 2);
                }
            }
            if (verdict == 2 && !(Flags & 4)) throw Exception(kStructureDiffers);
            if (verdict != 0) {
                direct = false;
                temp->LastID = LastID;
                l = FindSection(Stream, sidConstData);
                temp->ReadConstData(l.FixedSize, l.SectionSize, Flags, Stream);
                if (temp->IndirectCount() > 0) {
                    l = FindSection(Stream, sidVarData);
                    temp->ReadVarData(l.FixedSize, l.SectionSize, Stream);
                }
                InternalPumpData(temp.get(), (Flags & 1) != 0);
            }
        }
        if (direct) {
            l = FindSection(Stream, sidConstData);
            ReadConstData(l.FixedSize, l.SectionSize, Flags, Stream);
            if (indirectCount_ > 0) {
                l = FindSection(Stream, sidVarData);
                ReadVarData(l.FixedSize, l.SectionSize, Stream);
            }
            Resync();
        }
    } catch (...) {
        // A damaged file loads nothing.
        try {
            Reset();
        } catch (...) {
            DoneRelation();
        }
        throw;
    }
    return true;
}

bool TRelation::LoadFromFile(const AnsiString& FileName) {
    if (FileName.empty() || !FileExists(FileName)) return false;
    TFileStream f(FileName, fmOpenRead);
    return LoadData(&f, 0);
}

// ---- pumping -----------------------------------------------------------------------------

void TRelation::InternalPumpData(TRelation* Source, bool KeepIDs) {
    if (!Source || !active_ || !Source->Active()) return;
    enum TCopy { cpRaw, cpLong, cpText };
    struct TItem {
        TSector* dst;
        TSector* src;
        TCopy kind;
    };
    std::vector<TItem> plan;
    for (Integer i = 0; i < sectorCount_; ++i) {
        TSector* d = SectorItems[size_t(i)];
        TSector* src = nullptr;
        for (Integer k = 0; k < Source->SectorCount(); ++k)
            if (TextEqual(Source->GetSector(k)->Name, d->Name)) {
                src = Source->GetSector(k);
                break;
            }
        if (!src) continue;
        if (!d->Indirect && !src->Indirect && d->Size == src->Size &&
            d->SlotSize == src->SlotSize) {
            plan.push_back({d, src, cpRaw});
        } else if ((d->DataType & sdtIndirectFlag) && (src->DataType & sdtIndirectFlag)) {
            plan.push_back({d, src, cpLong});
        } else if ((d->Indirect != src->Indirect) && d->GetBaseType() == sdtString &&
                   src->GetBaseType() == sdtString &&
                   !(d->Indirect && !(d->DataType & sdtIndirectFlag)) &&
                   !(src->Indirect && !(src->DataType & sdtIndirectFlag))) {
            plan.push_back({d, src, cpText});
        }
    }
    struct TReset {
        TRelation* a;
        TRelation* b;
        ~TReset() {
            a->TempBuffer = nullptr;
            b->TempBuffer = nullptr;
        }
    } reset{this, Source};
    std::string text;
    Integer count = Source->Count();
    for (Integer r = 0; r < count; ++r) {
        Byte* srec = static_cast<Byte*>(Source->Get(r));
        Source->TempBuffer = srec;
        Byte* rec = static_cast<Byte*>(KeepIDs ? InitTempRecord() : InitRecord());
        struct TFresh {
            TRelation* r;
            Pointer rec;
            ~TFresh() {
                if (rec) r->DoneRecord(rec);
            }
        } fresh{this, rec};
        TempBuffer = rec;
        if (KeepIDs)
            std::memcpy(rec + idOffset_, srec + Source->IdOffset(), size_t(kRecordTailSize));
        for (const TItem& it : plan) {
            Byte* sslot = srec + it.src->Offset;
            Byte status = sslot[it.src->SlotSize];
            switch (it.kind) {
                case cpRaw:
                    std::memcpy(rec + it.dst->Offset, sslot, size_t(it.dst->SlotSize) + 1);
                    continue;
                case cpLong:
                    if (status & ssPresent) {
                        Pointer h = sectors_detail::HandleAt(sslot);
                        it.dst->SetSectorDataSize(h, h ? LongBufLength(h) : 0);
                    }
                    break;
                case cpText:
                    if (status & ssPresent) {
                        // Cut to the receiving sector: at most Size - 1 characters and a zero.
                        AnsiString v = it.src->GetAsString();
                        size_t keep = std::min(v.size(), size_t(std::max(it.dst->Size - 1, 0)));
                        text.assign(std::max(size_t(it.dst->SlotSize), keep + 1), '\0');
                        std::memcpy(text.data(), v.data(), keep);
                        it.dst->SetSectorData(text.data());
                    }
                    break;
            }
            rec[it.dst->Offset + it.dst->SlotSize] = status;
        }
        TempBuffer = nullptr;
        fresh.rec = nullptr;
        Integer index = AddLoaded(rec);
        if (OnPumpRecord && index >= 0) OnPumpRecord(this, rec, r, count);
    }
    Resync();
}

// ---- the older format --------------------------------------------------------------------

bool TRelation::LoadOldData(TStream* Stream, Integer ChunkSize, bool KeepIDs) {
    if (!active_ || !Stream) return false;
    Reset();
    Integer headerSize;
    if (Stream->Read(&headerSize, 4) != 4 || headerSize != kOldHeaderSize) return false;
    Byte header[kOldHeaderSize];
    if (Stream->Read(header, kOldHeaderSize) != kOldHeaderSize) return false;
    auto headerInt = [&](Integer i) { return sectors_detail::At<Integer>(header + 4 * i); };
    Integer count = headerInt(0), recSize = headerInt(1);
    Integer infoFlags = headerInt(3);
    try {
        if (OnSetInformation) OnSetInformation(this, header + 12, kOldInfoSize);
        LastID = headerInt(2);
        // Every stored record holds at least its ID and status, so the count is bounded by the
        // bytes present.
        if (count < 0 || recSize < kRecordTailSize || Int64(count) * recSize > Remaining(Stream))
            Damaged("Records");
        // The stored layout: per sector Size + 1 bytes (a BLOB: chunk ID and status), ID, status.
        Integer derived = kRecordTailSize;
        std::vector<TSector*> blobs;
        for (Integer i = 0; i < sectorCount_; ++i) {
            TSector* s = SectorItems[size_t(i)];
            derived += (s->DataType == sdtBlob ? 4 : WireSizeField(s)) + 1;
            if (s->DataType == sdtBlob) blobs.push_back(s);
        }
        Integer readSize = std::min(KeepIDs ? derived : derived - kRecordTailSize, recSize);
        std::vector<Byte> buf(size_t(std::max(readSize, 0)));
        std::vector<char> text;
        // Chunk IDs of the BLOBs, per record and BLOB sector (the slots hold no handle meanwhile).
        std::vector<Integer> chunkIds;
        std::vector<Pointer> loaded;
        for (Integer r = 0; r < count; ++r) {
            Int64 at = Stream->Position();
            if (readSize > 0) Stream->ReadBuffer(buf.data(), readSize);
            Stream->SetPosition(at + recSize);
            Byte* rec = static_cast<Byte*>(InitRecord());
            struct TFresh {
                TRelation* r;
                Pointer rec;
                ~TFresh() {
                    if (rec) r->DoneRecord(rec);
                }
            } fresh{this, rec};
            TTempBufferScope scope(this, rec);
            Integer pos = 0;
            for (Integer i = 0; i < sectorCount_; ++i) {
                TSector* s = SectorItems[size_t(i)];
                Integer w = s->DataType == sdtBlob ? 4 : WireSizeField(s);
                Integer chunk = 0;
                if (pos + w + 1 <= readSize) {
                    const Byte* in = buf.data() + pos;
                    Byte status = in[w];
                    Byte* slot = rec + s->Offset;
                    if (s->DataType == sdtBlob) {
                        chunk = sectors_detail::At<Integer>(in);
                    } else if (s->DataType & sdtIndirectFlag) {
                        if (status & ssPresent) {
                            text.assign(reinterpret_cast<const char*>(in),
                                        reinterpret_cast<const char*>(in) + w);
                            text.push_back(0);
                            s->SetSectorData(text.data());
                        }
                    } else if (s->DataType == sdtPointer) {
                        uint32_t lo = sectors_detail::At<uint32_t>(in);
                        Pointer p = reinterpret_cast<Pointer>(uintptr_t(lo));
                        std::memcpy(slot, &p, sizeof(p));
                    } else if (s->Indirect) {
                        status = Byte(status & ~ssPresent);
                    } else {
                        std::memcpy(slot, in, size_t(std::min(w, s->SlotSize)));
                    }
                    slot[s->SlotSize] = status;
                }
                if (s->DataType == sdtBlob) chunkIds.push_back(chunk);
                pos += w + 1;
            }
            if (KeepIDs && readSize - pos > 4)
                std::memcpy(rec + idOffset_, buf.data() + pos, size_t(kRecordTailSize));
            fresh.rec = nullptr;
            Integer index = AddLoaded(rec);
            loaded.push_back(index >= 0 ? rec : nullptr);
            if (OnPumpRecord && index >= 0) OnPumpRecord(this, rec, index, count);
        }
        if (!blobs.empty()) {
            TRelation chunks;
            TSector* cid = chunks.AddSector("Id", sdtInteger);
            TSector* csize = chunks.AddSector("Size", sdtInteger);
            TSector* cnext = chunks.AddSector("Next", sdtInteger);
            TSector* cdata = chunks.AddSector("Data", sdtString, std::max(ChunkSize, 1));
            chunks.Open();
            if (infoFlags & 2) {
                Integer magic = 0;
                Integer got = Stream->Read(&magic, 4);
                if (got == 4 && magic == kOldMagic)
                    chunks.LoadOldData(Stream, 0, false);
                else if (got > 0)
                    Stream->Seek(-got, soFromCurrent);
            }
            chunks.SetOrder("Id");
            std::vector<Byte> visited(static_cast<size_t>(chunks.Count()), 0);
            std::string value;
            Int64 chunkBytes = Int64(chunks.Count()) * cdata->Size;
            size_t k = 0;
            for (size_t r = 0; r < loaded.size(); ++r) {
                // A record a handler took out of the list meanwhile is not written.
                Byte* rec = static_cast<Byte*>(loaded[r]);
                bool listed = rec && Integer(r) < Count() && Get(Integer(r)) == rec;
                TTempBufferScope scope(this, rec);
                for (TSector* s : blobs) {
                    Integer id = chunkIds[k++];
                    if (!listed) continue;
                    s->Clear();
                    value.clear();
                    std::fill(visited.begin(), visited.end(), Byte(0));
                    bool any = false;
                    while (id != 0) {
                        Integer at;
                        Pointer key = chunks.InitTempRecord();
                        cid->SetBufInteger(key, id);
                        bool found;
                        try {
                            chunks.SearchCount = 1;
                            found = chunks.FindIndex(
                                key, at, sfWholeList,
                                TRecordCompare::Of<&TRelation::SearchRecords>(&chunks));
                        } catch (...) {
                            chunks.DoneTempRecord(key);
                            throw;
                        }
                        chunks.DoneTempRecord(key);
                        if (!found) break;
                        if (visited[size_t(at)]) throw Exception(kChunkChain);
                        visited[size_t(at)] = 1;
                        any = true;
                        Pointer c = chunks.Get(at);
                        Integer size = csize->GetBufInteger(c);
                        Integer n = std::max(0, std::min(size, cdata->Size));
                        if (Int64(value.size()) + n > std::min<Int64>(chunkBytes, INT32_MAX - 8))
                            throw Exception(kChunkChain);
                        const Byte* data = static_cast<const Byte*>(c) + cdata->Offset;
                        value.append(reinterpret_cast<const char*>(data), size_t(n));
                        id = cnext->GetBufInteger(c);
                    }
                    if (any) s->SetSectorDataSize(value.data(), Integer(value.size()));
                }
            }
        }
        Resync();
    } catch (...) {
        try {
            Reset();
        } catch (...) {
            DoneRelation();
        }
        throw;
    }
    return true;
}
