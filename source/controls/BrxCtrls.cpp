/*
 * Keeps the state of a form in the registry between runs: window placement, list view columns,
 * splitter sizes and chosen published properties. A saver hooks its owner's events at run time, so
 * creation hands user data to OnLoadForm, the first show restores the rest and destruction saves
 * it. Component state goes through a shared table that pairs a class with a save and a load
 * procedure, and it must be filled before a form is shown or saved. A save procedure and its load
 * procedure must agree on the record layout byte for byte, because the records of one class follow
 * each other in one binary value. Damaged data is logged and skipped, so the form still opens.
 */
#include "controls/BrxCtrls.h"

#include <algorithm>

#include "core/zvLog.h"
#include "core/zvSysFile.h"
#include "platform/classes/Filer.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/os/FileSys.h"
#include "platform/rtl/Locale.h"

namespace {

// Location is a value inside the form's key, while StoredProps is a subkey of it. Changing either
// name orphans the settings users already have.
constexpr const char kLocation[] = "Location";
constexpr const char kStoredProps[] = "StoredProps";
constexpr const char kLogSource[] = "BrxCtrls";

// A function-local static is built on first use, so registration works whatever the start-up
// order. Entry order matters, since lookups take the first match.
std::vector<TStoringProcEntry>& Procs() {
    static std::vector<TStoringProcEntry> procs;
    return procs;
}

void LogDamage(const AnsiString& Where, const AnsiString& Why) {
    LogFrom("Form settings: damaged value " + Where + " ignored (" + Why + ")", kLogSource,
            LogLevelError);
}

// A String record whose length must fit in what remains (EReadError otherwise).
AnsiString ReadRecordString(TRegistryStream* Stream) {
    if (Stream->CheckEnd(4)) throw EReadError("string record cut short");
    Integer len = StmReadInteger(Stream);
    // The length is checked before the string is allocated, so a damaged length of, say,
    // 2000000000 raises an error instead of asking for that much memory.
    if (len < 0 || Stream->CheckEnd(len)) throw EReadError("string record longer than the value");
    AnsiString s(size_t(len), '\0');
    if (len) Stream->ReadBuffer(s.data(), len);
    return s;
}

Integer ReadRecordInteger(TRegistryStream* Stream) {
    if (Stream->CheckEnd(4)) throw EReadError("integer record cut short");
    return StmReadInteger(Stream);
}

// The control a splitter resizes: the first control of its parent whose bounds hold the
// probe point just outside the splitter's aligned side.
TControl* SplitterControl(const TSplitter* Splitter) {
    TWinControl* parent = Splitter->Parent();
    if (!parent) return nullptr;
    // The probe relies on half-open bounds. An alLeft splitter at Left 100 probes x = 99, which
    // lies in a panel spanning 0 to 100; an alRight splitter at Left 300, Width 5 probes x = 305,
    // the first column of a control starting there.
    TPoint p;
    switch (Splitter->Align()) {
        case alTop:
            p = {Splitter->Left(), Splitter->Top() - 1};
            break;
        case alBottom:
            p = {Splitter->Left(), Splitter->Top() + Splitter->Height()};
            break;
        case alLeft:
            p = {Splitter->Left() - 1, Splitter->Top()};
            break;
        case alRight:
            p = {Splitter->Left() + Splitter->Width(), Splitter->Top()};
            break;
        // Without an aligned side there is nothing to probe; StoreSplitter then writes no record.
        default:
            return nullptr;
    }
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        TRect r = c->BoundsRect();
        if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return c;
    }
    return nullptr;
}

// Tells which dimension counts: a control aligned to top or bottom is sized by its height, others
// by their width. Saving and restoring both ask this of the resized control, not of the splitter.
bool Vertical(TAlign Align) {
    return Align == alTop || Align == alBottom;
}

}  // namespace

// ---- TRegistryStream ----

TRegistryStream::TRegistryStream(TRegistry* Registry, const AnsiString& Name, TRegStreamMode Mode)
    : registry_(Registry), name_(Name), mode_(Mode) {
    // In save mode the stream starts empty and gathers data in memory until the destructor writes
    // it.
    if (mode_ != rmLoadKey || !registry_) return;
    TRegDataInfo info;
    // A missing, non-binary or empty value leaves the stream at size 0, which callers take as
    // nothing stored.
    if (!registry_->GetDataInfo(name_, info) || info.RegData != rdBinary || info.DataSize <= 0)
        return;
    SetSize(info.DataSize);
    Integer got = registry_->ReadBinaryData(name_, Memory(), info.DataSize);
    // A short read trims the stream to the bytes received, so the end checks don't count unread
    // filler as data.
    if (got != info.DataSize) SetSize(std::max<Integer>(got, 0));
    SetPosition(0);
}

// The value reaches the registry here, so a saving stream must be destroyed while its registry
// object lives and the key is still open. Errors are logged because an exception leaving a
// destructor would end the program.
TRegistryStream::~TRegistryStream() {
    if (mode_ != rmSaveKey || !registry_) return;
    try {
        registry_->WriteBinaryData(name_, Memory(), Integer(Size()));
    } catch (const Exception& e) {
        LogFrom("Form settings: value " + name_ + " not written: " + e.Message(), kLogSource,
                LogLevelError);
    }
}

// True when fewer than Count bytes remain: with 3 bytes left, CheckEnd(4) is true and CheckEnd(3)
// is false.
bool TRegistryStream::CheckEnd(Integer Count) {
    return StmAvail(this) < Int64(Count);
}

// ---- the storing procedures ----

void RegisterStoringProc(TClass Class, TFormSaverOption Option, TStoreProc SaveProc,
                         TRestoreProc LoadProc) {
    // Register a derived class before its base, or the base entry will claim its components. The
    // class name also serves as the registry value name, so a class belongs in the table once.
    Procs().push_back({Class, Option, SaveProc, LoadProc});
}

const std::vector<TStoringProcEntry>& StoringProcs() {
    return Procs();
}

const TStoringProcEntry* FindStoringProc(const TObject* Component) {
    // The result points into the table and becomes invalid when a later registration makes the
    // vector grow or the table is cleared.
    for (const TStoringProcEntry& e : Procs())
        if (Component && Component->InheritsFrom(e.Class)) return &e;
    return nullptr;
}

// Searches by ID because an item keeps its ID when it is moved, whereas its index changes.
TCollectionItem* FindCollectionItem(Integer ID, TCollection* Collection) {
    if (!Collection) return nullptr;
    for (Integer i = 0; i < Collection->Count(); ++i)
        if (Collection->Items(i)->ID() == ID) return Collection->Items(i);
    return nullptr;
}

void StoreListView(TObject* Component, TRegistryStream* Stream) {
    auto* view = dynamic_cast<TCustomListView*>(Component);
    if (!view) return;
    // The record is the name, the column count, then three integers (ID, index, width) for each
    // column. RestoreListView depends on this order and on 12 bytes per column.
    Stream->WriteString(view->Name());
    TListColumns* cols = view->Columns();
    Stream->WriteInteger(cols->Count());
    for (Integer i = 0; i < cols->Count(); ++i) {
        TListColumn* c = cols->Items(i);
        Stream->WriteInteger(c->ID());
        Stream->WriteInteger(c->Index());
        Stream->WriteInteger(c->Width());
    }
}

void RestoreListView(TComponent* Owner, TRegistryStream* Stream) {
    AnsiString name = ReadRecordString(Stream);
    Integer count = ReadRecordInteger(Stream);
    // The product is taken in 64 bits: a damaged count of 400000000 gives 4800000000, which would
    // overflow 32 bits and could pass the check. It must come before the resize below.
    if (count < 0 || StmAvail(Stream) < Int64(count) * 12)
        throw EReadError("list view column count beyond the value");
    auto* view = dynamic_cast<TCustomListView*>(Owner->FindComponent(name));
    if (!view || view->Columns()->Count() != count) {
        // The record is skipped in full, for example 36 bytes for 3 columns, so that the next list
        // view's record is read from its proper start.
        Stream->Seek(Int64(count) * 12, soFromCurrent);
        return;
    }
    struct TCol {
        Integer ID, Index, Width;
    };
    std::vector<TCol> cols;
    cols.resize(size_t(count));
    for (TCol& c : cols) {
        c.ID = StmReadInteger(Stream);
        c.Index = StmReadInteger(Stream);
        c.Width = StmReadInteger(Stream);
    }
    TListColumns* columns = view->Columns();
    columns->BeginUpdate();
    try {
        for (const TCol& c : cols) {
            // Moving one column shifts the others, so each is found by ID again. Records were
            // written in index order, so columns settle from the left: with current IDs 0, 1, 2
            // and stored order 2, 0, 1, moving 2 to index 0 already puts the rest in place.
            TCollectionItem* item = FindCollectionItem(c.ID, columns);
            if (!item) continue;
            if (c.Index >= 0 && c.Index < count) item->SetIndex(c.Index);
            static_cast<TListColumn*>(item)->SetWidth(c.Width);
        }
    } catch (...) {
        // The update must be closed on this path too, or the columns would stay locked against
        // repainting.
        columns->EndUpdate();
        throw;
    }
    columns->EndUpdate();
}

void StoreSplitter(TObject* Component, TRegistryStream* Stream) {
    auto* splitter = dynamic_cast<TSplitter*>(Component);
    if (!splitter) return;
    TControl* c = SplitterControl(splitter);
    if (!c) return;
    Integer size = Vertical(c->Align()) ? c->Height() : c->Width();
    // The record is one string such as "Panel1=185". It names the resized control, not the
    // splitter, so restoring needs no probe.
    Stream->WriteString(c->Name() + "=" + IntToStr(size));
}

void RestoreSplitter(TComponent* Owner, TRegistryStream* Stream) {
    // A splitter that resized nothing wrote no record: its call reads nothing.
    if (Stream->CheckEnd(1)) return;
    AnsiString s = ReadRecordString(Stream);
    size_t eq = s.find('=');
    if (eq == AnsiString::npos) return;
    auto* c = dynamic_cast<TControl*>(Owner->FindComponent(s.substr(0, eq)));
    // Text that is not a number becomes 0, and 0 is ignored, so a control is never restored to
    // zero size. A negative size raises an error, which ends the reading of this class's value.
    Integer size = StrToIntDef(s.substr(eq + 1), 0);
    if (!c || size == 0) return;
    if (size < 0) throw EReadError("negative splitter size");
    if (Vertical(c->Align()))
        c->SetHeight(size);
    else
        c->SetWidth(size);
}

// ---- TPropertiesList ----

TPropertiesList::TPropertiesList(const TPersistent* Object) {
    // Names and infos_ are filled in step, so props[i] and Info(i) describe the same property;
    // sorting the names would break that. A null object gives an empty list.
    if (!Object) return;
    for (const TPropInfo* p : GetPropList(Object)) {
        if (p->Kind == tkMethod || p->Kind == tkUnknown) continue;
        Add(p->Name);
        infos_.push_back(p);
    }
}

void KeepPlacementOnScreen(TRect& R, int ScreenWidth, int ScreenHeight) {
    // The size is taken first because the steps below change R. On a 1920 x 1080 screen the limits
    // are 1910 and 1030: a window from 1800 to 2200 moves to 1510 to 1910, and one from 0 to 2000
    // is cut to 10 to 1910.
    const int w = R.Width(), h = R.Height();
    const int right = ScreenWidth - 10, bottom = ScreenHeight - 50;
    if (R.Right > right) {
        R.Right = right;
        R.Left = std::max(right - w, 10);
    }
    if (R.Bottom > bottom) {
        R.Bottom = bottom;
        R.Top = std::max(bottom - h, 10);
    }
    // Handles windows beyond the left edge: -50 to 350 becomes 10 to 410. After a correction on
    // the right, Left is already at least 10, so this step is not taken.
    if (R.Left < 10) {
        R.Left = 10;
        R.Right = std::min(10 + w, right);
    }
    if (R.Top < 10) {
        R.Top = 10;
        R.Bottom = std::min(10 + h, bottom);
    }
}

// ---- TFormSaver ----

const TPropTable& TFormSaver::StaticPropTable() {
    static const char* const kOptionNames[] = {
        "foSaveGrids",  "foSaveSplitters",   "foSaveListViews", "foPlacement",
        "foUseCaption", "foDisableAutoSave", "foSaveCoolGrids"};
    // RegPath is streamed when it is not empty and DefaultRegName when it differs from "UserInfo",
    // so that literal must match the field's initial value. The count 7 must follow the length of
    // kOptionNames.
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TFormSaver::RegPathValue, &TFormSaver::SetRegPath>(
             "RegPath", NoDefault,
             [](const TObject* o) { return !static_cast<const TFormSaver*>(o)->regPath_.empty(); }),
         PublishedProp<&TFormSaver::Enabled, &TFormSaver::SetEnabled>("Enabled", 1),
         PublishedProp<&TFormSaver::Options, &TFormSaver::SetOptions>("Options", NoDefault, nullptr,
                                                                      kOptionNames, 7),
         PublishedProp<&TFormSaver::DefaultRegName, &TFormSaver::SetDefaultRegName>(
             "DefaultRegName", NoDefault,
             [](const TObject* o) {
                 return static_cast<const TFormSaver*>(o)->defaultRegName_ != "UserInfo";
             }),
         PublishedProp<&TFormSaver::StoredProps, &TFormSaver::SetStoredProps>("StoredProps"),
         PublishedEvent<&TFormSaver::OnLoadForm>("OnLoadForm"),
         PublishedEvent<&TFormSaver::OnSaveForm>("OnSaveForm"),
         PublishedEvent<&TFormSaver::OnGetRegPath>("OnGetRegPath"),
         PublishedEvent<&TFormSaver::OnRestoring>("OnRestoring"),
         PublishedEvent<&TFormSaver::OnRestored>("OnRestored")}};
    return t;
}

TFormSaver::TFormSaver(TComponent* AOwner)
    : TComponent(AOwner), storedProps_(std::make_unique<TStringList>()) {
    // Length 0 marks that no placement is known; RestoreComponents tests it before touching the
    // window.
    placement_.length = 0;
    // Nothing is hooked at design time, so editing a form neither loads nor saves settings. The
    // previous handlers are kept and called from the saver's own.
    if (AOwner && !AOwner->ComponentState().Contains(csDesigning)) {
        if (auto* form = dynamic_cast<TCustomForm*>(AOwner)) {
            prevCreate_ = form->OnCreate;
            prevDestroy_ = form->OnDestroy;
            prevShow_ = form->OnShow;
            form->OnCreate = [this](TObject* s) { LoadData(s); };
            form->OnDestroy = [this](TObject* s) { SaveData(s); };
            form->OnShow = [this](TObject* s) { RestoreComponents(s); };
            hooked_ = true;
        } else if (auto* dm = dynamic_cast<TDataModule*>(AOwner)) {
            // A data module gets no show hook, so for it loading is limited to the OnLoadForm
            // stream.
            prevCreate_ = dm->OnCreate;
            prevDestroy_ = dm->OnDestroy;
            dm->OnCreate = [this](TObject* s) { LoadData(s); };
            dm->OnDestroy = [this](TObject* s) { SaveData(s); };
            hooked_ = true;
        }
    }
}

TFormSaver::~TFormSaver() {
    // The installed handlers capture this, so the owner must get its previous ones back or it
    // would call into a destroyed saver.
    if (hooked_) {
        if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
            form->OnCreate = prevCreate_;
            form->OnDestroy = prevDestroy_;
            form->OnShow = prevShow_;
        } else if (auto* dm = dynamic_cast<TDataModule*>(Owner())) {
            dm->OnCreate = prevCreate_;
            dm->OnDestroy = prevDestroy_;
        }
    }
}

TCustomForm* TFormSaver::OwnerForm() const {
    return dynamic_cast<TCustomForm*>(Owner());
}

AnsiString TFormSaver::FormIdent() const {
    if (!Owner()) return "Default";
    // With foUseCaption the caption becomes part of the key, so it must be the same at loading and
    // saving for the settings to be found.
    if (TCustomForm* f = OwnerForm(); f && options_.Contains(foUseCaption)) return f->Caption();
    return Owner()->Name();
}

AnsiString TFormSaver::GetRegPath() const {
    AnsiString path = regPath_;
    if (path.empty()) {
        AnsiString exe = Application ? Application->ExeName() : AppFileName;
        // An executable C:\Apps\Demo.exe gives "Demo". OnGetRegPath comes afterwards, so its
        // handler sees the default already filled in.
        path = ChangeFileExt(ExtractFileName(exe), "");
    }
    if (OnGetRegPath) OnGetRegPath(const_cast<TFormSaver*>(this), path);
    return path;
}

AnsiString TFormSaver::FullRegPath() const {
    // Gives for example SoftWare\Demo\MainForm. Callers put a backslash in front to open it from
    // the root key.
    return "SoftWare\\" + GetRegPath() + "\\" + FormIdent();
}

HWND TFormSaver::FormHandle() const {
    TCustomForm* f = OwnerForm();
    return f ? f->Handle() : nullptr;
}

void TFormSaver::LoadData(TObject* Sender) {
    if (Owner() && enabled_) {
        TRegistry reg;
        if (reg.OpenKey("\\" + FullRegPath(), false) && OnLoadForm) {
            TRegistryStream stream(&reg, defaultRegName_, rmLoadKey);
            if (stream.Size() > 0) OnLoadForm(this, &stream);
        }
    }
    // The owner's previous handler runs after loading, and also when the saver is disabled, so
    // hooking never swallows it.
    if (prevCreate_) prevCreate_(Sender);
}

void TFormSaver::ReadPlacement(TRegistry& Reg) {
    const AnsiString where = FullRegPath() + "\\" + kLocation;
    TRegDataInfo info;
    if (!Reg.GetDataInfo(kLocation, info)) return;
    // The size must match exactly because the bytes are read straight into the structure: three
    // 4-byte fields, two 8-byte points and a 16-byte rectangle make 44.
    if (info.RegData != rdBinary || info.DataSize != Integer(sizeof(WINDOWPLACEMENT))) {
        LogDamage(where, "not a 44-byte binary value");
        return;
    }
    WINDOWPLACEMENT wp{};
    if (Reg.ReadBinaryData(kLocation, &wp, sizeof wp) != Integer(sizeof wp)) return;
    const TRect& r = wp.rcNormalPosition;
    // Show commands 1 to 3 are accepted, so a hidden state (0) can't make the form vanish. On
    // refusal placement_ stays as it was.
    if (wp.length != sizeof(WINDOWPLACEMENT) || wp.showCmd < SW_SHOWNORMAL ||
        wp.showCmd > SW_SHOWMAXIMIZED || r.Width() <= 0 || r.Height() <= 0) {
        LogDamage(where, "not a window placement");
        return;
    }
    placement_ = wp;
    placement_.length = sizeof(WINDOWPLACEMENT);
}

void TFormSaver::RestoreStoredComponents(TRegistry& Reg) {
    for (const TStoringProcEntry& e : Procs()) {
        if (!options_.Contains(e.Option) || !e.LoadProc) continue;
        const AnsiString name = e.Class->Name;
        TRegistryStream stream(&Reg, name, rmLoadKey);
        if (stream.Size() == 0) continue;
        // An EReadError drops the rest of this class's value, while records already applied stay
        // and the next class is still tried. Within one value, a bad record makes the start of the
        // following ones unknown.
        try {
            Integer n = ReadRecordInteger(&stream);
            if (n < 0) throw EReadError("negative component count");
            // Extra calls past the end read nothing, so they stop there.
            for (Integer i = 0; i < n && !stream.CheckEnd(1); ++i) e.LoadProc(Owner(), &stream);
        } catch (const EReadError& err) {
            LogDamage(FullRegPath() + "\\" + name, err.Message());
        }
    }
}

void TFormSaver::RestoreComponents(TObject* Sender) {
    TCustomForm* form = OwnerForm();
    if (!form) return;
    // Unhooks itself first, so the restore happens on the first show and not whenever the form is
    // shown again.
    form->OnShow = prevShow_;
    bool restored = false;
    if (enabled_) {
        if (OnRestoring) OnRestoring(this);
        TRegistry reg;
        if (reg.OpenKey("\\" + FullRegPath(), false)) {
            if (options_.Contains(foPlacement)) {
                ReadPlacement(reg);
                if (placement_.length)
                    KeepPlacementOnScreen(placement_.rcNormalPosition, Screen->Width(),
                                          Screen->Height());
            }
            if (options_.Contains(foSaveGrids) || options_.Contains(foSaveSplitters) ||
                options_.Contains(foSaveListViews) || options_.Contains(foSaveCoolGrids))
                RestoreStoredComponents(reg);
            if (storedProps_->Count() > 0) {
                // The walk opens its own registry object on the StoredProps subkey, so r is not
                // reg. A value that doesn't exist leaves the property as designed.
                DoForStoredProps(
                    [](TRegistry* r, const AnsiString& value, const AnsiString& prop,
                       TPersistent* obj) {
                        if (!prop.empty()) {
                            if (r->ValueExists(value)) SetPropText(obj, prop, r->ReadString(value));
                        } else if (auto* list = dynamic_cast<TStrings*>(obj)) {
                            if (r->ValueExists(value + ".Text"))
                                list->SetText(r->ReadString(value + ".Text"));
                        }
                    },
                    false);
            }
            reg.CloseKey();
            restored = true;
        }
    }
    // The previous OnShow handler sees the restored properties, and the placement is applied after
    // it, so a stored placement overrides bounds set there.
    if (prevShow_) prevShow_(Sender);
    if (enabled_ && placement_.length) SetWindowPlacement(form->Handle(), &placement_);
    if (restored && OnRestored) OnRestored(this);
}

void TFormSaver::SaveData(TObject* Sender) {
    if (!Owner()) return;
    // The previous handler goes first, so changes it makes to the form are still saved.
    if (prevDestroy_) prevDestroy_(Sender);
    if (enabled_ && !options_.Contains(foDisableAutoSave)) SaveAll();
}

void TFormSaver::SavePlacement(TRegistry& Reg, TCustomForm* Form) {
    WINDOWPLACEMENT wp;
    // GetWindowPlacement requires the length to be set beforehand. If the call fails, the
    // placement stored earlier is left alone.
    wp.length = sizeof wp;
    if (!GetWindowPlacement(Form->Handle(), &wp)) return;
    placement_ = wp;
    try {
        Reg.WriteBinaryData(kLocation, &wp, sizeof wp);
    } catch (const ERegistryException& e) {
        // The save runs as the form goes: a store that refuses the value loses only it.
        LogFrom("Form settings: value " + AnsiString(kLocation) + " not written: " + e.Message(),
                kLogSource, LogLevelError);
    }
}

void TFormSaver::SaveStoredComponents(TRegistry& Reg) {
    const std::vector<TStoringProcEntry>& procs = Procs();
    std::vector<std::vector<TComponent*>> groups(procs.size());
    for (Integer i = 0; i < Owner()->ComponentCount(); ++i) {
        TComponent* c = Owner()->Components(i);
        // The entry's position in the table picks the group, so the table must not change during
        // the save.
        if (const TStoringProcEntry* e = FindStoringProc(c))
            groups[size_t(e - procs.data())].push_back(c);
    }
    for (size_t k = 0; k < procs.size(); ++k) {
        const TStoringProcEntry& e = procs[k];
        if (!options_.Contains(e.Option)) continue;
        TRegistryStream stream(&Reg, e.Class->Name, rmSaveKey);
        // The count precedes the records, and is written even when it is 0 so that an older value
        // is replaced. It counts components, not records: two splitters of which one resizes
        // nothing give count 2 and one record.
        stream.WriteInteger(Integer(groups[k].size()));
        if (e.SaveProc)
            for (TComponent* c : groups[k]) e.SaveProc(c, &stream);
    }
}

void TFormSaver::SaveAll() {
    if (!Owner()) return;
    TRegistry reg;
    if (!reg.OpenKey("\\" + FullRegPath(), true)) return;
    // For a data module this whole part is skipped and OnSaveForm alone stores data.
    if (TCustomForm* form = OwnerForm()) {
        if (options_.Contains(foPlacement)) SavePlacement(reg, form);
        if (options_.Contains(foSaveGrids) || options_.Contains(foSaveSplitters) ||
            options_.Contains(foSaveListViews) || options_.Contains(foSaveCoolGrids))
            SaveStoredComponents(reg);
        if (storedProps_->Count() > 0) {
            DoForStoredProps(
                [](TRegistry* r, const AnsiString& value, const AnsiString& prop,
                   TPersistent* obj) {
                    if (!prop.empty())
                        r->WriteString(value, GetPropText(obj, prop));
                    else if (auto* list = dynamic_cast<TStrings*>(obj))
                        r->WriteString(value + ".Text", list->Text());
                },
                true);
        }
    }
    if (OnSaveForm) {
        // The inner block matters: the stream's destructor writes the value at its end, before
        // CloseKey.
        TRegistryStream stream(&reg, defaultRegName_, rmSaveKey);
        OnSaveForm(this, &stream);
    }
    reg.CloseKey();
}

namespace {

// One step of the stored-property walk: an object property hands its object over and goes
// on with the object's own properties (to a bounded depth: objects may refer back).
void WalkProp(TRegistry* Reg, const TStoredPropProc& Proc, const AnsiString& Name,
              TPersistent* Instance, const TPropInfo& Info, int Depth) {
    // For Memo1.Font, Proc first gets the font with an empty property name, then the walk goes on
    // to Memo1.Font.Size and its siblings. The dotted path becomes the registry value name. A null
    // object stores nothing.
    if (Info.Kind == tkClass) {
        Variant v = GetPropValue(Instance, Info);
        auto* obj = v.VType() == varAny
                        ? dynamic_cast<TPersistent*>(static_cast<TObject*>(v.Data().VAny))
                        : nullptr;
        if (!obj) return;
        // Errors are caught per property, so one that can't be read or set doesn't stop the
        // others.
        try {
            Proc(Reg, Name, AnsiString(), obj);
        } catch (const Exception& e) {
            LogFrom("Form settings: " + Name + ": " + e.Message(), kLogSource, LogLevelError);
        }
        // The walk starts at depth 0; an object at depth 8 is still handed over, but its
        // properties are not visited.
        if (Depth >= 8) return;
        TPropertiesList props(obj);
        for (Integer i = 0; i < props.Count(); ++i)
            WalkProp(Reg, Proc, Name + "." + props[i], obj, *props.Info(i), Depth + 1);
        return;
    }
    try {
        Proc(Reg, Name, Info.Name, Instance);
    } catch (const Exception& e) {
        LogFrom("Form settings: " + Name + ": " + e.Message(), kLogSource, LogLevelError);
    }
}

}  // namespace

void TFormSaver::DoForStoredProps(const TStoredPropProc& Proc, bool CanCreate) {
    if (!Owner()) return;
    const AnsiString key = "\\" + FullRegPath() + "\\" + kStoredProps;
    TRegistry reg;
    if (CanCreate) {
        // Saving starts from an empty subkey, so values of properties no longer listed disappear.
        RegDeleteKey(&reg, key);
        if (!reg.OpenKey(key, true)) return;
    } else if (!reg.OpenKey(key, false)) {
        return;
    }
    for (Integer i = 0; i < storedProps_->Count(); ++i) {
        const AnsiString line = storedProps_->Strings(i);
        // The last dot splits the line: "Edit1.Text" gives component Edit1 and property Text.
        // Lines without a dot, or with an unknown component or property, are skipped, so a stale
        // list does no harm.
        size_t dot = line.rfind('.');
        if (dot == AnsiString::npos) continue;
        TComponent* c = Owner()->FindComponent(line.substr(0, dot));
        if (!c) continue;
        const TPropInfo* info = GetPropInfo(c, line.substr(dot + 1));
        if (!info || info->Kind == tkMethod) continue;
        WalkProp(&reg, Proc, line, c, *info, 0);
    }
}

void TFormSaver::DeleteSettings() {
    TRegistry reg;
    // The path is worked out at the time of the call, so with foUseCaption it is the key of the
    // current caption that goes.
    RegDeleteKey(&reg, "\\" + FullRegPath());
}

void TFormSaver::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // While the saver itself is being destroyed the list is left alone. Otherwise a removed
    // component takes its stored lines with it.
    if (Operation != opRemove || !AComponent || AComponent == this ||
        ComponentState().Contains(csDestroying) || AComponent->Name().empty())
        return;
    const AnsiString name = AComponent->Name();
    // Runs backwards because deleting a line shifts those after it.
    for (Integer i = storedProps_->Count() - 1; i >= 0; --i) {
        const AnsiString line = storedProps_->Strings(i);
        size_t dot = line.rfind('.');
        if (dot != AnsiString::npos && SameText(line.substr(0, dot), name)) storedProps_->Delete(i);
    }
}

void TFormSaver::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    // An old property of the form files: read and forgotten, never written.
    Filer->DefineProperty(
        "ModifyTime", [](TReader& r) { (void)r.ReadFloat(); }, nullptr, false);
}

void BrxCtrls_Init() {
    // The classes registered here give the value names, and the options decide whether their
    // values are used. Call it once, before any form with a saver is shown.
    RegisterStoringProc(TListView::StaticClass(), foSaveListViews, StoreListView, RestoreListView);
    RegisterStoringProc(TSplitter::StaticClass(), foSaveSplitters, StoreSplitter, RestoreSplitter);
}

void BrxCtrls_Done() {
    // After this, component state is neither saved nor restored, so forms with savers should be
    // gone by then.
    Procs().clear();
}
