// libFuzzer target: arbitrary bytes as the registry values a form's settings are read from
// (the window placement, the list-view and splitter records, stored property texts), restored
// into a form with a list view, a splitter, an edit and a memo. The first two bytes give the
// lengths of the "Location" and "TListView" values; the rest is cut in half for the
// "TSplitter" value and the stored property texts.
#include <cstdlib>
#include <string>

#include "controls/BrxCtrls.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/ExtCtrls.h"

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    char folder[] = "/tmp/zv-fuzz-formsettings-XXXXXX";
    if (mkdtemp(folder)) SetRegStoreFolder(folder);
    InitForms();
    BrxCtrls_Init();
}

void Put(TRegistry& Reg, const char* Name, const std::string& Bytes) {
    Reg.WriteBinaryData(Name, Bytes.data(), Integer(Bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 2) return 0;
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t pos = 2;
    auto take = [&](size_t n) {
        std::string s = in.substr(pos, n);
        pos += s.size();
        return s;
    };
    const std::string location = take(uint8_t(in[0]));
    const std::string listView = take(uint8_t(in[1]));
    const std::string rest = in.substr(pos);
    const std::string splitter = rest.substr(0, rest.size() / 2);
    const std::string text = rest.substr(rest.size() / 2);
    {
        TRegistry reg;
        if (!reg.OpenKey("\\SoftWare\\Fuzz\\fmFuzz", true)) return 0;
        Put(reg, "Location", location);
        Put(reg, "TListView", listView);
        Put(reg, "TSplitter", splitter);
        if (reg.OpenKey("StoredProps", true)) {
            reg.WriteString("Edit1.Text", text);
            reg.WriteString("Panel1.Width", text);
            reg.WriteString("Memo1.Lines.Text", text);
            reg.WriteString("Edit1.Font.Style", text);
        }
    }
    auto* form = new TForm(Application);
    form->SetName("fmFuzz");
    form->SetBounds(0, 0, 400, 300);
    auto* panel = new TPanel(form);
    panel->SetName("Panel1");
    panel->SetParent(form);
    panel->SetAlign(alLeft);
    auto* split = new TSplitter(form);
    split->SetName("Splitter1");
    split->SetParent(form);
    split->SetAlign(alLeft);
    auto* view = new TListView(form);
    view->SetName("LV");
    view->SetParent(form);
    view->SetViewStyle(vsReport);
    for (int i = 0; i < 3; ++i) view->Columns()->Add();
    auto* edit = new TEdit(form);
    edit->SetName("Edit1");
    edit->SetParent(form);
    auto* memo = new TMemo(form);
    memo->SetName("Memo1");
    memo->SetParent(form);
    auto* saver = new TFormSaver(form);
    saver->SetRegPath("Fuzz");
    saver->StoredProps()->Add("Edit1.Text");
    saver->StoredProps()->Add("Panel1.Width");
    saver->StoredProps()->Add("Memo1.Lines");
    saver->StoredProps()->Add("Edit1.Font");
    form->DoCreate();
    form->Show();
    saver->SetEnabled(false);
    delete form;
    return 0;
}

// Fontconfig keeps its configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
