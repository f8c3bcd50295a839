// WinUtils: compound files (TStorage) and the file storage component.
#include "core/WinUtils.h"
#include "core/zvSysFile.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/CodePage.h"

namespace {
// Structured storage requires exclusive sharing for sub-streams and sub-storages; the root file is
// opened in the same mode.
constexpr DWORD kExclusiveRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Either slash counts. "data.stg" is thus looked for under AppPath, while "sub/data.stg" is used
// as given.
bool HasFolder(const WideString& name) {
    return name.find(u'/') != WideString::npos || name.find(u'\\') != WideString::npos;
}
}  // namespace

TStorage::TStorage(const WideString& fileName) {
    // The two parts are joined without a delimiter, so AppPath must end with one.
    WideString name = HasFolder(fileName) ? fileName : WideOf(AppPath) + fileName;
    HRESULT hr = StgOpenStorage(name, nullptr, kExclusiveRW, nullptr, 0, storage_.Put());
    // Only a missing file is created: a file that exists but does not open is never replaced.
    if (hr == STG_E_FILENOTFOUND)
        hr = StgCreateDocfile(name, STGM_CREATE | kExclusiveRW, 0, storage_.Put());
    OleCheck(hr);
}

// Only a missing stream is created. Since the mode is exclusive, asking for a stream that is still
// open raises instead of giving a second one.
TAxStream* TStorage::CheckStream(const AnsiString& name) {
    WideString wide = WideOf(name);
    ComPtr<IStream> stream;
    HRESULT hr = storage_->OpenStream(wide, nullptr, kExclusiveRW, 0, stream.Put());
    if (hr == STG_E_FILENOTFOUND)
        hr = storage_->CreateStream(wide, kExclusiveRW, 0, 0, stream.Put());
    OleCheck(hr);
    return new TAxStream(stream, name);
}

TStorage* TStorage::CheckStorage(const AnsiString& name) {
    WideString wide = WideOf(name);
    ComPtr<IStorage> storage;
    HRESULT hr = storage_->OpenStorage(wide, nullptr, kExclusiveRW, nullptr, 0, storage.Put());
    if (hr == STG_E_FILENOTFOUND)
        hr = storage_->CreateStorage(wide, kExclusiveRW, 0, 0, storage.Put());
    OleCheck(hr);
    return new TStorage(storage);
}

// ---- TCustomFileStorage

const TPropTable& TCustomFileStorage::StaticPropTable() {
    static const TPropTable table{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TCustomFileStorage::FileName, &TCustomFileStorage::SetFileName>("FileName"),
         PublishedProp<&TCustomFileStorage::Streams, &TCustomFileStorage::SetStreams>("Streams")}};
    return table;
}

// Releases the storage whatever the open count is, without the checked Commit that Close makes.
TCustomFileStorage::~TCustomFileStorage() {
    storage_.reset();
    streams_.reset();
}

AnsiString TCustomFileStorage::GetFileName() const {
    // The handler receives the stored field itself, so a changed name is kept and is what the next
    // call starts from.
    if (OnGetFileName) OnGetFileName(const_cast<TCustomFileStorage*>(this), fileName_);
    return fileName_;
}

// Never answers nil. The pointer is good only until SetStreams frees the list.
TStrings* TCustomFileStorage::Streams() const {
    if (!streams_) streams_ = std::make_unique<TStringList>();
    return streams_.get();
}

void TCustomFileStorage::SetStreams(TStrings* lines) {
    if (!lines || lines->Count() == 0) {
        streams_.reset();
        return;
    }
    // The list is already in place, so it is not assigned to itself.
    if (lines == streams_.get()) return;
    Streams()->Assign(lines);
}

void TCustomFileStorage::Open() {
    if (openCount_ == 0) {
        storage_.reset();
        AnsiString name = GetFileName();
        // A failure leaves no storage and the count as it was.
        if (!name.empty()) storage_ = std::make_unique<TStorage>(WideOf(name));
    }
    // Raised last, because opening may throw. It also rises when there is no file name, so each
    // successful Open needs its Close even without a storage.
    ++openCount_;
}

void TCustomFileStorage::Close() {
    if (openCount_ == 0) return;
    if (--openCount_ > 0) return;
    // Taken out of the member first: if Commit raises, the component is already closed and can be
    // opened again.
    std::unique_ptr<TStorage> storage = std::move(storage_);
    // The file is written here, not only when the last reference goes, so that a failed
    // write reaches the caller.
    if (storage) OleCheck(storage->Storage()->Commit(STGC_DEFAULT));
}

void TCustomFileStorage::ProcessStreams(const TStorageDataEvent& handler) {
    // Looks at streams_ directly, as Streams() would create the list.
    if (!streams_ || streams_->Count() == 0 || !handler) return;
    Open();
    // Balances Open when the handler or CheckStream throws. Errors from Close are swallowed here,
    // since an exception leaving a destructor during unwinding ends the program.
    struct TCloser {
        TCustomFileStorage* Self;
        bool Active = true;
        ~TCloser() {
            if (!Active) return;
            try {
                Self->Close();
            } catch (...) {
            }
        }
    } closer{this};
    if (storage_) {
        // The handler may change the list or close the storage.
        for (Integer i = 0; storage_ && streams_ && i < streams_->Count(); ++i) {
            AnsiString name = streams_->Strings(i);
            if (name.empty()) continue;
            // Freed at the end of each pass, so the handler must not keep the pointer.
            std::unique_ptr<TAxStream> stream(storage_->CheckStream(name));
            // Skipped names still count in the index: for "a", "", "c" the handler gets 0 and 2.
            handler(this, stream.get(), i);
        }
    }
    // Disarmed first, so that Close runs once and its commit error reaches the caller.
    closer.Active = false;
    Close();
}
