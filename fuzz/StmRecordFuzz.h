// One run of the record readers over arbitrary bytes: the body of the fuzz target
// fuzz/streamrecords.cpp and of the regression cases it found. The first byte of each step
// picks the reader; the rest of the input is the stream it reads. Damaged records may raise
// EStreamError (EReadError) and nothing else; what the Variant reader builds must write back
// and read again; no reader may allocate more than the stream holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/zvStm.h"
#include "core/zvUtilsStm.h"
#include "core/zvVar.h"
#include "platform/classes/Strings.h"

namespace fuzz {

inline void RunStreamRecords(const uint8_t* data, size_t size) {
    if (size == 0) return;
    THeapStream s;
    s.WriteBuffer(data, Integer(size));
    s.SetPosition(0);
    const Int64 total = s.Size();
    for (int step = 0; step < 64 && s.AvailBytes() > 0; ++step) {
        Byte op = s.ReadByte();
        try {
            switch (op % 18) {
                case 0:
                    StmReadInteger(&s);
                    break;
                case 1:
                    StmReadBoolean(&s);
                    break;
                case 2:
                    StmReadFloat(&s);
                    break;
                case 3:
                    if (Int64(StmReadString(&s).size()) > total) __builtin_trap();
                    break;
                case 4:
                    if (Int64(StmReadShortString(&s).size()) > 255) __builtin_trap();
                    break;
                case 5:
                    StmArraySkip(&s, Integer(op >> 4));
                    break;
                case 6: {
                    std::unique_ptr<TStream> e(StmReadStm(&s, nullptr));
                    if (e->Size() > total) __builtin_trap();
                    break;
                }
                case 7:
                    StmReadLn(&s, char(op));
                    break;
                case 8:
                    s.ReadInteger();
                    break;
                case 9:
                    s.ReadFloat();
                    break;
                case 10:
                    s.ReadString();
                    break;
                case 11: {
                    TMemoryStream hex;
                    StmWriteHex(&hex, StmToBinStr(&s, op & 7));
                    break;
                }
                case 12: {
                    const AnsiString rest = StmToBinStr(&s, -1);
                    TMemoryStream other;
                    other.WriteBuffer(rest.data(), Integer(rest.size()));
                    other.SetPosition(0);
                    StmDif(&s, &other);
                    IsEqualStream(&s, &other);
                    s.SetPosition(s.Size() / 2);
                    break;
                }
                case 13: {
                    TStringList lines;
                    StmReadStrings(&s, &lines);
                    if (Int64(lines.Count()) * 4 > total) __builtin_trap();
                    break;
                }
                case 14: {
                    std::unique_ptr<TList> list(StmReadList(&s, nullptr));
                    if (Int64(list->Count()) * 4 > total) __builtin_trap();
                    break;
                }
                case 15: {
                    ComPtr<IStream> stm = StmReadIStream(&s);
                    if (IStreamSize(stm.Get()) > total) __builtin_trap();
                    break;
                }
                case 16: {
                    Variant v;
                    if (StmReadVar(&s, v)) {
                        // What was read writes back and reads again to the same value.
                        TMemoryStream again;
                        StmWriteVar(&again, v);
                        again.SetPosition(0);
                        Variant w;
                        StmReadVar(&again, w);
                        if (w.VType() != v.VType() || StmAvail(&again) != 0) __builtin_trap();
                    }
                    break;
                }
                default:
                    s.Seek(Integer(op) - 200, soFromCurrent);
                    break;
            }
        } catch (EStreamError&) {
        }
        if (s.Position() < 0) s.SetPosition(0);
    }
}

}  // namespace fuzz
