// Column classes for particular kinds of fields and cells: check boxes over Boolean or
// numeric fields, memo text, binary data, pictures, image-list icons, tree nodes, money,
// pick lists over a strings field, owner-drawn cells, record-image indexes and links. The
// unit start installs GetColumnClassFromField, through which a grid picks the class for
// each field it makes a column for, and loads the node-state glyphs.
#pragma once

#include <memory>

#include "grid/GridColumns.h"

class TBitmap;

enum class TNodeState { nsNone, nsCollapsed, nsExpanded, nsNoChildren };
using enum TNodeState;

// Check boxes over a Boolean or numeric field; CheckNames ("unchecked;checked;null") names
// the states in the cell text, "*" shows the field's own text.
class TCheckColumn : public TGridColumn {
public:
    ZV_COMPONENT(TCheckColumn, TGridColumn)
    ZV_PUBLISHED()
    explicit TCheckColumn(TComponent* AOwner);
    AnsiString CheckToName(TMultiCheckState State) const;
    bool NameToCheck(const AnsiString& Text, TMultiCheckState& State) const;
    bool IsNullState(TMultiCheckState State) const;
    AnsiString CheckNames() const { return checkNames_; }
    void SetCheckNames(const AnsiString& Value);
    TMultiCheckState NullState() const { return nullState_; }
    void SetNullState(TMultiCheckState Value);
    void Assign(const TPersistent* Source) override;

    AnsiString GetFieldText(bool Display) override;
    void SetFieldText(const AnsiString& Text) override;
    TMultiCheckState GetFieldCheckState() override;
    void SetFieldCheckState(TMultiCheckState State) override;

private:
    AnsiString checkNames_;
    TMultiCheckState nullState_ = mcsUnchecked;
};

// Memo text shown on one line with its line breaks as backslash escapes.
class TMemoColumn : public TGridColumn {
public:
    ZV_COMPONENT(TMemoColumn, TGridColumn)
    explicit TMemoColumn(TComponent* AOwner);
    AnsiString GetFieldText(bool Display) override;
    void SetFieldText(const AnsiString& Text) override;
    bool EditButtonClick() override;
};

// A BLOB shown as its size; the ellipsis loads it from a file.
class TBinaryColumn : public TGridColumn {
public:
    ZV_COMPONENT(TBinaryColumn, TGridColumn)
    explicit TBinaryColumn(TComponent* AOwner);
    AnsiString GetFieldText(bool Display) override;
    bool EditButtonClick() override;
};

// A BLOB holding a bitmap, drawn scaled into the cell.
class TBitmapColumn : public TGridColumn {
public:
    ZV_COMPONENT(TBitmapColumn, TGridColumn)
    explicit TBitmapColumn(TComponent* AOwner);
    ~TBitmapColumn() override;
    AnsiString GetFieldText(bool Display) override;
    void DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) override;

private:
    std::unique_ptr<TBitmap> bitmap_;
};

using TColumnImageIndexEvent = std::function<Integer(TObject* Sender)>;

// An image of an image list per record (the column's Images or the grid's RecordImages).
class TImageColumn : public TGridColumn {
public:
    ZV_COMPONENT(TImageColumn, TGridColumn)
    ZV_PUBLISHED()
    explicit TImageColumn(TComponent* AOwner);
    virtual Integer GetImageIndex();
    TCustomImageList* GetImages() const;
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* Value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool Value);
    void Assign(const TPersistent* Source) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) override;
    void CheckDrawInfo(PCellDrawInfo Info) override;
    bool ShowViewer() override;
    TColumnImageIndexEvent OnGetImageIndex;

private:
    TCustomImageList* images_ = nullptr;
    bool showText_ = false;
};

using TGetLevelEvent = std::function<Integer(TGridColumn* Column)>;
using TGetNodeStateEvent = std::function<TNodeState(TGridColumn* Column)>;
using TSetNodeStateEvent = std::function<void(TGridColumn* Column, TNodeState NodeState)>;
using TGetNodeImageEvent = std::function<void(TGridColumn* Column, TNodeState NodeState,
                                              Integer& ImageIndex, bool& DefaultImage)>;

// A tree drawn in one column: the host supplies each record's level and node state.
class TNodeColumn : public TGridColumn {
public:
    ZV_COMPONENT(TNodeColumn, TGridColumn)
    explicit TNodeColumn(TComponent* AOwner) : TGridColumn(AOwner) {}
    Integer GetLevel();
    TNodeState GetNodeState();
    void SetNodeState(TNodeState State);
    void ExpandWidth(Integer Level);
    Integer ImageHeight();
    // Collapsed <-> expanded; a node without children runs the grid's double click.
    void ToggleNode();
    void DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) override;
    void CheckEditBounds(TRect& Rect) override;
    void CheckHintInfo(PCellHintInfo Info) override;
    void CheckEditor(TWinControl* Editor) override;
    bool HandleMouseEvent(Integer Kind, TMouseButton Button, TShiftState Shift, Integer X,
                          Integer Y) override;
    TGetLevelEvent OnGetLevel;
    TGetNodeStateEvent OnGetNodeState;
    TSetNodeStateEvent OnSetNodeState;
    TGetNodeImageEvent OnGetNodeImage;
};

// Money: a negative amount is drawn red.
class TMoneyColumn : public TGridColumn {
public:
    ZV_COMPONENT(TMoneyColumn, TGridColumn)
    explicit TMoneyColumn(TComponent* AOwner) : TGridColumn(AOwner) {}
    void CheckDrawInfo(PCellDrawInfo Info) override;
};

// Integer codes shown as the texts of a pick list (or of a strings field's items).
class TPickListColumn : public TGridColumn {
public:
    ZV_COMPONENT(TPickListColumn, TGridColumn)
    explicit TPickListColumn(TComponent* AOwner);
    AnsiString GetFieldText(bool Display) override;
    TMultiCheckState GetFieldListCheckState(TStrings* List, Integer Index) override;
    void SetFieldListCheckState(TStrings* List, Integer Index, TMultiCheckState State) override;
    void CheckEditor(TWinControl* Editor) override;
    bool HandleListValue(TStrings* List, Integer Index) override;
};

using TDrawColumnEvent = std::function<bool(TGridColumn* Column, TCanvas* Canvas, HDC DC,
                                            const TRect& Rect, PCellDrawInfo Info)>;

// Cells drawn by the host.
class TDrawColumn : public TGridColumn {
public:
    ZV_COMPONENT(TDrawColumn, TGridColumn)
    ZV_PUBLISHED()
    explicit TDrawColumn(TComponent* AOwner) : TGridColumn(AOwner) {}
    bool PaintBackground() const { return paintBackground_; }
    void SetPaintBackground(bool Value) { paintBackground_ = Value; }
    void Assign(const TPersistent* Source) override;
    void DrawText(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) override;
    TDrawColumnEvent OnDrawColumn;

private:
    bool paintBackground_ = true;
};

// A hidden column of record-image indexes with the field its hints come from.
class TImageIndexColumn : public TGridColumn {
public:
    ZV_COMPONENT(TImageIndexColumn, TGridColumn)
    ZV_PUBLISHED()
    explicit TImageIndexColumn(TComponent* AOwner);
    ~TImageIndexColumn() override;
    TField* GetHintField();
    void SetHintField(TField* Value);
    AnsiString HintFieldName() const { return hintFieldName_; }
    void SetHintFieldName(const AnsiString& Value);
    void Assign(const TPersistent* Source) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void DropHintField();
    AnsiString hintFieldName_;
    TField* hintField_ = nullptr;
};

using TGetUrlEvent = std::function<AnsiString(TGridColumn* Column)>;

// A link per record, opened through the shell.
class TUrlColumn : public TGridColumn {
public:
    ZV_COMPONENT(TUrlColumn, TGridColumn)
    explicit TUrlColumn(TComponent* AOwner);
    AnsiString GetUrl();
    void CheckHintInfo(PCellHintInfo Info) override;
    bool EditButtonClick() override;
    bool HandleMouseEvent(Integer Kind, TMouseButton Button, TShiftState Shift, Integer X,
                          Integer Y) override;
    TNotifyEvent OnClick;
    TGetUrlEvent OnGetUrl;
};

// The column class for a field: check for Boolean, binary, bitmap for graphic, memo for
// other BLOBs, pick list for a strings field, else the plain column.
TClass TypedColumnClassFromField(TField* Field);

void Columns_Init();
void Columns_Done();
