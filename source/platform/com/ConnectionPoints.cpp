/*
 * Lets sinks subscribe to an object's events: TConnectionPoints owns the points, each for one
 * interface, and a point keeps its connected sinks with their cookies. Points count their
 * references on the container's controller, so holding a point holds the whole object. A client
 * asks the container for a point, calls Advise and later hands the cookie to Unadvise;
 * InterfaceConnect and InterfaceDisconnect wrap these steps. Enumerators and SinkList work on
 * copies of the lists, so later changes do not reach them.
 */
#include "platform/com/ConnectionPoints.h"

#include <atomic>

namespace {

// What an enumerator hands out per item: a connection record or a point, each with one
// reference for the receiver.
struct TConnTraits {
    using IEnum = IEnumConnections;
    using TItem = std::pair<ComPtr<IUnknown>, DWORD>;
    using TOut = CONNECTDATA;
    static void Give(const TItem& i, CONNECTDATA& d) {
        d.pUnk = i.first.Get();
        if (d.pUnk) d.pUnk->AddRef();
        d.dwCookie = i.second;
    }
};
struct TPointTraits {
    using IEnum = IEnumConnectionPoints;
    using TItem = ComPtr<IConnectionPoint>;
    using TOut = IConnectionPoint*;
    static void Give(const TItem& i, IConnectionPoint*& p) {
        p = i.Get();
        if (p) p->AddRef();
    }
};

// A snapshot enumerator over the list as it was when the enumerator was made.
template <typename Traits>
class TSnapshotEnum final : public TInterfacedObjectBase, public Traits::IEnum {
public:
    using IEnum = typename Traits::IEnum;
    using TItem = typename Traits::TItem;
    explicit TSnapshotEnum(std::vector<TItem> items, size_t pos = 0)
        : items_(std::move(items)), pos_(pos) {}
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IEnum>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT Next(ULONG celt, typename Traits::TOut* out, ULONG* fetched) override {
        // Without fetched, a caller asking for several items could not tell how many slots were
        // filled; for a single item the result code says it.
        if (!out || (celt > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        while (n < celt && pos_ < items_.size()) Traits::Give(items_[pos_++], out[n++]);
        if (fetched) *fetched = n;
        // With 3 items, pos_ at 2 and celt 5, one item is given, fetched is 1 and the answer is
        // S_FALSE.
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        size_t left = items_.size() - pos_;
        if (celt > left) {
            pos_ = items_.size();
            return S_FALSE;
        }
        pos_ += celt;
        return S_OK;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        auto* c = new TSnapshotEnum(items_, pos_);
        c->AddRef();
        *ppEnum = c;
        return S_OK;
    }

private:
    std::vector<TItem> items_;
    size_t pos_;
};

using TConnItem = TConnTraits::TItem;
using TEnumConnections = TSnapshotEnum<TConnTraits>;
using TEnumPoints = TSnapshotEnum<TPointTraits>;

}  // namespace

// ---- TConnectionPoint --------------------------------------------------------------------

HRESULT TConnectionPoint::QueryInterface(const TIID& iid, void** obj) {
    // Answered by the point itself, not by the controller: the point has its own IUnknown, and
    // GetConnectionPointContainer leads back to the object.
    return QueryInterfaceOf<IConnectionPoint>(this, iid, obj);
}

uint32_t TConnectionPoint::AddRef() {
    // The point has no count of its own. TConnectionPoints owns it through a unique_ptr, so
    // Release never deletes the point directly.
    return owner_.Controller()->AddRef();
}
uint32_t TConnectionPoint::Release() {
    return owner_.Controller()->Release();
}

HRESULT TConnectionPoint::GetConnectionInterface(TIID* piid) {
    if (!piid) return E_POINTER;
    *piid = iid_;
    return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    return owner_.Controller()->QueryInterface(IConnectionPointContainer::IID(),
                                               reinterpret_cast<void**>(ppCPC));
}

HRESULT TConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    if (kind_ == ckSingle && !sinks_.empty()) return CONNECT_E_ADVISELIMIT;
    ComPtr<IUnknown> sink;
    // The pointer kept is the one the sink answers for iid_, although its type here says only
    // IUnknown.
    if (Failed(pUnkSink->QueryInterface(iid_, sink.PutVoid())) || !sink)
        return CONNECT_E_CANNOTCONNECT;
    DWORD cookie = nextCookie_++;
    // InterfaceDisconnect reads 0 as not connected, so the counter steps from 4294967295 to 1.
    if (nextCookie_ == 0) nextCookie_ = 1;
    sinks_.push_back({cookie, sink});
    *pdwCookie = cookie;
    if (onConnect_) onConnect_(sink.Get(), true);
    return S_OK;
}

HRESULT TConnectionPoint::Unadvise(DWORD dwCookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->Cookie == dwCookie) {
            // Moved out before the erase so that the sink lives through the callback. By then the
            // list is complete and the iterator no longer used, so the callback may change the
            // connections.
            ComPtr<IUnknown> sink = std::move(it->Sink);
            sinks_.erase(it);
            if (onConnect_) onConnect_(sink.Get(), false);
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (!ppEnum) return E_POINTER;
    std::vector<TConnItem> items;
    for (const TSink& s : sinks_) items.emplace_back(s.Sink, s.Cookie);
    auto* e = new TEnumConnections(std::move(items));
    e->AddRef();
    *ppEnum = e;
    return S_OK;
}

// Callers can walk the copy and call the sinks even if one of them disconnects during its call.
std::vector<ComPtr<IUnknown>> TConnectionPoint::SinkList() const {
    std::vector<ComPtr<IUnknown>> list;
    for (const TSink& s : sinks_) list.push_back(s.Sink);
    return list;
}

// ---- TConnectionPoints -------------------------------------------------------------------

TConnectionPoints::~TConnectionPoints() = default;

TConnectionPoint* TConnectionPoints::CreateConnectionPoint(const TIID& iid, TConnectionKind kind,
                                                           TConnectEvent onConnect) {
    // When the vector grows it moves the unique_ptrs, not the points, so pointers returned earlier
    // stay valid.
    points_.push_back(std::unique_ptr<TConnectionPoint>(
        new TConnectionPoint(*this, iid, kind, std::move(onConnect))));
    return points_.back().get();
}

TConnectionPoint* TConnectionPoints::Find(const TIID& iid) const {
    for (const auto& p : points_)
        if (p->IID() == iid) return p.get();
    return nullptr;
}

HRESULT TConnectionPoints::QueryInterface(const TIID& iid, void** obj) {
    return controller_->QueryInterface(iid, obj);
}

HRESULT TConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    std::vector<ComPtr<IConnectionPoint>> items;
    for (const auto& p : points_) items.emplace_back(p.get());
    auto* e = new TEnumPoints(std::move(items));
    e->AddRef();
    *ppEnum = e;
    return S_OK;
}

HRESULT TConnectionPoints::FindConnectionPoint(const TIID& riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    TConnectionPoint* p = Find(riid);
    if (!p) return CONNECT_E_NOCONNECTION;
    // This reference counts on the controller, and the caller gives it back through the point's
    // Release.
    p->AddRef();
    *ppCP = p;
    return S_OK;
}

// ---- helpers -----------------------------------------------------------------------------

namespace {
// Null when source has no container or the container has no point for iid. The result code can be
// dropped because point then stays empty.
ComPtr<IConnectionPoint> PointOf(IUnknown* source, const TIID& iid) {
    ComPtr<IConnectionPoint> point;
    ComPtr<IConnectionPointContainer> cpc = QueryTo<IConnectionPointContainer>(source);
    if (cpc) cpc->FindConnectionPoint(iid, point.Put());
    return point;
}
}  // namespace

// Failures are not reported by a result: the caller sees them as a cookie of 0.
void InterfaceConnect(IUnknown* source, const TIID& iid, IUnknown* sink, DWORD& cookie) {
    cookie = 0;
    if (ComPtr<IConnectionPoint> point = PointOf(source, iid)) point->Advise(sink, &cookie);
}

void InterfaceDisconnect(IUnknown* source, const TIID& iid, DWORD& cookie) {
    if (cookie == 0) return;
    // The cookie is cleared only after Unadvise succeeds, so a second call then does nothing,
    // while after a failure the caller still has it to try again.
    if (ComPtr<IConnectionPoint> point = PointOf(source, iid))
        if (Succeeded(point->Unadvise(cookie))) cookie = 0;
}
