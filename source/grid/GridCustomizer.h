// The grid customizer's entry points and the static data kept in a compound file.
//
// SaveStaticData writes every TStaticSet of a linked data into one compound file, a
// sub-stream per set named by the file-name part of the set's FileName (its component Name
// when that is empty; a set with neither is skipped), each with its cache. LoadStaticData
// reads them back: it opens the file for reading only and never writes to it, so a file it
// cannot read is left as it was; a set whose stream is missing keeps its rows. A bare file
// name lives in the application folder. A file that is not a compound file or is damaged is
// refused with EOleSysError.
#pragma once

#include <vector>

#include "controls/DBTools.h"
#include "grid/CoolGrid.h"

struct ISysGridCustom;

// The user's settings dialog for Grid, opening on Page; the host may take part through
// SysCustom and add pages (Controls). True when the user confirmed.
bool CustomizeGridEx(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom,
                     const std::vector<TWinControl*>& Controls);
bool CustomizeGrid(TCustomCoolGrid* Grid, Integer Page, ISysGridCustom* SysCustom);

void SaveStaticData(TLinkedData* LinkedData, const AnsiString& FileName);
void LoadStaticData(TLinkedData* LinkedData, const AnsiString& FileName);

// The unit's start (makes the hidden GlobalGridToolButton) and end (frees it).
void Customs_Init();
void Customs_Done();
