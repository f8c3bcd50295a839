// TClientDataSet: a dataset whose rows live in memory with a log of the changes made to
// them; TCustomRemoteServer, the component that gives client datasets an application server.
//
// Local use: define FieldDefs and call CreateDataSet. Remote use: set ProviderName and an
// application server (AppServer, or RemoteServer whose GetServer answers one); Open sends a
// records request (PacketRecords rows, CommandText, the packed Params, owner data through
// BeforeGetRecords/AfterGetRecords), builds the fields from the packet's metadata and adds
// the rows through AddDataPacket. Reading past the last row before the provider reported
// the end fetches the next packet through GetNextPacket (DoGetRecords is the request hook).
// Closing discards the rows.
//
// The change log: each row keeps its current values and, once changed, its original ones
// and its kind (UpdateStatus). An inserted row that is deleted leaves no trace; a deleted
// row leaves the view but stays in the log until merged, cancelled or applied. With
// LogChanges off edits change rows without logging. ApplyUpdates sends the log as a delta,
// merges the rows the server applied (rows it did not try stay) and calls OnReconcileError for each
// failed one; a server that undid the whole apply leaves the whole log in place.
//
// The rows are kept as Variants per field: String for text and blobs (the blob's bytes),
// Integer, Smallint, Int64, Boolean, Double, Currency (ftBCD and ftCurrency keep their own
// form), Date for the date and time kinds. IndexFieldNames (";"-separated) orders the view
// by those fields (Null first, text by the locale's comparison); without it rows keep the
// order in which they arrived or were inserted. Filtered applies the Filter text (see
// FilterExpr.h) and then OnFilterRecord; a bad Filter text raises when Filtered is set or
// the text or the fields change under it, and leaves the filter as it was. Bookmarks
// are row ids, not reused while the dataset stays open.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/db/DataSet.h"
#include "platform/db/FilterExpr.h"

class TClientDataSet;
class TParams;

constexpr const char SRecordChanged[] = "Record not found or changed by another user";
constexpr const char SNoDataProvider[] = "Missing data provider or data packet";
constexpr const char SNoAppServer[] = "No application server available";

enum TReconcileAction : Byte { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

class EReconcileError : public EDatabaseError {
public:
    EReconcileError(AnsiString msg = AnsiString(), Integer errorCode = 0)
        : EDatabaseError(std::move(msg)), errorCode_(errorCode) {}
    ZV_EXCEPTION_BODY(EReconcileError, EDatabaseError)
    Integer ErrorCode() const { return errorCode_; }

private:
    Integer errorCode_;
};

using TReconcileErrorEvent = std::function<void(TClientDataSet* DataSet, EReconcileError& E,
                                                TUpdateKind UpdateKind, TReconcileAction& Action)>;
using TRemoteEvent = std::function<void(TObject* Sender, Variant& OwnerData)>;

class TCustomRemoteServer : public TComponent {
public:
    ZV_COMPONENT(TCustomRemoteServer, TComponent)
    explicit TCustomRemoteServer(TComponent* AOwner) : TComponent(AOwner) {}
    // The server the client datasets use; the base answers the one it was given.
    virtual ComPtr<IAppServer> GetServer() { return AppServer_; }
    ComPtr<IAppServer> AppServer() { return GetServer(); }
    void SetAppServer(ComPtr<IAppServer> Value) { AppServer_ = std::move(Value); }

private:
    ComPtr<IAppServer> AppServer_;
};

class TClientDataSet : public TDataSet {
public:
    ZV_COMPONENT(TClientDataSet, TDataSet)
    // Publishes ProviderName and RemoteServer.
    ZV_PUBLISHED()
    explicit TClientDataSet(TComponent* AOwner = nullptr);
    ~TClientDataSet() override;

    // ---- local store
    void CreateDataSet();
    void EmptyDataSet();
    bool LogChanges() const { return LogChanges_; }
    void SetLogChanges(bool Value) { LogChanges_ = Value; }
    // The rows the log holds as inserted, modified or deleted.
    Integer ChangeCount() const;
    void MergeChangeLog();
    void CancelUpdates();
    // Undoes the changes of the current row (an inserted row goes).
    void RevertRecord();
    TUpdateStatus UpdateStatus() const override;
    const AnsiString& IndexFieldNames() const { return IndexFieldNames_; }
    void SetIndexFieldNames(const AnsiString& Value);
    // The log as a delta packet (Null when empty).
    Variant Delta() const;

    // ---- remote
    const AnsiString& ProviderName() const { return ProviderName_; }
    void SetProviderName(const AnsiString& Value) { ProviderName_ = Value; }
    TCustomRemoteServer* RemoteServer() const { return RemoteServer_; }
    void SetRemoteServer(TCustomRemoteServer* Value);
    // The given server, else the remote server's.
    ComPtr<IAppServer> AppServer() const;
    void SetAppServer(ComPtr<IAppServer> Value) { AppServer_ = std::move(Value); }
    const AnsiString& CommandText() const { return CommandText_; }
    void SetCommandText(const AnsiString& Value) { CommandText_ = Value; }
    TParams* Params() const { return Params_; }
    // Rows per packet: -1 all, 0 metadata only (then the rows come as asked).
    Integer PacketRecords() const { return PacketRecords_; }
    void SetPacketRecords(Integer Value) { PacketRecords_ = Value; }
    bool FetchOnDemand() const { return FetchOnDemand_; }
    void SetFetchOnDemand(bool Value) { FetchOnDemand_ = Value; }
    // Whether the provider reported the end of its rows.
    bool AllFetched() const { return HitEof_; }
    // Asks for the next packet; answers the rows it brought (0 at the end).
    Integer GetNextPacket();
    virtual void Execute();
    // Sends the log; answers the number of rows that failed. MaxErrors: -1 no limit.
    Integer ApplyUpdates(Integer MaxErrors);

    bool BookmarkValid(TBookmark Bookmark) const override;
    Integer CompareBookmarks(TBookmark Bookmark1, TBookmark Bookmark2) const override;
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    bool GetFieldData(TField* Field, void* Buffer) const override;
    using TDataSet::GetFieldData;
    // The stored values of the record being read (as GetFieldData finds it), one per field
    // number, for readers that take every field of a row at once; nil when there is no such
    // record or when the class reads its fields another way (it overrides GetFieldData or
    // DataConvert).
    const std::vector<Variant>* CurrentValues() const;
    // A data field's value from CurrentValues in the native form GetFieldData gives (nil
    // Buffer: only the test); false when it has none.
    static bool NativeValue(const TField* Field, const std::vector<Variant>& Values, void* Buffer);
    void SetFieldData(TField* Field, const void* Buffer) override;
    using TDataSet::SetFieldData;
    void SetRecNo(Integer Value) override;
    void SetFiltered(bool Value) override;
    void SetFilterText(const AnsiString& Value) override;
    void SetFilterOptions(TFilterOptions Value) override;
    void SetOnFilterRecord(TFilterRecordEvent Value) override;

    TRemoteEvent BeforeGetRecords, AfterGetRecords, BeforeExecute, AfterExecute;
    TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates;
    TReconcileErrorEvent OnReconcileError;

protected:
    // Appends the rows of a data packet; HitEOF: the provider has no more.
    virtual void AddDataPacket(const Variant& Data, bool HitEOF);
    // The records request, with the owner-data events around it.
    virtual Variant DoGetRecords(Integer Count, Integer& RecsOut, Integer Options,
                                 const AnsiString& CommandText, Variant Params);
    // The execute request: packs Params when Empty, sends them with the owner data and
    // unpacks what comes back.
    virtual void DoExecute(Variant Params);
    virtual void DoBeforeGetRecords(Variant& OwnerData) {
        if (BeforeGetRecords) BeforeGetRecords(this, OwnerData);
    }
    virtual void DoAfterGetRecords(Variant& OwnerData) {
        if (AfterGetRecords) AfterGetRecords(this, OwnerData);
    }
    virtual void DoBeforeExecute(Variant& OwnerData) {
        if (BeforeExecute) BeforeExecute(this, OwnerData);
    }
    virtual void DoAfterExecute(Variant& OwnerData) {
        if (AfterExecute) AfterExecute(this, OwnerData);
    }
    virtual void DoBeforeApplyUpdates(Variant& OwnerData) {
        if (BeforeApplyUpdates) BeforeApplyUpdates(this, OwnerData);
    }
    virtual void DoAfterApplyUpdates(Variant& OwnerData) {
        if (AfterApplyUpdates) AfterApplyUpdates(this, OwnerData);
    }

    // Drops every row held (and its log) while fetching forward: the window's buffers keep
    // no row, and the cursor stands on the first row a following AddDataPacket appends.
    // Nothing when no row is held.
    void DropHeldRows();

    void CloseCursor() override;
    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& Buffer) override;
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override;
    Integer GetRecordSize() const override;
    void InternalInitRecord(char* Buffer) override;
    void ClearCalcFields(char* Buffer) override;
    bool IsCursorOpen() const override { return Open_; }
    void InternalInitFieldDefs() override {}
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override { Cur_ = -1; }
    void InternalLast() override;
    void InternalSetToRecord(char* Buffer) override;
    void InternalGotoBookmark(void* Bookmark) override;
    void InternalAddRecord(const void* Buffer, bool Append) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalRefresh() override {}
    bool GetCanModify() const override { return true; }
    Integer GetRecordCount() const override;
    Integer GetRecNo() const override;
    void GetBookmarkData(char* Buffer, void* Data) const override;
    void SetBookmarkData(char* Buffer, const void* Data) override;
    TBookmarkFlag GetBookmarkFlag(char* Buffer) const override;
    void SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) override;

private:
    struct TRow {
        Integer Id = 0;
        double Order = 0;  // the natural place among the rows
        TUpdateStatus Status = usUnmodified;
        Integer ViewPos = -1;  // place in the view, -1 when not shown
        std::vector<Variant> Cur;
        std::unique_ptr<std::vector<Variant>> Orig;  // the values before the first change
    };
    struct THeader;
    class TBlobStream;

    static THeader* Header(char* Buffer);
    char* ActiveRecBuf() const;
    const std::vector<Variant>& ValuesFor(char* Buffer) const;
    bool Remote() const;
    void Renumber(size_t From);
    void RebuildView();
    void SortView();
    TRow* NewRow(std::vector<Variant> Values);
    void PlaceInView(TRow* Row, Integer At);
    void DropRow(TRow* Row);
    void RevertRow(TRow* Row);
    void MergeRow(TRow* Row);
    bool Accept(char* Buffer);
    // Parses Text and, with Bind, binds it to the fields; raises on a bad text or field and
    // then keeps the filter it had.
    void PrepareFilter(const AnsiString& Text, bool Bind);
    bool FilterByText() const { return Filtered() && FilterExpr_ && !FilterExpr_->Empty(); }
    void Reconcile(const Variant& Results, const std::vector<TRow*>& Sent);
    void BuildFieldDefs(const TPacket& Packet);
    Variant MakeDelta(std::vector<TRow*>* Sent) const;
    void ResolveIndex();
    void FetchAll();
    void Repaint();
    void RenumberOrders();

    std::vector<std::unique_ptr<TRow>> Store_;
    std::vector<std::unique_ptr<TRow>> Spare_;  // rows dropped fetching forward, to reuse
    // Indexed by row id less IdBase_; nil once a row is gone. Rows dropped all at once
    // (fetching forward, emptying) move the base past their ids, so that the index holds
    // only the rows that can still be reached and stays as long as they are.
    std::vector<TRow*> ById_;
    Integer IdBase_ = 0;
    const TRow* RowById(Integer Id) const {
        return Id > 0 && Id >= IdBase_ && size_t(Id - IdBase_) < ById_.size()
                   ? ById_[size_t(Id - IdBase_)]
                   : nullptr;
    }
    TRow*& IdSlot(const TRow* Row) { return ById_[size_t(Row->Id - IdBase_)]; }
    // Forgets every row's id (ids are not given again while open).
    void ClearIds() {
        ById_.clear();
        IdBase_ = NextId_;
    }
    std::vector<TRow*> View_;
    std::vector<Integer> IndexCols_;
    Integer Cur_ = -1;
    Integer NextId_ = 1;
    double MaxOrder_ = 0;
    Integer ColCount_ = 0;
    bool Open_ = false;
    bool CreatingLocal_ = false;
    bool LogChanges_ = true;
    bool HitEof_ = true;
    bool FetchOnDemand_ = true;
    bool Fetching_ = false;
    char* FilterBuffer_ = nullptr;
    std::unique_ptr<TFilterExpr> FilterExpr_;
    std::vector<TField*> FilterFields_;  // one per name slot of FilterExpr_, while open
    std::vector<TFilterValue> FilterValues_;
    const std::vector<Variant>* ReconcileCur_ = nullptr;
    TRow* ReconcileRow_ = nullptr;
    AnsiString IndexFieldNames_;
    AnsiString ProviderName_;
    AnsiString CommandText_;
    Integer PacketRecords_ = -1;
    TParams* Params_;
    TCustomRemoteServer* RemoteServer_ = nullptr;
    ComPtr<IAppServer> AppServer_;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
};

// Converts a value to the form a client dataset stores for a field of type t (text for
// blobs and byte arrays, Currency for ftBCD, Date for the date kinds ...); Null stays Null.
Variant StoredValue(TFieldType t, const Variant& v);
