/*
 * Moves dataset rows and plain text between datasets and the system clipboard. SaveClipData packs
 * the rows with PackData and also writes them as tabbed text, both while one TClipOpen holds the
 * clipboard. LoadClipData tries the packet first and turns to LoadClipText when there is none;
 * that one rebuilds the dataset's fields from the first line. The SaveClipFormat functions need
 * the clipboard already open, while the functions that load or save rows and text open it
 * themselves or through another.
 */
#include "data/ClipData.h"

#include <cstring>
#include <memory>

#include "core/zvSysText.h"
#include "data/IMDTools.h"
#include "platform/classes/Streams.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Fields.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// 0 until registered; ClipDataFormat registers on first use, so ClipData_Init need not have run.
UINT gStaticData = 0;

// Opens the clipboard for the scope and closes it at the end, also on failure.
class TClipOpen {
public:
    TClipOpen() {
        // After a throw here the destructor does not run, so a clipboard that was never opened is
        // not closed.
        if (!OpenClipboard(nullptr)) throw Exception("Cannot open clipboard");
    }
    ~TClipOpen() { CloseClipboard(); }
    TClipOpen(const TClipOpen&) = delete;
    TClipOpen& operator=(const TClipOpen&) = delete;
};

// Both sizes take in the terminator: "ab" puts 3 bytes as CF_TEXT and 6 as CF_UNICODETEXT.
void PutText(const AnsiString& text) {
    SaveClipFormat(text.c_str(), Integer(text.size() + 1), CF_TEXT);
    WideString w = WideOf(text);
    SaveClipFormat(w.c_str(), Integer(w.size() * 2 + 2), CF_UNICODETEXT);
}

}  // namespace

void ClipData_Init() {
    gStaticData = RegisterClipboardFormat("Static_Data");
}

UINT ClipDataFormat() {
    if (!gStaticData) ClipData_Init();
    return gStaticData;
}

bool ClipDataAvailable() {
    return IsClipboardFormatAvailable(ClipDataFormat()) != 0;
}

bool ClipTextAvaible() {
    return IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
}

AnsiString GetClipboardText() {
    // Held open elsewhere, the clipboard shows no text (editors paste nothing).
    if (!OpenClipboard(nullptr)) return "";
    TScopeExit close([] { CloseClipboard(); });
    if (HGLOBAL h = GetClipboardData(CF_UNICODETEXT)) {
        const size_t n = GlobalSize(h) / 2;
        if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
            TScopeExit unlock([&] { GlobalUnlock(h); });
            size_t len = 0;
            bool wide = false;
            // n bounds the scan because the block may lack a terminator. Text with no character
            // above 255 is left to the CF_TEXT branch below, which gives its bytes unconverted.
            for (; len < n && p[len]; ++len) wide = wide || p[len] > 255;
            if (wide) return AnsiOf(std::u16string_view(p, len));
        }
    }
    HGLOBAL h = GetClipboardData(CF_TEXT);
    if (!h) return "";
    const size_t n = GlobalSize(h);
    const auto* p = static_cast<const char*>(GlobalLock(h));
    if (!p) return "";
    TScopeExit unlock([&] { GlobalUnlock(h); });
    return AnsiString(p, strnlen(p, n));
}

void SaveClipFormat(const void* Buffer, Integer Bytes, UINT Format) {
    if (!Buffer || Bytes <= 0) return;
    // SetClipboardData wants movable memory. Once it succeeds the system owns the block, so h is
    // freed here just on failure.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size_t(Bytes));
    if (!h) throw Exception("Out of memory");
    void* p = GlobalLock(h);
    std::memcpy(p, Buffer, size_t(Bytes));
    GlobalUnlock(h);
    if (!SetClipboardData(Format, h)) {
        GlobalFree(h);
        throw Exception("Cannot set clipboard data");
    }
}

void SaveClipFormat(TStream* Stream, UINT Format) {
    if (!Stream) return;
    const Int64 size = Stream->Size();
    if (size <= 0) return;
    AnsiString bytes(size_t(size), '\0');
    // A stream just written stands at its end; reading starts from 0 to take all of it.
    Stream->SetPosition(0);
    Stream->ReadBuffer(bytes.data(), Integer(size));
    SaveClipFormat(bytes.data(), Integer(size), Format);
}

void SaveClipData(TDataSet* DataSet) {
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty()) return;
    TClipOpen open;
    TMemoryStream packet;
    PackData(DataSet, &packet);
    SaveClipFormat(&packet, ClipDataFormat());
    AnsiString text;
    DataSet->DisableControls();
    TScopeExit enable([&] { DataSet->EnableControls(); });
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        AnsiString line;
        for (Integer i = 0; i < DataSet->Fields()->Count(); ++i) {
            TField* f = DataSet->Fields()->Fields(i);
            // Hidden fields are left out of the text, while the packet does not look at Visible.
            if (f->Visible()) CSVAdd(line, f->DisplayText(), '\t');
        }
        text += line + "\r\n";
    }
    PutText(text);
}

void LoadClipData(TDataSet* DataSet) {
    bool packet = false;
    {
        // The scope closes the clipboard before LoadClipText, whose GetClipboardText opens it
        // again.
        TClipOpen open;
        if (HGLOBAL h = GetClipboardData(ClipDataFormat())) {
            packet = true;
            const void* p = GlobalLock(h);
            if (!p) return;  // a block that cannot be locked pastes nothing
            TScopeExit unlock([&] { GlobalUnlock(h); });
            // Reads the locked block without copying it, and s goes away before the unlock. The
            // block may be larger than the packet; reading stops where the packet's rows end.
            TSharedStream s(p, Integer(GlobalSize(h)), 0);
            UnpackData(&s, DataSet, true);
        }
    }
    if (!packet) LoadClipText(DataSet);
}

void LoadClipText(TDataSet* DataSet) {
    const AnsiString text = GetClipboardText();
    DataSet->Close();
    DataSet->FieldDefs()->Clear();
    DataSet->Fields()->Clear();
    // Without a CR LF nothing is pasted, and the dataset stays closed with no fields.
    if (text.find("\r\n") == AnsiString::npos) return;
    // Lines end at CR LF; the break after the last line makes no empty line.
    std::vector<AnsiString> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == AnsiString::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // Empty values count: a line of a, tab, tab, b gives three values, and an empty line gives
    // one.
    auto split = [](const AnsiString& line) {
        std::vector<AnsiString> v;
        size_t at = 0;
        for (;;) {
            size_t tab = line.find('\t', at);
            v.push_back(line.substr(at, tab == AnsiString::npos ? AnsiString::npos : tab - at));
            if (tab == AnsiString::npos) break;
            at = tab + 1;
        }
        return v;
    };
    const size_t columns = split(lines.front()).size();
    for (size_t i = 0; i < columns; ++i) {
        const AnsiString name = "Field_" + std::to_string(i);
        DataSet->FieldDefs()->Add(name, ftString, 4096, false);
        auto* f = new TStringField(DataSet);
        try {
            f->SetFieldName(name);
            f->SetName(DataSet->Name() + name);
            f->SetSize(4096);
            f->SetDataSet(DataSet);
        } catch (...) {
            delete f;
            throw;
        }
    }
    // A client dataset without a provider holds its rows itself.
    auto* cds = dynamic_cast<TClientDataSet*>(DataSet);
    if (cds && cds->ProviderName().empty())
        cds->CreateDataSet();
    else
        DataSet->Open();
    for (const AnsiString& line : lines) {
        std::vector<AnsiString> values = split(line);
        // A shorter line leaves its last fields unset.
        DataSet->Append();
        // A line takes at most as many values as the first line has columns.
        for (size_t i = 0; i < values.size() && i < columns; ++i)
            DataSet->Fields()->Fields(Integer(i))->SetAsString(values[i]);
        DataSet->Post();
    }
}

void SaveClipText(const AnsiString& Text) {
    // An empty text leaves the clipboard's content alone.
    if (Text.empty()) return;
    TClipOpen open;
    PutText(Text);
}

void ClearClipBoard() {
    TClipOpen open;
    EmptyClipboard();
}
