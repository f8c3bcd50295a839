// The stream that fails at byte n: byte n-1 still moves, byte n does not; the bytes before
// the offset and the position after them are what a reader or writer finds afterwards.
#include <cstring>

#include "common/FaultStream.h"

namespace {

struct FaultCase {
    const char* name;
    bool write;           // else read
    const char* content;  // before the transfer
    Int64 fault;          // the offset that fails (-1: none)
    Int64 position;       // where the transfer starts
    const char* bytes;    // what is written, or how many bytes are asked for (its length)
    Integer moved;        // the lenient form's answer
    const char* after;    // the content afterwards
    Integer faults;       // cut transfers
};

const FaultCase kFaultCases[] = {
    {"read up to byte n-1 passes", false, "0123456789", 5, 0, "abcde", 5, "0123456789", 0},
    {"read reaching byte n stops before it", false, "0123456789", 5, 0, "abcdef", 5, "0123456789",
     1},
    {"read from byte n moves nothing", false, "0123456789", 5, 5, "a", 0, "0123456789", 1},
    {"read past byte n moves nothing", false, "0123456789", 5, 7, "ab", 0, "0123456789", 1},
    {"fault at byte 0", false, "0123456789", 0, 0, "a", 0, "0123456789", 1},
    {"end of data before the fault is no fault", false, "012", 5, 0, "abcdefghij", 3, "012", 0},
    {"no fault offset", false, "0123456789", -1, 2, "abcdefghijkl", 8, "0123456789", 0},
    {"write up to byte n-1 passes", true, "", 5, 0, "abcde", 5, "abcde", 0},
    {"write reaching byte n keeps the bytes before it", true, "", 5, 0, "abcdef", 5, "abcde", 1},
    {"write from byte n stores nothing", true, "abcde", 5, 5, "x", 0, "abcde", 1},
    {"overwrite before byte n", true, "abcdefgh", 5, 2, "XYZ", 3, "abXYZfgh", 0},
    {"overwrite across byte n keeps the old bytes after", true, "abcdefgh", 5, 3, "XYZ", 2,
     "abcXYfgh", 1},
    {"write with no fault offset grows", true, "ab", -1, 2, "cd", 2, "abcd", 0},
};

TEST(FaultStream, ReadAndWriteStopAtTheFaultOffset) {
    for (const FaultCase& c : kFaultCases) {
        const Integer count = Integer(std::strlen(c.bytes));
        // The lenient form answers the short count.
        {
            TFaultStream s(c.content);
            if (c.write)
                s.SetWriteFault(c.fault);
            else
                s.SetReadFault(c.fault);
            s.SetPosition(c.position);
            char buffer[32] = {};
            const Integer n = c.write ? s.Write(c.bytes, count) : s.Read(buffer, count);
            EXPECT_EQ(n, c.moved) << c.name;
            EXPECT_EQ(s.Position(), c.position + c.moved) << c.name;
            EXPECT_EQ(s.Content(), c.after) << c.name;
            EXPECT_EQ(s.Faults(), c.faults) << c.name;
            if (!c.write) {
                EXPECT_EQ(std::string(buffer, size_t(n)),
                          std::string(c.content + c.position, size_t(n)))
                    << c.name;
            }
        }
        // The strict form raises exactly where fewer bytes move, with the same state after.
        {
            TFaultStream s(c.content);
            if (c.write)
                s.SetWriteFault(c.fault);
            else
                s.SetReadFault(c.fault);
            s.SetPosition(c.position);
            char buffer[32] = {};
            bool raised = false;
            try {
                if (c.write)
                    s.WriteBuffer(c.bytes, count);
                else
                    s.ReadBuffer(buffer, count);
            } catch (EReadError&) {
                raised = !c.write;
            } catch (EWriteError&) {
                raised = c.write;
            }
            EXPECT_EQ(raised, c.moved < count) << c.name;
            EXPECT_EQ(s.Position(), c.position + c.moved) << c.name;
            EXPECT_EQ(s.Content(), c.after) << c.name;
        }
    }
}

// Each offset cuts only its own direction; seeks and size changes pass both offsets.
TEST(FaultStream, OffsetsAreSeparateAndSeekAndSizeNeverFail) {
    TFaultStream s("0123456789");
    s.SetReadFault(4);
    s.SetWriteFault(2);
    EXPECT_EQ(s.Seek(0, soFromEnd), 10);
    s.SetSize(20);
    EXPECT_EQ(s.Size(), 20);
    s.SetSize(10);
    char b[2];
    s.SetPosition(2);
    EXPECT_EQ(s.Read(b, 2), 2);  // bytes 2 and 3: past the write offset, before the read offset
    s.SetPosition(0);
    EXPECT_EQ(s.Write("ab", 2), 2);  // bytes 0 and 1: before both
    EXPECT_EQ(s.Faults(), 0);
    EXPECT_EQ(s.Content(), "ab23456789");
    s.SetReadFault(-1);
    s.SetPosition(8);
    EXPECT_EQ(s.Read(b, 2), 2);
    EXPECT_EQ(s.Faults(), 0);
}

TEST(FaultStream, IStreamFormAnswersTheMediaErrors) {
    struct Case {
        const char* name;
        bool write;
        Int64 fault;
        ULONG count;
        HRESULT hr;
        ULONG moved;
    } cases[] = {
        {"read up to byte n-1", false, 4, 4, S_OK, 4},
        {"read reaching byte n", false, 4, 5, STG_E_READFAULT, 4},
        {"read at the end of data", false, -1, 20, S_OK, 10},
        {"write up to byte n-1", true, 4, 4, S_OK, 4},
        {"write reaching byte n", true, 4, 5, STG_E_MEDIUMFULL, 4},
    };
    for (const Case& c : cases) {
        TFaultStream s("0123456789");
        if (c.write)
            s.SetWriteFault(c.fault);
        else
            s.SetReadFault(c.fault);
        ComPtr<IStream> stm = NewFaultIStream(&s);
        char buffer[32] = "abcdefghijklmnopqrstuvwxyz";
        ULONG moved = 0;
        const HRESULT hr =
            c.write ? stm->Write(buffer, c.count, &moved) : stm->Read(buffer, c.count, &moved);
        EXPECT_EQ(hr, c.hr) << c.name;
        EXPECT_EQ(moved, c.moved) << c.name;
        EXPECT_EQ(s.Position(), Int64(c.moved)) << c.name;
    }
}

}  // namespace
