// Connection points: the event-source side of COM. A container object owns a
// TConnectionPoints, which makes one TConnectionPoint per outgoing interface; sinks Advise a
// point and get a cookie, unique within that point and never an object address, that Unadvise
// takes back. The points count their references on the container (their controller), as
// contained objects do, so a sink holding a point keeps the container alive.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/os/WinTypes.h"
#include "platform/rtl/ComBase.h"

using ULONG = uint32_t;

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;  // one reference, released by whoever receives the record
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    ZV_INTERFACE_IID("{B196B287-BAB4-101A-B69C-00AA00341D07}")
    virtual HRESULT Next(ULONG celt, CONNECTDATA* rgcd, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
    ZV_INTERFACE_IID("{B196B286-BAB4-101A-B69C-00AA00341D07}")
    virtual HRESULT GetConnectionInterface(TIID* piid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    ZV_INTERFACE_IID("{B196B285-BAB4-101A-B69C-00AA00341D07}")
    virtual HRESULT Next(ULONG celt, IConnectionPoint** rgpcn, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
    ZV_INTERFACE_IID("{B196B284-BAB4-101A-B69C-00AA00341D07}")
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(const TIID& riid, IConnectionPoint** ppCP) = 0;
};

constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = HRESULT(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = HRESULT(0x80040202);

enum TConnectionKind { ckSingle, ckMulti };

class TConnectionPoints;

// Called after a sink connects (connecting = true) and before it is released on disconnect.
using TConnectEvent = std::function<void(IUnknown* sink, bool connecting)>;

class TConnectionPoint final : public IConnectionPoint {
public:
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetConnectionInterface(TIID* piid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const TIID& IID() const { return iid_; }
    TConnectionKind Kind() const { return kind_; }
    // The connected sinks (as the interface of the point), in the order they connected.
    std::vector<ComPtr<IUnknown>> SinkList() const;
    Integer SinkCount() const { return Integer(sinks_.size()); }

private:
    friend class TConnectionPoints;
    TConnectionPoint(TConnectionPoints& owner, const TIID& iid, TConnectionKind kind,
                     TConnectEvent onConnect)
        : owner_(owner), iid_(iid), kind_(kind), onConnect_(std::move(onConnect)) {}
    struct TSink {
        DWORD Cookie;
        ComPtr<IUnknown> Sink;
    };
    TConnectionPoints& owner_;
    TIID iid_;
    TConnectionKind kind_;
    TConnectEvent onConnect_;
    std::vector<TSink> sinks_;
    DWORD nextCookie_ = 1;
};

// The points of one container. controller is the container's outer object: the points
// answer QueryInterface for IConnectionPointContainer through it and count references on it.
// REQUIRES: the container outlives every use of the points (it owns this object).
class TConnectionPoints final : public IConnectionPointContainer {
public:
    explicit TConnectionPoints(IUnknown* controller) : controller_(controller) {}
    TConnectionPoints(const TConnectionPoints&) = delete;
    TConnectionPoints& operator=(const TConnectionPoints&) = delete;
    ~TConnectionPoints();

    TConnectionPoint* CreateConnectionPoint(const TIID& iid, TConnectionKind kind = ckMulti,
                                            TConnectEvent onConnect = nullptr);
    TConnectionPoint* Find(const TIID& iid) const;
    IUnknown* Controller() const { return controller_; }

    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override { return controller_->AddRef(); }
    uint32_t Release() override { return controller_->Release(); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(const TIID& riid, IConnectionPoint** ppCP) override;

private:
    IUnknown* controller_;
    std::vector<std::unique_ptr<TConnectionPoint>> points_;
};

// Connects sink to source's connection point for iid; cookie receives the connection (0 when
// it failed, which is silent as on the platform).
void InterfaceConnect(IUnknown* source, const TIID& iid, IUnknown* sink, DWORD& cookie);
// Ends the connection and sets cookie to 0; nothing happens for a cookie of 0.
void InterfaceDisconnect(IUnknown* source, const TIID& iid, DWORD& cookie);
