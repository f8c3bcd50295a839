/*
 * Saves components as indented text and reads such text back into components. Writing walks a root
 * and its children, leaves out values equal to the ancestor's or to the default, and sends the
 * text to a stream. Reading cuts the text into tokens, creates components through a registry of
 * class names, and sets simple properties at once. References between components are queued as
 * fixups and set after the whole text is parsed, before Loaded is called. A reference into a
 * module that cannot be found yet moves to a process-wide list under a lock, which
 * GlobalFixupReferences tries again after later reads.
 */
#include "platform/classes/Filer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StrBasics.h"

namespace {

// Lock guards Classes. The map holds plain class pointers, so a class must stay valid for as long
// as it is registered.
struct TClassRegistry {
    std::mutex Lock;
    std::map<AnsiString, TPersistentClass> Classes;  // by folded name
};

// A function-local static is built on first use, so classes can be registered from static
// initializers of other source files whatever order those run in.
TClassRegistry& R() {
    static TClassRegistry r;
    return r;
}

// Makes names comparable without regard to case. The reader folds a word and compares it with an
// upper-case literal, so "Item" and "item" both match "ITEM".
AnsiString Fold(const AnsiString& s) {
    AnsiString u = s;
    for (char& c : u) c = AnsiUpperChar(c);
    return u;
}

// Plain ASCII ranges: neither the locale nor bytes above 127 can change what counts as an
// identifier.
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// A string literal: printable bytes quoted, control characters as #nn.
AnsiString Quote(const AnsiString& s) {
    AnsiString out;
    bool open = false;
    for (char ch : s) {
        // Without the cast a byte above 127 could be negative where char is signed, and would pass
        // the test below as a control character.
        unsigned char c = static_cast<unsigned char>(ch);
        // A control character closes the open quote, and the next printable byte opens a new one:
        // a'b, a line feed and c come out as 'a''b'#10'c'. Next joins such runs into one string
        // again.
        if (c < 32) {
            if (open) out += '\'';
            open = false;
            out += "#" + IntToStr(c);
        } else {
            if (!open) out += '\'';
            open = true;
            if (ch == '\'') out += '\'';
            out += ch;
        }
    }
    if (open) out += '\'';
    // An empty string still needs a token after the "=".
    if (out.empty()) out = "''";
    return out;
}

// The nesting of objects and of property objects that a reader accepts.
constexpr int kMaxDepth = 64;

}  // namespace

// Registering the same class twice does nothing, while a different class whose name differs at
// most in case throws. A null class is ignored.
void RegisterClass(TPersistentClass AClass) {
    if (!AClass) return;
    std::lock_guard<std::mutex> g(R().Lock);
    AnsiString key = Fold(AClass->Name);
    auto it = R().Classes.find(key);
    if (it != R().Classes.end()) {
        if (it->second == AClass) return;
        throw EFilerError("A class named " + AnsiString(AClass->Name) + " already exists");
    }
    R().Classes.emplace(key, AClass);
}

void RegisterClasses(std::initializer_list<TPersistentClass> Classes) {
    for (TPersistentClass c : Classes) RegisterClass(c);
}

void UnRegisterClass(TPersistentClass AClass) {
    if (!AClass) return;
    std::lock_guard<std::mutex> g(R().Lock);
    auto it = R().Classes.find(Fold(AClass->Name));
    // The entry goes only if it holds this very class, so a class that was never registered cannot
    // push out another one of the same name.
    if (it != R().Classes.end() && it->second == AClass) R().Classes.erase(it);
}

TPersistentClass GetClass(const AnsiString& ClassName) {
    std::lock_guard<std::mutex> g(R().Lock);
    auto it = R().Classes.find(Fold(ClassName));
    return it == R().Classes.end() ? nullptr : it->second;
}

// The throwing form of GetClass, which returns null for an unknown name.
TPersistentClass FindClass(const AnsiString& ClassName) {
    TPersistentClass c = GetClass(ClassName);
    if (!c) throw EClassNotFound("Class " + ClassName + " not found");
    return c;
}

// ---- TWriter ----

void TWriter::Line(int Level, const AnsiString& Text) {
    // Two spaces for a level. Text may hold line breaks of its own, as a collection value does,
    // and those later lines must already be indented.
    AnsiString s(size_t(Level) * 2, ' ');
    s += Text;
    s += '\n';
    stream_.WriteBuffer(s.data(), Integer(s.size()));
}

// Value methods leave their text in pending_, and DefineProperty prints it. Between WriteListBegin
// and WriteListEnd integers are appended: 10 and 20 take pending_ from "(" to "(10", "(10 20" and
// at last "(10 20)".
void TWriter::WriteInteger(Int64 Value) {
    if (inList_)
        pending_ += (pending_ == "(" ? "" : " ") + IntToStr(Value);
    else
        pending_ = IntToStr(Value);
}

void TWriter::WriteListBegin() {
    inList_ = true;
    pending_ = "(";
}

void TWriter::WriteListEnd() {
    pending_ += ")";
    inList_ = false;
}

namespace {
// Floats of the text form use '.' whatever the format settings say.
AnsiString FloatText(double Value) {
    // The conversion follows the global DecimalSeparator, so it is switched for the call. The
    // scope exit puts it back even when the conversion throws.
    char saved = DecimalSeparator;
    DecimalSeparator = '.';
    TScopeExit restore([saved] { DecimalSeparator = saved; });
    return FloatToStr(Extended(Value));
}
bool TextFloat(const AnsiString& s, Extended& x) {
    char saved = DecimalSeparator;
    DecimalSeparator = '.';
    TScopeExit restore([saved] { DecimalSeparator = saved; });
    return TryStrToFloat(s, x);
}
}  // namespace

void TWriter::WriteFloat(double Value) {
    pending_ = FloatText(Value);
}

void TWriter::WriteString(const AnsiString& Value) {
    pending_ = Quote(Value);
}
void TWriter::WriteBoolean(bool Value) {
    pending_ = Value ? "True" : "False";
}
void TWriter::WriteIdent(const AnsiString& Ident) {
    pending_ = Ident;
}

// Called back from Instance->DefineProperties at the end of WriteProperties, which has set level_
// and prefix_ for it. The reading callback is ignored here; TReader's method of the same name uses
// that one.
void TWriter::DefineProperty(const AnsiString& Name, TReaderProc, TWriterProc WriteData,
                             bool HasData) {
    if (!HasData || !WriteData) return;
    // Cleared so that a callback that writes nothing gives no line, instead of repeating the value
    // of the property before.
    pending_.clear();
    WriteData(*this);
    if (!pending_.empty()) Line(level_, prefix_ + Name + " = " + pending_);
}

void TWriter::DefineBinaryProperty(const AnsiString& Name, TStreamProc, TStreamProc WriteData,
                                   bool HasData) {
    if (!HasData || !WriteData) return;
    TMemoryStream m;
    WriteData(m);
    AnsiString hex = "{";
    const auto* p = static_cast<const unsigned char*>(m.Memory());
    static const char digits[] = "0123456789ABCDEF";
    for (Int64 i = 0; i < m.Size(); ++i) {
        // The high half of the byte comes first: the bytes 10 and 255 give {0AFF}. The reader
        // relies on two digits for a byte.
        hex += digits[p[i] >> 4];
        hex += digits[p[i] & 15];
    }
    Line(level_, prefix_ + Name + " = " + hex + "}");
}

namespace {

// A reference as the writer names it from LookupRoot: a component of the root (or the root
// itself) by name, one of another named root as "Module.Name"; "" for none.
AnsiString ReferenceText(const TComponent* c, const TComponent* LookupRoot) {
    if (!c || c->Name().empty()) return AnsiString();
    if (c == LookupRoot || c->Owner() == LookupRoot) return c->Name();
    if (c->Owner() && !c->Owner()->Name().empty()) return c->Owner()->Name() + "." + c->Name();
    return c->Name();
}

// An event as the name of its method: only a published method of LookupRoot bound to it.
AnsiString MethodText(const TBoundMethod& m, const TComponent* LookupRoot) {
    if (!m.Code || !LookupRoot || m.Data != LookupRoot) return AnsiString();
    return LookupRoot->MethodName(m.Code);
}

// Object properties travel as a varAny variant. Another variant type gives null, which callers
// treat like an unset reference.
TObject* ObjectProp(const TPersistent* Instance, const TPropInfo& p) {
    Variant v = GetPropValue(Instance, p);
    return v.VType() == varAny ? static_cast<TObject*>(v.Data().VAny) : nullptr;
}

}  // namespace

// Gives a collection's text for comparison with another's. Both sides are written from level 0, so
// the indentation cannot make them differ.
AnsiString TWriter::CollectionText(TCollection* Value, TComponent* LookupRoot, int Depth) {
    TMemoryStream m;
    TWriter w(m);
    w.root_ = LookupRoot;
    // In this mode a reference to the root is written as "(root)", so two collections that point
    // at their own roots compare equal although the roots' names differ. Such text is not meant
    // for a stream.
    w.comparing_ = true;
    w.WriteCollectionItems(Value, 0, Depth);
    return AnsiString(static_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// For a WriteData callback of DefineProperty: the list becomes the pending value instead of going
// straight to the stream.
void TWriter::WriteCollection(TCollection* Value) {
    if (!Value || Value->Count() == 0) {
        pending_ = "<>";
        return;
    }
    // The lines of the items follow the property's own line.
    TMemoryStream m;
    // A second writer on a memory stream catches the item lines. It needs the same root, or
    // references and events in the items would be named differently.
    TWriter w(m);
    w.root_ = root_;
    w.WriteCollectionItems(Value, level_, 0);
    AnsiString items(static_cast<const char*>(m.Memory()), size_t(m.Size()));
    // DefineProperty ends the value with a line break through Line, so the last one of the items
    // is dropped.
    if (!items.empty() && items.back() == '\n') items.pop_back();
    pending_ = "<\n" + items;
}

void TWriter::WriteCollectionItems(TCollection* Value, int Level, int Depth) {
    // "Prop = <" is on the line before; the items follow, the last line closes the list.
    for (Integer i = 0; i < Value->Count(); ++i) {
        Line(Level + 1, "item");
        // Items get no ancestor and are written against their defaults, because
        // ReadCollectionItems clears the collection before it adds the items of the text.
        WriteProperties(Value->Items(i), nullptr, "", Level + 2, Depth + 1);
        // Two items give "item", "end", "item", "end>". An empty collection would write nothing
        // here, not even the ">", so callers write "<>" themselves.
        Line(Level + 1, i + 1 == Value->Count() ? "end>" : "end");
    }
}

void TWriter::WriteProperties(TPersistent* Instance, TPersistent* AAncestor,
                              const AnsiString& Prefix, int Level, int Depth) {
    // Depth grows with nested property objects and collection items, so property objects that
    // refer back to each other end in this error instead of endless recursion.
    if (Depth > kMaxDepth) throw EWriteError("Objects nested too deep");
    for (const TPropInfo* p : GetPropList(Instance)) {
        if (!p->GetText || !IsStoredProp(Instance, *p)) continue;
        // A component's name heads its object; a collection item's is a property like others.
        if (AnsiString(p->Name) == "Name" && Prefix.empty() && dynamic_cast<TComponent*>(Instance))
            continue;
        const TPropInfo* ap = AAncestor ? GetPropInfo(AAncestor, p->Name) : nullptr;
        // Values of different kinds cannot be compared, so the property is treated as if the
        // ancestor did not have it.
        if (ap && ap->Kind != p->Kind) ap = nullptr;
        const AnsiString name = Prefix + p->Name;
        if (p->Kind == tkMethod) {
            // Both sides are looked up against their own root, so handlers of the same name in the
            // root and in its ancestor count as equal.
            AnsiString v = MethodText(GetMethodProp(Instance, *p), root_);
            AnsiString a =
                ap ? MethodText(GetMethodProp(AAncestor, *ap), rootAncestor_) : AnsiString();
            // "nil" is written when the ancestor has a handler and this object has none. Without
            // that line a reader would leave the ancestor's handler in place.
            if (!SameText(v, a)) Line(Level, name + " = " + (v.empty() ? AnsiString("nil") : v));
            continue;
        }
        if (p->Kind == tkClass) {
            TObject* obj = ObjectProp(Instance, *p);
            TObject* aobj = ap ? ObjectProp(AAncestor, *ap) : nullptr;
            if (auto* col = dynamic_cast<TCollection*>(obj)) {
                auto* acol = dynamic_cast<TCollection*>(aobj);
                // A collection is compared as a whole: one changed item causes the full list to be
                // written. With no ancestor collection, a list with items is written and an empty
                // one is not.
                bool write = acol ? CollectionText(col, root_, Depth) !=
                                        CollectionText(acol, rootAncestor_, Depth)
                                  : col->Count() > 0;
                if (!write) continue;
                if (col->Count() == 0) {
                    // Reached when the ancestor's list has items and this one has none; the empty
                    // list tells the reader to clear them.
                    Line(Level, name + " = <>");
                } else {
                    Line(Level, name + " = <");
                    WriteCollectionItems(col, Level, Depth);
                }
                continue;
            }
            auto* sub = dynamic_cast<TPersistent*>(obj);
            // A null object takes this branch too, so that "nil" can be written where the ancestor
            // has a reference.
            if (!sub || dynamic_cast<TComponent*>(sub)) {
                // A reference to another component: its name. References to the root of
                // each side are the same reference.
                auto* c = dynamic_cast<TComponent*>(obj);
                auto* ac = dynamic_cast<TComponent*>(aobj);
                AnsiString v =
                    comparing_ && c && c == root_ ? AnsiString("(root)") : ReferenceText(c, root_);
                AnsiString a = ReferenceText(ac, rootAncestor_);
                // If either side points at its own root, the two are the same only when both do,
                // even if the names happen to match. In the other cases the names decide, and two
                // unset references count as equal.
                bool same = c && c == root_ ? ac && ac == rootAncestor_
                                            : !(ac && ac == rootAncestor_) && SameText(v, a);
                if (!same) Line(Level, name + " = " + (v.empty() ? AnsiString("nil") : v));
                continue;
            }
            // A property object belongs to its holder and gets no block of its own. Its properties
            // are written at the same level under a dotted name, such as Font.Name.
            WriteProperties(sub, dynamic_cast<TPersistent*>(aobj), name + ".", Level, Depth + 1);
            continue;
        }
        if (ap) {
            // Where the ancestor has the property, only its value counts. A value equal to the
            // default but different from the ancestor's must still be written.
            if (GetPropText(Instance, *p) == GetPropText(AAncestor, *ap)) continue;
        } else if (IsDefaultPropValue(Instance, *p)) {
            continue;
        }
        AnsiString text = GetPropText(Instance, *p);
        AnsiString value;
        switch (p->Kind) {
            case tkInteger:
            case tkInt64:
            case tkEnumeration:
                value = text;
                break;
            case tkFloat:
                // The property text follows the format settings, so the number itself is fetched
                // and converted with '.' as the separator.
                value = FloatText(GetPropValue(Instance, *p).AsDouble());
                break;
            case tkSet:
                value = "[" + text + "]";
                break;
            default:
                value = Quote(text);
                break;
        }
        Line(Level, name + " = " + value);
    }
    // DefineProperty is given no level or prefix, so they reach it through these members while
    // Instance defines its extra properties. The scope exit puts the outer values back, also after
    // an exception.
    int savedLevel = level_;
    AnsiString savedPrefix = prefix_;
    TPersistent* savedAncestor = ancestor_;
    level_ = Level;
    prefix_ = Prefix;
    ancestor_ = AAncestor;
    TScopeExit restore([&] {
        level_ = savedLevel;
        prefix_ = savedPrefix;
        ancestor_ = savedAncestor;
    });
    Instance->DefineProperties(this);
}

void TWriter::WriteComponent(TComponent* Instance, TComponent* AAncestor, int Level) {
    // "inherited" tells the reader to look for an existing component, "object" to create one. An
    // unnamed component gives "object : TGrid", which ReadObject accepts.
    Line(Level,
         (AAncestor ? "inherited " : "object ") + Instance->Name() + ": " + Instance->ClassName());
    WriteProperties(Instance, AAncestor, "", Level + 1, 0);
    Instance->GetChildren(
        [this, Level](TComponent* c) {
            // The ancestor's component of the same name and class, when there is one.
            TComponent* a = rootAncestor_ && !c->Name().empty()
                                ? rootAncestor_->FindComponent(c->Name())
                                : nullptr;
            // With a null ancestor the child is written as a new "object" measured against its
            // defaults. An unnamed child takes this path as well, having no name to be found by.
            if (a && a->ClassType() != c->ClassType()) a = nullptr;
            WriteComponent(c, a, Level + 1);
        },
        root_);
    Line(Level, "end");
}

void TWriter::WriteRootComponent(TComponent* Root) {
    WriteDescendent(Root, nullptr);
}

void TWriter::WriteDescendent(TComponent* Root, TComponent* AAncestor) {
    // Both roots must be set before the walk starts, since references, events and the search for a
    // child's ancestor depend on them.
    root_ = Root;
    rootAncestor_ = AAncestor;
    WriteComponent(Root, AAncestor, 0);
}

// ---- TReader ----

TReader::TReader(TStream& Stream) {
    Int64 size = Stream.Size() - Stream.Position();
    // The rest of the stream is held in memory at once. The limit of 64 MiB, 67108864 bytes, also
    // keeps the size within the Integer passed to ReadBuffer.
    if (size < 0 || size > Int64(64) * 1024 * 1024) throw EReadError("Stream read error");
    text_.resize(size_t(size));
    if (size > 0) Stream.ReadBuffer(text_.data(), Integer(size));
}

void TReader::Error(const AnsiString& Msg) const {
    // When a token has been peeked, the scanner already stands behind it, lines further on after a
    // long binary value, so the token's own line is reported.
    ErrorAt(peeked_ ? peek_.Line : line_, Msg);
}

void TReader::ErrorAt(int Line, const AnsiString& Msg) const {
    throw EReadError(Msg + " on line " + IntToStr(Line));
}

// Hands out the peeked token if there is one, and otherwise skips white space and scans the next.
// The first character decides the kind of token.
TReader::TToken TReader::Next() {
    if (peeked_) {
        peeked_ = false;
        return peek_;
    }
    TToken t;
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\n') ++line_;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++pos_;
            continue;
        }
        break;
    }
    // Taken after the white space, so a token carries the line it starts on.
    t.Line = line_;
    if (pos_ >= text_.size()) return t;
    char c = text_[pos_];
    // Dots are part of the token, so "Font.Name" arrives as one identifier. ReadProperty and
    // FixupReferences split it later.
    if (IsIdentStart(c)) {
        size_t b = pos_;
        while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        t.Kind = TToken::tkIdent;
        t.Text = text_.substr(b, pos_ - b);
        return t;
    }
    // A sign belongs to the number at its start or right after an E: 1.5E-3 is one token, while
    // 1-2 gives 1 and -2. The shape is not checked here, so 1.2.3 is also one token and is left to
    // the conversion.
    if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
        size_t b = pos_++;
        while (pos_ < text_.size() &&
               ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.' ||
                text_[pos_] == 'E' || text_[pos_] == 'e' ||
                ((text_[pos_] == '-' || text_[pos_] == '+') &&
                 (text_[pos_ - 1] == 'E' || text_[pos_ - 1] == 'e'))))
            ++pos_;
        t.Kind = TToken::tkNumber;
        t.Text = text_.substr(b, pos_ - b);
        return t;
    }
    if (c == '\'' || c == '#') {
        t.Kind = TToken::tkString;
        // Quoted parts and character codes that touch form one string: 'ab'#10'c' gives ab, a line
        // feed and c.
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '#') {
                ++pos_;
                int v = 0, n = 0;
                // Four digits at most keep v below 10000, so it cannot overflow before the check
                // against 255.
                while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && n < 4) {
                    v = v * 10 + (text_[pos_++] - '0');
                    ++n;
                }
                if (n == 0 || v > 255) Error("Invalid character code");
                t.Text += char(v);
                continue;
            }
            ++pos_;
            for (;;) {
                // A quoted part must end on its own line. Quote never breaks this, since it writes
                // a line feed as #10.
                if (pos_ >= text_.size() || text_[pos_] == '\n') Error("Unterminated string");
                if (text_[pos_] == '\'') {
                    // A doubled quote stands for one quote inside the string; a single one ends
                    // this part.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        t.Text += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                t.Text += text_[pos_++];
            }
        }
        return t;
    }
    if (c == '{') {
        ++pos_;
        t.Kind = TToken::tkBinary;
        AnsiString hex;
        // Spaces and line breaks may stand between the digits, and the breaks are counted to keep
        // later line numbers right.
        while (pos_ < text_.size() && text_[pos_] != '}') {
            char h = text_[pos_++];
            if (h == '\n') ++line_;
            if (h == ' ' || h == '\r' || h == '\n') continue;
            if (!std::isxdigit(static_cast<unsigned char>(h))) Error("Invalid binary value");
            hex += h;
        }
        if (pos_ >= text_.size()) Error("Unterminated binary value");
        ++pos_;
        if (hex.size() % 2) Error("Invalid binary value");
        // Two digits make a byte: 0AFF becomes the bytes 10 and 255. The check above makes sure
        // that no digit is left over.
        for (size_t i = 0; i < hex.size(); i += 2)
            t.Text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        return t;
    }
    // What fits no other kind becomes a symbol of one character, and the caller decides whether it
    // is allowed there.
    t.Kind = TToken::tkSymbol;
    t.Text = AnsiString(1, c);
    ++pos_;
    return t;
}

// Looks one token ahead. Further calls give the same token until Next takes it.
TReader::TToken TReader::Peek() {
    if (!peeked_) {
        peek_ = Next();
        peeked_ = true;
    }
    return peek_;
}

Int64 TReader::ReadInteger() {
    TToken t = Next();
    Int64 v;
    if (t.Kind != TToken::tkNumber || !TryStrToInt64(t.Text, v)) Error("Integer expected");
    return v;
}

void TReader::ReadListBegin() {
    TToken t = Next();
    if (t.Kind != TToken::tkSymbol || t.Text != "(") Error("'(' expected");
}

void TReader::ReadListEnd() {
    TToken t = Next();
    if (t.Kind != TToken::tkSymbol || t.Text != ")") Error("')' expected");
}

// The end of the text also counts as the end of the list, so a loop that reads until EndOfList
// stops on cut-off text, and ReadListEnd then reports the missing ")".
bool TReader::EndOfList() {
    TToken t = Peek();
    return t.Kind == TToken::tkEnd || (t.Kind == TToken::tkSymbol && t.Text == ")");
}

double TReader::ReadFloat() {
    TToken t = Next();
    if (t.Kind != TToken::tkNumber) Error("Number expected");
    Extended x;
    if (!TextFloat(t.Text, x)) Error("Number expected");
    return double(x);
}

AnsiString TReader::ReadString() {
    TToken t = Next();
    if (t.Kind != TToken::tkString) Error("String expected");
    return t.Text;
}

bool TReader::ReadBoolean() {
    AnsiString s = Fold(ReadIdent());
    if (s == "TRUE") return true;
    if (s == "FALSE") return false;
    Error("Boolean expected");
}

AnsiString TReader::ReadIdent() {
    TToken t = Next();
    if (t.Kind != TToken::tkIdent) Error("Identifier expected");
    return t.Text;
}

// The counterpart of TWriter::DefineProperty. ReadProperty puts the wanted name in defName_ and
// calls DefineProperties; the first definition that matches reads the value and sets defFound_,
// and the others do nothing.
void TReader::DefineProperty(const AnsiString& Name, TReaderProc ReadData, TWriterProc, bool) {
    if (defFound_ || Fold(Name) != Fold(defName_) || !ReadData) return;
    defFound_ = true;
    ReadData(*this);
}

void TReader::DefineBinaryProperty(const AnsiString& Name, TStreamProc ReadData, TStreamProc,
                                   bool) {
    if (defFound_ || Fold(Name) != Fold(defName_) || !ReadData) return;
    defFound_ = true;
    TToken t = Next();
    if (t.Kind != TToken::tkBinary) Error("Binary value expected");
    TMemoryStream m;
    if (!t.Text.empty()) m.WriteBuffer(t.Text.data(), Integer(t.Text.size()));
    // Writing left the position at the end, so it is moved back for ReadData to see the bytes.
    m.SetPosition(0);
    ReadData(m);
}

// Turns a value into the text that SetPropText takes, undoing the quotes, brackets and '.' that
// WriteProperties put in.
AnsiString TReader::ReadValueText() {
    TToken t = Next();
    switch (t.Kind) {
        case TToken::tkIdent:
        case TToken::tkString:
            return t.Text;
        case TToken::tkNumber: {
            // Floats come with '.'; the property text follows the format settings.
            size_t dot = t.Text.find('.');
            if (dot != AnsiString::npos) {
                AnsiString s = t.Text;
                // With ',' as DecimalSeparator, 1.5 becomes 1,5.
                s[dot] = DecimalSeparator;
                return s;
            }
            return t.Text;
        }
        case TToken::tkSymbol:
            // [a, b] comes back as "a,b", and [] as an empty text. Commas are skipped rather than
            // required, so [a b] gives the same result.
            if (t.Text == "[") {
                AnsiString out;
                for (int n = 0;; ++n) {
                    TToken e = Next();
                    if (e.Kind == TToken::tkSymbol && e.Text == "]") break;
                    if (e.Kind == TToken::tkSymbol && e.Text == ",") continue;
                    if (e.Kind != TToken::tkIdent) Error("Set element expected");
                    if (n > 64) Error("Set too large");
                    if (!out.empty()) out += ",";
                    out += e.Text;
                }
                return out;
            }
            break;
        default:
            break;
    }
    Error("Value expected");
}

const TMethodEntry* TReader::FindMethod(TComponent* Root, const AnsiString& MethodName) {
    const TMethodEntry* result = Root ? Root->MethodAddress(MethodName) : nullptr;
    bool error = result == nullptr;
    // The handler is asked even when the root knows the method. Whatever it reports, a null result
    // ends in the error below.
    if (OnFindMethod) OnFindMethod(*this, MethodName, result, error);
    if (error || !result)
        Error(AnsiString(SInvalidPropertyValue) + " (method " + MethodName + " not found)");
    return result;
}

void TReader::ReadCollection(TCollection* Value) {
    TToken t = Next();
    if (t.Kind != TToken::tkSymbol || t.Text != "<") Error("'<' expected");
    if (!Value) Error("Collection expected");
    // References inside the items are tied to the component being read, which ReadObject keeps in
    // current_.
    ReadCollectionItems(Value, current_ ? current_ : root_);
}

void TReader::ReadCollectionItems(TCollection* Value, TComponent* Component) {
    // depth_ is shared with ReadObject, so components and collections nested in one another count
    // towards the same limit.
    if (depth_ > kMaxDepth) Error("Objects nested too deep");
    ++depth_;
    TScopeExit done([this] { --depth_; });
    Value->BeginUpdate();
    // Pairs with BeginUpdate on every way out, so a syntax error cannot leave the collection
    // locked in an update.
    TScopeExit endUpdate([Value] { Value->EndUpdate(); });
    // The items of the text replace those already there, including ones set up by an ancestor.
    Value->Clear();
    for (;;) {
        TToken t = Next();
        if (t.Kind == TToken::tkSymbol && t.Text == ">") break;
        if (t.Kind != TToken::tkIdent || Fold(t.Text) != "ITEM") Error("'item' expected");
        TCollectionItem* item = nullptr;
        try {
            item = Value->Add();
        } catch (const Exception& e) {
            // Raised again as a read error so that the message names the line.
            Error(e.Message());
        }
        for (;;) {
            TToken p = Next();
            if (p.Kind != TToken::tkIdent) Error("Property name expected");
            // "end>" arrives as two tokens: "end" closes the item here, and the ">" then closes
            // the list in the outer loop.
            if (Fold(p.Text) == "END") break;
            ReadProperty(item, p.Text, Component);
        }
    }
}

// The caller has already taken the name, so the text continues at the "=". Instance is what the
// path starts from, and Component is the component whose fixup state later stands for an open
// reference.
void TReader::ReadProperty(TPersistent* Instance, const AnsiString& Path, TComponent* Component) {
    TToken eq = Next();
    if (eq.Kind != TToken::tkSymbol || eq.Text != "=") Error("'=' expected");
    // Through property objects ("Font.Name").
    TPersistent* target = Instance;
    AnsiString name = Path;
    for (int depth = 0;; ++depth) {
        size_t dot = name.find('.');
        if (dot == AnsiString::npos) break;
        if (depth > kMaxDepth) Error("Property path too deep");
        // For "Font.Name" the first turn moves target to the Font object and leaves "Name", which
        // has no dot and ends the loop.
        const TPropInfo* p = GetPropInfo(target, name.substr(0, dot));
        if (!p || p->Kind != tkClass) Error("Property " + Path + " does not exist");
        auto* obj = dynamic_cast<TPersistent*>(ObjectProp(target, *p));
        // A path may lead through property objects but not through another component, which the
        // writer names by reference instead.
        if (!obj || dynamic_cast<TComponent*>(obj)) Error("Property " + Path + " does not exist");
        target = obj;
        name = name.substr(dot + 1);
    }
    const TPropInfo* p = GetPropInfo(target, name);
    if (!p) {
        // A defined property (DefineProperties decides whether it takes the name).
        defName_ = name;
        defFound_ = false;
        target->DefineProperties(this);
        if (!defFound_) Error("Property " + Path + " does not exist");
        defFound_ = false;
        return;
    }
    if (p->Kind == tkMethod) {
        AnsiString method = ReadIdent();
        TBoundMethod m;
        // Events are bound to the root, the one place MethodText accepts them from. "nil" leaves m
        // empty, which clears the handler.
        if (Fold(method) != "NIL") m = TBoundMethod{FindMethod(root_, method), root_};
        try {
            SetMethodProp(target, *p, m);
        } catch (const Exception&) {
            Error(AnsiString(SInvalidPropertyValue) + " (" + Path + " = " + method + ")");
        }
        return;
    }
    if (p->Kind == tkClass) {
        // Peeked rather than taken: a "<" starts a collection, while a name must still be there
        // for ReadIdent.
        TToken v = Peek();
        if (v.Kind == TToken::tkSymbol && v.Text == "<") {
            Next();
            auto* col = dynamic_cast<TCollection*>(ObjectProp(target, *p));
            if (!col) Error("Property " + Path + " is not a collection");
            ReadCollectionItems(col, Component);
            return;
        }
        // A reference by name, set when the whole text is read.
        AnsiString ref = ReadIdent();
        if (!p->SetVariant) Error("Property " + Path + " is read-only");
        if (Fold(ref) == "NIL") {
            try {
                SetPropValue(target, *p, Variant::OfAny(nullptr));
            } catch (const Exception& e) {
                Error(AnsiString(e.Message()) + " (" + Path + ")");
            }
            return;
        }
        // The component named may come later in the text. The line is kept for the error message,
        // and both target and Instance are stored so that DropFixups finds the entry by either.
        fixups_.push_back(TFixup{target, Instance, Component, p, ref, v.Line});
        return;
    }
    AnsiString text = ReadValueText();
    try {
        SetPropText(target, *p, text);
    } catch (const EReadError&) {
        // A read error already names its line and goes on unchanged; other exceptions get the line
        // and the property path added.
        throw;
    } catch (const Exception& e) {
        Error(AnsiString(e.Message()) + " (" + Path + ")");
    }
}

void TReader::SetName(TComponent* Component, AnsiString Name) {
    // The handler runs before the name is set, and SetName is skipped if the component already
    // bears the final name.
    if (OnSetName) OnSetName(*this, Component, Name);
    if (Component->Name() != Name) Component->SetName(Name);
}

namespace {
// Whether c is of the class named or of a descendant of it.
bool ClassIsNamed(TClass c, const AnsiString& Name) {
    for (; c; c = c->Parent)
        if (SameText(c->Name, Name)) return true;
    return false;
}
}  // namespace

// Reads one block from its header to its "end" and calls itself for nested blocks. The root is
// given by the caller, an inherited component is found by name in the root, and an "object" is
// created.
void TReader::ReadObject(TComponent* Instance, TComponent* Parent, bool IsRoot) {
    if (depth_ > kMaxDepth) Error("Components nested too deep");
    ++depth_;
    TScopeExit done([this] { --depth_; });
    TToken t = Next();
    AnsiString word = t.Kind == TToken::tkIdent ? Fold(t.Text) : AnsiString();
    if (word != "OBJECT" && word != "INHERITED") Error("'object' expected");
    const bool inherited = word == "INHERITED";
    AnsiString name;
    TToken n = Next();
    // The name may be absent, as in "object : TGrid".
    if (n.Kind == TToken::tkIdent) {
        name = n.Text;
        n = Next();
    }
    if (n.Kind != TToken::tkSymbol || n.Text != ":") Error("':' expected");
    AnsiString className = ReadIdent();
    if (IsRoot) {
        // The root may be of a class derived from the one named, so text saved for a base class
        // can be read into a descendant.
        if (!ClassIsNamed(Instance->ClassType(), className)) Error("Invalid class " + className);
        if (!name.empty() && Instance->Name() != name) SetName(Instance, name);
    } else if (inherited) {
        // The component the ancestor's text made, read over.
        Instance = name.empty() ? nullptr : root_->FindComponent(name);
        if (!Instance) Error("Ancestor for '" + name + "' not found");
        if (!ClassIsNamed(Instance->ClassType(), className)) Error("Invalid class " + className);
        Instance->SetParentComponent(Parent);
    } else {
        TPersistentClass cls = GetClass(className);
        if (!cls) Error("Class " + className + " not found");
        if (!ClassInheritsFrom(cls, TComponent::StaticClass())) Error("Invalid class " + className);
        Instance = CreateComponent(cls, root_);
        // Recorded before anything else can throw, because ReadRootComponent frees what is listed
        // here when the read fails.
        created_.push_back(Instance);
        if (!name.empty()) SetName(Instance, name);
        Instance->SetParentComponent(Parent);
    }
    // A new component is read once; the root and an inherited one may come up again.
    if ((!IsRoot && !inherited) ||
        std::find(loading_.begin(), loading_.end(), Instance) == loading_.end()) {
        // The list keeps the order in which components are first met, and Loaded is called in that
        // order later.
        loading_.push_back(Instance);
        Instance->Loading();
    }
    for (;;) {
        TToken p = Peek();
        if (p.Kind == TToken::tkEnd) Error("'end' expected");
        if (p.Kind != TToken::tkIdent) Error("Property name expected");
        AnsiString w = Fold(p.Text);
        if (w == "END") {
            Next();
            break;
        }
        // Nested blocks and properties may be mixed. The word is only peeked at, since ReadObject
        // reads it itself.
        if (w == "OBJECT" || w == "INHERITED") {
            ReadObject(nullptr, Instance, false);
            continue;
        }
        Next();
        // Set again for each property, since a nested block leaves current_ at one of its own
        // components.
        current_ = Instance;
        ReadProperty(Instance, p.Text, Instance);
    }
}

namespace {

// A reference still waiting for its module. The pointers are not owned, so RemoveFixups has to be
// called before Instance or Component is destroyed.
struct TGlobalFixup {
    TPersistent* Instance;
    TComponent* Component;
    const TPropInfo* Prop;
    AnsiString Module, Name;
};

struct TGlobalFixups {
    std::mutex Lock;
    std::vector<TGlobalFixup> List;
    std::vector<TFindGlobalComponent> Finders;
    // Mirrors List.size() so that the common case of nothing waiting can be seen without taking
    // Lock. It is updated under the lock after the list changes.
    std::atomic<int> Count{0};
};

TGlobalFixups& G() {
    static TGlobalFixups g;
    return g;
}

// Sets a reference; false when the component does not fit the property.
bool SetReference(TPersistent* Instance, const TPropInfo& Prop, TComponent* Value) {
    try {
        SetPropValue(Instance, Prop, Variant::OfAny(Value));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

// Grants the reader the component's fixup state.
struct TFixupState {
    static void Set(TComponent* c, bool On) { c->SetState(csFixups, On); }
};

void TReader::FixupReferences() {
    // Every name is resolved and checked before any is set, so that a bad one leaves no
    // reference to a component the failed read frees.
    std::vector<TGlobalFixup> open;
    std::vector<std::pair<const TFixup*, TComponent*>> found;
    for (const TFixup& f : fixups_) {
        TComponent* c = nullptr;
        size_t dot = f.Name.find('.');
        if (dot == AnsiString::npos) {
            // A plain name is looked for in the root itself, then among its components, and last
            // through the registered finders.
            c = SameText(f.Name, root_->Name()) ? root_ : root_->FindComponent(f.Name);
            if (!c) c = FindGlobalComponent(f.Name);
        } else {
            // Split at the first dot: "Data.Table1" gives the module Data and the name Table1.
            AnsiString module = f.Name.substr(0, dot), rest = f.Name.substr(dot + 1);
            TComponent* m = SameText(module, root_->Name()) ? root_ : root_->FindComponent(module);
            if (!m) m = FindGlobalComponent(module);
            if (!m) {
                // Another module that is not there yet.
                open.push_back(TGlobalFixup{f.Instance, f.Component, f.Prop, module, rest});
                continue;
            }
            c = m->FindComponent(rest);
        }
        // The module is there by now, so a missing component is an error and does not wait.
        if (!c) ErrorAt(f.Line, "Component " + f.Name + " not found");
        if (f.Prop->PropClass && !c->InheritsFrom(f.Prop->PropClass))
            ErrorAt(f.Line,
                    AnsiString(SInvalidPropertyValue) + " (" + f.Prop->Name + " = " + f.Name + ")");
        found.emplace_back(&f, c);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        const TFixup& f = *found[i].first;
        if (SetReference(f.Instance, *f.Prop, found[i].second)) continue;
        // A property can still refuse a component that passed the class check. The references set
        // before it are cleared to null, since the failed read is about to free the components it
        // created.
        for (size_t j = 0; j < i; ++j)
            SetReference(found[j].first->Instance, *found[j].first->Prop, nullptr);
        ErrorAt(f.Line,
                AnsiString(SInvalidPropertyValue) + " (" + f.Prop->Name + " = " + f.Name + ")");
    }
    fixups_.clear();
    if (open.empty()) return;
    std::lock_guard<std::mutex> g(G().Lock);
    for (TGlobalFixup& f : open) {
        // csFixups marks a component that still waits for references; GlobalFixupReferences takes
        // it off when none are left.
        TFixupState::Set(f.Component, true);
        G().List.push_back(std::move(f));
    }
    G().Count = int(G().List.size());
}

namespace {
// The readers at work on this thread, newest last.
std::vector<TReader*>& ActiveReaders() {
    // One list for each thread, so it needs no lock. It is a vector because one read can start
    // inside another.
    static thread_local std::vector<TReader*> readers;
    return readers;
}
}  // namespace

void TReader::DropFixups(TPersistent* Instance) {
    std::erase_if(fixups_, [Instance](const TFixup& f) {
        // Holder is the object the property path started from. If that one goes, the property
        // object reached through it must not be written to later.
        return f.Instance == Instance || f.Holder == Instance;
    });
}

// Parses, resolves the references, then calls Loaded, in that order, so that Loaded sees the
// references within the text already set. If parsing or resolving fails, the components created
// are freed and the exception goes on to the caller.
TComponent* TReader::ReadRootComponent(TComponent* Root) {
    ActiveReaders().push_back(this);
    TScopeExit inactive([this] { std::erase(ActiveReaders(), this); });
    root_ = Root;
    fixups_.clear();
    created_.clear();
    loading_.clear();
    depth_ = 0;
    current_ = nullptr;
    try {
        ReadObject(Root, nullptr, true);
        // Text after the root's "end" is an error.
        if (Next().Kind != TToken::tkEnd) Error("End of text expected");
        FixupReferences();
    } catch (...) {
        fixups_.clear();
        // Newest first: a nested component is created after its parent and so is deleted before
        // it. Each is taken out of loading_ first, so the loop below does not touch a deleted one.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            loading_.erase(std::remove(loading_.begin(), loading_.end(), *it), loading_.end());
            delete *it;
        }
        created_.clear();
        // What remains existed before the read, such as the root and inherited components. Their
        // Loading was called, so Loaded must follow here too.
        for (TComponent* c : loading_) c->Loaded();
        loading_.clear();
        throw;
    }
    std::vector<TComponent*> loaded;
    // Moved to a local list, so that a Loaded handler that uses this reader again cannot disturb
    // the loop.
    loaded.swap(loading_);
    created_.clear();
    for (TComponent* c : loaded) c->Loaded();
    // The components just read may be the ones that earlier reads are waiting for.
    GlobalFixupReferences();
    return Root;
}

// ---- references across modules ----

void RegisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
    std::lock_guard<std::mutex> g(G().Lock);
    if (std::find(G().Finders.begin(), G().Finders.end(), Proc) == G().Finders.end())
        G().Finders.push_back(Proc);
}

void UnregisterFindGlobalComponentProc(TFindGlobalComponent Proc) {
    std::lock_guard<std::mutex> g(G().Lock);
    G().Finders.erase(std::remove(G().Finders.begin(), G().Finders.end(), Proc), G().Finders.end());
}

TComponent* FindGlobalComponent(const AnsiString& Name) {
    std::vector<TFindGlobalComponent> finders;
    {
        std::lock_guard<std::mutex> g(G().Lock);
        // A copy is taken because the finders run without the lock. The mutex is not recursive, so
        // a finder that registers another would otherwise block itself.
        finders = G().Finders;
    }
    // Finders are asked in the order of registration, and the first component found wins.
    for (TFindGlobalComponent f : finders)
        if (TComponent* c = f(Name)) return c;
    return nullptr;
}

void GlobalFixupReferences() {
    if (G().Count == 0) return;
    std::vector<TGlobalFixup> list;
    {
        std::lock_guard<std::mutex> g(G().Lock);
        // The list is taken out as a whole and worked on without the lock, since
        // FindGlobalComponent takes the same lock.
        list.swap(G().List);
    }
    std::vector<TGlobalFixup> open;
    for (TGlobalFixup& f : list) {
        TComponent* m = FindGlobalComponent(f.Module);
        TComponent* c = m ? m->FindComponent(f.Name) : nullptr;
        if (!c) {
            // Moving copies the plain pointers, so f.Component can still be read from list in the
            // last loop.
            open.push_back(std::move(f));
            continue;
        }
        // A component that does not fit the property leaves it unset.
        SetReference(f.Instance, *f.Prop, c);
    }
    std::lock_guard<std::mutex> g(G().Lock);
    // Added to the list rather than replacing it, since other threads may have queued references
    // in the meantime.
    for (TGlobalFixup& f : open) G().List.push_back(std::move(f));
    // The components with nothing open leave csFixups.
    for (const TGlobalFixup& f : list) {
        if (!f.Component) continue;
        bool still = false;
        // A component may wait for several references: with two open and one resolved, it keeps
        // csFixups.
        for (const TGlobalFixup& o : G().List) still = still || o.Component == f.Component;
        if (!still) TFixupState::Set(f.Component, false);
    }
    G().Count = int(G().List.size());
}

// Forgets the references waiting to be set on Instance, first in the reads running on this thread
// and then in the shared list.
void RemoveFixups(TPersistent* Instance) {
    if (!Instance) return;
    for (TReader* r : ActiveReaders()) r->DropFixups(Instance);
    if (G().Count == 0) return;
    std::lock_guard<std::mutex> g(G().Lock);
    auto& l = G().List;
    l.erase(std::remove_if(l.begin(), l.end(),
                           [Instance](const TGlobalFixup& f) {
                               // Matching Component too catches references waiting on property
                               // objects or collection items of a component that goes away.
                               return f.Instance == Instance || f.Component == Instance;
                           }),
            l.end());
    G().Count = int(l.size());
}

int GlobalFixupCount() {
    return G().Count;
}

// With an Ancestor the text holds the differences from it, with null the full object measured
// against the defaults.
AnsiString ComponentToText(TComponent* Root, TComponent* Ancestor) {
    TMemoryStream m;
    TWriter w(m);
    w.WriteDescendent(Root, Ancestor);
    return AnsiString(static_cast<const char*>(m.Memory()), size_t(m.Size()));
}

// Root must already exist and is filled in place. An empty Text leaves the stream empty, and the
// reader then fails because it expects "object".
void TextToComponent(const AnsiString& Text, TComponent* Root) {
    TMemoryStream m;
    if (!Text.empty()) m.WriteBuffer(Text.data(), Integer(Text.size()));
    m.SetPosition(0);
    TReader r(m);
    r.ReadRootComponent(Root);
}
