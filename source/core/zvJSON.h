// JSON text: a tolerant pull tokenizer (TJSONReader) and a buffered writer to a stream with
// an object/array state stack (TJSONWriter).
//
// The reader skips commas and blanks anywhere and takes unquoted names and values, so
// hand-written descriptions read as well as strict JSON; what it refuses (EJSONError, with
// the position) is a text that cannot be read back as it was meant: a closing bracket that
// does not match the open one or closes nothing, and a quoted string without its closing
// quote. A text may end inside an open object or array: Read then answers false with
// Depth() above 0 (and Skip false). Words are taken as numbers unless Lax is set. Text is UTF-8 (an
// optional byte-order mark is skipped) unless Ansi is set, in which case strings stay 8-bit
// 1251 text. The nesting depth is bounded by MaxDepth, so that callers that descend the
// token stream recursively cannot be driven into a stack overflow.
//
// The writer writes UTF-8 without a byte-order mark (1251 bytes with Ansi), names followed
// by ": " and items separated by "," (with Indent: CR LF and two blanks per level). It owns
// its stream when asked to, or when it made the stream itself. Objects are plain and not
// shared between threads. The unit has no state at load.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/variant/Variant.h"

enum TJSonToken {
    jtNone = 0,       // nothing read yet
    jtUndefined = 1,  // not produced
    jtNull = 2,
    jtInteger = 3,
    jtFloat = 4,
    jtString = 5,
    jtBoolean = 6,
    jtPropName = 7,
    jtStartObject = 8,
    jtEndObject = 9,
    jtStartArray = 10,
    jtEndArray = 11,
};

enum TJSonState {
    jsNone = 0,      // the top level
    jsProperty = 1,  // a name was written, its value is due
    jsObject = 2,
    jsArray = 3,
};

// Raised when the text nests deeper than the reader's MaxDepth.
ZV_EXCEPTION(EJSONError, Exception)

class TJSONReader : public TObject {
public:
    ZV_CLASS(TJSONReader, TObject)
    static constexpr Integer DefaultMaxDepth = 512;

    explicit TJSONReader(const AnsiString& text);
    explicit TJSONReader(AnsiString&& text);

    // Reads the next token; false when only blanks and commas are left. Raises EJSONError
    // when an opening bracket would nest deeper than MaxDepth, when a closing bracket does
    // not match the open one or closes nothing, and when a quoted string is not closed.
    bool Read();
    // Strings and names: the text with its escapes decoded, 8-bit with Ansi, else a wide
    // string decoded from UTF-8 (varOleStr). Other tokens: the stored value (Null, Boolean,
    // Integer, Double; Unassigned before the first value). Raises EConvertError for a \u
    // escape without four hexadecimal digits.
    Variant GetValue() const;
    Variant Value() const { return GetValue(); }
    // Reads through the end of the current object or array (until the depth falls below the
    // depth at the call); false when the text ended first.
    bool Skip();
    // The index of the first word the text continues with at the position (exact prefix),
    // which is then consumed; -1 when none.
    Integer ParseStarts(std::initializer_list<std::string_view> words);
    // The steps of Read: a quoted string at the position (its quote included), and the
    // number test of an unquoted word.
    void ParseString();
    void ConvNumber();

    TJSonToken Token() const { return token_; }
    Integer Depth() const { return depth_; }
    // The 1-based index of the next character.
    Integer Position() const { return Integer(pos_ + 1); }
    // The raw text of the last string or name token, without quotes and still escaped.
    AnsiString TokenText() const { return text_.substr(tokStart_, tokLen_); }
    bool HasEscape() const { return escape_; }
    const AnsiString& Text() const { return text_; }

    bool Ansi = false;  // strings stay 8-bit text
    bool Lax = false;   // unquoted words are not converted to numbers
    Integer MaxDepth = DefaultMaxDepth;

private:
    enum TValueKind : Byte { vkEmpty, vkNull, vkBoolean, vkInteger, vkFloat };

    // The steps of Read, hidden so that calls inside the library are direct.
#define ZV_JSON_HIDDEN __attribute__((visibility("hidden")))
    ZV_JSON_HIDDEN void SkipBom();
    ZV_JSON_HIDDEN void ScanQuoted();
    ZV_JSON_HIDDEN void ScanWord();
    ZV_JSON_HIDDEN void ScanNumber();
    ZV_JSON_HIDDEN void Open(TJSonToken token);
    ZV_JSON_HIDDEN void Close(TJSonToken token);
    ZV_JSON_HIDDEN Variant StringValue() const;
#undef ZV_JSON_HIDDEN

    // Recent names and their values, found by the names' bytes (see GetValue). What a
    // slot holds depends on nothing but the bytes and Ansi, so a copied or assigned
    // reader may start with an empty cache or keep its own.
    struct TNameSlot;
    static constexpr int kNameBits = 6, kNameSlots = 1 << kNameBits;
    struct TNameCache {
        std::unique_ptr<TNameSlot[]> Slots;
        TNameCache() noexcept;
        TNameCache(const TNameCache&) noexcept;
        TNameCache& operator=(const TNameCache&) noexcept { return *this; }
        TNameCache(TNameCache&&) noexcept;
        TNameCache& operator=(TNameCache&&) noexcept;
        ~TNameCache();
    };

    AnsiString text_;
    size_t pos_ = 0;  // 0-based index of the next character
    size_t tokStart_ = 0, tokLen_ = 0;
    // The stored value of the last null, boolean or number token, kept unboxed.
    TValueKind valueKind_ = vkEmpty;
    bool boolValue_ = false;
    Integer intValue_ = 0;
    double floatValue_ = 0;
    Integer depth_ = 0;
    // One bit per open level, the innermost last: set for an array, clear for an object.
    std::vector<uint64_t> kinds_;
    TJSonToken token_ = jtNone;
    bool escape_ = false;
    mutable TNameCache names_;
};

class TJSONWriter : public TObject {
public:
    ZV_CLASS(TJSONWriter, TObject)
    static constexpr Integer BufferSize = 32768;

    // A nil stream means a new memory stream owned by the writer.
    explicit TJSONWriter(TStream* stream = nullptr, bool ownsStream = false);
    ~TJSONWriter() override;
    TJSONWriter(const TJSONWriter&) = delete;
    TJSONWriter& operator=(const TJSONWriter&) = delete;

    // Flushes to and releases (when owned) the previous stream, takes the new one (nil: a
    // new owned memory stream) and starts again at the top level with nothing written.
    void Init(TStream* stream, bool ownsStream);
    void Flush();
    // Counts that do not fit in the rest of the buffer flush it first; counts above the
    // buffer's size go straight to the stream.
    void WriteChars(const char* chars, Integer count);

    void WriteStartObject();
    void WriteStartArray();
    // Closes the current object or array; raises Exception("Invalid JSon writer state") at
    // the top level or right after a name.
    void WriteEnd();
    void WriteName(const Variant& name);
    // A name given as characters (a literal above all), as WriteName of that text.
    void WriteName(const char* name) { PutName(name, name ? std::strlen(name) : 0); }
    void WriteRawName(const AnsiString& text);
    void WriteValue(const Variant& value);
    // The text between two quote characters (none when quote is #0), after the separator.
    void WriteRawValue(const AnsiString& text, char quote);
    void Add(const AnsiString& name, const Variant& value) {
        AddNamed(name.data(), name.size(), value);
    }
    // A name given as characters, as Add of that text (a nil name is an empty one).
    void Add(const char* name, const Variant& value) {
        AddNamed(name, name ? std::strlen(name) : 0, value);
    }
    // The text unchanged, without separators.
    void WriteRaw(const AnsiString& text);
    // jsProperty right after a name, else the current level's state.
    TJSonState GetState() const;
    // "," when comma is set, then with Indent CR LF and two blanks per level.
    void WriteIndent(bool comma, Integer level);

    // The text of a value as WriteValue writes it (escaped, without quotes).
    static AnsiString ValToRaw(const Variant& value, bool ansi);

    TStream* Stream() const { return stream_; }
    bool Indent = false;  // each item on a new line, two blanks per level
    bool Ansi = false;    // text values are written as 8-bit text
    char NameQuote = '"';
    char ValueQuote = '"';

private:
    struct TLevel {
        TJSonState State;
        bool HasItem;
    };
    enum TMark { mkNone = 0, mkAfterName = 1, mkStart = 2 };

    void Put(const char* p, size_t n) {
        if (n <= size_t(BufferSize - used_)) {
            char* o = buffer_.get() + used_;
            if (n <= 16) {
                for (size_t i = 0; i < n; ++i) o[i] = p[i];  // short runs: no library call
            } else {
                std::memcpy(o, p, n);
            }
            used_ += Integer(n);
        } else {
            PutLong(p, n);
        }
    }
    __attribute__((visibility("hidden"))) void PutLong(const char* p, size_t n);
    void PutChar(char c) {
        if (used_ == BufferSize) Flush();
        buffer_[used_++] = c;
    }
    // Hidden, so that calls inside the library are direct and can be inlined.
    __attribute__((visibility("hidden"))) void Separator();
    __attribute__((visibility("hidden"))) void PutIndent(bool comma, Integer level);
    __attribute__((visibility("hidden"))) void BeginState(TJSonState state);
    __attribute__((visibility("hidden"))) void ReleaseStream();
    // The name (8-bit text) and the value of Add; the name of WriteName.
    void AddNamed(const char* name, size_t size, const Variant& value);
    void PutName(const char* name, size_t size);

    TStream* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    Integer used_ = 0;
    std::vector<TLevel> levels_;
    TMark mark_ = mkStart;
    bool ownsStream_ = false;

    friend struct TJSONWriterSink;
};

// The writer's number text of a finite non-zero double (FloatToStr with '.'), into out (at
// least 32 bytes); answers its length, or 0 when the value is left to FloatToText. Exposed
// for tests.
size_t JSONFloatText(double v, char* out);
