// libFuzzer target: arbitrary bytes as clipboard text pasted into single- and multi-line
// edit windows and into a masked edit, and as an edit mask with a value through the mask
// routines. The first byte says how many of the following bytes are the mask (the rest is
// the text).
#include <cstring>
#include <string>

#include "platform/gui/EditCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/MaskEdit.h"
#include "platform/os/Clipboard.h"

namespace {

void Paste(const std::string& text, DWORD style) {
    HWND w = CreateWindowEx(0, "EDIT", "", WS_POPUP | style, 0, 0, 120, 60, nullptr, nullptr,
                            nullptr, nullptr);
    if (!w) return;
    SendMessage(w, EM_LIMITTEXT, 4096, 0);
    SendMessage(w, WM_PASTE, 0, 0);
    SendMessage(w, EM_SETSEL, 3, 1);
    SendMessage(w, WM_PASTE, 0, 0);
    const LRESULT lines = SendMessage(w, EM_GETLINECOUNT, 0, 0);
    for (LRESULT i = 0; i <= lines; ++i) {
        LRESULT start = SendMessage(w, EM_LINEINDEX, WPARAM(i), 0);
        SendMessage(w, EM_LINELENGTH, WPARAM(start), 0);
        char buf[64] = {};
        WORD size = sizeof buf;
        std::memcpy(buf, &size, sizeof size);
        SendMessage(w, EM_GETLINE, WPARAM(i), LPARAM(reinterpret_cast<intptr_t>(buf)));
    }
    SendMessage(w, WM_KEYDOWN, VK_END, 0);
    SendMessage(w, WM_CHAR, 'x', 0);
    SendMessage(w, WM_UNDO, 0, 0);
    SendMessage(w, EM_POSFROMCHAR, WPARAM(text.size() / 2), 0);
    DestroyWindow(w);
}

// The masked edit's own paste, typed through the mask.
void MaskedPaste(const std::string& mask) {
    static bool forms = (InitForms(), true);
    (void)forms;
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 80);
    auto* edit = new TMaskEdit(form);
    edit->SetParent(form);
    edit->SetEditMask(mask);
    edit->SetSelStart(1);
    edit->PasteFromClipboard();
    edit->SetSelStart(0);
    edit->SetSelLength(3);
    edit->PasteFromClipboard();
    (void)edit->Text();
    delete form;
}

}  // namespace

// fontconfig's parser of its configuration files loses a block of a few hundred bytes once
// per process (inside libfontconfig); the leak checker passes over that library only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t maskLen = std::min<size_t>(data[0], size - 1);
    const std::string mask(reinterpret_cast<const char*>(data) + 1, maskLen);
    const std::string text(reinterpret_cast<const char*>(data) + 1 + maskLen, size - 1 - maskLen);
    FormatMaskText(mask, text);
    MaskDoFormatText(mask, text, '_');
    MaskGetMaskSize(mask);
    RegisterEditClass();
    ResetClipboard();
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        // No terminator: the reader must stop at the block's end.
        if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size())) {
            if (!text.empty()) std::memcpy(GlobalLock(mem), text.data(), text.size());
            GlobalUnlock(mem);
            SetClipboardData(CF_TEXT, mem);
        }
        CloseClipboard();
    }
    Paste(text, 0);
    Paste(text, ES_MULTILINE);
    Paste(text, ES_MULTILINE | ES_AUTOHSCROLL | ES_UPPERCASE);
    MaskedPaste(mask);
    ResetClipboard();
    return 0;
}
