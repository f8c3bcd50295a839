// ClipData: dataset rows on the clipboard. "Static_Data" holds an IMD packet of the rows;
// CF_TEXT and CF_UNICODETEXT hold the visible fields' display texts, tab-separated
// (CSVAdd), CR LF after every row, the last included. Pasting takes the packet when there
// is one, else the text (string fields "Field_<n>" of 4096 characters).
#pragma once

#include "platform/db/DataSet.h"
#include "platform/os/WinTypes.h"

class TStream;

void ClipData_Init();
UINT ClipDataFormat();  // the id of "Static_Data"

bool ClipDataAvailable();
bool ClipTextAvaible();
// The clipboard's text; "" when there is none or the clipboard is held open elsewhere.
AnsiString GetClipboardText();
void SaveClipData(TDataSet* DataSet);
void LoadClipData(TDataSet* DataSet);
void LoadClipText(TDataSet* DataSet);
void SaveClipText(const AnsiString& Text);
// Put on the open clipboard.
void SaveClipFormat(TStream* Stream, UINT Format);
void SaveClipFormat(const void* Buffer, Integer Bytes, UINT Format);
void ClearClipBoard();
