/*
 * Small image controls that show a state, in layers. The base draws one picture from an image
 * list, raises its edge under the mouse and opens a private menu on click. The data-aware layers
 * add a lazily created data link, through which a numeric field's value becomes the picture
 * number. The registry-based one keeps a menu of named reports: values of one registry key map
 * titles to file paths, and a marker value names the default. There title_ and path_ hold the
 * current choice; an empty title_ means the file is not registered, and SetCurrentReportPath
 * passes each change to the menu, label and event.
 */
#include "views/Indicators.h"

#include <vector>

#include "controls/RussDlg.h"
#include "controls/fInputStr.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Gdi.h"
#include "platform/os/Win32Error.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

namespace {

constexpr const char kDefaultReport[] = "DefaultReport";

// Reads in two calls, first for the size and then for the data. The found flag separates a missing
// or unreadable value (false) from one that exists but is empty (true), since both return an empty
// string.
AnsiString ReadWholeString(HKEY key, const char* name, bool& found) {
    DWORD type = 0, size = 0;
    found = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (!found || size == 0) return {};
    std::vector<BYTE> buf(size);
    if (RegQueryValueEx(key, name, nullptr, &type, buf.data(), &size) != ERROR_SUCCESS) {
        found = false;
        return {};
    }
    // The length is passed explicitly because registry data need not end in a terminator. Four
    // bytes "abc" plus zero are cut to three below; three bytes without a zero stay as they are.
    AnsiString s(reinterpret_cast<const char*>(buf.data()), size);
    // Up to the first terminator, when the writer stored one.
    if (size_t z = s.find('\0'); z != AnsiString::npos) s.resize(z);
    return s;
}

}  // namespace

// ---- TCustomIndicator -----------------------------------------------------------------

const TPropTable& TCustomIndicator::StaticPropTable() {
    using I = TCustomIndicator;
    // Chained to the parent's table, so inherited properties are found too. The numbers are
    // defaults, which a form may leave unstored, so they must agree with the values a new object
    // starts with.
    static const TPropTable t{&TCustomControl::StaticPropTable(),
                              {PublishedProp<&I::AutoSize, &I::SetAutoSize>("AutoSize", 1),
                               PublishedProp<&I::ImageIndex, &I::SetImageIndex>("ImageIndex", -1),
                               PublishedProp<&I::ImageList, &I::SetImageList>("ImageList"),
                               PublishedProp<&I::MouseRaise, &I::SetMouseRaise>("MouseRaise", 1),
                               PublishedProp<&I::PrivateMenu, &I::SetPrivateMenu>("PrivateMenu"),
                               PublishedProp<&I::Raised, &I::SetRaised>("Raised", 0)}};
    return t;
}

const TMessageTable& TCustomIndicator::ClassMessages() {
    static const TMessageTable table(&TCustomControl::ClassMessages(),
                                     {OnMessage<&TCustomIndicator::CMMouseEnter>(CM_MOUSEENTER),
                                      OnMessage<&TCustomIndicator::CMMouseLeave>(CM_MOUSELEAVE)});
    return table;
}

TCustomIndicator::TCustomIndicator(TComponent* AOwner) : TCustomControl(AOwner) {
    parentColor_ = false;
    color_ = clWindow;
    SetBounds(0, 0, 16, 16);
}

TCustomIndicator::~TCustomIndicator() = default;

void TCustomIndicator::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // The pointer is cleared directly: SetImageList would call RemoveFreeNotification on an object
    // that is already being destroyed.
    if (AComponent == imageList_) imageList_ = nullptr;
    if (AComponent == privateMenu_) privateMenu_ = nullptr;
    if (AComponent == popupMenu_) SetPopupMenu(nullptr);
}

void TCustomIndicator::SetRaised(bool v) {
    if (raised_ == v) return;
    raised_ = v;
    Invalidate();
}

// Once the edge follows the mouse, a raised state set earlier is dropped. Setting Raised
// afterwards still works, but only until the pointer next leaves the control.
void TCustomIndicator::SetMouseRaise(bool v) {
    mouseRaise_ = v;
    if (v) SetRaised(false);
}

void TCustomIndicator::SetImageIndex(int v) {
    if (imageIndex_ == v) return;
    imageIndex_ = v;
    Invalidate();
}

// The old list is released before the new one is registered, so this control is told only about
// the death of the list it holds. Assigning the same list again also ends up registered.
void TCustomIndicator::SetImageList(TCustomImageList* v) {
    if (imageList_) imageList_->RemoveFreeNotification(this);
    imageList_ = v;
    if (v) v->FreeNotification(this);
    UpdateSize();
}

void TCustomIndicator::SetAutoSize(bool v) {
    autoSize_ = v;
    UpdateSize();
}

void TCustomIndicator::SetPrivateMenu(TPopupMenu* v) {
    if (privateMenu_) privateMenu_->RemoveFreeNotification(this);
    privateMenu_ = v;
    if (v) v->FreeNotification(this);
}

// Repaints even when the size stays the same, because a new list of equal dimensions still brings
// different pictures.
void TCustomIndicator::UpdateSize() {
    if (autoSize_ && imageList_)
        SetBounds(Left(), Top(), imageList_->Width(), imageList_->Height());
    Invalidate();
}

void TCustomIndicator::Paint() {
    if (!canvas_) return;
    TRect r = GetClientRect();
    // An index is drawn only if it lies inside the list and is at most 255: in a list of 300
    // images, 255 is shown and 256 is not. The default of -1 means no picture.
    if (imageList_ && imageIndex_ >= 0 && imageIndex_ < imageList_->Count() && imageIndex_ <= 255) {
        if (ParentColor()) imageList_->SetBkColor(color_);
        imageList_->Draw(canvas_, 0, 0, imageIndex_);
    } else if (ComponentState().Contains(csDesigning)) {
        // With nothing to draw, the control is hatched in the designer so that it can be found on
        // the form; at run time it stays blank. The brush goes back to solid for whatever is
        // painted next.
        canvas_->Brush()->SetColor(clBtnShadow);
        canvas_->Brush()->SetStyle(bsDiagCross);
        canvas_->FillRect(r);
        canvas_->Brush()->SetStyle(bsSolid);
    }
    if (raised_) {
        RECT e = r;
        DrawEdge(canvas_->Handle(), &e, BDR_RAISEDINNER, BF_RECT);
    }
}

void TCustomIndicator::CMMouseEnter(TMessage& Message) {
    Inherited(Message);
    if (mouseRaise_) SetRaised(true);
}

void TCustomIndicator::CMMouseLeave(TMessage& Message) {
    Inherited(Message);
    if (mouseRaise_) SetRaised(false);
}

// The base click comes first, so the ordinary click handler has finished before the menu opens.
// The menu appears at the control's top left corner, converted to screen coordinates.
void TCustomIndicator::Click() {
    TCustomControl::Click();
    if (privateMenu_) {
        TPoint p = ClientToScreen(TPoint{0, 0});
        privateMenu_->SetPopupComponent(this);
        privateMenu_->Popup(p.X, p.Y);
    }
}

// ---- TDBIndicator ---------------------------------------------------------------------

const TPropTable& TDBIndicator::StaticPropTable() {
    static const TPropTable t{
        &TCustomIndicator::StaticPropTable(),
        {PublishedProp<&TDBIndicator::DataSource, &TDBIndicator::SetDataSource>("DataSource")}};
    return t;
}

const TMessageTable& TDBIndicator::ClassMessages() {
    static const TMessageTable table(&TCustomIndicator::ClassMessages(),
                                     {OnMessage<&TDBIndicator::CMGetDataLink>(CM_GETDATALINK)});
    return table;
}

TDBIndicator::TDBIndicator(TComponent* AOwner) : TCustomIndicator(AOwner) {}

TDBIndicator::~TDBIndicator() {
    // Tests the field instead of calling DataLink(), which would create a link just to detach it.
    if (dataLink_) dataLink_->SetDataSource(nullptr);
}

TDataLink* TDBIndicator::CreateDataLink() const {
    return new TDataLink();
}

// Created on first use rather than in the constructor, where a virtual call would not yet reach a
// derived class's CreateDataLink. TDBRecordIndicator relies on this: it casts the result to
// TFieldDataLink without a check.
TDataLink* TDBIndicator::DataLink() const {
    if (!dataLink_) dataLink_.reset(CreateDataLink());
    return dataLink_.get();
}

TDataSource* TDBIndicator::GetDataSource() const {
    return DataLink()->DataSource();
}

void TDBIndicator::SetDataSource(TDataSource* v) {
    // The free notification has to move with the source. Otherwise the old source would keep
    // reporting to this control, and the death of the new one would go unnoticed.
    if (TDataSource* old = DataLink()->DataSource()) old->RemoveFreeNotification(this);
    DataLink()->SetDataSource(v);
    if (v) v->FreeNotification(this);
}

void TDBIndicator::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomIndicator::Notification(AComponent, Operation);
    if (Operation == opRemove && dataLink_ && AComponent == dataLink_->DataSource())
        dataLink_->SetDataSource(nullptr);
}

void TDBIndicator::CMGetDataLink(TMessage& Message) {
    // Hands out the link's address inside the message result. The indicator keeps ownership, so
    // the caller must not delete it.
    Message.Result = LRESULT(reinterpret_cast<intptr_t>(DataLink()));
}

// ---- TDBRecordIndicator ---------------------------------------------------------------

const TPropTable& TDBRecordIndicator::StaticPropTable() {
    static const TPropTable t{
        &TDBIndicator::StaticPropTable(),
        {PublishedProp<&TDBRecordIndicator::DataField, &TDBRecordIndicator::SetDataField>(
            "DataField")}};
    return t;
}

TDBRecordIndicator::TDBRecordIndicator(TComponent* AOwner) : TDBIndicator(AOwner) {
    controlStyle_ << csReplicatable;
}

TDBRecordIndicator::~TDBRecordIndicator() {
    // The link goes quiet before this part of the indicator does.
    auto* l = static_cast<TFieldDataLink*>(DataLink());
    // Cleared before the source, because detaching can itself raise a data change and would then
    // call into an object that is being destroyed.
    l->OnDataChange = nullptr;
    l->SetDataSource(nullptr);
}

TDataLink* TDBRecordIndicator::CreateDataLink() const {
    auto* l = new TFieldDataLink();
    // The cast is needed because creation runs inside the const DataLink(), while the handler
    // changes the control. The captured pointer stays valid since the destructor clears the
    // handler.
    auto* self = const_cast<TDBRecordIndicator*>(this);
    l->OnDataChange = [self](TObject* Sender) { self->DataChange(Sender); };
    return l;
}

TField* TDBRecordIndicator::GetField() const {
    return static_cast<TFieldDataLink*>(DataLink())->Field();
}

AnsiString TDBRecordIndicator::GetDataField() const {
    return static_cast<TFieldDataLink*>(DataLink())->FieldName();
}

void TDBRecordIndicator::SetDataField(const AnsiString& v) {
    static_cast<TFieldDataLink*>(DataLink())->SetFieldName(v);
}

// A numeric field's value is used directly as the image index: 3 shows image 3, and null shows
// image 0. Other field types leave the index alone, and a value beyond the list draws no picture.
void TDBRecordIndicator::DataChange(TObject*) {
    TField* f = GetField();
    if (f && ImageList() && dynamic_cast<TNumericField*>(f))
        SetImageIndex(f->IsNull() ? 0 : f->AsInteger());
    Invalidate();
}

// ---- TReestrIndicator -----------------------------------------------------------------

namespace {
// The published property pairs these names with TRegKeysEnum by position, so their order must
// follow the enum and the count 2 in the table must follow the array.
const char* const kRegKeyNames[] = {"HkeyCurrentUser", "HkeyLocalMachine"};
}

const TPropTable& TReestrIndicator::StaticPropTable() {
    using R = TReestrIndicator;
    static const TPropTable t{
        &TCustomIndicator::StaticPropTable(),
        {PublishedProp<&R::LabelPath, &R::SetLabelPath>("LabelPath", 0),
         PublishedProp<&R::OutLabel, &R::SetOutLabel>("OutLabel"),
         PublishedProp<&R::ReestrKey, &R::SetReestrKey>("ReestrKey", 0, nullptr, kRegKeyNames, 2),
         PublishedProp<&R::ReestrPath, &R::SetReestrPath>("ReestrPath")}};
    return t;
}

TReestrIndicator::TReestrIndicator(TComponent* AOwner) : TCustomIndicator(AOwner) {
    // The default key is the one a form that does not store ReestrKey means.
    SetReestrKey(HkeyCurrentUser);
    menu_ = new TPopupMenu(this);
    auto* report = new TMenuItem(menu_);
    report->SetCaption("Отчет"_a);
    menu_->Items()->Add(report);
    // Adds an entry to the submenu. An empty action gives an entry without a click handler, as
    // used for the line that shows the path.
    auto add = [&](const AnsiString& caption, std::function<void()> action) {
        auto* m = new TMenuItem(menu_);
        m->SetCaption(caption);
        if (action) m->OnClick = [action](TObject*) { action(); };
        report->Add(m);
        return m;
    };
    add("Загрузить"_a, [this] { LoadFile(); });
    add("Использовать по умолчанию"_a, [this] { UseAsDefault(); });
    add("Зарегистрировать"_a, [this] { SaveLabelToParam(); });
    add("Удалить ссылку на отчет"_a, [this] { DeleteReport(); });
    // Must exist before the first SetCurrentReportPath, which writes its caption without a null
    // check.
    pathItem_ = add("Путь: (отчет не выбран)"_a, nullptr);
    auto* sep = new TMenuItem(menu_);
    sep->SetCaption("-");
    menu_->Items()->Add(sep);
    SetPrivateMenu(menu_);
}

TReestrIndicator::~TReestrIndicator() {
    CloseKey();
    // Detached before the deletion so that the base does not keep a pointer to a dead menu.
    // PrivateMenu is published and may hold another menu by now, so menu_ is deleted separately.
    SetPrivateMenu(nullptr);
    delete menu_;
    menu_ = nullptr;
}

void TReestrIndicator::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomIndicator::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == outLabel_) outLabel_ = nullptr;
}

void TReestrIndicator::SetOutLabel(TLabel* v) {
    if (outLabel_) outLabel_->RemoveFreeNotification(this);
    outLabel_ = v;
    if (v) v->FreeNotification(this);
}

void TReestrIndicator::SetReestrKey(TRegKeysEnum v) {
    reestrKey_ = v;
    root_ = v == HkeyLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Ignores case by the user's locale. Registry value names are case-insensitive too, so titles such
// as "Sales" and "SALES" would name the same value.
bool TReestrIndicator::SameTitle(const AnsiString& A, const AnsiString& B) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), int(A.size()), B.data(),
                          int(B.size())) == CSTR_EQUAL;
}

// Loading waits until the form's properties have been read, because the root and path of the
// registry key are among them.
void TReestrIndicator::Loaded() {
    TCustomIndicator::Loaded();
    LoadParams();
}

// Reuses an open key, so a new ReestrKey or ReestrPath takes effect only after CloseKey, which
// LoadParams calls first. A missing registry key is created, not reported as an error.
bool TReestrIndicator::OpenKey() {
    if (key_) return true;
    if (!root_) return false;
    HKEY k = nullptr;
    if (RegCreateKeyEx(root_, reestrPath_.c_str(), 0, nullptr, 0, 0, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    key_ = k;
    return true;
}

void TReestrIndicator::CloseKey() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

// Returns a separate list, so callers can delete items while looping; deleting inside a loop over
// the menu itself would shift the indexes.
std::vector<TRegIndicatorMenuItem*> TReestrIndicator::ReportItems() const {
    std::vector<TRegIndicatorMenuItem*> r;
    for (int i = 0; i < menu_->Items()->Count(); ++i)
        if (auto* m = dynamic_cast<TRegIndicatorMenuItem*>(menu_->Items()->Items(i)))
            r.push_back(m);
    return r;
}

TRegIndicatorMenuItem* TReestrIndicator::AddReportItem(const AnsiString& Title,
                                                       const AnsiString& Path) {
    auto* m = new TRegIndicatorMenuItem(menu_);
    m->SetCaption(Title);
    m->Path = Path;
    m->OnClick = [this, m](TObject*) { ReportToLabel(m); };
    menu_->Items()->Add(m);
    return m;
}

void TReestrIndicator::LoadParams() {
    // The reports are listed afresh each time.
    for (TRegIndicatorMenuItem* m : ReportItems()) delete m;
    CloseKey();
    AnsiString def;
    bool any = false;
    if (OpenKey()) {
        bool found = false;
        def = ReadWholeString(key_, kDefaultReport, found);
        DWORD values = 0, maxName = 0;
        RegQueryInfoKey(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                        &maxName, nullptr, nullptr, nullptr);
        // The reported maximum leaves out the terminator, hence one extra: a longest name of 12
        // characters needs 13.
        std::vector<char> name(size_t(maxName) + 1);
        for (DWORD i = 0;; ++i) {
            // Reset on each pass, because RegEnumValue replaces it with the length of the name
            // just read, which would be too small for a longer one next.
            DWORD n = DWORD(name.size());
            if (RegEnumValue(key_, i, name.data(), &n, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            any = true;
            AnsiString title(name.data(), n);
            // The default marker lies in the same key as the reports but holds a title, not a
            // path, so it gets no menu item.
            if (SameTitle(title, kDefaultReport)) continue;
            AnsiString path = ReadWholeString(key_, title.c_str(), found);
            AddReportItem(title, path);
            if (SameTitle(title, def)) {
                title_ = title;
                SetCurrentReportPath(path);
            }
        }
    }
    if (!key_ || !any) {
        title_.clear();
        SetCurrentReportPath("");
    }
    CheckedReport(def);
}

// At most the default report is ticked; an empty title unticks everything. The tick is more than
// display, since DeleteReport reads it to refuse removing the default.
void TReestrIndicator::CheckedReport(const AnsiString& Title) {
    for (int i = 0; i < menu_->Items()->Count(); ++i) {
        TMenuItem* m = menu_->Items()->Items(i);
        m->SetChecked(dynamic_cast<TRegIndicatorMenuItem*>(m) && !Title.empty() &&
                      SameTitle(m->Caption(), Title));
    }
}

void TReestrIndicator::LoadFile() {
    TOpenDialog d(nullptr);
    if (!d.Execute()) return;
    // A file picked by hand has no registered title yet. The empty title_ is what lets
    // SaveLabelToParam go on and ask for one. Cancelling the dialog leaves the current report
    // unchanged.
    title_.clear();
    SetCurrentReportPath(d.FileName());
}

// Does nothing for a report that already has a title. Cancelling the file or the name dialog ends
// quietly with title_ still empty, and UseAsDefault checks for exactly that.
void TReestrIndicator::SaveLabelToParam() {
    if (!title_.empty()) return;
    if (path_.empty()) LoadFile();
    if (path_.empty()) return;
    AnsiString title;
    if (!InputStr("Регистрация отчета"_a, "Введите название"_a, title)) return;
    const AnsiString failed = "Ошибка регистрации отчета"_a;
    // An empty title and the default marker's name are not report titles.
    if (title.empty()) throw Exception(failed + ": " + "название не задано"_a);
    if (SameTitle(title, kDefaultReport)) throw Exception(failed + ": " + "название занято"_a);
    if (!OpenKey() ||
        RegSetValueEx(key_, title.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path_.data()),
                      DWORD(path_.size())) != ERROR_SUCCESS)
        throw Exception(failed);
    // A title registered again replaces its item.
    for (TRegIndicatorMenuItem* m : ReportItems())
        if (SameTitle(m->Caption(), title)) delete m;
    AddReportItem(title, path_);
    title_ = title;
    // The path is the same as before; the call is made so that the label and the event pick up the
    // new title_.
    SetCurrentReportPath(path_);
}

// Stores the report's title under the marker, not its path. LoadParams later compares the marker
// with each title and takes the path from the matching value.
void TReestrIndicator::UseAsDefault() {
    SaveLabelToParam();
    if (title_.empty()) return;
    if (!OpenKey() ||
        RegSetValueEx(key_, kDefaultReport, 0, REG_SZ, reinterpret_cast<const BYTE*>(title_.data()),
                      DWORD(title_.size())) != ERROR_SUCCESS)
        throw Exception("Ошибка регистрации отчета"_a);
    CheckedReport(title_);
}

void TReestrIndicator::ReportToLabel(TRegIndicatorMenuItem* Item) {
    title_ = Item->Caption();
    SetCurrentReportPath(Item->Path);
}

// Acts only on the item whose title is the current one, so an unregistered file is never touched.
// The default report is refused with an exception until another one is made default.
void TReestrIndicator::DeleteReport() {
    for (TRegIndicatorMenuItem* m : ReportItems()) {
        if (title_.empty() || !SameTitle(m->Caption(), title_)) continue;
        if (m->Checked()) throw Exception("Нельзя удалить отчет используемый по умолчанию"_a);
        if (RussMessageDlg("Удалить отчет "_a + title_ + "?", mtConfirmation, {mbYes, mbNo}, 0,
                           mrNone) != mrYes)
            continue;
        if (!OpenKey()) throw Exception("Ошибка удаления отчета"_a);
        DWORD r = RegDeleteValue(key_, m->Caption().c_str());
        // A value that is already gone counts as deleted. On another error the exception leaves
        // the menu item in place, still matching the registry.
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            throw Exception("Ошибка удаления отчета"_a);
        delete m;
        title_.clear();
        SetCurrentReportPath("");
        return;
    }
}

// Callers set title_ first, because the label text is built from it here. The event comes last, so
// its handlers see the new path and caption, and it is raised even when the path is unchanged.
void TReestrIndicator::SetCurrentReportPath(const AnsiString& Path) {
    path_ = Path;
    pathItem_->SetCaption(Path.empty() ? "Путь (Отчет не выбран)"_a : "Путь "_a + Path);
    if (outLabel_) {
        AnsiString s = labelPath_ ? title_ + " " + path_ : title_;
        // With labelPath_ on and both parts empty, the joined text is a single space, so that
        // counts as empty too. The label then falls back to the path and finally to the "not
        // selected" text.
        if (s.empty() || s == " ") s = path_;
        if (s.empty()) s = "Отчет не выбран"_a;
        outLabel_->SetCaption(s);
    }
    if (OnChangeReport) OnChangeReport(this);
}
