/*
 * Asks the host for its product name, compares it with the known products and turns a product kind
 * into its display text. IsTarvel and IsODX both go through GetProjectName, so a project without
 * IResources matches neither.
 */
#include "modules/GlobalX.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

AnsiString GetProjectName(IUnknown* Project) {
    ComPtr<IResources> res = QueryTo<IResources>(Project);
    if (!res) return AnsiString();
    // A failed GetInfoText call raises here; only the missing interface gives the empty name.
    return AnsiOf(res->GetInfoText(0));
}

bool IsTarvel(IUnknown* Project) {
    return AnsiCompareText(GetProjectName(Project), "Тарвел"_a) == 0;
}

bool IsODX(IUnknown* Project) {
    return AnsiCompareText(GetProjectName(Project), "ОДХ"_a) == 0;
}

AnsiString ProjectNameOf(Integer Kind) {
    switch (Kind) {
        case 0:
            return "ОДХ"_a;
        case 1:
            return "Тарвел"_a;
        case 2:
            return "Тарвел+ОДХ"_a;
        default:
            return "Неизвестен"_a;
    }
}

void InitAxPageInfo(TAxPageInfo& Info) {
    Info.Itf1 = nullptr;
    Info.Itf2 = nullptr;
    Info.Value1 = Variant();
    Info.Value2 = Variant();
    Info.Id = -1;
}
