// Statics: field definitions, fields and their sectors, field classes, sector settings and
// new records.
#include "core/zvErr.h"
#include "core/zvSysStr.h"
#include "data/zvDBUtils.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "relation/Statics.h"

namespace {

const char* const kUnsupportedTypes =
    "Типы: ftWideString, ftDataSet, ftCursor, ftVarBytes, ftADT, ftArray не поддерживаются!"_z;

// Whether Name is one of the ';'-separated Names (without case).
bool NameListed(const AnsiString& Names, const AnsiString& Name) {
    // Pos is 1-based and ExtractFieldName moves it past the next ';'. An empty list skips the loop
    // and matches nothing.
    Integer pos = 1;
    while (pos <= Integer(Names.size()))
        if (TextEqual(ExtractFieldName(Names, pos), Name)) return true;
    return false;
}

// The map is cleared first, so a field without an order map leaves the sector with an empty one
// instead of the former one. The list holds plain integers in its pointer slots.
void FillOrderMap(TMapSector* Sector, const TStringsField* Field) {
    TList order;
    Sector->OrderMap.clear();
    if (!Field->GetOrderMap(&order)) return;
    Sector->OrderMap.reserve(size_t(order.Count()));
    for (Integer i = 0; i < order.Count(); ++i)
        Sector->OrderMap.push_back(Integer(reinterpret_cast<NativeInt>(order.Get(i))));
}

}  // namespace

// Size matters only for ftString and ftBCD. For a string, callers pass the length in characters
// without the NUL; for the other types they pass the data size.
Word ConvertSectorDataType(TFieldType FieldType, Integer Size) {
    switch (FieldType) {
        case ftString:
            return Size > MinStringSectorSize ? sdtLongString : sdtString;
        case ftUnknown:
        case ftBytes:
        case ftFixedChar:
        case ftReference:
            return sdtString;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return sdtInteger;
        case ftBoolean:
            return sdtBoolean;
        case ftFloat:
        case ftCurrency:
            return sdtFloat;
        case ftBCD:
            // Only a BCD field with 8 bytes of data is stored as currency; with any other size it
            // becomes a string sector.
            return Size == 8 ? sdtCurrency : sdtString;
        case ftDate:
            return sdtDate;
        case ftTime:
            return sdtTime;
        case ftDateTime:
            return sdtDateTime;
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return sdtBlob;
        case ftLargeint:
            return sdtInt64;
        case ftVariant:
            return sdtVariant;
        case ftInterface:
        case ftIDispatch:
            return sdtInterface;
        case ftVarBytes:
        case ftCursor:
        case ftWideString:
        case ftADT:
        case ftArray:
        case ftDataSet:
            // BindSectors lets this exception through, so a set with such a field does not bind.
            // IdenticalPair catches it and takes the pair as not identical.
            throw Exception(kUnsupportedTypes);
        default:
            return sdtString;  // every type above ftIDispatch
    }
}

TFieldClass TStaticSet::GetFieldClass(TFieldType FieldType) const {
    switch (FieldType) {
        case ftString:
            return TLongStringField::StaticClass();
        case ftSmallint:
            // Without sdoSmallint a SMALLINT column is taken as a logical value and gets a boolean
            // field class.
            return Options_.Contains(sdoSmallint) ? TSmallintField::StaticClass()
                                                  : TWordBoolField::StaticClass();
        case ftBoolean:
            return TBoolField::StaticClass();
        case ftBCD:
            return TCurrField::StaticClass();
        default:
            return TDataSet::GetFieldClass(FieldType);
    }
}

// ---- field definitions -----------------------------------------------------------------

void TStaticSet::InternalInitFieldDefs() {
    TDataSet* source = GetQuerySource();
    if (!source) {
        // Without a query source the definitions follow the persistent fields, so old ones are
        // dropped and rebuilt while the cursor is closed. With no fields at all, definitions
        // already entered are kept, as they are the only description of the set.
        if (!IsCursorOpen() && FieldCount() > 0) FieldDefs()->Clear();
        if (FieldDefs()->Count() == 0) InitFieldDefsFrom(nullptr, nullptr);
        return;
    }
    // The source runs the script's first pump section with its open hook cleared, so that
    // the result stays open for the definitions (and for the first fetch to pump).
    TDataSetNotifyEvent hook = std::move(source->AfterOpen);
    source->AfterOpen = nullptr;
    try {
        source->Close();
        source->FieldDefs()->Clear();
        AnsiString mapText;
        OpenFieldSource(mapText);
        // Each line reads "own name=source name": with "CODE=ITEM_CODE" the source's column
        // ITEM_CODE is defined here as CODE.
        TStringList map;
        map.SetText(mapText);
        InitFieldDefsFrom(source->FieldDefs(), &map);
        FirstPumpOpen_ = true;
    } catch (...) {
        source->AfterOpen = std::move(hook);
        throw;
    }
    source->AfterOpen = std::move(hook);
}

// Builds the definitions in one of two ways. Without persistent fields, every source column is
// added through the name map. With them, the fields lead and the source only widens their sizes
// and, under sdoDefaultFields, supplies the columns that no field has claimed.
void TStaticSet::InitFieldDefsFrom(TFieldDefs* Source, const TStrings* Map) {
    TFieldDefs* defs = FieldDefs();
    defs->Clear();
    auto addMapped = [&](TFieldDef* sd) {
        AnsiString name = sd->Name();
        if (Map)
            for (Integer i = 0; i < Map->Count(); ++i)
                if (TextEqual(Map->ValueFromIndex(i), sd->Name()) && !Map->Names(i).empty()) {
                    name = Map->Names(i);
                    break;
                }
        TFieldType type = sd->DataType();
        // The test uses the mapped name, so a column renamed to ID counts too. An ftAutoInc field
        // gets its value from GenerateKey in DoOnNewRecord.
        if (type == ftInteger && TextEqual(name, "ID") && !Options_.Contains(sdoIgnoreInc))
            type = ftAutoInc;
        if (type == ftWideString) type = ftString;
        // Renaming can make two source columns meet under one name, so duplicates are checked
        // after the map is applied.
        if (defs->IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, this);
        defs->Add(name, type, sd->Size(), sd->Required());
    };
    if (FieldCount() == 0) {
        if (Source)
            for (Integer i = 0; i < Source->Count(); ++i) addMapped(Source->Items(i));
        return;
    }
    // Persistent fields: their definitions in field order, sizes widened to the source's.
    std::vector<TFieldDef*> rest;
    // The source columns not yet claimed by a persistent field. A match removes its column, and
    // what is left serves sdoDefaultFields below.
    if (Source)
        for (Integer i = 0; i < Source->Count(); ++i) rest.push_back(Source->Items(i));
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if (TextEqual((*it)->Name(), f->FieldName())) {
                // Sizes only grow: a 20-character field over a 50-character column becomes 50,
                // while a 50-character field over a 20-character column stays at 50. With
                // sdoKeepSize the field's own size holds in both cases.
                if (f->DataType() == ftString && f->Size() < (*it)->Size() &&
                    !Options_.Contains(sdoKeepSize))
                    f->SetSize((*it)->Size());
                rest.erase(it);
                break;
            }
        if (defs->IndexOf(f->FieldName()) >= 0)
            DatabaseErrorFmt(SDuplicateFieldName, {f->FieldName()}, this);
        defs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        if (f->FieldKind() == fkInternalCalc)
            defs->Items(defs->Count() - 1)->SetInternalCalcField(true);
    }
    if (Options_.Contains(sdoDefaultFields))
        for (TFieldDef* sd : rest) addMapped(sd);
}

void TStaticSet::CreateFields() {
    TFieldDefs* defs = FieldDefs();
    for (Integer i = 0; i < defs->Count(); ++i) {
        TFieldDef* def = defs->Items(i);
        switch (def->DataType()) {
            case ftUnknown:
            case ftADT:
            case ftArray:
            case ftReference:
            case ftDataSet:
                continue;
            default:
                break;
        }
        if (def->Attributes().Contains(faHiddenCol) && !defs->HiddenFields()) continue;
        // The persistent fields have definitions as well, so with sdoDefaultFields a name that
        // already has a field is passed over and only the missing fields are created.
        if (Options_.Contains(sdoDefaultFields) && TDataSet::FindField(def->Name())) continue;
        TField* f = def->CreateField(this);
        f->SetReadOnly(false);
    }
}

// ---- sectors ---------------------------------------------------------------------------

void TStaticSet::BindSectors() {
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        bool handled = false;
        if (OnBindSector) OnBindSector(this, f, handled);
        if (handled) continue;
        bool calc = f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup;
        if (f->FieldKind() == fkAggregate) continue;
        if (calc && !Options_.Contains(sdoUseCalcFields)) continue;
        // A string's length (not its data size, which counts the NUL) picks the sector.
        Word type = ConvertSectorDataType(f->DataType(),
                                          f->DataType() == ftString ? f->Size() : f->DataSize());
        if (Options_.Contains(sdoFastString) && type == sdtLongString) type = sdtString;
        TClass cls = nullptr;
        auto* strings = dynamic_cast<TStringsField*>(f);
        // With sdoEnumOrder a TStringsField gets a map sector that holds its order map. A non-null
        // cls therefore also means that strings is not null, which the block below relies on.
        if (strings && Options_.Contains(sdoEnumOrder)) cls = TMapSector::StaticClass();
        TSector* s = DataList_->AddSector(
            f->FieldName(), calc ? Word(type | sdtCalculatedFlag) : type, f->DataSize(), f, cls);
        // A SMALLINT is signed: its two bytes read, sort and filter as a signed value.
        if (type == sdtInteger && f->DataType() == ftSmallint) s->SetSigned(true);
        if (cls) {
            strings->OnItemsChange = [this](TObject* Sender) {
                EnumChanged(static_cast<TField*>(Sender));
            };
            // The event reports later changes only, so the map is filled once here. The handler
            // holds this set, so it must not be called after the set is gone.
            FillOrderMap(static_cast<TMapSector*>(s), strings);
        }
    }
}

TSector* TStaticSet::FieldSector(const TField* Field) const {
    if (!Field || !DataList_ || Field->DataSet() != this) return nullptr;
    // FieldNo is 1-based, so field 1 is at index 0 of FieldSectors_. Fields numbered below 1 are
    // looked up by pointer in CalcSectors_. A field of another set gives null, because its number
    // would pick a wrong sector here.
    if (Field->FieldNo() >= 1) {
        size_t i = size_t(Field->FieldNo() - 1);
        return i < FieldSectors_.size() ? FieldSectors_[i] : nullptr;
    }
    for (const auto& p : CalcSectors_)
        if (p.first == Field) return p.second;
    return nullptr;
}

void TStaticSet::EnumChanged(TField* Field) {
    auto* strings = dynamic_cast<TStringsField*>(Field);
    auto* map = dynamic_cast<TMapSector*>(FieldSector(Field));
    if (!strings || !map) return;
    FillOrderMap(map, strings);
}

void TStaticSet::InitNumberSectors() {
    if (!DataList_) return;
    for (TSector* s : DataList_->SectorItems) {
        s->NumberCompare = NameListed(NumberFields_, s->Name);
        // Character sectors always get nulNone; the set's null order applies to the other sectors
        // only.
        s->NullOrder = s->IsCharSector() ? nulNone : NullOrder_;
    }
}

void TStaticSet::InitCaseSectors() {
    if (!DataList_) return;
    bool sensitive = Options_.Contains(sdoCaseSensitive);
    for (TSector* s : DataList_->SectorItems) {
        // CaseFields_ lists the exceptions to sdoCaseSensitive. With the option off and NAME
        // listed, NAME compares with case and the others without. With the option on it is
        // reversed: NAME ignores case and the others respect it.
        Integer flags =
            NameListed(CaseFields_, s->Name) == sensitive ? Integer(NORM_IGNORECASE) : 0;
        if (Options_.Contains(sdoNativeCompare)) flags |= Integer(0x80000000u);
        s->CompareFlags = flags;
    }
}

// ---- new records -----------------------------------------------------------------------

void TStaticSet::DoOnNewRecord() {
    if (MasterLink_->Active()) {
        const std::vector<TField*>& master = MasterLink_->Fields();
        // Master and index fields pair up by position as far as the shorter list goes: with one
        // master field and three index fields only the first index field is filled.
        size_t n = std::min(master.size(), IndexFields_.size());
        for (size_t i = 0; i < n; ++i) IndexFields_[i]->SetAsVariant(master[i]->AsVariant());
    }
    if (!Options_.Contains(sdoIgnoreInc))
        for (Integer i = 0; i < FieldCount(); ++i) {
            TField* f = Fields()->Fields(i);
            if (f->DataType() == ftAutoInc) f->SetAsInteger(GenerateKey());
        }
    // Master values and generated keys are in place before the handler runs, so it can read or
    // replace them. They are also set while evNewRecord is disabled.
    if (!EventDisabled(evNewRecord)) TDataSet::DoOnNewRecord();
}
