// The grid customizer's entry points, the static-data storage and the shared hidden tool
// button.
#include "grid/GridCustomizer.h"

#include <memory>

#include "core/WinUtils.h"
#include "core/zvStm.h"
#include "core/zvSysFile.h"
#include "grid/GridToolButton.h"
#include "platform/com/Storage.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/CodePage.h"
#include "relation/Statics.h"

namespace {

AnsiString StoragePath(const AnsiString& FileName) {
    const bool hasFolder =
        FileName.find('/') != AnsiString::npos || FileName.find('\\') != AnsiString::npos;
    return hasFolder ? FileName : AppPath + FileName;
}

// The sub-stream name of a set: the file-name part of its FileName, else its Name.
AnsiString StreamName(TStaticSet* Set) {
    if (!Set->FileName().empty()) return ExtractFileName(Set->FileName());
    return Set->Name();
}

}  // namespace

bool CustomizeGridEx(TCustomCoolGrid*, Integer, ISysGridCustom*, const std::vector<TWinControl*>&) {
    throw ENotImplemented("CustomizeGridEx");
}

bool CustomizeGrid(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom) {
    return CustomizeGridEx(Grid, Page, SysCustom, {});
}

void SaveStaticData(TLinkedData* LinkedData, const AnsiString& FileName) {
    if (!LinkedData || FileName.empty()) return;
    TStorage storage(WideOf(StoragePath(FileName)));
    for (Integer i = 0; i < LinkedData->Count(); ++i) {
        auto* set = dynamic_cast<TStaticSet*>(LinkedData->GetDataSet(i));
        if (!set) continue;
        const AnsiString name = StreamName(set);
        if (name.empty()) continue;
        std::unique_ptr<TAxStream> stream(storage.CheckStream(name));
        set->SaveToStream(stream.get(), true);
    }
}

void LoadStaticData(TLinkedData* LinkedData, const AnsiString& FileName) {
    if (!LinkedData || FileName.empty()) return;
    const AnsiString path = StoragePath(FileName);
    if (!FileExists(path)) return;
    ComPtr<IStorage> root;
    OleCheck(StgOpenStorage(WideOf(path), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                            root.Put()));
    for (Integer i = 0; i < LinkedData->Count(); ++i) {
        auto* set = dynamic_cast<TStaticSet*>(LinkedData->GetDataSet(i));
        if (!set) continue;
        const AnsiString name = StreamName(set);
        if (name.empty()) continue;
        ComPtr<IStream> raw;
        const HRESULT hr =
            root->OpenStream(WideOf(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, raw.Put());
        if (hr == STG_E_FILENOTFOUND) continue;
        OleCheck(hr);
        TAxStream stream(raw, name);
        set->LoadFromStream(&stream, true);
    }
}

void Customs_Init() {
    if (GlobalGridToolButton) return;
    GlobalGridToolButton = new TGridToolButton(nullptr);
    GlobalGridToolButton->SetVisible(false);
}

void Customs_Done() {
    delete GlobalGridToolButton;  // its destructor clears the variable
    GlobalGridToolButton = nullptr;
}
