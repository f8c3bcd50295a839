// The edit mask language and the masked edit (TCustomMaskEdit, TMaskEdit).
//
// An edit mask has up to three fields separated by ';': the mask itself, a character saying
// whether the literals are saved in Text ('0': not saved; anything else or no field:
// saved) and the blank character that stands for what is not typed yet ('_' without the
// field). In the mask: L letter required, l letter optional, A letter or digit required,
// a letter or digit optional, C any character required, c any optional, 0 digit required,
// 9 digit optional, # digit or sign optional; '>' turns what follows to upper case, '<' to
// lower case, "<>" leaves it as typed; '!' puts the optional characters of a short value
// at the front (leading blanks) instead of the end; '\' makes the next character a
// literal; ':' and '/' are the locale's time and date separators; '_' is a space; any
// other character is a literal. Letters are those of code page 1251.
//
// EditText is what the edit shows: one character per mask position, literals in place and
// the blank character where nothing was typed. Text is EditText without the blanks of the
// optional side (the end, or the front with '!'), the other blanks as spaces, and without
// the literals unless they are saved. Typing overwrites the character at the caret and
// skips literals (typing a literal moves past it); Backspace and Delete blank characters,
// they never shift the text; a character the mask refuses beeps.
#pragma once

#include "platform/gui/EditCtrls.h"

ZV_EXCEPTION(EDBEditError, Exception)

// Whether the literals go into Text, the blank character, and the mask's positions.
bool MaskGetMaskSave(const AnsiString& EditMask);
char MaskGetMaskBlank(const AnsiString& EditMask);
// The number of characters of EditText (one per position of the mask field).
int MaskGetMaskSize(const AnsiString& EditMask);
// Value (with its literals when the mask saves them, else without) shown through the mask,
// with spaces for what is missing.
AnsiString FormatMaskText(const AnsiString& EditMask, const AnsiString& Value);
// Value without literals through the mask, Blank where characters are missing.
AnsiString MaskDoFormatText(const AnsiString& EditMask, const AnsiString& Value, char Blank);

// One position of a mask: a data position (with its mask character and whether it must be
// typed) or a literal, and the case conversion in effect there.
struct TMaskPosition {
    bool Data = false, Required = false;
    char Code = 0;  // the mask character of a data position
    char Lit = 0;   // the character of a literal position
    int Case = 0;   // 1 upper, -1 lower, 0 as typed
};

enum class TMaskedState { msMasked, msReEnter, msDBSetText };
using enum TMaskedState;
using TMaskState = TSet<TMaskedState>;

class TCustomMaskEdit : public TCustomEdit {
public:
    ZV_COMPONENT(TCustomMaskEdit, TCustomEdit)
    ZV_MESSAGES(TCustomMaskEdit, TCustomEdit)
    ZV_PUBLISHED()
    explicit TCustomMaskEdit(TComponent* AOwner);

    const AnsiString& EditMask() const { return editMask_; }
    // Keeps the text: the old Text is shown through the new mask.
    void SetEditMask(const AnsiString& v);
    AnsiString EditText() const;
    void SetEditText(const AnsiString& v);
    bool IsMasked() const { return !editMask_.empty(); }
    TMaskState MaskState() const { return maskState_; }
    // Raises EDBEditError (after a beep) when a masked, modified text misses a required
    // character, with the focus taken back and the caret on the first such position.
    virtual void ValidateEdit();
    // Back to the text the edit had when it was entered (when modified).
    virtual void Reset();

protected:
    AnsiString GetText() const override;
    // A new window gets the edit text back, not Text.
    void DestroyWnd() override;
    void SetTextImpl(const AnsiString& v) override;
    void WMPaste(TMessage& Message);
    void WMCut(TMessage& Message);  // and WM_CLEAR
    void WMLButtonUp(TWMMouse& Message);
    void CMEnter(TMessage& Message);
    void CMExit(TMessage& Message);
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    // Whether the text may change now (a data-aware edit asks its dataset).
    virtual bool EditCanModify() { return true; }
    // Whether Value (an EditText) has every required character; Pos is the first missing.
    virtual bool Validate(const AnsiString& Value, int& Pos);
    virtual void ValidateError();
    void SetMaskState(TMaskState v) { maskState_ = v; }
    // Puts the caret on position Pos of the text with the character there selected.
    void SetCursor(int Pos);
    // Selects the character at the caret when nothing is selected.
    void CheckCursor();

private:
    void ParseMask();
    AnsiString AddEditFormat(const AnsiString& Value, bool Active) const;  // value without literals
    AnsiString PadLiterals(const AnsiString& Value, char Blank) const;     // value with literals
    AnsiString RemoveEditFormat(const AnsiString& Value) const;
    bool Accepts(int Pos, char& Ch) const;
    int NextEdit(int Pos) const;  // the first data position from Pos (the size when none)
    int PrevEdit(int Pos) const;  // the last data position before Pos (-1 when none)
    void GetSel(int& Start, int& Stop);
    void SetSel(int Start, int Stop);
    // Blanks [Start, Stop) of the edit text (literals stay).
    void BlankRange(int Start, int Stop);
    // Types Ch at Pos (after skipping literals); answers the position after it, or -1.
    int InputChar(char Ch, int Pos);
    void Paste();

    AnsiString editMask_;
    std::vector<TMaskPosition> pos_;
    int maskSize_ = 0;
    bool maskSave_ = true, reverse_ = false;
    char blank_ = '_';
    TMaskState maskState_;
    AnsiString oldValue_;
};

class TMaskEdit : public TCustomMaskEdit {
public:
    ZV_COMPONENT(TMaskEdit, TCustomMaskEdit)
    using TCustomMaskEdit::TCustomMaskEdit;
};
