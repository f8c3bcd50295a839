// ZARLink: the code list that the compiler fills while it parses, and the linker that turns
// the list, the symbol table and the constant pool into the code image and its listing.
//
// The compiler (TABLCompiler, unit ZARTools) owns one TZarCodeList and one TZarLinker and
// forwards its emitters, label methods and link methods to them under the same names; its
// Code and Listing are the linker's, its OnLinkInstruction the linker's event with the
// compiler as Sender, and the code list's OnInternalError goes to its error path with the
// text given. It points Proc at the function state being compiled (the main program's too)
// and OnGetLine at its parser's current line. The code list holds no bytes: statements
// append records (instructions with typed operands, and labels); GlobalLink writes the
// image in one pass and then patches the label operands. A label operand (kind 8) must be a
// label number: any other number there is error 7 or becomes a label's offset.
// The image layout is the one TProcessor::SetCode reads (ZARProcs.h): header, entry table,
// 13-byte instructions, two zero bytes, the pool.
//
// Code record (TABLCodeRec):
//   Op1, Op2  Int32 operands          Line  Int32 source line (from 0)
//   Kind      1 instruction, 2 label  Op1Kind, Op2Kind  the operand kinds below
//   Cmd       the opcode; for a label its flag: 1 main entry, 3 a script function's entry,
//             4 a label of a protected block, 0 any other (only 1 is treated apart)
// Operand kinds (they choose the listing text and the fixups; the image does not keep them):
//   0 absent (nothing)           1, 3, 4, 6 integer (decimal)
//   2 data slot: a register by name, a pool slot "@" + the global symbol at that address or
//     "$" + the slot in 4 hex digits, a stack cell "S[" + cell + "]"
//   5 Variant type (VTName)      7 condition (EQ NE GT LT GE LE, else decimal)
//   8 label number (its name; the image gets the label's code offset)
//   9 pool slot of a constant (as 2 for slots from 8, else decimal)
//
// Errors. Internal inconsistencies are reported through OnInternalError with their number
// and message; without a handler they raise Exception with the message. After a handler
// that returns, the record or fixup at fault is skipped and the link goes on:
//   0  a code record that is neither instruction nor label
//   1  the name of a label number that does not exist
//   2  a label record whose number does not exist
//   7  a label operand whose number does not exist
//   8  a label operand whose label is never placed (the message names the label)
//   9  a label placed twice (the message names the label)
//   21 a second InitVars in one function
//
// Objects are plain: the compiler owns them; the linker refers to the code list, the symbol
// table and the pool it was made with. No unit state.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Strings.h"
#include "script/ZARCommon.h"
#include "script/ZARConst.h"

// Record kinds.
enum : Byte { crInstruction = 1, crLabel = 2 };
// Label flags (the Cmd of a label record).
enum : Byte { lbOther = 0, lbMain = 1, lbProc = 3, lbProtected = 4 };
// Operand kinds.
enum : Byte {
    opkNone = 0,
    opkInteger = 1,
    opkSlot = 2,
    opkVarType = 5,
    opkCondition = 7,
    opkLabel = 8,
    opkConst = 9
};

struct TABLCodeRec {
    Integer Op1 = 0;
    Integer Op2 = 0;
    Integer Line = 0;
    Byte Kind = 0;
    Byte Op1Kind = 0;
    Byte Op2Kind = 0;
    Byte Cmd = 0;
};

struct TABLLabelRec {
    AnsiString Name;
    Integer Address = -1;  // the offset from the start of the code once linked
};

// What the code list keeps of the function being compiled (the compiler's function state
// carries one): its InitVars record, its "Ret" label and the Variant types of its declared
// locals, in declaration order.
struct TZarProcCode {
    Integer InitVarsIndex = -1;
    Integer RetLabelIndex = -1;
    std::vector<Word> LocalTypes;
};

// number: the internal error number; text: "Ошибка компилятора (%d)", for 8 and 9 followed by
// the label's name.
using TZarInternalErrorEvent = std::function<void(Integer number, const AnsiString& text)>;

class TZarCodeList {
public:
    // REQUIRES: pool outlives the list (InitVars' type lists go into it).
    explicit TZarCodeList(TVarList* pool) : pool_(pool) {}

    // The function being compiled; nil outside any (InitVars is then not checked).
    TZarProcCode* Proc = nullptr;
    // The parser's current line, stamped on each record; 0 without it.
    std::function<Integer()> OnGetLine;
    TZarInternalErrorEvent OnInternalError;

    // Empties records and labels.
    void Clear();

    // ---- emitters: each returns the index of the record ----
    Integer WriteCode(Byte kind, Byte cmd, Integer op1, Byte op1Kind, Integer op2, Byte op2Kind);
    Integer WriteCommand(Byte cmd, Integer op1) {
        return WriteCode(crInstruction, cmd, op1, opkInteger, 0, opkNone);
    }
    Integer WriteCommand(Byte cmd, Integer op1, Integer op2) {
        return WriteCode(crInstruction, cmd, op1, opkInteger, op2, opkInteger);
    }
    Integer WriteLabelCommand(Byte cmd, Integer label) {
        return WriteCode(crInstruction, cmd, label, opkLabel, 0, opkNone);
    }
    Integer WriteCall(Integer label, Integer argCount) {
        return WriteCode(crInstruction, cmdCall, label, opkLabel, argCount, opkInteger);
    }
    Integer WriteLabel(Integer label, Byte flag) {
        return WriteCode(crLabel, flag, label, opkLabel, 0, opkNone);
    }
    Integer WriteVarCommand(Byte cmd, Integer slot1, Integer slot2) {
        return WriteCode(crInstruction, cmd, slot1, opkSlot, slot2, opkSlot);
    }
    Integer WriteLVarCommand(Byte cmd, Integer slot, Integer value) {
        return WriteCode(crInstruction, cmd, slot, opkSlot, value, opkInteger);
    }
    Integer WriteRVarCommand(Byte cmd, Integer value, Integer slot) {
        return WriteCode(crInstruction, cmd, value, opkInteger, slot, opkSlot);
    }
    Integer WriteSetObj(Integer slot, bool isTemp) {
        return WriteCode(crInstruction, cmdSetObj, slot, opkSlot, isTemp ? 1 : 0, opkInteger);
    }
    Integer WriteCast(Integer slot, Integer varType) {
        return WriteCode(crInstruction, cmdCast, slot, opkSlot, varType, opkVarType);
    }

    // ---- labels ----
    // A new label (address -1); answers its number.
    Integer GetNextLabel(const AnsiString& name);
    // The first label with that address, or -1.
    Integer FindLabel(Integer address) const;
    // "@" + the name, or "@L" + the number in 4 hex digits for an unnamed label; internal
    // error 1 (and an empty text) for a number that does not exist.
    AnsiString GetLabelName(Integer label) const;
    // The current function's "Ret" label, made on first use.
    Integer RetLabel();

    Integer Count() const { return Integer(records_.size()); }
    TABLCodeRec& Record(Integer i) { return records_[size_t(i)]; }
    const TABLCodeRec& Record(Integer i) const { return records_[size_t(i)]; }
    Integer LabelCount() const { return Integer(labels_.size()); }
    TABLLabelRec& Label(Integer i) { return labels_[size_t(i)]; }
    const TABLLabelRec& Label(Integer i) const { return labels_[size_t(i)]; }

    // Reports internal error number (text: the standard message, plus detail when given).
    void InternalError(Integer number, const AnsiString& detail = AnsiString()) const;

private:
    TVarList* pool_;
    TZarProcCode outer_;  // stands in for Proc when none is set
    std::vector<TABLCodeRec> records_;
    std::vector<TABLLabelRec> labels_;
};

// A symbol as the linker reads it.
struct TZarLinkSymbol {
    AnsiString Name;
    Integer Scope = 0;          // 0 global, else the function's number
    Integer Address = 0;        // a pool slot (from 8) once placed
    Byte Kind = 0;              // 1 constant, 2 global variable, 3 local
    Byte MainRole = 0;          // 1 program parameter, 2 program result
    Int64 Type = 0;             // the 64-bit type descriptor
    bool HasInitValue = false;  // declared with an initial value (its InitValue is not 0)
};

// The compiler's symbol table as the linker sees it.
class TZarLinkSymbols {
public:
    virtual ~TZarLinkSymbols() = default;
    // Re-sorts the table by scope, then address (ZARCmpItemPos); the order Get then walks.
    virtual void SortByPosition() = 0;
    virtual Integer Count() const = 0;
    virtual void Get(Integer index, TZarLinkSymbol& symbol) const = 0;
};

using TLinkInstructionEvent = std::function<void(TObject* Sender, const TInstruction& ins)>;

class TZarLinker {
public:
    // REQUIRES: code, symbols and pool outlive the linker.
    TZarLinker(TZarCodeList& code, TZarLinkSymbols& symbols, TVarList& pool);
    ~TZarLinker();
    TZarLinker(const TZarLinker&) = delete;
    TZarLinker& operator=(const TZarLinker&) = delete;

    // Sender of OnLinkInstruction (the compiler).
    TObject* Sender = nullptr;
    // Once for each instruction written, with the label numbers still in the operands.
    TLinkInstructionEvent OnLinkInstruction;

    // Writes the image into Code and the listing into Listing; rebuilds the main parameters
    // and the result type. A link that raises leaves Code empty and the listing as far as
    // the link got.
    void GlobalLink();
    // Creates or overwrites the file with the whole image (EFCreateError when it cannot).
    void SaveToFile(const AnsiString& fileName) const;
    // Hands the image over to the caller and starts a new, empty Code.
    std::unique_ptr<TMemoryStream> ExtractCode();

    TMemoryStream* Code() const { return code_.get(); }
    // The listing of the last link: the pool, then a line for each label and instruction.
    // The link keeps what the code lines need and Listing writes them on its first call
    // after the link, so call Listing again after a link rather than keep its pointer.
    TStringList* Listing() {
        if (listedLines_ < listedRecords_.size()) WriteCodeListing();
        return &listing_;
    }
    const TStringList* Listing() const {
        if (listedLines_ < listedRecords_.size()) WriteCodeListing();
        return &listing_;
    }
    // Empties the listing.
    void ClearListing();

    Integer GetMainParamCount() const { return mainParams_.Count(); }
    // Empty text out of range.
    AnsiString GetMainParamName(Integer i) const;
    // The Variant type; 0 out of range.
    Integer GetMainParamType(Integer i) const;
    // The Variant type of the program's result; 0 without one.
    Integer MainResultType() const { return resultType_; }
    // Empties the main parameters and the result type (the compiler's Initialize).
    void ClearMainParams();

    // The listing text of an operand of the given kind (the symbol names of the last link).
    AnsiString OperandText(Byte kind, Integer value) const;

private:
    AnsiString SlotText(Integer slot) const;
    // OperandText and SlotText appended to out.
    void AppendOperand(AnsiString& out, Byte kind, Integer value) const;
    void AppendSlot(AnsiString& out, Integer slot) const;
    void ListPool();
    // The code lines of the records the last link kept, appended to the listing.
    void WriteCodeListing() const;
    void AppendLabelName(AnsiString& out, Integer label) const;

    TZarCodeList& list_;
    TZarLinkSymbols& symbols_;
    TVarList& pool_;
    std::unique_ptr<TMemoryStream> code_;
    mutable TStringList listing_;
    // What the code lines of the listing are written from: the labels and instructions the
    // last link placed, the label names, and how many of those records have their line.
    std::vector<TABLCodeRec> listedRecords_;
    std::vector<AnsiString> labelNames_;
    mutable size_t listedLines_ = 0;
    TStringList mainParams_;  // names, each with its Variant type in the object slot
    Integer resultType_ = 0;
    std::vector<std::pair<Integer, AnsiString>> slotNames_;  // global symbols by address
};
