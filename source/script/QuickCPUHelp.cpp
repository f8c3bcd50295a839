// QuickCPU: help texts, prompts and completion lists (placeholders until they are built).
#include "script/QuickCPU.h"

namespace {
[[noreturn]] void NotBuilt(const char* what) {
    throw Exception(AnsiString("TQuickCPU::") + what + ": not built");
}
}  // namespace

AnsiString TQuickCPU::StdProcIdent(Integer) const { NotBuilt("StdProcIdent"); }
bool TQuickCPU::StdProcParams(Integer, TStrings*, Integer&) const { NotBuilt("StdProcParams"); }
AnsiString TQuickCPU::StdProcPrompt(Integer) const { NotBuilt("StdProcPrompt"); }
void TQuickCPU::ListStdProcs(TStrings*) const { NotBuilt("ListStdProcs"); }
void TQuickCPU::ListTypes(TStrings*) const { NotBuilt("ListTypes"); }
void TQuickCPU::ListTypeMembers(Integer, TStrings*, TABLHelpFmts) const { NotBuilt("ListTypeMembers"); }
void TQuickCPU::ListConsts(TStrings*) const { NotBuilt("ListConsts"); }
void TQuickCPU::ListLocals(TStrings*, const AnsiString&) const { NotBuilt("ListLocals"); }
AnsiString TQuickCPU::FmtParams(const std::vector<TABLParamDef>&, TABLHelpFmts) const {
    NotBuilt("FmtParams");
}
AnsiString TQuickCPU::FmtParams(const TStrings*, TABLHelpFmts) const { NotBuilt("FmtParams"); }
AnsiString TQuickCPU::FmtResult(Integer, Integer) const { NotBuilt("FmtResult"); }
bool TQuickCPU::GenerateHelp(const AnsiString&) { NotBuilt("GenerateHelp"); }
Integer TQuickCPU::GenerateDropDown(const AnsiString&, const AnsiString&, TStrings*) {
    NotBuilt("GenerateDropDown");
}
AnsiString TQuickCPU::GenerateParamsHint(const AnsiString&) { NotBuilt("GenerateParamsHint"); }
void TQuickCPU::OutHelpText(const AnsiString&) { NotBuilt("OutHelpText"); }
void TQuickCPU::TextCompiled(TObject*) { NotBuilt("TextCompiled"); }
