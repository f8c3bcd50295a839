/*
 * Stores the properties of a persistent object in a tagged binary form and reads them back, both
 * through a buffer over a stream. A property is a short string with its dotted path, followed by a
 * type byte and little-endian data. The writer walks the property list, goes down into plain
 * sub-objects with a growing prefix, and then lets the object add its own entries through
 * DefineProperties. The reader follows the path to the target object, checks the value and sets
 * it. Both sides keep the current object in instance_, because the DefineProperties callbacks do
 * not receive it.
 */
#include "platform/classes/BinFiler.h"

#include <algorithm>
#include <cstring>

#include "platform/classes/IntConsts.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The nesting of property objects either side follows.
constexpr int kMaxDepth = 32;
// The members of a set a reader takes.
constexpr int kMaxSetMembers = 64;

// A class property arrives as a Variant holding a raw pointer under varAny; any other variant type
// counts as no object.
TObject* ObjectOf(const TPersistent* Instance, const TPropInfo& p) {
    Variant v = GetPropValue(Instance, p);
    return v.VType() == varAny ? static_cast<TObject*>(v.Data().VAny) : nullptr;
}

// The "Strings" entry of a string list is the one DefineProperty entry that both sides handle
// themselves, without calling the procedures passed in.
bool IsStrings(const TPersistent* Instance, const AnsiString& Name) {
    return dynamic_cast<const TStrings*>(Instance) && SameText(Name, "Strings");
}

}  // namespace

// ---- TBinaryWriter -----------------------------------------------------------------------

TBinaryWriter::TBinaryWriter(TStream& Stream, Integer BufSize)
    : stream_(Stream), buffer_(size_t(BufSize > 0 ? BufSize : 1)) {}

// An exception must not leave a destructor, so a failure of this last flush is dropped. A caller
// that has to know whether the data arrived calls FlushBuffer itself first.
TBinaryWriter::~TBinaryWriter() {
    try {
        FlushBuffer();
    } catch (...) {
        // Only reached when the owner did not flush: its own error is already on its way.
    }
}

void TBinaryWriter::FlushBuffer() {
    if (used_ == 0) return;
    size_t n = used_;
    // Emptied before the write, so that if the stream throws, the flush in the destructor does not
    // send the same bytes again.
    used_ = 0;
    stream_.WriteBuffer(buffer_.data(), Integer(n));
}

// Copies in pieces and flushes only when the buffer is full and more bytes are waiting. With a
// buffer of 4, writing 6 bytes copies 4, flushes them and leaves 2 in the buffer. A negative Count
// writes nothing.
void TBinaryWriter::Write(const void* Buf, Integer Count) {
    const char* p = static_cast<const char*>(Buf);
    size_t left = size_t(Count > 0 ? Count : 0);
    while (left > 0) {
        if (used_ == buffer_.size()) FlushBuffer();
        size_t n = std::min(left, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, p, n);
        used_ += n;
        p += n;
        left -= n;
    }
}

void TBinaryWriter::WriteValue(TValueType Value) {
    Byte b = Value;
    Write(&b, 1);
}

// Picks the narrowest type that holds the value: -1 becomes vaInt8 with byte FF, while 200 is past
// 127 and becomes vaInt16 with bytes C8 00. The width in the stream therefore says nothing about
// the property's own type.
void TBinaryWriter::WriteInteger(Int64 Value) {
    if (Value >= -128 && Value <= 127) {
        WriteValue(vaInt8);
        int8_t v = int8_t(Value);
        Write(&v, 1);
    } else if (Value >= -32768 && Value <= 32767) {
        WriteValue(vaInt16);
        uint16_t v = uint16_t(int16_t(Value));
        Byte b[2] = {Byte(v), Byte(v >> 8)};
        Write(b, 2);
    } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
        WriteValue(vaInt32);
        uint32_t v = uint32_t(int32_t(Value));
        Byte b[4] = {Byte(v), Byte(v >> 8), Byte(v >> 16), Byte(v >> 24)};
        Write(b, 4);
    } else {
        WriteValue(vaInt64);
        uint64_t v = uint64_t(Value);
        Byte b[8];
        for (int i = 0; i < 8; ++i) b[i] = Byte(v >> (8 * i));
        Write(b, 8);
    }
}

namespace {
// Writes a four-byte count, so 300 becomes 2C 01 00 00. Larger counts are refused because the
// reader takes the field as signed and would see them as negative.
void PutLength(TBinaryWriter& W, size_t Count) {
    if (Count > size_t(INT32_MAX)) throw EWriteError("Stream write error");
    uint32_t v = uint32_t(Count);
    Byte b[4] = {Byte(v), Byte(v >> 8), Byte(v >> 16), Byte(v >> 24)};
    W.Write(b, 4);
}
}  // namespace

// Up to 255 characters the length fits the single byte of a short string; from 256 on the
// four-byte form is used.
void TBinaryWriter::WriteString(const AnsiString& Value) {
    if (Value.size() <= 255) {
        WriteValue(vaString);
        WriteShortStr(Value);
        return;
    }
    WriteValue(vaLString);
    PutLength(*this, Value.size());
    Write(Value.data(), Integer(Value.size()));
}

void TBinaryWriter::WriteWideString(const WideString& Value) {
    WriteValue(vaWString);
    // The count is in UTF-16 units, not bytes; the reader doubles it when it checks the length.
    PutLength(*this, Value.size());
    for (char16_t u : Value) {
        Byte b[2] = {Byte(u), Byte(u >> 8)};
        Write(b, 2);
    }
}

// Four words have a type byte of their own and are stored without text. Their spelling is lost
// that way: "TRUE" comes back from ReadIdent as "True".
void TBinaryWriter::WriteIdent(const AnsiString& Ident) {
    if (SameText(Ident, "False"))
        WriteValue(vaFalse);
    else if (SameText(Ident, "True"))
        WriteValue(vaTrue);
    else if (SameText(Ident, "nil"))
        WriteValue(vaNil);
    else if (SameText(Ident, "Null"))
        WriteValue(vaNull);
    else {
        WriteValue(vaIdent);
        WriteShortStr(Ident);
    }
}

// Writes no type byte, so the reader has to know that a short string comes next, as it does for
// property names and set members.
void TBinaryWriter::WriteShortStr(const AnsiString& Value) {
    if (Value.size() > 255) throw EWriteError("Name too long: " + Value.substr(0, 32) + "...");
    Byte n = Byte(Value.size());
    Write(&n, 1);
    Write(Value.data(), n);
}

// The limit of 255 characters applies to the whole dotted path, not just to the last name.
void TBinaryWriter::WritePropName(const AnsiString& Name) {
    WriteShortStr(prefix_ + Name);
}

void TBinaryWriter::WriteProperties(TPersistent* Instance) {
    WritePropertiesOf(Instance, 0);
}

void TBinaryWriter::WritePropertiesOf(TPersistent* Instance, int Depth) {
    // Levels 0 to 32 are accepted. The limit also ends the recursion when sub-objects refer to
    // each other in a circle.
    if (Depth > kMaxDepth) throw EWriteError("Objects nested too deep");
    const int savedDepth = depth_;
    // WriteProperty takes its level from depth_, so it must match this object while its properties
    // are written and return to the outer value afterwards, even on an exception.
    depth_ = Depth;
    TScopeExit restoreDepth([&] { depth_ = savedDepth; });
    for (const TPropInfo* p : GetPropList(Instance))
        if (IsStoredProp(Instance, *p)) WriteProperty(Instance, *p);
    TPersistent* savedInstance = instance_;
    instance_ = Instance;
    TScopeExit restore([&] { instance_ = savedInstance; });
    // Runs while prefix_ still names this object, so entries defined by a sub-object get the full
    // path too.
    Instance->DefineProperties(this);
}

// Whatever is to be left out returns before WritePropName, because a name without a value after it
// would make the reader take the next name for a value.
void TBinaryWriter::WriteProperty(TPersistent* Instance, const TPropInfo& p) {
    switch (p.Kind) {
        case tkMethod: {
            TBoundMethod m = GetMethodProp(Instance, p);
            // Only handlers bound to the root object are written. The stream holds just the method
            // name, and the reader looks it up on its own root.
            if (!m.Code || !root_ || m.Data != root_) return;
            AnsiString name = root_->MethodName(m.Code);
            if (name.empty()) return;
            WritePropName(p.Name);
            WriteIdent(name);
            return;
        }
        case tkClass: {
            TObject* obj = ObjectOf(Instance, p);
            if (!obj) return;
            if (auto* c = dynamic_cast<TComponent*>(obj)) {
                if (c->Name().empty()) return;
                AnsiString ref = c->Name();
                // A component owned by something other than the root is written with its owner's
                // name in front, such as "Module1.Query1". One owned by the root, or with no named
                // owner, is written by its own name alone.
                if (c != root_ && c->Owner() != root_ && c->Owner() && !c->Owner()->Name().empty())
                    ref = c->Owner()->Name() + "." + ref;
                WritePropName(p.Name);
                WriteIdent(ref);
                return;
            }
            auto* sub = dynamic_cast<TPersistent*>(obj);
            if (!sub) return;
            // A collection is refused aloud, since skipping it would lose its items without
            // notice.
            if (dynamic_cast<TCollection*>(sub))
                throw EWriteError(AnsiString("Property ") + p.Name + " has no binary form");
            AnsiString saved = prefix_;
            // Inside a property "Font" the prefix becomes "Font.", so its "Name" is written as
            // "Font.Name". The saved copy brings back the outer prefix on every way out.
            prefix_ += AnsiString(p.Name) + ".";
            TScopeExit restore([&] { prefix_ = saved; });
            WritePropertiesOf(sub, depth_ + 1);
            return;
        }
        default:
            break;
    }
    // Method and class properties have returned or thrown by now, so the default check covers the
    // simple kinds only. Since default values are not in the stream, the reading side must start
    // from an object that holds its defaults.
    if (IsDefaultPropValue(Instance, p)) return;
    switch (p.Kind) {
        case tkInteger: {
            const Integer v = Integer(GetOrdProp(Instance, p));
            // A registered converter may give the number a name. If it has none for this value,
            // the plain number is written, and the reader tells the two apart by the type byte.
            if (p.IntegerType)
                if (TIntToIdent toIdent = FindIntToIdent(p.IntegerType)) {
                    AnsiString ident;
                    if (toIdent(v, ident)) {
                        WritePropName(p.Name);
                        WriteIdent(ident);
                        return;
                    }
                }
            WritePropName(p.Name);
            WriteInteger(v);
            return;
        }
        case tkInt64:
            WritePropName(p.Name);
            WriteInteger(GetOrdProp(Instance, p));
            return;
        case tkEnumeration:
            WritePropName(p.Name);
            WriteIdent(GetEnumName(p, Integer(GetOrdProp(Instance, p))));
            return;
        case tkSet: {
            WritePropName(p.Name);
            WriteValue(vaSet);
            const uint64_t bits = uint64_t(GetOrdProp(Instance, p));
            // Bit i stands for EnumNames[i]: a value of 5 has bits 0 and 2 set and writes those
            // two names. Stopping at 64 keeps the shift within the width of the integer.
            for (Integer i = 0; i < p.EnumCount && i < 64; ++i)
                if (bits & (uint64_t(1) << i)) WriteShortStr(p.EnumNames[i]);
            // An empty name ends the set, as no count is stored.
            WriteShortStr(AnsiString());
            return;
        }
        case tkChar:
            WritePropName(p.Name);
            WriteString(AnsiString(1, char(GetOrdProp(Instance, p))));
            return;
        case tkLString:
        case tkString:
            WritePropName(p.Name);
            WriteString(GetPropText(Instance, p));
            return;
        case tkWString:
            WritePropName(p.Name);
            WriteWideString(GetPropValue(Instance, p).AsWideString());
            return;
        default:
            throw EWriteError(AnsiString("Property ") + p.Name + " has no binary form");
    }
}

// The two procedures are ignored, so only string lists can be stored this way. Other objects that
// report data cause an error, so that nothing goes missing unseen.
void TBinaryWriter::DefineProperty(const AnsiString& Name, TReaderProc, TWriterProc, bool HasData) {
    if (!HasData) return;
    if (auto* strings = IsStrings(instance_, Name) ? dynamic_cast<TStrings*>(instance_) : nullptr) {
        WritePropName(Name);
        WriteListBegin();
        for (Integer i = 0; i < strings->Count(); ++i) WriteString(strings->Strings(i));
        WriteListEnd();
        return;
    }
    throw EWriteError("Property " + prefix_ + Name + " has no binary form");
}

void TBinaryWriter::DefineBinaryProperty(const AnsiString& Name, TStreamProc, TStreamProc WriteData,
                                         bool HasData) {
    if (!HasData || !WriteData) return;
    // The data goes to memory first because its length has to stand before it in the stream.
    TMemoryStream m;
    WriteData(m);
    WritePropName(Name);
    WriteValue(vaBinary);
    PutLength(*this, size_t(m.Size()));
    Write(m.Memory(), Integer(m.Size()));
}

// ---- TBinaryReader -----------------------------------------------------------------------

TBinaryReader::TBinaryReader(TStream& Stream, Integer BufSize)
    : stream_(Stream), buffer_(size_t(BufSize > 0 ? BufSize : 1)) {}

// Gives back what was read ahead. If the buffer took 4096 bytes and 100 were used, the stream
// moves back by 3996, so the next user of the stream starts right after the last value read. A
// failed seek is dropped, as a destructor must not throw.
TBinaryReader::~TBinaryReader() {
    if (end_ > pos_) {
        try {
            stream_.Seek(-Int64(end_ - pos_), soFromCurrent);
        } catch (...) {
        }
    }
}

// Throws without exception. Callers rely on this and have no return after it, for example in the
// default branches of their switches.
void TBinaryReader::Error(const AnsiString& Msg) const {
    throw EReadError(Msg);
}

// Counts the unread part of the buffer plus what the stream still holds, so the stream must be
// able to report its size and position.
Int64 TBinaryReader::Remaining() {
    return Int64(end_ - pos_) + (stream_.Size() - stream_.Position());
}

// Called before memory is reserved for a stored length. A count of 2,000,000,000 in a stream with
// 100 bytes left fails here and not in the allocation.
void TBinaryReader::CheckLength(Int64 Count) {
    if (Count < 0 || Count > Remaining()) Error("Stream read error");
}

void TBinaryReader::Read(void* Buf, Integer Count) {
    char* p = static_cast<char*>(Buf);
    size_t left = size_t(Count > 0 ? Count : 0);
    while (left > 0) {
        if (pos_ == end_) {
            // Both marks are reset before the stream is read, so if that throws, the old bytes are
            // not counted as unread by Remaining or by the destructor.
            pos_ = 0;
            end_ = 0;
            Integer n = stream_.Read(buffer_.data(), Integer(buffer_.size()));
            // The end of the stream in the middle of a value is an error; no short result is
            // returned.
            if (n <= 0) Error("Stream read error");
            end_ = size_t(n);
        }
        size_t n = std::min(left, end_ - pos_);
        std::memcpy(p, buffer_.data() + pos_, n);
        pos_ += n;
        p += n;
        left -= n;
    }
}

TValueType TBinaryReader::ReadValue() {
    Byte b = 0;
    Read(&b, 1);
    // The byte is checked against the last known type before the cast, so the switches that follow
    // see no value beyond it.
    if (b > vaUTF8String) Error("Invalid stream format");
    return TValueType(b);
}

TValueType TBinaryReader::NextValue() {
    TValueType v = ReadValue();
    // This also holds when the read had to refill the buffer: pos_ is then 1 and goes back to 0.
    --pos_;  // the byte just read is in the buffer
    return v;
}

void TBinaryReader::ReadListBegin() {
    if (ReadValue() != vaList) Error("Invalid stream format");
}

// The vaNull byte has two uses: here it closes a list, while ReadIdent takes it as the word
// "Null".
void TBinaryReader::ReadListEnd() {
    if (ReadValue() != vaNull) Error("Invalid stream format");
}

namespace {
// Builds the value from the highest byte down and does not extend the sign. Callers narrow the
// result for that: FF FF gives 65535, which as a 16-bit signed number is -1.
Int64 LittleEndian(const Byte* b, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
    return Int64(v);
}
}  // namespace

// Accepts any of the four widths; whether the number fits the property is checked by the caller.
Int64 TBinaryReader::ReadInteger() {
    Byte b[8];
    switch (ReadValue()) {
        case vaInt8:
            Read(b, 1);
            return int8_t(b[0]);
        case vaInt16:
            Read(b, 2);
            return int16_t(uint16_t(LittleEndian(b, 2)));
        case vaInt32:
            Read(b, 4);
            return int32_t(uint32_t(LittleEndian(b, 4)));
        case vaInt64:
            Read(b, 8);
            return LittleEndian(b, 8);
        default:
            Error(SInvalidPropertyValue);
    }
}

bool TBinaryReader::ReadBoolean() {
    switch (ReadValue()) {
        case vaTrue:
            return true;
        case vaFalse:
            return false;
        default:
            Error(SInvalidPropertyValue);
    }
}

// Needs no CheckLength, as one length byte can ask for 255 characters at most and Read fails if
// they are not there.
AnsiString TBinaryReader::ReadStr() {
    Byte n = 0;
    Read(&n, 1);
    AnsiString s(n, '\0');
    if (n) Read(s.data(), n);
    return s;
}

AnsiString TBinaryReader::ReadString() {
    TValueType t = ReadValue();
    switch (t) {
        case vaString:
            return ReadStr();
        case vaLString:
        case vaUTF8String:
        case vaWString: {
            Byte b[4];
            Read(b, 4);
            // Taken as signed, so FF FF FF FF becomes -1 and CheckLength rejects it. The 64-bit
            // type keeps the doubling for wide strings from overflowing.
            const Int64 count = int32_t(uint32_t(LittleEndian(b, 4)));
            CheckLength(t == vaWString ? count * 2 : count);
            if (t == vaWString) {
                WideString w(size_t(count), u'\0');
                for (char16_t& u : w) {
                    Byte c[2];
                    Read(c, 2);
                    u = char16_t(c[0] | (c[1] << 8));
                }
                return AnsiOf(w);
            }
            std::string s(size_t(count), '\0');
            if (count) Read(s.data(), Integer(count));
            // UTF-8 text is converted, while a vaLString is returned byte for byte.
            return t == vaUTF8String ? AnsiFromUtf8(s) : s;
        }
        default:
            Error(SInvalidPropertyValue);
    }
}

// Turns the special type bytes back into words, so callers can compare with "nil" as if it had
// been stored as text.
AnsiString TBinaryReader::ReadIdent() {
    switch (ReadValue()) {
        case vaIdent:
            return ReadStr();
        case vaFalse:
            return "False";
        case vaTrue:
            return "True";
        case vaNil:
            return "nil";
        case vaNull:
            return "Null";
        default:
            Error(SInvalidPropertyValue);
    }
}

void TBinaryReader::ReadProperty(TPersistent* Instance) {
    const AnsiString path = ReadStr();
    TPersistent* target = Instance;
    AnsiString name = path;
    for (int depth = 0;; ++depth) {
        // Each turn takes one name off the front. For "Font.Name" the first turn makes the Font
        // object the target and leaves "Name", which has no dot and ends the loop.
        size_t dot = name.find('.');
        if (dot == AnsiString::npos) break;
        if (depth > kMaxDepth) Error("Property path too deep");
        const TPropInfo* p = GetPropInfo(target, name.substr(0, dot));
        auto* obj =
            p && p->Kind == tkClass ? dynamic_cast<TPersistent*>(ObjectOf(target, *p)) : nullptr;
        // Components are not entered, as the writer stores them as references and not by their
        // contents.
        if (!obj || dynamic_cast<TComponent*>(obj)) Error("Property " + path + " does not exist");
        target = obj;
        name = name.substr(dot + 1);
    }
    const TPropInfo* p = GetPropInfo(target, name);
    if (!p) {
        TPersistent* savedInstance = instance_;
        instance_ = target;
        // The object now offers its own entries by name. The callback that matches defName_ reads
        // the value and sets defFound_; if none does, the value is still unread, and going on
        // would lose the place in the stream.
        defName_ = name;
        defFound_ = false;
        TScopeExit restore([&] { instance_ = savedInstance; });
        target->DefineProperties(this);
        if (!defFound_) Error("Property " + path + " does not exist");
        defFound_ = false;
        return;
    }
    ReadPropValue(target, *p, path);
}

void TBinaryReader::ReadPropValue(TPersistent* Target, const TPropInfo& p, const AnsiString& Path) {
    // Storing goes through this helper once the value is fully read and checked. With checkOnly_
    // set the stream is read and tested just the same but the object is not changed. Errors raised
    // by a setter become EReadError with the property path added, while an EReadError passes as it
    // is.
    auto set = [&](auto&& Fn) {
        if (checkOnly_) return;
        try {
            Fn();
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            Error(AnsiString(e.Message()) + " (" + Path + ")");
        }
    };
    switch (p.Kind) {
        case tkMethod: {
            AnsiString method = ReadIdent();
            TBoundMethod m;
            // For "nil" the method stays empty, and storing it clears the handler.
            if (!SameText(method, "nil")) {
                const TMethodEntry* e = root_ ? root_->MethodAddress(method) : nullptr;
                if (!e) Error(AnsiString(SInvalidPropertyValue) + " (method " + method + ")");
                // Only a method whose parameters are the event's own.
                if (!p.Signature || *e->Signature != *p.Signature)
                    Error(AnsiString(SInvalidPropertyValue) + " (" + Path + " = " + method + ")");
                m = TBoundMethod{e, root_};
            }
            set([&] { SetMethodProp(Target, p, m); });
            return;
        }
        case tkClass: {
            if (!p.SetVariant) Error("Property " + Path + " is read-only");
            AnsiString ref = ReadIdent();
            TComponent* c = nullptr;
            if (!SameText(ref, "nil")) {
                // The name is tried on the root itself, then among the root's components, then
                // globally. An empty name matches nothing and ends in the error below.
                if (root_ && !ref.empty())
                    c = SameText(root_->Name(), ref) ? root_ : root_->FindComponent(ref);
                if (!c && !ref.empty()) c = FindGlobalComponent(ref);
                // Only a component of the property's class.
                if (!c || (p.PropClass && !c->InheritsFrom(p.PropClass)))
                    Error(AnsiString(SInvalidPropertyValue) + " (" + Path + " = " + ref + ")");
            }
            set([&] { SetPropValue(Target, p, Variant::OfAny(c)); });
            return;
        }
        case tkInteger: {
            Int64 v;
            if (NextValue() == vaIdent) {
                AnsiString ident = ReadIdent();
                TIdentToInt toInt = p.IntegerType ? FindIdentToInt(p.IntegerType) : nullptr;
                Integer n = 0;
                if (!toInt || !toInt(ident, n))
                    Error(AnsiString(SInvalidPropertyValue) + " (" + Path + " = " + ident + ")");
                v = n;
            } else {
                v = ReadInteger();
                // The range covers signed and unsigned 32-bit values. 4278190080 is accepted, for
                // example, and stored as the Integer with the same bits, -16777216.
                if (v < INT32_MIN || v > Int64(UINT32_MAX))
                    Error(AnsiString(SInvalidPropertyValue) + " (" + Path + ")");
            }
            set([&] { SetPropValue(Target, p, Variant(Integer(v))); });
            return;
        }
        case tkInt64: {
            Int64 v = ReadInteger();
            set([&] { SetPropValue(Target, p, Variant(static_cast<long long>(v))); });
            return;
        }
        case tkEnumeration: {
            AnsiString ident = ReadIdent();
            if (GetEnumValue(p, ident) < 0)
                Error(AnsiString(SInvalidPropertyValue) + " (" + Path + " = " + ident + ")");
            set([&] { SetPropValue(Target, p, Variant(ident)); });
            return;
        }
        case tkSet: {
            if (ReadValue() != vaSet) Error(AnsiString(SInvalidPropertyValue) + " (" + Path + ")");
            AnsiString names;
            for (int n = 0;; ++n) {
                AnsiString member = ReadStr();
                if (member.empty()) break;
                // Tested after the end mark, so exactly 64 members pass and a 65th fails. Repeated
                // names count as well, which bounds the loop.
                if (n >= kMaxSetMembers) Error("Set too large (" + Path + ")");
                if (GetEnumValue(p, member) < 0)
                    Error(AnsiString(SInvalidPropertyValue) + " (" + Path + " = " + member + ")");
                if (!names.empty()) names += ",";
                names += member;
            }
            set([&] { SetPropValue(Target, p, Variant(names)); });
            return;
        }
        case tkChar: {
            AnsiString s = ReadString();
            // The writer stores a character as a string of length one, so any other length is an
            // error.
            if (s.size() != 1) Error(AnsiString(SInvalidPropertyValue) + " (" + Path + ")");
            set([&] { SetPropText(Target, p, s); });
            return;
        }
        case tkLString:
        case tkString:
        case tkWString: {
            // Any of the string types is accepted, whichever kind of string the property has.
            AnsiString s = ReadString();
            set([&] { SetPropText(Target, p, s); });
            return;
        }
        default:
            Error("Property " + Path + " has no binary form");
    }
}

void TBinaryReader::DefineProperty(const AnsiString& Name, TReaderProc, TWriterProc, bool) {
    // DefineProperties may offer several names; all but the wanted one are passed over without
    // touching the stream.
    if (defFound_ || !SameText(Name, defName_)) return;
    auto* strings = IsStrings(instance_, Name) ? dynamic_cast<TStrings*>(instance_) : nullptr;
    if (!strings) Error("Property " + Name + " has no binary form");
    defFound_ = true;
    ReadListBegin();
    // The lines are collected in a separate list first, so an error halfway leaves the target list
    // as it was.
    TStringList lines;
    while (!EndOfList()) lines.Add(ReadString());
    ReadListEnd();
    if (!checkOnly_) strings->Assign(&lines);
}

void TBinaryReader::DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData, TStreamProc,
                                         bool) {
    if (defFound_ || !SameText(Name, defName_) || !ReadData) return;
    defFound_ = true;
    if (ReadValue() != vaBinary) Error(AnsiString(SInvalidPropertyValue) + " (" + Name + ")");
    Byte b[4];
    Read(b, 4);
    const Int64 size = int32_t(uint32_t(LittleEndian(b, 4)));
    CheckLength(size);
    // ReadData gets its own copy of exactly the stored bytes, so however much of it the callback
    // uses, the reader stands at the next property.
    TMemoryStream m;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (size) Read(bytes.data(), Integer(size));
    if (size) m.WriteBuffer(bytes.data(), Integer(size));
    // Writing left the position at the end, so without this the callback would find nothing to
    // read.
    m.SetPosition(0);
    if (!checkOnly_) ReadData(m);
}
