// Small image buttons: TCustomIndicator paints one image of an image list, raises its edge
// under the mouse and pops up its private menu when clicked; TDBIndicator has a dataset link,
// TDBRecordIndicator's image follows a numeric field of the current record; TReestrIndicator
// chooses a report among named report files kept in the registry (one string value per
// report: the title as name, the file path as data; "DefaultReport" names the default one).
#pragma once

#include <memory>

#include "platform/db/DataLinks.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/Registry.h"

class TCustomIndicator : public TCustomControl {
public:
    ZV_COMPONENT(TCustomIndicator, TCustomControl)
    ZV_MESSAGES(TCustomIndicator, TCustomControl)
    ZV_PUBLISHED()
    explicit TCustomIndicator(TComponent* AOwner);
    ~TCustomIndicator() override;
    bool Raised() const { return raised_; }
    void SetRaised(bool v);
    bool MouseRaise() const { return mouseRaise_; }
    void SetMouseRaise(bool v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    TCustomImageList* ImageList() const { return imageList_; }
    void SetImageList(TCustomImageList* v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    TPopupMenu* PrivateMenu() const { return privateMenu_; }
    void SetPrivateMenu(TPopupMenu* v);
    void UpdateSize();
    void Click() override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    void CMMouseEnter(TMessage& Message);
    void CMMouseLeave(TMessage& Message);

private:
    TPopupMenu* privateMenu_ = nullptr;
    bool autoSize_ = true;
    TCustomImageList* imageList_ = nullptr;
    int imageIndex_ = -1;
    bool mouseRaise_ = true, raised_ = false;
};

class TIndicator : public TCustomIndicator {
public:
    ZV_COMPONENT(TIndicator, TCustomIndicator)
    explicit TIndicator(TComponent* AOwner) : TCustomIndicator(AOwner) {}
};

class TDBIndicator : public TCustomIndicator {
public:
    ZV_COMPONENT(TDBIndicator, TCustomIndicator)
    ZV_MESSAGES(TDBIndicator, TCustomIndicator)
    ZV_PUBLISHED()
    explicit TDBIndicator(TComponent* AOwner);
    ~TDBIndicator() override;
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* v);
    TDataSource* DataSource() const { return GetDataSource(); }
    // The link, made by CreateDataLink on first use.
    TDataLink* DataLink() const;

protected:
    virtual TDataLink* CreateDataLink() const;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CMGetDataLink(TMessage& Message);

private:
    mutable std::unique_ptr<TDataLink> dataLink_;
};

class TDBRecordIndicator : public TDBIndicator {
public:
    ZV_COMPONENT(TDBRecordIndicator, TDBIndicator)
    ZV_PUBLISHED()
    explicit TDBRecordIndicator(TComponent* AOwner);
    ~TDBRecordIndicator() override;
    TField* GetField() const;
    AnsiString GetDataField() const;
    void SetDataField(const AnsiString& v);
    AnsiString DataField() const { return GetDataField(); }
    void DataChange(TObject* Sender);

protected:
    TDataLink* CreateDataLink() const override;
};

enum class TRegKeysEnum { HkeyCurrentUser, HkeyLocalMachine };
using enum TRegKeysEnum;

// One registered report: its caption is the report's title.
class TRegIndicatorMenuItem : public TMenuItem {
public:
    ZV_COMPONENT(TRegIndicatorMenuItem, TMenuItem)
    explicit TRegIndicatorMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}
    AnsiString Path;
};

class TReestrIndicator : public TCustomIndicator {
public:
    ZV_COMPONENT(TReestrIndicator, TCustomIndicator)
    ZV_PUBLISHED()
    explicit TReestrIndicator(TComponent* AOwner);
    ~TReestrIndicator() override;
    bool LabelPath() const { return labelPath_; }
    void SetLabelPath(bool v) { labelPath_ = v; }
    const AnsiString& ReestrPath() const { return reestrPath_; }
    void SetReestrPath(const AnsiString& v) { reestrPath_ = v; }
    TRegKeysEnum ReestrKey() const { return reestrKey_; }
    void SetReestrKey(TRegKeysEnum v);
    TLabel* OutLabel() const { return outLabel_; }
    void SetOutLabel(TLabel* v);
    TNotifyEvent OnChangeReport;

    const AnsiString& ReportTitle() const { return title_; }
    const AnsiString& ReportPath() const { return path_; }
    TPopupMenu* ChooserMenu() const { return menu_; }
    // The menu item that shows the current path.
    TMenuItem* PathItem() const { return pathItem_; }
    // The registered reports' items, in menu order.
    std::vector<TRegIndicatorMenuItem*> ReportItems() const;

    virtual void LoadParams();
    void LoadFile();
    void SaveLabelToParam();
    void UseAsDefault();
    void DeleteReport();
    void ReportToLabel(TRegIndicatorMenuItem* Item);
    void CheckedReport(const AnsiString& Title);
    void SetCurrentReportPath(const AnsiString& Path);
    // The registry's value names are 1251 text compared without case.
    static bool SameTitle(const AnsiString& A, const AnsiString& B);

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    bool OpenKey();
    void CloseKey();
    TRegIndicatorMenuItem* AddReportItem(const AnsiString& Title, const AnsiString& Path);
    bool labelPath_ = false;
    AnsiString reestrPath_;
    TRegKeysEnum reestrKey_ = HkeyCurrentUser;
    TLabel* outLabel_ = nullptr;
    HKEY root_ = nullptr;
    HKEY key_ = nullptr;
    AnsiString path_, title_;
    TPopupMenu* menu_ = nullptr;
    TMenuItem* pathItem_ = nullptr;
};
