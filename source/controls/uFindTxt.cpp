/*
 * Searches a list of lines for a text and runs one shared dialog that asks what to find and how.
 * FindStrInText walks the lines with PosL or PosR and tests whole words with WholeWordAt; it knows
 * nothing of the dialog, and the caller carries the options from one to the other. The four dialog
 * routines go through RunShared, which gets the form from SearchForm and calls its Execute. The
 * form belongs to the application, so a watch component clears the shared pointer when the form is
 * freed.
 */
#include "controls/uFindTxt.h"

#include <algorithm>

#include "core/zvUtils.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ScopeExit.h"

// ---- positions and plain searches ----

int ComparePoint(const TPoint& A, const TPoint& B) {
    // The line difference decides before the column is looked at, so (90, 1) sorts before (0, 2).
    // Callers test the sign of the result, not its size.
    return A.Y != B.Y ? A.Y - B.Y : A.X - B.X;
}

Integer PosL(const AnsiString& Sub, const AnsiString& S) {
    return PosL(Sub, S, 1, Integer(S.size()));
}

Integer PosL(const AnsiString& Sub, const AnsiString& S, Integer From, Integer To) {
    if (Sub.empty()) return 0;
    // The last start at which Sub still fits: "ab" in "xabab" gives 5 - 2 + 1 = 4. If Sub is
    // longer than S this is zero or less and the loop does not run.
    const Integer last = std::min(Integer(S.size()) - Integer(Sub.size()) + 1, To);
    for (Integer p = std::max<Integer>(1, From); p <= last; ++p)
        if (S.compare(size_t(p - 1), Sub.size(), Sub) == 0) return p;
    return 0;
}

Integer PosR(const AnsiString& Sub, const AnsiString& S) {
    return PosR(Sub, S, Integer(S.size()), 1);
}

Integer PosR(const AnsiString& Sub, const AnsiString& S, Integer From, Integer To) {
    if (Sub.empty()) return 0;
    const Integer first = std::max<Integer>(1, To);
    // Scans down from the last start that fits, so "ab" in "xabab" answers 4 where PosL answers 2.
    // Here From is the upper limit and To the lower one, the reverse of PosL.
    for (Integer p = std::min(Integer(S.size()) - Integer(Sub.size()) + 1, From); p >= first; --p)
        if (S.compare(size_t(p - 1), Sub.size(), Sub) == 0) return p;
    return 0;
}

bool IsWordChar(char C) {
    // Plain char may be signed, in which case the Cyrillic codes from 0xC0 up would be negative
    // and fail the comparisons below.
    const auto u = static_cast<unsigned char>(C);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' ||
           u >= 0xC0 || u == 0xA8 || u == 0xB8;
}

void EditGetSelPos(TCustomEdit* Edit, TPoint& SelStart, TPoint& SelEnd) {
    const int start = Edit->SelStart();
    const int end = start + Edit->SelLength();
    // Turns a character index of the whole text into a column and line: the index of the line's
    // first character is subtracted, so index 25 in a line starting at 20 gives X = 5.
    auto point = [Edit](int index) {
        HWND h = Edit->Handle();
        int line = int(SendMessage(h, EM_LINEFROMCHAR, WPARAM(index), 0));
        int first = int(SendMessage(h, EM_LINEINDEX, WPARAM(line), 0));
        return TPoint{index - first, line};
    };
    SelStart = point(start);
    SelEnd = point(end);
}

Integer EditPosToIndex(TCustomEdit* Edit, const TPoint& P) {
    // The reverse of the conversion in EditGetSelPos. P.Y must be an existing line, because
    // EM_LINEINDEX answers -1 for a line past the end.
    return Integer(SendMessage(Edit->Handle(), EM_LINEINDEX, WPARAM(P.Y), 0)) + P.X;
}

namespace {

// Checks the characters on both sides of a match of Len characters at the 0-based Col. The start
// and the end of the line count as word boundaries.
bool WholeWordAt(const AnsiString& S, int Col, int Len) {
    if (Col > 0 && IsWordChar(S[size_t(Col - 1)])) return false;
    const size_t after = size_t(Col + Len);
    return after >= S.size() || !IsWordChar(S[after]);
}

}  // namespace

bool FindStrInText(const AnsiString& Text, TSearchOptions Options, TStrings* Lines,
                   const TPoint& Current, const TPoint& RangeStart, const TPoint& RangeEnd,
                   TPoint& Found) {
    if (Text.empty() || !Lines || Lines->Count() == 0) return false;
    const bool caseSensitive = Options.Contains(sopCaseSensitive);
    const bool backward = Options.Contains(sopBackward);
    const bool whole = Options.Contains(sopWholeWord);
    // Without case sensitivity both sides are upper-cased, the pattern once here and each line as
    // it is visited. The reported columns rely on upper-casing keeping the length of a line.
    const AnsiString sub = caseSensitive ? Text : AnsiUpperCase(Text);
    const int n = int(sub.size());
    const int last = Lines->Count() - 1;
    auto line = [&](int y) {
        return caseSensitive ? Lines->Strings(y) : AnsiUpperCase(Lines->Strings(y));
    };

    TPoint rs{0, 0};
    TPoint re{int(Lines->Strings(last).size()), last};
    if (Options.Contains(sopSelectText)) {
        // Lines are forced into the list so that Strings is not asked for a missing one. X is not
        // cut to the line's length, since the search loops limit it themselves.
        auto clampPoint = [last](TPoint p) {
            return TPoint{std::max(0, p.X), std::clamp(p.Y, 0, last)};
        };
        rs = clampPoint(RangeStart);
        re = clampPoint(RangeEnd);
    }
    // An empty or reversed range finds nothing. This also covers a list that holds one empty line,
    // where both ends are (0, 0).
    if (ComparePoint(rs, re) >= 0) return false;

    TPoint start;
    if (Options.Contains(sopStartPos)) {
        start = backward ? re : rs;
    } else {
        start = Current;
        if (ComparePoint(start, rs) < 0)
            start = re;
        else if (ComparePoint(start, re) > 0)
            start = rs;
    }

    if (!backward) {
        for (int y = start.Y; y <= re.Y; ++y) {
            const AnsiString s = line(y);
            int from = y == rs.Y ? rs.X : 0;
            // A match that begins exactly at the start column counts when going forward. To step
            // on from a match, the caller has to pass a position beyond its first character.
            if (y == start.Y) from = std::max(from, start.X);
            // The last 0-based column where the text fits. It is negative for a line shorter than
            // the text, and the inner loop is then skipped.
            int to = int(s.size()) - n;
            // The range end is exclusive for the first character of a match: with an end column of
            // 5 a match may start at column 4 at the latest. The limit applies to where a match
            // starts, not to where it ends.
            if (y == re.Y) to = std::min(to, re.X - 1);
            for (int p = from; p <= to;) {
                // PosL counts from 1 and the columns from 0, hence the added ones here and the
                // subtraction below.
                const Integer q = PosL(sub, s, p + 1, to + 1);
                if (q == 0) break;
                const int col = int(q) - 1;
                if (!whole || WholeWordAt(s, col, n)) {
                    Found = {col, y};
                    return true;
                }
                // A hit inside a longer word is passed over by one character. For the whole word
                // "cat" in "concat cat", column 3 is rejected because "n" stands before it, the
                // scan resumes at 4 and column 7 is accepted.
                p = col + 1;
            }
        }
    } else {
        for (int y = start.Y; y >= rs.Y; --y) {
            const AnsiString s = line(y);
            int hi = int(s.size()) - n;
            if (y == re.Y) hi = std::min(hi, re.X - 1);
            // Going backward, a match has to start strictly before the start column, so repeating
            // the search from the start of a match moves on to an earlier one.
            if (y == start.Y) hi = std::min(hi, start.X - 1);
            const int lo = y == rs.Y ? rs.X : 0;
            for (int p = hi; p >= lo;) {
                const Integer q = PosR(sub, s, p + 1, lo + 1);
                if (q == 0) break;
                const int col = int(q) - 1;
                if (!whole || WholeWordAt(s, col, n)) {
                    Found = {col, y};
                    return true;
                }
                p = col - 1;
            }
        }
    }
    return false;
}

// ---- the dialog ----

namespace {

// Not an owning pointer while the application lives: the form's owner may free it, and
// TSearchFormWatch then resets this to null.
TfrmSearch* sharedSearch = nullptr;

constexpr int kHistory = 10;

// The form owns the new control and frees it, while Parent decides where it is shown. Names matter
// here, because the form saver's stored property list refers to the controls by them.
template <typename T>
T* Make(TForm* Form, TWinControl* Parent, const char* Name) {
    T* c = new T(Form);
    c->SetName(Name);
    c->SetParent(Parent);
    return c;
}

TPanel* MakePanel(TForm* Form, const char* Name, TAlign Align, int Height) {
    TPanel* p = Make<TPanel>(Form, Form, Name);
    p->SetAlign(Align);
    // A height of 0 leaves the panel's height alone, as for the client-aligned panel, which takes
    // the space that is left.
    if (Height > 0) p->SetHeight(Height);
    p->SetBevelOuter(TBevelCut::bvNone);
    p->SetCaption("");
    return p;
}

TRadioGroup* MakeRadio(TForm* Form, TPanel* Parent, const char* Name, const char* Caption,
                       std::initializer_list<const char*> Items, int Index, TRect Bounds) {
    TRadioGroup* g = Make<TRadioGroup>(Form, Parent, Name);
    // Bounds holds edges, not sizes: {224, 0, 362, 54} gives a group 138 wide and 54 high.
    g->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
    g->SetCaption(AnsiFromUtf8(Caption));
    for (const char* i : Items) g->Items()->Add(AnsiFromUtf8(i));
    g->SetItemIndex(Index);
    return g;
}

}  // namespace

TfrmSearch::TfrmSearch(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmSearch");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetCaption("Найти"_a);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    SetClientWidth(370);
    SetClientHeight(226);
    OnShow = [this](TObject* s) { FormShow(s); };

    pnButton = MakePanel(this, "pnButton", alBottom, 41);
    btOk = Make<TBitBtn>(this, pnButton, "btOk");
    btOk->SetKind(TBitBtnKind::bkOK);
    btOk->SetBounds(112, 8, 75, 25);
    btCancel = Make<TBitBtn>(this, pnButton, "btCancel");
    btCancel->SetKind(TBitBtnKind::bkCancel);
    btCancel->SetCaption("Отмена"_a);
    btCancel->SetBounds(287, 8, 75, 25);
    bReplaceAll = Make<TButton>(this, pnButton, "bReplaceAll");
    bReplaceAll->SetCaption("Заменить все"_a);
    // Gives this button a result of its own, by which Execute tells it from OK.
    bReplaceAll->SetModalResult(mrReplaceAll);
    bReplaceAll->SetBounds(195, 8, 85, 25);

    pnText = MakePanel(this, "pnText", alTop, 73);
    lbText = Make<TLabel>(this, pnText, "lbText");
    lbText->SetCaption("Текст:"_a);
    lbText->SetBounds(8, 12, 40, 13);
    edText = Make<TComboBox>(this, pnText, "edText");
    edText->SetBounds(64, 8, 298, 21);
    lbReplace = Make<TLabel>(this, pnText, "lbReplace");
    lbReplace->SetCaption("Замена:"_a);
    lbReplace->SetBounds(8, 46, 44, 13);
    edReplace = Make<TComboBox>(this, pnText, "edReplace");
    edReplace->SetBounds(64, 42, 298, 21);

    pnOptions1 = MakePanel(this, "pnOptions1", alTop, 56);
    cbOptions = Make<TCheckGroup>(this, pnOptions1, "cbOptions");
    cbOptions->SetBounds(8, 0, 209, 54);
    cbOptions->SetCaption(" Настройки "_a);
    // The order of the two items fixes their bits in Value: whole word is 1 and case-sensitive is
    // 2. Execute writes and reads the same bits.
    cbOptions->Items()->Add("слово целиком"_a);
    cbOptions->Items()->Add("с учетом регистра"_a);
    cbOptions->SetValue(0);
    // The texts stay UTF-8: MakeRadio converts them to 1251.
    rgDirection = MakeRadio(this, pnOptions1, "rgDirection", " Направление ", {"вверх", "вниз"}, 1,
                            {224, 0, 362, 54});

    pnOptions2 = MakePanel(this, "pnOptions2", alClient, 0);
    // The texts stay UTF-8: MakeRadio converts them to 1251.
    rgScope = MakeRadio(this, pnOptions2, "rgScope", " Место ", {"весь текст", "выделенный кусок"},
                        0, {8, 0, 180, 54});
    // The texts stay UTF-8: MakeRadio converts them to 1251.
    rgOrigin = MakeRadio(this, pnOptions2, "rgOrigin", " Начинать ",
                         {"с начала текста", "с текущей позиции"}, 1, {188, 0, 362, 54});

    FormSaver = new TFormSaver(this);
    FormSaver->SetName("FormSaver");
    FormSaver->SetRegPath("Zelvan\\Tarvel\\FindText");
    FormSaver->SetOptions({});
    FormSaver->SetDefaultRegName("UserInfo");
    for (const char* p : {"edText.Items", "cbOptions.Value", "rgDirection.ItemIndex",
                          "rgOrigin.ItemIndex", "rgScope.ItemIndex", "edReplace.Items"})
        FormSaver->StoredProps()->Add(p);
    SetActiveControl(edText);
    // Comes last, when the controls and the list of stored properties are complete.
    DoCreate();
}

void TfrmSearch::FormShow(TObject*) {
    // The combo box stand-in keeps no text selection: the search text only takes the focus.
    if (edText->CanFocus()) edText->SetFocus();
}

// Fills the controls from the options, shows the form and reads the controls back. On cancel it
// returns false and leaves the three arguments untouched.
bool TfrmSearch::Execute(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options,
                         bool ReplaceMode) {
    if (ReplaceMode) {
        SetCaption("Заменить"_a);
        pnText->SetHeight(73);
        SetHeight(253);
        bReplaceAll->SetVisible(true);
    } else {
        SetCaption("Найти"_a);
        // At 39 pixels the panel ends above the replace row, whose box starts at 42, so that row
        // is out of sight. The form is lower by the same 34 pixels: 73 - 39 and 253 - 219.
        pnText->SetHeight(39);
        SetHeight(219);
        bReplaceAll->SetVisible(false);
    }
    // The sopSet flags choose what the caller overrides; without them the boxes and settings keep
    // their previous contents. The scope is the exception and follows sopSelectText on every call.
    if (Options.Contains(sopSetText)) edText->SetText(Text);
    if (ReplaceMode && Options.Contains(sopSetReplace)) edReplace->SetText(Replace);
    rgScope->SetItemIndex(Options.Contains(sopSelectText) ? 1 : 0);
    if (Options.Contains(sopSetParams)) {
        cbOptions->SetValue((Options.Contains(sopWholeWord) ? 1 : 0) |
                            (Options.Contains(sopCaseSensitive) ? 2 : 0));
        rgDirection->SetItemIndex(Options.Contains(sopBackward) ? 0 : 1);
        rgOrigin->SetItemIndex(Options.Contains(sopStartPos) ? 0 : 1);
    }
    const TModalResult r = ShowModal();
    if (r != mrOk && r != mrReplaceAll) return false;
    Text = edText->Text();
    Replace = edReplace->Text();
    // The result is built from an empty set, so the sopSet flags passed in do not come back. A
    // caller that reuses Options must add them again.
    TSearchOptions o;
    if (r == mrReplaceAll) o << sopReplaceAll;
    const Integer v = cbOptions->Value();
    if (v & 1) o << sopWholeWord;
    if (v & 2) o << sopCaseSensitive;
    if (rgDirection->ItemIndex() == 0) o << sopBackward;
    if (rgScope->ItemIndex() == 1) o << sopSelectText;
    if (rgOrigin->ItemIndex() == 0) o << sopStartPos;
    Options = o;
    Accumulate(edText->Items(), Text, kHistory);
    Accumulate(edReplace->Items(), Replace, kHistory);
    // Written again after Accumulate has worked on the item lists, so that the boxes show the
    // accepted texts whatever happened to the lists.
    edText->SetText(Text);
    edReplace->SetText(Replace);
    return true;
}

namespace {

// Frees the shared dialog when the application's components go (its owner frees it) or at
// unit unload, whichever comes first.
class TSearchFormWatch : public TComponent {
public:
    ZV_CLASS(TSearchFormWatch, TComponent)
    using TComponent::TComponent;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        // Without this, SearchForm would hand out a pointer to a freed form.
        if (Operation == opRemove && AComponent == sharedSearch) sharedSearch = nullptr;
    }
};

TSearchFormWatch* watch = nullptr;

// A null RegPath uses the form as it stands. Otherwise the form saver is switched to the caller's
// path for this one run and then switched back.
bool RunShared(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options, bool ReplaceMode,
               const AnsiString* RegPath) {
    TfrmSearch* f = SearchForm();
    if (!RegPath) return f->Execute(Text, Replace, Options, ReplaceMode);
    TFormSaver* fs = f->FormSaver;
    const AnsiString old = fs->RegPathValue();
    fs->SetRegPath(*RegPath);
    // Runs on leaving the function, also by an exception, and so after SaveAll has written to the
    // caller's path.
    TScopeExit back([fs, old] { fs->SetRegPath(old); });
    // Loaded before Execute, so that options given by the caller override the stored values.
    fs->RestoreComponents(f);
    bool ok = f->Execute(Text, Replace, Options, ReplaceMode);
    fs->SaveAll();
    return ok;
}

}  // namespace

TfrmSearch* SearchForm() {
    if (!sharedSearch) {
        // The watch has no owner, so it outlives the application's components and can still
        // receive the notice that the form is going.
        if (!watch) watch = new TSearchFormWatch(nullptr);
        sharedSearch = new TfrmSearch(Application);
        sharedSearch->FreeNotification(watch);
    }
    return sharedSearch;
}

bool SearchDialog(AnsiString& Text, TSearchOptions& Options) {
    // Execute needs a replace argument; in find mode its value is dropped here.
    AnsiString replace;
    return RunShared(Text, replace, Options, false, nullptr);
}

bool ReplaceDialog(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options) {
    return RunShared(Text, Replace, Options, true, nullptr);
}

bool SearchDialogEx(AnsiString& Text, TSearchOptions& Options, const AnsiString& RegPath) {
    AnsiString replace;
    return RunShared(Text, replace, Options, false, &RegPath);
}

bool ReplaceDialogEx(AnsiString& Text, AnsiString& Replace, TSearchOptions& Options,
                     const AnsiString& RegPath) {
    return RunShared(Text, Replace, Options, true, &RegPath);
}

void uFindTxt_Done() {
    // The form goes before its watch, which can then still be notified. If the application has
    // freed the form already, the pointer is null and the delete does nothing.
    delete sharedSearch;
    sharedSearch = nullptr;
    delete watch;
    watch = nullptr;
}
