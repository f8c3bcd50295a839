/*
 * Serves a dataset's rows as packets and writes packets of changed rows back to it, with a local
 * server object that passes interface calls on to the provider. A read opens the dataset if needed
 * and copies rows from the cursor onward; an update finds the old row by scanning, edits it and
 * collects failures in an error packet. Reads and updates share the dataset's one cursor, so an
 * update between two partial reads can shift where the next read starts. Command text and
 * parameters must be set before the dataset is opened or executed.
 */
#include "platform/db/Provider.h"

#include "platform/db/ClientDataSet.h"
#include "platform/db/Params.h"
#include "platform/rtl/CodePage.h"

namespace {

TPacketField FieldInfo(const TField* f) {
    TPacketField p;
    p.Name = f->FieldName();
    p.DataType = f->DataType();
    p.Size = f->Size();
    // IndexOf is asked first so that Find only gets a name that exists. A field without a
    // definition keeps the packet field's initial Precision.
    if (const TFieldDef* d = f->DataSet()->FieldDefs()->IndexOf(f->FieldName()) >= 0
                                 ? f->DataSet()->FieldDefs()->Find(f->FieldName())
                                 : nullptr)
        p.Precision = d->Precision();
    p.Required = f->Required();
    p.ReadOnly = f->ReadOnly();
    return p;
}

Variant FieldValue(const TField* f) {
    // Null is tested before the blob case, so a null blob travels as Null and not as empty text.
    if (f->IsNull()) return Null;
    if (f->IsBlob()) return Variant(f->AsString());
    return f->AsVariant();
}

// The order of this list is the column order of a data packet and of the current values in an
// error row, so both must go on using it. Fields of other kinds than fkData are left out.
std::vector<TField*> DataFields(TDataSet* ds) {
    std::vector<TField*> r;
    for (Integer i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()->Fields(i);
        if (f->FieldKind() == fkData) r.push_back(f);
    }
    return r;
}

std::vector<Variant> CurrentValues(TDataSet* ds) {
    std::vector<Variant> r;
    for (TField* f : DataFields(ds)) r.push_back(FieldValue(f));
    return r;
}

}  // namespace

TDataSetProvider::~TDataSetProvider() {
    Destroying();
}

// The free notification follows the attached dataset: it is withdrawn from the old one and
// requested from the new one, so that Notification can drop the pointer when the dataset goes
// away.
void TDataSetProvider::SetDataSet(TDataSet* Value) {
    if (DataSet_ == Value) return;
    if (DataSet_) DataSet_->RemoveFreeNotification(this);
    DataSet_ = Value;
    if (Value) Value->FreeNotification(this);
}

void TDataSetProvider::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == DataSet_) DataSet_ = nullptr;
}

// The caller has checked DataSet_. Empty text keeps the present command, and Params that is not an
// array keeps the present parameters.
void TDataSetProvider::SetCommandAndParams(const AnsiString& CommandText, const Variant& Params) {
    if (!CommandText.empty()) {
        if (!Options_.Contains(poAllowCommandText))
            DatabaseError("CommandText changes are not allowed", this);
        DataSet_->PSSetCommandText(CommandText);
    }
    if (VarIsArray(Params)) {
        TParams params;
        UnpackParams(Params, &params);
        DataSet_->PSSetParams(&params);
    }
}

// A negative Count reads to the end, and 0 returns only the field descriptions. Reading goes on
// from the cursor: with 5 rows and Count 2, successive calls without a reset return 2, 2 and 1
// rows, and the third sets Eof.
Variant TDataSetProvider::GetRecords(Integer Count, Integer& RecsOut, Integer Options,
                                     const AnsiString& CommandText, Variant& Params, Variant&) {
    if (!DataSet_) DatabaseError("Missing DataSet property", this);
    if ((Options & grReset) && !Options_.Contains(poNoReset) && DataSet_->Active())
        DataSet_->Close();
    // Command text and parameters take effect only on a closed dataset; while it stays open, a
    // further call just fetches the next rows.
    if (!DataSet_->Active()) {
        SetCommandAndParams(CommandText, Params);
        DataSet_->Open();
    }
    TPacket* p = new TPacket(pkData);
    // The variant is made first and the packet is then filled through p, so both must refer to the
    // same packet.
    Variant result = PacketVariant(p);
    std::vector<TField*> fields = DataFields(DataSet_);
    for (TField* f : fields) p->Fields.push_back(FieldInfo(f));
    RecsOut = 0;
    while ((Count < 0 || RecsOut < Count) && !DataSet_->Eof()) {
        std::vector<Variant> row;
        row.reserve(fields.size());
        for (TField* f : fields) row.push_back(FieldValue(f));
        p->Rows.push_back(std::move(row));
        ++RecsOut;
        DataSet_->Next();
    }
    p->Eof = DataSet_->Eof();
    return result;
}

void TDataSetProvider::Execute(const AnsiString& CommandText, Variant& Params, Variant&) {
    if (!DataSet_) DatabaseError("Missing DataSet property", this);
    if (!CommandText.empty()) {
        if (!Options_.Contains(poAllowCommandText))
            DatabaseError("CommandText changes are not allowed", this);
        DataSet_->PSSetCommandText(CommandText);
    }
    TParams params;
    UnpackParams(Params, &params);
    DataSet_->PSSetParams(&params);
    DataSet_->PSExecute();
    // Params is replaced only if the dataset has a parameter list after execution; otherwise the
    // caller's value stays as it was.
    if (TParams* out = DataSet_->PSGetParams()) {
        UnpackParams(PackageParams(out, {ptOutput, ptInputOutput, ptResult}), &params);
        Params = PackageParams(&params);
    }
}

// Scans from the first row and leaves the cursor on the first match, which the caller then edits
// or deletes. The old values are compared, so a row whose key changes from 5 to 7 is looked up
// under 5.
bool TDataSetProvider::FindRow(const TPacket& Delta, const TDeltaRow& Row) {
    std::vector<Integer> cols;
    AnsiString keys = DataSet_->PSGetKeyFields();
    if (!keys.empty()) {
        std::vector<TField*> list;
        DataSet_->GetFieldList(list, keys);
        for (TField* f : list) {
            Integer i = Delta.FieldIndex(f->FieldName());
            if (i >= 0) cols.push_back(i);
        }
    }
    // Without a usable key, all columns except blobs must match.
    if (cols.empty())
        for (size_t i = 0; i < Delta.Fields.size(); ++i)
            if (!IsBlobType(Delta.Fields[i].DataType)) cols.push_back(Integer(i));
    std::vector<TField*> fields;
    for (Integer c : cols) fields.push_back(DataSet_->FieldByName(Delta.Fields[size_t(c)].Name));
    DataSet_->First();
    while (!DataSet_->Eof()) {
        bool same = true;
        for (size_t k = 0; k < cols.size() && same; ++k) {
            // The dataset's value is first brought to the form the delta's column type has, so
            // that like is compared with like.
            Variant have =
                StoredValue(Delta.Fields[size_t(cols[k])].DataType, FieldValue(fields[k]));
            same = VarSameValue(have, Row.OldValues[size_t(cols[k])]);
        }
        if (same) return true;
        DataSet_->Next();
    }
    return false;
}

// A failing row is recorded and the loop goes on until ErrorCount exceeds MaxErrors; a negative
// MaxErrors sets no limit. With MaxErrors 2, two failures still commit, while the third stops the
// loop and rolls back a transaction begun here.
Variant TDataSetProvider::ApplyUpdates(const Variant& Delta, Integer MaxErrors, Integer& ErrorCount,
                                       Variant&) {
    if (!DataSet_) DatabaseError("Missing DataSet property", this);
    TPacket* delta = PacketOf(Delta, pkDelta);
    if (!delta) DatabaseError("Invalid delta packet", this);
    TPacket* errors = new TPacket(pkErrors);
    Variant result = PacketVariant(errors);
    ErrorCount = 0;
    if (!DataSet_->Active()) DataSet_->Open();
    // A transaction that is already running belongs to the caller: it is neither committed nor
    // rolled back here, and RolledBack is not set.
    const bool ownTransaction = !DataSet_->PSInTransaction();
    if (ownTransaction) DataSet_->PSStartTransaction();
    // Asked again after the start, because only a transaction that really began may be ended.
    const bool transactional = DataSet_->PSInTransaction();
    DataSet_->DisableControls();
    try {
        for (size_t i = 0; i < delta->Delta.size(); ++i) {
            // Set before the row is tried, so the count includes a failing row: if the third row
            // stops the loop, Processed is 3 and its error Index is 2.
            errors->Processed = Integer(i + 1);
            const TDeltaRow& row = delta->Delta[i];
            bool located = false;
            try {
                if (row.Kind == ukInsert) {
                    DataSet_->Append();
                } else {
                    // FindRow indexes OldValues by delta column, so the sizes must agree. Raised
                    // inside the inner try, this counts as an error of this row and does not end
                    // the whole call.
                    if (row.OldValues.size() != delta->Fields.size())
                        DatabaseError("Invalid delta packet", this);
                    if (!FindRow(*delta, row)) DatabaseError(SRecordChanged);
                    located = true;
                }
                if (row.Kind == ukDelete) {
                    DataSet_->Delete();
                    continue;
                }
                if (row.Kind == ukModify) DataSet_->Edit();
                for (size_t c = 0; c < delta->Fields.size() && c < row.NewValues.size(); ++c) {
                    // A column beyond the end of Changed counts as changed.
                    if (c < row.Changed.size() && !row.Changed[c]) continue;
                    TField* f = DataSet_->FieldByName(delta->Fields[c].Name);
                    // Read-only fields are skipped only when modifying; an insert still tries to
                    // set them.
                    if (f->ReadOnly() && row.Kind == ukModify) continue;
                    f->SetAsVariant(row.NewValues[c]);
                }
                DataSet_->Post();
            } catch (const Exception& e) {
                // Cancel comes before the current values are read, so they are the stored ones and
                // not the rejected edit, and the next row does not start with an edit pending.
                if (dsEditModes.Contains(DataSet_->State())) DataSet_->Cancel();
                TErrorRow er;
                er.Index = Integer(i);
                er.Message = e.Message();
                // Only a row that was found has current values to report; a failed insert or a
                // failed search leaves them empty.
                if (located && DataSet_->Active() && !DataSet_->Eof())
                    er.CurValues = CurrentValues(DataSet_);
                errors->Errors.push_back(std::move(er));
                ++ErrorCount;
                if (MaxErrors >= 0 && ErrorCount > MaxErrors) break;
            }
        }
    } catch (...) {
        // Reached by what the inner handler does not catch or itself raises: controls are enabled
        // again and an own transaction is rolled back before the exception passes on.
        DataSet_->EnableControls();
        if (ownTransaction && transactional) DataSet_->PSEndTransaction(false);
        throw;
    }
    DataSet_->EnableControls();
    const bool commit = MaxErrors < 0 || ErrorCount <= MaxErrors;
    if (ownTransaction && transactional) {
        DataSet_->PSEndTransaction(commit);
        errors->RolledBack = !commit;
    }
    return result;
}

// ---- TLocalAppServer ----------------------------------------------------------------------

TLocalAppServer::TLocalAppServer(TDataSet* DataSet)
    : Provider_(new TDataSetProvider(nullptr)), OwnsProvider_(true) {
    Provider_->SetDataSet(DataSet);
    // poNoReset is not among the options, so a read with grReset closes an open dataset and starts
    // anew.
    Provider_->SetOptions({poAllowCommandText});
}

TLocalAppServer::~TLocalAppServer() {
    if (OwnsProvider_) delete Provider_;
}

// The three identifiers share one IAppServer pointer, which keeps the object's identity the same
// for each. The added reference is the caller's to release.
bool TLocalAppServer::GetInterface(const TIID& IID, void** Obj) {
    IUnknown* p = nullptr;
    if (IID == IUnknown::IID() || IID == IDispatch::IID() || IID == IAppServer::IID())
        p = static_cast<IAppServer*>(this);
    if (!p) return TInterfacedObject::GetInterface(IID, Obj);
    p->AddRef();
    *Obj = p;
    return true;
}

int32_t TLocalAppServer::SafeCallException(const TObject* ExceptObject) {
    return HandleSafeCallException(ExceptObject, IAppServer::IID(), WideOf(ClassName()),
                                   WideString());
}

// The provider name is ignored, since the object has a single provider. If the provider raises,
// Result is not assigned.
HRESULT TLocalAppServer::raw_AS_ApplyUpdates(const WideString&, const Variant& Delta,
                                             Integer MaxErrors, Integer* ErrorCount,
                                             Variant* OwnerData, Variant* Result) {
    return SafeCallBody(this, [&] {
        *Result = Provider_->ApplyUpdates(Delta, MaxErrors, *ErrorCount, *OwnerData);
    });
}

HRESULT TLocalAppServer::raw_AS_GetRecords(const WideString&, Integer Count, Integer* RecsOut,
                                           Integer Options, const WideString& CommandText,
                                           Variant* Params, Variant* OwnerData, Variant* Result) {
    return SafeCallBody(this, [&] {
        *Result = Provider_->GetRecords(Count, *RecsOut, Options, AnsiOf(CommandText), *Params,
                                        *OwnerData);
    });
}

HRESULT TLocalAppServer::raw_AS_DataRequest(const WideString&, const Variant&, Variant* Result) {
    return SafeCallBody(this, [&] { *Result = Variant(); });
}

HRESULT TLocalAppServer::raw_AS_GetProviderNames(Variant* Result) {
    return SafeCallBody(this, [&] { *Result = Variant(); });
}

// Without a dataset the answer is Null and not an error, unlike reading, updating and executing.
HRESULT TLocalAppServer::raw_AS_GetParams(const WideString&, Variant*, Variant* Result) {
    return SafeCallBody(this, [&] {
        TDataSet* ds = Provider_->DataSet();
        *Result = ds ? PackageParams(ds->PSGetParams()) : Variant(Null);
    });
}

HRESULT TLocalAppServer::raw_AS_RowRequest(const WideString&, const Variant&, Integer, Variant*,
                                           Variant* Result) {
    return SafeCallBody(this, [&] { *Result = Variant(); });
}

HRESULT TLocalAppServer::raw_AS_Execute(const WideString&, const WideString& CommandText,
                                        Variant* Params, Variant* OwnerData) {
    return SafeCallBody(this,
                        [&] { Provider_->Execute(AnsiOf(CommandText), *Params, *OwnerData); });
}
