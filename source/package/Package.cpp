/*
 * Starts and stops the units of all layers in one fixed order. Initialize runs the platform tables
 * as they stand, checks the layer tables against kUnitOrder, then walks that list and runs each
 * unit some layer provides. Every unit passed is recorded in gRan, which Finalize walks backwards,
 * so a unit is shut down before those it may build on. The order of the layers themselves has no
 * effect on when a unit runs.
 */
#include "package/Package.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/ControlsUnits.h"
#include "core/CoreUnits.h"
#include "data/DataUnits.h"
#include "grid/GridUnits.h"
#include "modules/ModulesUnits.h"
#include "platform/gui/GuiUnits.h"
#include "platform/rtl/Units.h"
#include "relation/RelationUnits.h"
#include "script/ScriptUnits.h"
#include "views/ViewsUnits.h"

namespace {

// The unit order of the package at load.
const char* const kUnitOrder[] = {
    "GlobalX",
    "uBaseItf",
    "zvIntf",
    "zvConst",
    "zvName",
    "zvSys",
    "MD5",
    "zvGlobal",
    "zvUtils",
    "zvStm",
    "WinUtils",
    "zvErr",
    "zvCom",
    "zvLog",
    "uBaseComObj",
    "zvDBIntf",
    "zvDBUtils",
    "LocalConnection",
    "QueryMan",
    "uBaseUtils",
    "ax_Base",
    "AxAccessObj",
    "ax_BaseTemplate",
    "ax_BaseTemplateDB",
    "ax_ModalBase",
    "AxControl",
    "ax_ModalTemplate",
    "ax_ModalAggr",
    "Themes",
    "zvGraph",
    "ExtMenu",
    "zvHash",
    "zvDeltaSet",
    "cSqlParserAbstract",
    "uSqlParserConsts",
    "cParserEx",
    "cSqlParser",
    "uSqlGen",
    "zvListsX",
    "zvLists",
    "zvDateUtils",
    "Parsers",
    "SectorsX",
    "zvCmp",
    "Sectors",
    "zvVar",
    "Statics",
    "DBTools",
    "zvJSON",
    "ClsMasks",
    "Calctext",
    "FormatFields",
    "ax_ModalTemplateDB",
    "dmServReport",
    "dmSrvReportTemplate",
    "dmSrvReportTemplateDB",
    "uTypeLibPlug",
    "ExtPrint",
    "IMDTools",
    "ClipData",
    "fInputStr",
    "DirDialog",
    "uFindTxt",
    "fTxtEntr",
    "DesignX",
    "BtnEdit",
    "fCalc",
    "BrxCtrls",
    "Elements",
    "Blocks",
    "fCalend",
    "ToolTipManager",
    "fCustomFilter",
    "Maps",
    "RussDlg",
    "CoolGrid",
    "DBList",
    "Design",
    "fListDlg",
    "Indicators",
    "Uparamsproperty",
    "ParamsObjectInspector",
    "Resources",
    "BrxDates",
    "SplitPanel",
    "WinShell",
    "Wrapers",
    "SQLObj",
    "WinCtrls",
    "Wrappers",
    "QueryX",
    "OleClnt",
    "ImplQMan",
    "fGCustom",
    "Customs",
    "CRC32",
    "ProjectX",
    "PrjCtrls",
    "PrjClnts",
    "ToolBtn",
    "zvCustColumn",
    "Columns",
    "REZA",
    "ZARCommon",
    "ZARInstr",
    "ZARStack",
    "ZarProf",
    "ZARConst",
    "ZARProcs",
    "ZARTools",
    "QuickCPU",
    "ZARRuss",
    "MidasQMan",
    "HtmlHelp",
    "HHComp",
};

// Every layer's unit table, lowest layer first.
std::vector<TUnitTable> LayerTables() {
    return {
        CoreUnits(),     DataUnits(), RelationUnits(), ScriptUnits(),
        ControlsUnits(), GridUnits(), ViewsUnits(),    ModulesUnits(),
    };
}

// Set before the first unit runs and cleared after the last one is finalized, so a call to
// Initialize from inside a unit's own Init or Done returns at once.
bool gInitialized = false;
// Holds pointers into the unit tables beyond the end of Initialize, so the arrays behind Units
// must live until Finalize has run.
std::vector<const TUnitInfo*> gRan;

// Names are compared by exact case. If two layers list the same name, the first table wins and the
// other entry is not run.
const TUnitInfo* FindUnit(const std::vector<TUnitTable>& tables, const char* name) {
    for (const TUnitTable& t : tables)
        for (size_t i = 0; i < t.Count; ++i)
            if (std::strcmp(t.Units[i].Name, name) == 0) return &t.Units[i];
    return nullptr;
}

// A unit that a layer lists but the order does not know would never run: that is a build
// fault, reported at once.
void CheckTables(const std::vector<TUnitTable>& tables) {
    // The comparison is exact here too: a layer listing "ZARProf" would abort the program, because
    // the order spells it "ZarProf". Platform units are not checked, as they do not run by this
    // order.
    for (const TUnitTable& t : tables)
        for (size_t i = 0; i < t.Count; ++i) {
            bool known = false;
            for (const char* n : kUnitOrder)
                if (std::strcmp(n, t.Units[i].Name) == 0) known = true;
            if (!known) {
                std::fprintf(stderr, "zelvan5: unit %s is not in the package unit order\n",
                             t.Units[i].Name);
                std::abort();
            }
        }
}

}  // namespace

extern "C" void Initialize() {
    if (gInitialized) return;
    gInitialized = true;
    for (TUnitTable platform : {PlatformUnits(), GuiPlatformUnits()})
        for (size_t i = 0; i < platform.Count; ++i) {
            if (platform.Units[i].Init) platform.Units[i].Init();
            gRan.push_back(&platform.Units[i]);
        }
    std::vector<TUnitTable> tables = LayerTables();
    // Checked before any layer unit runs, so a bad table stops the program with only the platform
    // units started.
    CheckTables(tables);
    for (const char* name : kUnitOrder) {
        const TUnitInfo* u = FindUnit(tables, name);
        // A name in the order that no layer provides is skipped without a message.
        if (!u) continue;
        if (u->Init) u->Init();
        // Recorded even when there is no Init, so that a unit with only a Done is still finalized.
        // The entry comes after Init, so a unit whose Init throws does not get its Done called.
        gRan.push_back(u);
    }
}

extern "C" void Finalize() {
    if (!gInitialized) return;
    for (auto it = gRan.rbegin(); it != gRan.rend(); ++it)
        if ((*it)->Done) (*it)->Done();
    // Cleared only after the loop, so InitializedUnits called from a Done still lists the full
    // set.
    gRan.clear();
    gInitialized = false;
}

std::vector<std::string> InitializedUnits() {
    std::vector<std::string> names;
    for (const TUnitInfo* u : gRan) names.emplace_back(u->Name);
    return names;
}

// The vector is built on the first call and then shared, so the reference stays good for callers
// to keep until the program ends.
const std::vector<std::string>& PackageUnitOrder() {
    static const std::vector<std::string> order(std::begin(kUnitOrder), std::end(kUnitOrder));
    return order;
}
