// BtnEdit: multi-state check values, their glyphs and their place in string lists, and the
// integer forms of the button-style set.
#include "controls/BtnEdit.h"
#include "core/zvSysStr.h"
#include "platform/gui/Themes.h"

namespace {

// Serves as the modulus in Step and as the exclusive upper bound in IntToMultiCheck, so the states
// have to be numbered 0 to 10 without gaps.
constexpr Integer kStates = 11;

TMultiCheckState Step(TMultiCheckState s, bool backward) {
    const Integer n = static_cast<Integer>(s);
    // Stepping back adds 10 instead of subtracting 1, which keeps the dividend non-negative: 0
    // goes to 10 % 11 = 10, and forward 10 goes to 11 % 11 = 0.
    return static_cast<TMultiCheckState>(backward ? (n + kStates - 1) % kStates
                                                  : (n + 1) % kStates);
}

// The number itself sits in the pointer slot and there is no object behind it, so the result must
// not be dereferenced or deleted. State 0 becomes a null pointer.
TObject* AsObject(Integer n) {
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(n));
}
Integer AsInteger(const TObject* o) {
    return static_cast<Integer>(reinterpret_cast<intptr_t>(o));
}

}  // namespace

TMultiCheckState TrackMultiCheck(bool Backward, TMultiCheckState State, TMultiCheckSet Allowed) {
    // One turn at most: an empty Allowed (or one that holds only State) ends on State.
    TMultiCheckState s = State;
    // With Allowed holding 0 and 2 and State 2, the forward walk passes 3 to 10 and returns 0 on
    // the ninth step.
    for (Integer i = 0; i < kStates; ++i) {
        s = Step(s, Backward);
        if (Allowed.Contains(s)) return s;
    }
    return State;
}

// The highest allowed number counts as checked: a set of 0, 1 and 3 gives 3. An empty set falls
// back to mcsChecked.
TMultiCheckState GetCheckedState(TMultiCheckSet Allowed) {
    for (Integer i = kStates - 1; i >= 0; --i)
        if (Allowed.Contains(static_cast<TMultiCheckState>(i)))
            return static_cast<TMultiCheckState>(i);
    return mcsChecked;
}

// The mirror of GetCheckedState: the lowest allowed number wins, so a set of 2 and 5 gives 2.
TMultiCheckState GetUncheckedState(TMultiCheckSet Allowed) {
    for (Integer i = 0; i < kStates; ++i)
        if (Allowed.Contains(static_cast<TMultiCheckState>(i)))
            return static_cast<TMultiCheckState>(i);
    return mcsUnchecked;
}

void DrawMultiCheck(HDC DC, const TRect& R, TMultiCheckState State, TColor Color) {
    const TThemeServices& themes = ThemeServices();
    const bool themed = themes.ThemesEnabled();
    TRect box = R;
    --box.Right;
    if (themed) {
        themes.DrawElement(DC, themes.GetElementDetails(tbCheckBoxUncheckedNormal), box);
    } else {
        TRect edge = box;
        DrawEdge(DC, &edge, EDGE_SUNKEN, BF_RECT);
    }
    // The inset of two pixels keeps the fill and the glyph off the frame drawn above.
    box = TRect{box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2};
    // A themed box with the default colour keeps the interior the theme painted; filling it would
    // cover that.
    if (!(Color == clDefault && themed)) {
        const TColor c = Color == clDefault ? clWindow : Color;
        // System colours carry the top bit and so are negative, with the system index in the low
        // byte. Their brushes belong to the system and are not deleted, unlike the one created
        // below.
        if (c < 0) {  // a system colour: its own brush
            FillRect(DC, &box, GetSysColorBrush(c & 0xFF));
        } else {
            HBRUSH b = CreateSolidBrush(ColorToRGB(c));
            FillRect(DC, &box, b);
            DeleteObject(b);
        }
    }
    // The glyph is 7 by 7 and is centred: a width of 12 gives an offset of (12 - 7) / 2 = 2. A
    // smaller box stays without a glyph. Image numbers start at 0 for state 1, since the unchecked
    // state has no picture.
    const Integer w = box.Right - box.Left, h = box.Bottom - box.Top;
    if (State == mcsUnchecked || w < 7 || h < 7) return;
    ImageList_Draw(CheckImagesHandle(), MultiCheckToInt(State) - 1, DC, box.Left + (w - 7) / 2,
                   box.Top + (h - 7) / 2, ILD_TRANSPARENT);
}

Integer MultiCheckToInt(TMultiCheckState State) {
    return static_cast<Integer>(State);
}

TMultiCheckState IntToMultiCheck(Integer N) {
    // Numbers outside 0 to 10 read as unchecked, which also covers list slots that hold something
    // other than a state.
    return N >= 0 && N < kStates ? static_cast<TMultiCheckState>(N) : mcsUnchecked;
}

Integer EditStyleToInt(TEditorButtonStyles Styles) {
    // The mask keeps 13 bits, one for each button style. IntToEditStyle uses the same mask, so a
    // new style needs both widened.
    return static_cast<Integer>(Styles.Bits() & 0x1FFF);
}

TEditorButtonStyles IntToEditStyle(Integer N) {
    return TEditorButtonStyles::FromBits(static_cast<uint32_t>(N) & 0x1FFF);
}

TMultiCheckState GetObjCheckState(TStrings* List, Integer Index) {
    if (!List || Index < 0 || Index >= List->Count()) return mcsUnchecked;
    return IntToMultiCheck(AsInteger(List->Objects(Index)));
}

void SetObjCheckState(TStrings* List, Integer Index, TMultiCheckState State) {
    if (!List || Index < 0 || Index >= List->Count()) return;
    List->SetObjects(Index, AsObject(MultiCheckToInt(State)));
}

AnsiString GetListCheckNames(TStrings* List, bool NamesOnly) {
    AnsiString result;
    if (!List) return result;
    for (Integer i = 0; i < List->Count(); ++i) {
        // Any state other than 0 gets the item listed, not just mcsChecked, so the exact state is
        // lost in the text.
        if (!List->Objects(i)) continue;
        if (!result.empty()) result += ',';
        result += NamesOnly ? List->Names(i) : List->Strings(i);
    }
    return result;
}

void SetListCheckNames(TStrings* List, const AnsiString& Names, bool NamesOnly) {
    if (!List) return;
    // All slots are cleared first, so an item that Names does not mention ends up unchecked.
    for (Integer i = 0; i < List->Count(); ++i) List->SetObjects(i, nullptr);
    // UnDelim leaves pos on the delimiter it stopped at, past the end after the last part.
    for (Integer pos = 0;;) {
        const AnsiString part = UnDelim(Names, pos, ',');
        const Integer at = NamesOnly ? List->IndexOfName(part) : List->IndexOf(part);
        // Parts that match no item are skipped without an error.
        if (at >= 0) List->SetObjects(at, AsObject(MultiCheckToInt(mcsChecked)));
        // The test stands after the lookup, so the body runs once even for an empty Names.
        if (pos > Integer(Names.size())) break;
    }
}
