// A hand assembler of code images for the machine's tests, written from the image table
// (header, 9-byte entries, 13-byte instructions, two zero bytes, the pool).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/classes/Streams.h"
#include "script/ZARCommon.h"
#include "script/ZARConst.h"
#include "script/ZARProcs.h"

// Registers and frame cells as data operands.
enum : Integer { rRes = 0, rAX, rBX, rCX, rDX, rSI, rDI, rCount };
inline Integer Cell(Integer offset) {
    return offset - StackOperandBias;
}

class TZarAsm {
public:
    struct TIns {
        Byte Cmd;
        Integer Op1, Op2, Line;
        Integer Label;  // >= 0: Op1 is that label's position
    };

    Byte Version = 30;
    std::vector<TIns> Code;
    std::vector<Integer> Labels;  // positions, -1 until placed
    std::vector<Variant> Pool;
    std::vector<TABLEntryRec> Entries;
    Integer MainLabel = -1;
    Integer Line = 0;

    Integer NewLabel() {
        Labels.push_back(-1);
        return Integer(Labels.size()) - 1;
    }
    // Places a label at the next instruction.
    Integer Here(Integer label) {
        Labels[size_t(label)] = Pos();
        return label;
    }
    Integer Pos() const { return Integer(Code.size()) * TInstruction::Size; }
    // The main program starts at the next instruction.
    void Main() { MainLabel = Here(NewLabel()); }

    TZarAsm& Op(Byte cmd, Integer op1 = 0, Integer op2 = 0) {
        Code.push_back({cmd, op1, op2, Line, -1});
        return *this;
    }
    TZarAsm& OpL(Byte cmd, Integer label, Integer op2 = 0) {
        Code.push_back({cmd, 0, op2, Line, label});
        return *this;
    }
    // A pool entry; answers its data slot.
    Integer Slot(const Variant& v) {
        Pool.push_back(v);
        return Integer(Pool.size()) + 7;
    }
    void Entry(Integer slot, Integer vtype, Byte flags) { Entries.push_back({slot, vtype, flags}); }

    std::string Build() const {
        std::string code;
        for (const TIns& i : Code) {
            TInstruction ins{i.Cmd, i.Label >= 0 ? Labels[size_t(i.Label)] : i.Op1, i.Op2, i.Line};
            Byte b[13];
            ins.Write(b);
            code.append(reinterpret_cast<char*>(b), 13);
        }
        code.append(2, '\0');
        TMemoryStream pool;
        SaveVars(&pool, Pool, Integer(Pool.size()));
        std::string entries;
        for (const TABLEntryRec& e : Entries) {
            char b[9];
            std::memcpy(b, &e.Slot, 4);
            std::memcpy(b + 4, &e.VarType, 4);
            b[8] = char(e.Flags);
            entries.append(b, 9);
        }
        Integer entryOfs = 24, codeOfs = 24 + Integer(entries.size());
        Integer poolOfs = codeOfs + Integer(code.size());
        Integer main = MainLabel >= 0 ? Labels[size_t(MainLabel)] : 0;
        int16_t count = int16_t(Entries.size());
        std::string out(24, '\0');
        std::memcpy(out.data(), "ZAR", 3);
        out[3] = char(Version);
        std::memcpy(out.data() + 6, &count, 2);
        std::memcpy(out.data() + 8, &entryOfs, 4);
        std::memcpy(out.data() + 12, &codeOfs, 4);
        std::memcpy(out.data() + 16, &main, 4);
        std::memcpy(out.data() + 20, &poolOfs, 4);
        out += entries;
        out += code;
        out.append(static_cast<const char*>(pool.Memory()), size_t(pool.Size()));
        return out;
    }
};

// Loads image bytes into a processor.
inline void LoadImage(TProcessor& p, const std::string& image) {
    TMemoryStream s;
    if (!image.empty()) s.WriteBuffer(image.data(), Integer(image.size()));
    p.SetCode(&s);
}
