/*
 * Collects the instructions and labels a script compiler emits, then links them into one binary
 * image with a text listing. Code is appended to a list as records, in which a jump refers to a
 * label by number because its address is not known yet. Linking writes the entry table, names the
 * pool slots, lays the instructions out back to back while noting where each label falls, appends
 * the constant pool, and finally patches label operands and header offsets. Faults go through a
 * numbered error call that may return when a handler is installed, so the code after such a call
 * has to cope with going on. The pool lines of the listing are made during the link, the code
 * lines later on request.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/zvSysText.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "script/ZARLink.h"

// ---- the code list ----------------------------------------------------------------------

void TZarCodeList::Clear() {
    records_.clear();
    labels_.clear();
    // The outer record caches the number of its "Ret" label, which would point into the emptied
    // label list if it were kept.
    outer_ = TZarProcCode();
}

// Returns to the caller when OnInternalError is set and does not throw itself; without a handler
// it throws. Code after a call must therefore stay valid for both outcomes.
void TZarCodeList::InternalError(Integer number, const AnsiString& detail) const {
    AnsiString text = Format("Ошибка компилятора (%d)"_a, {number});
    if (!detail.empty()) text += ": " + detail;
    if (OnInternalError)
        OnInternalError(number, text);
    else
        throw Exception(text);
}

// Appends one record and returns its index, or the index of an existing record when two DoneVars
// are merged.
Integer TZarCodeList::WriteCode(Byte kind, Byte cmd, Integer op1, Byte op1Kind, Integer op2,
                                Byte op2Kind) {
    // Consecutive DoneVars drop their cells in one instruction.
    if (kind == crInstruction && cmd == cmdDoneVars && !records_.empty()) {
        // Only the very last record is looked at, so a label record in between prevents merging; a
        // jump to that label must drop only the cells of the second DoneVars. Example: DoneVars 2
        // followed by DoneVars 3 leaves one record with Op1 = 5.
        TABLCodeRec& last = records_.back();
        if (last.Kind == crInstruction && last.Cmd == cmdDoneVars) {
            last.Op1 += op1;
            return Count() - 1;
        }
    }
    TABLCodeRec r;
    r.Op1 = op1;
    r.Op2 = op2;
    r.Line = OnGetLine ? OnGetLine() : 0;
    r.Kind = kind;
    r.Op1Kind = op1Kind;
    r.Op2Kind = op2Kind;
    r.Cmd = cmd;
    records_.push_back(r);
    const Integer index = Count() - 1;

    // A function's InitVars carries the Variant types of its declared locals as a constant
    // array of 16-bit type codes; Op1 (the cell count) is patched when the body is done.
    if (kind == crInstruction && cmd == cmdInitVars && Proc) {
        // InitVarsIndex is negative until the function's first InitVars is written. A second one
        // is reported as error 21, and its record stays in the list without a type array.
        if (Proc->InitVarsIndex >= 0) {
            InternalError(21);
            return index;
        }
        Proc->InitVarsIndex = index;
        const std::vector<Word>& types = Proc->LocalTypes;
        if (!types.empty()) {
            Variant a = VarArrayCreate({0, Integer(types.size()) - 1}, varSmallint);
            for (Integer i = 0; i < Integer(types.size()); ++i)
                VarArrayPut(a, Variant(short(types[size_t(i)])), {i});
            // r was copied into the list, so the operand has to be set on the stored record, not
            // on r.
            TABLCodeRec& rec = records_[size_t(index)];
            // Slots 0 to 7 are the registers, so pool entry n is addressed as slot n + 8; the
            // first constant is slot 8.
            rec.Op2 = pool_->NewConst(a) + 8;
            rec.Op2Kind = opkConst;
        }
    }
    return index;
}

// The number returned is the label's index in labels_. Address -1 marks it as not placed; the
// linker fills it in when it meets the label's record.
Integer TZarCodeList::GetNextLabel(const AnsiString& name) {
    labels_.push_back({name, -1});
    return LabelCount() - 1;
}

// Returns the lowest-numbered label at the address, or -1. Addresses are set by a link, so before
// one the labels created here still carry -1.
Integer TZarCodeList::FindLabel(Integer address) const {
    for (Integer i = 0; i < LabelCount(); ++i)
        if (labels_[size_t(i)].Address == address) return i;
    return -1;
}

// Unnamed labels are shown by number, so label 26 becomes "@L001A". AppendLabelName builds the
// same text from the linker's own copy of the names and must stay in step.
AnsiString TZarCodeList::GetLabelName(Integer label) const {
    if (label < 0 || label >= LabelCount()) {
        InternalError(1);
        return AnsiString();
    }
    const TABLLabelRec& l = labels_[size_t(label)];
    return l.Name.empty() ? "@L" + IntToHex(label, 4) : "@" + l.Name;
}

// Creates the return label on first use and gives the same number afterwards, one per function.
// Code outside a function shares the label kept in outer_.
Integer TZarCodeList::RetLabel() {
    TZarProcCode* p = Proc ? Proc : &outer_;
    if (p->RetLabelIndex < 0) p->RetLabelIndex = GetNextLabel("Ret");
    return p->RetLabelIndex;
}

// ---- the linker -------------------------------------------------------------------------

namespace {
// Indexed directly by slot number, so the order matters and the length must match the limit of 8
// used in AppendSlot.
const char* const kRegisterNames[8] = {"Res", "AX", "BX", "CX", "DX", "SI", "DI", "Count"};
const char* const kConditionNames[6] = {"EQ", "NE", "GT", "LT", "GE", "LE"};

void PutInt32(Byte* p, Integer v) {
    // A byte copy, because the targets are often unaligned: the second field of an entry record,
    // or an operand one byte into an instruction.
    std::memcpy(p, &v, 4);
}

// The source line of a listing line: at least five digits, zero-filled, after the sign
// (the text of "%.5d").
void AppendLineNumber(AnsiString& out, Integer line) {
    // The magnitude is formed in unsigned 64-bit arithmetic, so the smallest 32-bit integer can be
    // negated without overflow. Example: 42 gives "00042" and -7 gives "-00007".
    uint64_t mag = line < 0 ? uint64_t(0) - uint64_t(int64_t(line)) : uint64_t(line);
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = char('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    while (buf + sizeof buf - p < 5) *--p = '0';
    if (line < 0) *--p = '-';
    out.append(p, buf + sizeof buf);
}

// The value text of a pool entry's listing line.
AnsiString ValueText(const Variant& v) {
    const TVarType t = v.VType();
    if (t == varString || t == varOleStr) return Str2DStr(VarToStr(v), '\'');
    // Object references have no printable value; the empty text makes ListPool leave out the " = "
    // part.
    if (t == varDispatch || t == varUnknown || t == varAny) return AnsiString();
    if (t & varArray) {
        const Integer dims = VarArrayDimCount(v);
        if (dims != 1) return "(" + IntToStr(dims) + "-dim array)";
        // Elements are formatted recursively, so strings inside an array are quoted as well. Three
        // integers give "(1,2,3)", and an array whose high bound is below its low bound gives
        // "()".
        AnsiString s = "(";
        const Integer lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
        for (Integer i = lo; i <= hi; ++i) {
            if (i > lo) s += ",";
            s += ValueText(VarArrayGet(v, {i}));
        }
        return s + ")";
    }
    return VarToStr(v);
}
}  // namespace

TZarLinker::TZarLinker(TZarCodeList& code, TZarLinkSymbols& symbols, TVarList& pool)
    : list_(code), symbols_(symbols), pool_(pool), code_(std::make_unique<TMemoryStream>()) {}

TZarLinker::~TZarLinker() = default;

void TZarLinker::ClearMainParams() {
    mainParams_.Clear();
    resultType_ = 0;
}

AnsiString TZarLinker::GetMainParamName(Integer i) const {
    return i >= 0 && i < mainParams_.Count() ? mainParams_.Strings(i) : AnsiString();
}

Integer TZarLinker::GetMainParamType(Integer i) const {
    if (i < 0 || i >= mainParams_.Count()) return 0;
    // The object pointer of a list item is only a carrier for the Variant type code GlobalLink
    // stored there; it must never be dereferenced.
    return Integer(reinterpret_cast<intptr_t>(mainParams_.Objects(i)));
}

namespace {
// IntToHex of a 32-bit value with at least four digits.
void AppendHex4(AnsiString& out, Integer value) {
    // The unsigned conversion makes the shift end at zero for negative values too: -1 prints as
    // "FFFFFFFF", which exactly fills the buffer, and 26 prints as "001A".
    uint32_t v = uint32_t(value);
    char buf[8];
    char* p = buf + sizeof buf;
    do {
        *--p = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v != 0);
    while (buf + sizeof buf - p < 4) *--p = '0';
    out.append(p, buf + sizeof buf);
}

void AppendDecimal(AnsiString& out, Int64 value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}
}  // namespace

// Chooses the text by slot range: negative is a stack cell, below 8 a register, anything else a
// pool slot shown by its symbol name or, lacking one, as "$" and hex digits.
void TZarLinker::AppendSlot(AnsiString& out, Integer slot) const {
    if (slot < 0) {
        out += "S[";
        // The addition is done in 64 bits so that it cannot overflow a 32-bit slot number.
        AppendDecimal(out, Int64(slot) + StackOperandBias);
        out += ']';
        return;
    }
    if (slot < 8) {
        out += kRegisterNames[slot];
        return;
    }
    // The binary search needs slotNames_ sorted by slot. With several names for one slot it lands
    // on the first of them, which is why GlobalLink sorts stably.
    auto it = std::lower_bound(slotNames_.begin(), slotNames_.end(), slot,
                               [](const auto& e, Integer s) { return e.first < s; });
    if (it != slotNames_.end() && it->first == slot) {
        out += '@';
        out += it->second;
        return;
    }
    out += '$';
    AppendHex4(out, slot);
}

AnsiString TZarLinker::SlotText(Integer slot) const {
    AnsiString s;
    AppendSlot(s, slot);
    return s;
}

void TZarLinker::AppendOperand(AnsiString& out, Byte kind, Integer value) const {
    switch (kind) {
        case opkNone:
            return;
        case opkSlot:
            AppendSlot(out, value);
            return;
        case opkVarType:
            out += VTName(value);
            return;
        case opkCondition:
            // An unknown condition code is printed as a number instead of reading past the name
            // table.
            if (value >= 0 && value < 6)
                out += kConditionNames[value];
            else
                AppendDecimal(out, value);
            return;
        case opkLabel:
            // A bad label number raises an internal error here. The code listing avoids this path
            // and uses AppendLabelName, so asking for the listing cannot report the same fault
            // again.
            out += list_.GetLabelName(value);
            return;
        case opkConst:
            // Constant operands written by WriteCode are slots from 8 up; a smaller value is shown
            // as a plain number, not as a register name.
            if (value >= 8)
                AppendSlot(out, value);
            else
                AppendDecimal(out, value);
            return;
        default:
            AppendDecimal(out, value);
            return;
    }
}

AnsiString TZarLinker::OperandText(Byte kind, Integer value) const {
    AnsiString s;
    AppendOperand(s, kind, value);
    return s;
}

void TZarLinker::ListPool() {
    listing_.SetCapacity(listing_.Count() + pool_.Count);
    AnsiString line;
    for (Integer i = 0; i < pool_.Count; ++i) {
        line.assign("var ");
        AppendSlot(line, i + 8);
        // "var " takes four characters, so index 4 is the first character of the slot text. The
        // "@" is dropped from named slots, while an unnamed pool entry 2 stays "var $000A".
        if (line[4] == '@') line.erase(4, 1);
        const Variant& v = pool_.Values[size_t(i)];
        if (!v.IsEmpty()) {
            line += ": ";
            line += VTName(v.VType());
            if (v.VType() == varInteger) {
                line += " = ";
                AppendDecimal(line, v.Data().VInteger);
            } else {
                AnsiString text = ValueText(v);
                if (!text.empty()) {
                    line += " = ";
                    line += text;
                }
            }
        }
        listing_.Add(line);
    }
}

void TZarLinker::ClearListing() {
    listing_.Clear();
    listedRecords_.clear();
    // listedLines_ is a position in listedRecords_, so the two must be reset together.
    listedLines_ = 0;
    labelNames_.clear();
}

void TZarLinker::AppendLabelName(AnsiString& out, Integer label) const {
    // A label number out of range was reported by the link; its text is empty.
    if (label < 0 || label >= Integer(labelNames_.size())) return;
    const AnsiString& name = labelNames_[size_t(label)];
    if (name.empty()) {
        out += "@L";
        AppendHex4(out, label);
    } else {
        out += '@';
        out += name;
    }
}

void TZarLinker::WriteCodeListing() const {
    // listedLines_ remembers how many records already have a line, so a repeated call adds nothing
    // and the reservation covers only the rest.
    listing_.SetCapacity(listing_.Count() + Integer(listedRecords_.size() - listedLines_));
    AnsiString line;
    auto operand = [&](Byte kind, Integer value) {
        if (kind == opkLabel)
            AppendLabelName(line, value);
        else
            AppendOperand(line, kind, value);
    };
    for (; listedLines_ < listedRecords_.size(); ++listedLines_) {
        const TABLCodeRec& r = listedRecords_[listedLines_];
        line.clear();
        if (r.Kind == crLabel) {
            AppendLabelName(line, r.Op1);
        } else {
            AppendLineNumber(line, r.Line);
            line += "  ";
            if (r.Cmd < cmdCount)
                line += CommandNames[r.Cmd];
            else
                AppendDecimal(line, r.Cmd);
            if (r.Op1Kind != opkNone) {
                line += ' ';
                operand(r.Op1Kind, r.Op1);
            }
            if (r.Op2Kind != opkNone) {
                // The comma separates two operands; a lone second operand follows the command
                // after a space.
                line += r.Op1Kind != opkNone ? ", " : " ";
                operand(r.Op2Kind, r.Op2);
            }
        }
        listing_.Add(line);
    }
}

// The image (little-endian; offsets from the start of the stream):
//   0   3  "ZAR"                 3   1  version 30           4   2  reserved, 0
//   6   2  entry count (int16)   8   4  entry table offset (24)
//   12  4  code offset           16  4  main entry, from the code start
//   20  4  pool offset
// then the 9-byte entries (slot, Variant type, flags: bit 0 declared with a value, bit 1 the
// result), the 13-byte instructions, two zero bytes, and the pool (TVarList::Save).
void TZarLinker::GlobalLink() {
    // All results of an earlier link are dropped first, so linking again does not add to the old
    // parameters, names or listing.
    TMemoryStream& img = *code_;
    img.Clear();
    ClearListing();
    ClearMainParams();
    slotNames_.clear();
    try {
        // This mostly zero header only reserves the 24 bytes; the counts and offsets are patched
        // in at the end, when they are known.
        Byte header[24] = {'Z', 'A', 'R', 30};
        img.WriteBuffer(header, 24);

        // Entry table and the names of the pool slots: the global symbols, by address.
        symbols_.SortByPosition();
        int16_t entryCount = 0;
        TZarLinkSymbol s;
        for (Integer i = 0; i < symbols_.Count(); ++i) {
            symbols_.Get(i, s);
            // Stopping at the first non-global symbol relies on the sort placing Scope 0 symbols
            // first.
            if (s.Scope != 0) break;
            if (s.Address >= 8) slotNames_.emplace_back(s.Address, s.Name);
            // Other globals still name their slot above, but get no entry in the table.
            if (s.MainRole != 1 && s.MainRole != 2) continue;
            const Integer vt = zarcommon::At2Vt(s.Type);
            Byte rec[9];
            PutInt32(rec, s.Address);
            PutInt32(rec + 4, vt);
            rec[8] = Byte((s.MainRole == 1 && s.HasInitValue ? 1 : 0) | (s.MainRole == 2 ? 2 : 0));
            img.WriteBuffer(rec, 9);
            ++entryCount;
            if (s.MainRole == 1)
                mainParams_.AddObject(s.Name, reinterpret_cast<TObject*>(intptr_t(vt)));
            else
                resultType_ = vt;
        }
        // The first symbol of an address names it, as a lookup by address finds it.
        std::stable_sort(slotNames_.begin(), slotNames_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        // Must follow the sort of slotNames_, since each pool line looks its name up by binary
        // search.
        ListPool();

        // Code. Labels take no bytes; label operands keep their numbers until the fixups.
        for (Integer i = 0; i < list_.LabelCount(); ++i) list_.Label(i).Address = -1;
        // Directly after the entry table: with two entries this is 24 + 2 * 9 = 42.
        const Integer codeOfs = Integer(img.Position());
        // Without an lbMain label the main entry stays at the first instruction.
        Integer mainEntry = 0;
        std::vector<std::pair<Integer, Integer>> fixups;  // stream position, label number
        // The instructions, written to the image after the loop: codeSize bytes of code.
        auto code =
            std::make_unique_for_overwrite<Byte[]>(size_t(list_.Count()) * TInstruction::Size);
        // Each record yields at most one instruction, so the buffer is large enough. Its unused
        // part is uninitialized, and only the first codeSize bytes may be written out.
        size_t codeSize = 0;
        // The code lines are written when the listing is asked for, from a copy of the
        // records: the listing holds the lines of the records the link went through, so a
        // link stopped by an error keeps the lines before the record at fault.
        labelNames_.reserve(size_t(list_.LabelCount()));
        for (Integer i = 0; i < list_.LabelCount(); ++i) labelNames_.push_back(list_.Label(i).Name);
        listedRecords_.reserve(size_t(list_.Count()));
        auto validLabel = [this](Integer label) {
            return label >= 0 && label < list_.LabelCount();
        };
        for (Integer i = 0; i < list_.Count(); ++i) {
            const TABLCodeRec& r = list_.Record(i);
            // The offset counts emitted bytes, not records, so labels and skipped InitVars do not
            // shift it. A label after two instructions gets 26.
            const Integer offset = Integer(codeSize);
            if (r.Kind == crLabel) {
                if (r.Cmd == lbMain) mainEntry = offset;
                if (!validLabel(r.Op1)) {
                    list_.InternalError(2);
                    continue;
                }
                TABLLabelRec& l = list_.Label(r.Op1);
                // Every address was set to -1 before the loop, so a non-negative one means a
                // second placement. The first address is kept.
                if (l.Address >= 0) {
                    list_.InternalError(
                        9, Format("метка %s размещена дважды"_a, {list_.GetLabelName(r.Op1)}));
                    continue;
                }
                l.Address = offset;
                listedRecords_.push_back(r);
            } else if (r.Kind == crInstruction) {
                // A function without local cells needs no InitVars.
                if (r.Cmd == cmdInitVars && r.Op1 == 0) continue;
                // The listing names a label operand; one that does not exist is error 1.
                if (r.Op1Kind == opkLabel && !validLabel(r.Op1)) list_.InternalError(1);
                if (r.Op2Kind == opkLabel && !validLabel(r.Op2)) list_.InternalError(1);
                listedRecords_.push_back(r);
                const Integer at = codeOfs + offset;
                // The operands start at bytes 1 and 5 of an instruction. The positions are already
                // absolute in the stream, although the code is still in its buffer, because the
                // buffer is later written in one piece at codeOfs.
                if (r.Op1Kind == opkLabel) fixups.emplace_back(at + 1, r.Op1);
                if (r.Op2Kind == opkLabel) fixups.emplace_back(at + 5, r.Op2);
                TInstruction ins;
                ins.Cmd = r.Cmd;
                ins.Op1 = r.Op1;
                ins.Op2 = r.Op2;
                ins.Line = r.Line;
                ins.Write(code.get() + codeSize);
                codeSize += TInstruction::Size;
                // The handler sees label operands as label numbers, since the fixups have not run
                // yet.
                if (OnLinkInstruction) OnLinkInstruction(Sender, ins);
            } else {
                list_.InternalError(0);
            }
        }
        if (codeSize != 0) img.WriteBuffer(code.get(), Integer(codeSize));
        const Byte tail[2] = {0, 0};
        img.WriteBuffer(tail, 2);
        // With code at 42 and three instructions this is 42 + 39 + 2 = 83.
        const Integer poolOfs = Integer(img.Position());
        pool_.Save(&img);

        // Label operands become the labels' code offsets.
        Byte* mem = static_cast<Byte*>(img.Memory());
        // A separate pass is needed because a jump may go forward to a label placed later. The
        // memory pointer is taken after the last write, as a growing stream may move its buffer.
        for (const auto& [at, label] : fixups) {
            if (label < 0 || label >= list_.LabelCount()) {
                list_.InternalError(7);
                continue;
            }
            const Integer address = list_.Label(label).Address;
            if (address < 0)
                list_.InternalError(8,
                                    Format("метка %s не размещена"_a, {list_.GetLabelName(label)}));
            PutInt32(mem + at, address);
        }

        std::memcpy(mem + 6, &entryCount, 2);
        PutInt32(mem + 8, 24);
        PutInt32(mem + 12, codeOfs);
        PutInt32(mem + 16, mainEntry);
        PutInt32(mem + 20, poolOfs);
        // Rewinds the stream so that a reader starts at the header.
        img.SetPosition(0);
    } catch (...) {
        // A failed link leaves no partial image. The listing is kept, so it shows the lines up to
        // the fault.
        img.Clear();
        throw;
    }
}

void TZarLinker::SaveToFile(const AnsiString& fileName) const {
    TFileStream f(fileName, fmCreate);
    // Writes the whole image whatever the stream's current position; fmCreate replaces an existing
    // file.
    code_->SaveToStream(&f);
}

// Hands the image over to the caller. A new empty stream takes its place because GlobalLink and
// SaveToFile use code_ without a null check; saving after this writes an empty file until the next
// link.
std::unique_ptr<TMemoryStream> TZarLinker::ExtractCode() {
    std::unique_ptr<TMemoryStream> out = std::move(code_);
    code_ = std::make_unique<TMemoryStream>();
    out->SetPosition(0);
    return out;
}
