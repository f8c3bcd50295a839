#include "platform/classes/Filer.h"

#include <cmath>
#include <map>
#include <mutex>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"

namespace {

struct TClassRegistry {
    std::mutex Lock;
    std::map<AnsiString, TPersistentClass> Classes;  // by folded name
};

TClassRegistry& R() {
    static TClassRegistry r;
    return r;
}

AnsiString Fold(const AnsiString& s) {
    AnsiString u = s;
    for (char& c : u) c = AnsiUpperChar(c);
    return u;
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// A string literal: printable bytes quoted, control characters as #nn.
AnsiString Quote(const AnsiString& s) {
    AnsiString out;
    bool open = false;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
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
    if (out.empty()) out = "''";
    return out;
}

// The nesting of objects and of property objects that a reader accepts.
constexpr int kMaxDepth = 64;

}  // namespace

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
    if (it != R().Classes.end() && it->second == AClass) R().Classes.erase(it);
}

TPersistentClass GetClass(const AnsiString& ClassName) {
    std::lock_guard<std::mutex> g(R().Lock);
    auto it = R().Classes.find(Fold(ClassName));
    return it == R().Classes.end() ? nullptr : it->second;
}

TPersistentClass FindClass(const AnsiString& ClassName) {
    TPersistentClass c = GetClass(ClassName);
    if (!c) throw EClassNotFound("Class " + ClassName + " not found");
    return c;
}

// ---- TWriter ----

void TWriter::Line(int Level, const AnsiString& Text) {
    AnsiString s(size_t(Level) * 2, ' ');
    s += Text;
    s += '\n';
    stream_.WriteBuffer(s.data(), Integer(s.size()));
}

void TWriter::WriteInteger(Int64 Value) { pending_ = IntToStr(Value); }

namespace {
// Floats of the text form use '.' whatever the format settings say.
AnsiString FloatText(double Value) {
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

void TWriter::WriteFloat(double Value) { pending_ = FloatText(Value); }

void TWriter::WriteString(const AnsiString& Value) { pending_ = Quote(Value); }
void TWriter::WriteBoolean(bool Value) { pending_ = Value ? "True" : "False"; }
void TWriter::WriteIdent(const AnsiString& Ident) { pending_ = Ident; }

void TWriter::DefineProperty(const AnsiString& Name, TReaderProc, TWriterProc WriteData,
                             bool HasData) {
    if (!HasData || !WriteData) return;
    pending_.clear();
    WriteData(*this);
    if (!pending_.empty()) Line(level_, Name + " = " + pending_);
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
        hex += digits[p[i] >> 4];
        hex += digits[p[i] & 15];
    }
    Line(level_, Name + " = " + hex + "}");
}

void TWriter::WriteProperties(TPersistent* Instance, const AnsiString& Prefix, int Level) {
    for (const TPropInfo* p : GetPropList(Instance)) {
        if (!p->GetText || !IsStoredProp(Instance, *p)) continue;
        if (AnsiString(p->Name) == "Name" && Prefix.empty()) continue;
        if (p->Kind == tkClass) {
            Variant v = GetPropValue(Instance, *p);
            auto* obj = v.VType() == varAny ? static_cast<TObject*>(v.Data().VAny) : nullptr;
            auto* sub = dynamic_cast<TPersistent*>(obj);
            if (!sub || dynamic_cast<TComponent*>(sub)) {
                // A reference to another component: its name.
                if (auto* c = dynamic_cast<TComponent*>(obj); c && !c->Name().empty())
                    Line(Level, Prefix + p->Name + " = " + c->Name());
                continue;
            }
            WriteProperties(sub, Prefix + p->Name + ".", Level);
            continue;
        }
        if (IsDefaultPropValue(Instance, *p)) continue;
        AnsiString text = GetPropText(Instance, *p);
        AnsiString value;
        switch (p->Kind) {
        case tkInteger:
        case tkInt64:
            value = text;
            break;
        case tkFloat:
            value = FloatText(GetPropValue(Instance, *p).AsDouble());
            break;
        case tkEnumeration:
            value = text;
            break;
        case tkSet:
            value = "[" + text + "]";
            break;
        default:
            value = Quote(text);
            break;
        }
        Line(Level, Prefix + p->Name + " = " + value);
    }
    if (Prefix.empty()) {
        level_ = Level;
        Instance->DefineProperties(this);
    }
}

void TWriter::WriteComponent(TComponent* Instance, int Level) {
    Line(Level, "object " + Instance->Name() + ": " + Instance->ClassName());
    WriteProperties(Instance, "", Level + 1);
    if (OnGetEvents)
        for (const auto& [event, method] : OnGetEvents(Instance))
            if (!method.empty()) Line(Level + 1, event + " = " + method);
    Instance->GetChildren([this, Level](TComponent* c) { WriteComponent(c, Level + 1); }, root_);
    Line(Level, "end");
}

void TWriter::WriteRootComponent(TComponent* Root) {
    root_ = Root;
    WriteComponent(Root, 0);
}

// ---- TReader ----

TReader::TReader(TStream& Stream) {
    Int64 size = Stream.Size() - Stream.Position();
    if (size < 0 || size > Int64(64) * 1024 * 1024) throw EReadError("Stream read error");
    text_.resize(size_t(size));
    if (size > 0) Stream.ReadBuffer(text_.data(), Integer(size));
}

void TReader::Error(const AnsiString& Msg) const {
    throw EReadError(Msg + " on line " + IntToStr(peeked_ ? peek_.Line : line_));
}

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
    t.Line = line_;
    if (pos_ >= text_.size()) return t;
    char c = text_[pos_];
    if (IsIdentStart(c)) {
        size_t b = pos_;
        while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || text_[pos_] == '.')) ++pos_;
        t.Kind = TToken::tkIdent;
        t.Text = text_.substr(b, pos_ - b);
        return t;
    }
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
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '#') {
                ++pos_;
                int v = 0, n = 0;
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
                if (pos_ >= text_.size() || text_[pos_] == '\n') Error("Unterminated string");
                if (text_[pos_] == '\'') {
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
        for (size_t i = 0; i < hex.size(); i += 2)
            t.Text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        return t;
    }
    t.Kind = TToken::tkSymbol;
    t.Text = AnsiString(1, c);
    ++pos_;
    return t;
}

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
    m.SetPosition(0);
    ReadData(m);
}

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
            s[dot] = DecimalSeparator;
            return s;
        }
        return t.Text;
    }
    case TToken::tkSymbol:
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

void TReader::ReadProperty(TComponent* Instance, const AnsiString& Path) {
    TToken eq = Next();
    if (eq.Kind != TToken::tkSymbol || eq.Text != "=") Error("'=' expected");
    // A defined property first (DefineProperties decides whether it takes the name).
    defName_ = Path;
    defFound_ = false;
    Instance->DefineProperties(this);
    if (defFound_) return;
    // Events by name.
    if (Path.size() > 2 && (Path[0] == 'O' || Path[0] == 'o') && (Path[1] == 'n' || Path[1] == 'N') &&
        Path.find('.') == AnsiString::npos && !GetPropInfo(Instance, Path)) {
        AnsiString method = ReadIdent();
        if (OnSetEvent) OnSetEvent(Instance, Path, method);
        return;
    }
    // Through property objects ("Font.Name").
    TPersistent* target = Instance;
    AnsiString name = Path;
    for (int depth = 0;; ++depth) {
        size_t dot = name.find('.');
        if (dot == AnsiString::npos) break;
        if (depth > kMaxDepth) Error("Property path too deep");
        const TPropInfo* p = GetPropInfo(target, name.substr(0, dot));
        if (!p || p->Kind != tkClass) Error("Property " + Path + " does not exist");
        Variant v = GetPropValue(target, *p);
        auto* obj = v.VType() == varAny ? dynamic_cast<TPersistent*>(static_cast<TObject*>(v.Data().VAny)) : nullptr;
        if (!obj) Error("Property " + Path + " does not exist");
        target = obj;
        name = name.substr(dot + 1);
    }
    const TPropInfo* p = GetPropInfo(target, name);
    if (!p) Error("Property " + Path + " does not exist");
    if (p->Kind == tkClass) {
        // A reference by name to a component of the root.
        AnsiString ref = ReadIdent();
        TComponent* c = root_ ? root_->FindComponent(ref) : nullptr;
        if (!c) Error("Component " + ref + " not found");
        SetPropValue(target, *p, Variant::OfAny(c));
        return;
    }
    AnsiString text = ReadValueText();
    try {
        SetPropText(target, *p, text);
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        Error(AnsiString(e.Message()) + " (" + Path + ")");
    }
}

void TReader::ReadObject(TComponent* Instance, TComponent* Parent, bool IsRoot,
                         std::vector<TComponent*>& Read) {
    static thread_local int depth = 0;
    if (depth > kMaxDepth) Error("Components nested too deep");
    ++depth;
    TScopeExit done([] { --depth; });
    TToken t = Next();
    if (t.Kind != TToken::tkIdent || Fold(t.Text) != "OBJECT") Error("'object' expected");
    AnsiString name;
    TToken n = Next();
    if (n.Kind == TToken::tkIdent) {
        name = n.Text;
        n = Next();
    }
    if (n.Kind != TToken::tkSymbol || n.Text != ":") Error("':' expected");
    AnsiString className = ReadIdent();
    if (IsRoot) {
        if (Fold(className) != Fold(Instance->ClassName())) Error("Invalid class " + className);
        if (!name.empty() && Instance->Name() != name) Instance->SetName(name);
    } else {
        TPersistentClass cls = GetClass(className);
        if (!cls) Error("Class " + className + " not found");
        if (!ClassInheritsFrom(cls, TComponent::StaticClass())) Error("Invalid class " + className);
        Instance = CreateComponent(cls, root_);
        Read.push_back(Instance);
        if (!name.empty()) Instance->SetName(name);
        Instance->SetParentComponent(Parent);
    }
    Instance->Loading();
    for (;;) {
        TToken p = Peek();
        if (p.Kind == TToken::tkEnd) Error("'end' expected");
        if (p.Kind != TToken::tkIdent) Error("Property name expected");
        AnsiString word = Fold(p.Text);
        if (word == "END") {
            Next();
            break;
        }
        if (word == "OBJECT") {
            ReadObject(nullptr, Instance, false, Read);
            continue;
        }
        Next();
        ReadProperty(Instance, p.Text);
    }
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
    root_ = Root;
    std::vector<TComponent*> read;
    try {
        ReadObject(Root, nullptr, true, read);
        if (Next().Kind != TToken::tkEnd) Error("End of text expected");
    } catch (...) {
        for (auto it = read.rbegin(); it != read.rend(); ++it) delete *it;
        Root->Loaded();
        throw;
    }
    Root->Loaded();
    for (TComponent* c : read) c->Loaded();
    return Root;
}

AnsiString ComponentToText(TComponent* Root, TGetEventsProc Events) {
    TMemoryStream m;
    TWriter w(m);
    w.OnGetEvents = std::move(Events);
    w.WriteRootComponent(Root);
    return AnsiString(static_cast<const char*>(m.Memory()), size_t(m.Size()));
}

void TextToComponent(const AnsiString& Text, TComponent* Root, TSetEventProc Events) {
    TMemoryStream m;
    if (!Text.empty()) m.WriteBuffer(Text.data(), Integer(Text.size()));
    m.SetPosition(0);
    TReader r(m);
    r.OnSetEvent = std::move(Events);
    r.ReadRootComponent(Root);
}
