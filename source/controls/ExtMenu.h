// ExtMenu: the library's menus and its multi-part hint window.
//
// Owner-drawn menu items with images (TImageMenuItem, and MeasureItem/DrawItem, which every
// control that builds its own popup menus calls from its WM_MEASUREITEM and WM_DRAWITEM
// handlers), copying and searching menu trees, image lists loaded from bitmap resources,
// the hint window TCustomHintWindow whose text is lines of parts each in its own font, and
// TDragMenu, a popup menu whose items the user reorders by dragging them (the menu's
// drag-and-drop style and an OLE drag through the one shared DragPopupList window).
//
// Unit state (ExtMenu_Init .. ExtMenu_Done): a brush for menu painting, the normal and bold
// menu fonts, OLE initialized, the registered end-of-drag message and DragPopupList.
// User-interface thread only.
#pragma once

#include <vector>

#include "platform/com/OleDragDrop.h"
#include "platform/gui/HintWindow.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"

// ---- image menu items ----

class TImageMenuItem : public TMenuItem {
public:
    ZV_COMPONENT(TImageMenuItem, TMenuItem)
    explicit TImageMenuItem(TComponent* AOwner);
    ~TImageMenuItem() override;

    // The list, made around ImagesHandle (sharing it, owned by the item) when there is only
    // a handle.
    TCustomImageList* GetImages();
    TCustomImageList* Images() { return GetImages(); }
    void SetImages(TCustomImageList* List);
    HIMAGELIST ImagesHandle() const { return imagesHandle_; }
    void SetImagesHandle(HIMAGELIST Handle);
    bool OwnsImages() const { return ownsImages_; }
    // The icon size of ImagesHandle; 16 x 16 without one.
    void GetSize(int& Width, int& Height) const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void FreeOwned();
    HIMAGELIST imagesHandle_ = nullptr;
    TCustomImageList* images_ = nullptr;
    bool ownsImages_ = false;
};

// Copies Source's properties and click handler into Dest, then replaces Dest's children by
// copies (TImageMenuItem, no owner) of Source's, recursively. A TImageMenuItem Dest gets the
// handle of Images when it is given.
void AssignMenuItems(TMenuItem* Source, TMenuItem* Dest, TCustomImageList* Images);
// Path packs one-based child numbers per byte, lowest first ($0302: child 2, then its
// child 3); nil for a nil item, a byte 0 or a missing child.
TMenuItem* FindMenuByLevels(TMenuItem* Item, Cardinal Path);
// Path is captions separated by "\"; nil as soon as one is not found.
TMenuItem* FindMenuByCaption(TMenuItem* Item, const AnsiString& Path);
// Sets the native items of Item's visible children (owner-drawn, with the child as item
// data, for image items or when Images is given), recursively.
void UpdateMenuItem(TMenuItem* Item, TCustomImageList* Images);

// One image list built from a bitmap resource of the package.
struct TImageDrawInfo {
    HIMAGELIST Handle = nullptr;
    Integer Width = 0;
    Integer Height = 0;
    TColor MaskColor = 0;
    AnsiString ResName;
};
// Loads (InitImages) or destroys (DoneImages) the entries 0 .. High.
void InitImages(TImageDrawInfo* Infos, Integer High);
void DoneImages(TImageDrawInfo* Infos, Integer High);

// The owner-draw handlers of menu items: Info's item data is the TMenuItem (nil: a default
// size, nothing drawn). Images is the shared list plain TMenuItem items draw from.
void MeasureItem(MEASUREITEMSTRUCT* Info, TCustomImageList* Images);
void DrawItem(DRAWITEMSTRUCT* Info, TCustomImageList* Images);

// ---- the hint window of parts ----

struct THintFormat {
    AnsiString Text;
    TFont* Font = nullptr;  // owned by the window; nil: the window's font
    TRect Rect;             // inside the window, laid out at activation
};
using THintLine = std::vector<THintFormat>;

class TCustomHintWindow : public THintWindow {
public:
    ZV_COMPONENT(TCustomHintWindow, THintWindow)
    explicit TCustomHintWindow(TComponent* AOwner);
    ~TCustomHintWindow() override;

    // Appends a part to the last line (a new line when NewLine or there is none); the
    // window takes Font.
    void AddHint(const AnsiString& Text, TFont* Font, bool NewLine);
    void Clear();
    // Lays the parts out and shows them with the window's top left at (X, Y).
    void ActivateHintAtPoint(int X, int Y);
    void ActivateHintAtPoint(const AnsiString& Hint, int X, int Y);
    void ActivateHint(TRect R, const AnsiString& Hint) override;
    // Whether the window shows this hint (true here).
    virtual bool CheckHint(const AnsiString& Hint);
    // The screen rectangle of Hint shown at (X, Y) of Control's client area.
    TRect CalcCtrlHint(TControl* Control, const AnsiString& Hint, int X, int Y);

    std::vector<THintLine>& Lines() { return lines_; }
    bool PartsMode() const { return partsMode_; }
    UINT TextFlags() const { return textFlags_; }
    void SetTextFlags(UINT v) { textFlags_ = v; }

protected:
    void Paint() override;

private:
    std::vector<THintLine> lines_;
    bool partsMode_ = false;
    UINT textFlags_ = 0;
};

// ---- drag menus ----

using TDragItemEvent = std::function<void(TMenuItem* Item, Integer NewIndex)>;
using TDragItemQueryEvent = std::function<bool(TMenuItem* Item)>;

// The object of the menu's OLE drag: data object, drop source and drop target that answer
// S_OK and change nothing; the drag goes on while the left button is down and drops when it
// is released (Escape does not cancel).
class TDragDropObject : public TInterfacedObjectBase,
                        public IDropTarget,
                        public IDataObject,
                        public IDropSource {
public:
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IDropTarget, IDataObject, IDropSource>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    // IDropTarget
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }
    // IDataObject
    HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return S_OK; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return S_OK; }
    HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return S_OK; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return S_OK; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override;
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return S_OK; }
    HRESULT DUnadvise(DWORD) override { return S_OK; }
    HRESULT EnumDAdvise(IEnumSTATDATA** out) override;
    // IDropSource
    HRESULT QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
    HRESULT GiveFeedback(DWORD) override { return S_OK; }
};

class TDragMenu : public TPopupMenu {
public:
    ZV_COMPONENT(TDragMenu, TPopupMenu)
    explicit TDragMenu(TComponent* AOwner);
    ~TDragMenu() override;
    void Popup(int X, int Y) override;
    TPoint PopupPos() const { return popupPos_; }
    TDragItemEvent OnDragItem;
    TDragItemQueryEvent OnDragItemQuery;
    // Replaces the default end of a drag (move the item, pop the menu up again).
    TNotifyEvent OnEndItemDrag;

private:
    TPoint popupPos_;
};

class TDragPopupList : public TPopupList {
public:
    TDragPopupList() = default;
    ~TDragPopupList() override;
    void Add(TPopupMenu* Popup) override;
    void Remove(TPopupMenu* Popup) override;
    // The first registered drag menu whose tree holds an item with that native menu.
    TDragMenu* GetMenuByHandle(HMENU Handle) const;

    bool Dragging = false;
    Integer DropFlags = 0;  // MNGOF_* of the last drop position
    Integer DropIndex = 0;
    Integer DragIndex = 0;
    TDragDropObject* DropObject = nullptr;  // one reference held while set
    HMENU DragMenuHandle = nullptr;

protected:
    void WndProc(TMessage& Message) override;

private:
    LRESULT MenuDrag(TDragMenu* Menu, Integer Pos);
    LRESULT MenuGetObject(MENUGETOBJECTINFO* Info);
    bool registered_ = false;
    bool dropped_ = false;  // the drag in progress ended with a drop at a valid position
};

// The item of Menu's tree (its root or any item with children) whose native menu is
// Handle; nil when none.
TMenuItem* GetMenuItemByHandle(TMenu* Menu, HMENU Handle);

extern TDragPopupList* DragPopupList;
// The registered "GridToolButtonEndDragDrop": the end-of-drag message.
extern UINT FEndDragDropMessage;
// The unit's menu fonts (normal, bold).
HFONT ExtMenuFont(bool Bold);

void ExtMenu_Init();
void ExtMenu_Done();
