// uFindTxt: search and replace over a text, and the shared find and replace dialog.
//
// Text positions are points: X the 0-based character index in the line, Y the 0-based line
// index. FindStrInText searches a string list forward or backward, in the whole text or in a
// range, optionally for whole words only (word characters: digits, Latin letters, "_" and
// the Cyrillic letters of code page 1251, Ё and ё included) and case-sensitively.
//
// The dialog is the form "frmSearch" (modal scripts answer it by that name), one instance
// owned by the application and made on first use. Its histories (at most 10 texts each) and
// last options are kept by its form saver under "Zelvan\Tarvel\FindText", or under the
// caller's path for the Ex routines.
#pragma once

#include "controls/BrxCtrls.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"

enum class TSearchOption {
    sopWholeWord,
    sopCaseSensitive,
    sopBackward,
    sopSelectText,
    sopStartPos,
    sopSetText,
    sopSetParams,
    sopSetReplace,
    sopReplaceAll
};
using enum TSearchOption;
using TSearchOptions = TSet<TSearchOption>;

// A.Y - B.Y, or A.X - B.X on the same line.
int ComparePoint(const TPoint& A, const TPoint& B);

// The first 1-based position of Sub in S among the start positions Max(1, From) ..
// Min(Length(S) - Length(Sub) + 1, To), compared byte for byte; 0 when none.
Integer PosL(const AnsiString& Sub, const AnsiString& S);
Integer PosL(const AnsiString& Sub, const AnsiString& S, Integer From, Integer To);
// The last such position, scanning from Min(Length(S) - Length(Sub) + 1, From) down to
// Max(1, To).
Integer PosR(const AnsiString& Sub, const AnsiString& S);
Integer PosR(const AnsiString& Sub, const AnsiString& S, Integer From, Integer To);

// Whether C is a word character for whole-word searches.
bool IsWordChar(char C);

// The edit's selection as two points, and the character index of a point.
void EditGetSelPos(TCustomEdit* Edit, TPoint& SelStart, TPoint& SelEnd);
Integer EditPosToIndex(TCustomEdit* Edit, const TPoint& P);

// Searches Lines for Text. The range is RangeStart .. RangeEnd with sopSelectText, else the
// whole text; the search starts at the range's end (backward) or start with sopStartPos, else
// at Current (moved to the other end of the range when it lies outside). Found is the match's
// (column, line).
bool FindStrInText(const AnsiString& Text, TSearchOptions Options, TStrings* Lines,
                   const TPoint& Current, const TPoint& RangeStart, const TPoint& RangeEnd,
                   TPoint& Found);

class TfrmSearch : public TForm {
public:
    ZV_CLASS(TfrmSearch, TForm)
    explicit TfrmSearch(TComponent* AOwner);

    TPanel* pnButton;
    TBitBtn* btOk;
    TBitBtn* btCancel;
    TButton* bReplaceAll;
    TPanel* pnText;
    TLabel* lbText;
    TComboBox* edText;
    TLabel* lbReplace;
    TComboBox* edReplace;
    TPanel* pnOptions1;
    TCheckGroup* cbOptions;
    TRadioGroup* rgDirection;
    TPanel* pnOptions2;
    TRadioGroup* rgScope;
    TRadioGroup* rgOrigin;
    TFormSaver* FormSaver;

    // The result of "Заменить все".
    static constexpr TModalResult mrReplaceAll = 10;

    bool Execute(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options, bool ReplaceMode);
    void FormShow(TObject* Sender);
};

// The shared dialog (made on first use, owned by the application).
TfrmSearch* SearchForm();
bool SearchDialog(AnsiString& Text, TSearchOptions& Options);
bool ReplaceDialog(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options);
bool SearchDialogEx(AnsiString& Text, TSearchOptions& Options, const AnsiString& RegPath);
bool ReplaceDialogEx(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options,
                     const AnsiString& RegPath);

void uFindTxt_Done();
