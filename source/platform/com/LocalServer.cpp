/*
 * Carries automation calls between a client process and a server process it started, as
 * length-prefixed frames over a Unix socket pair. On the client, announcements met in Pump or Call
 * become registered class factories, whose CreateInstance yields a proxy holding the number of an
 * object in the server; the proxy's GetIDsOfNames and Invoke go through Call on the shared
 * connection. On the server, RunLocalServer reads one frame at a time and Answer runs it against
 * the object table in TServer. Answers carry no request number, so the connection's lock is held
 * from sending a request until its answer is in.
 */
#include "platform/com/LocalServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/com/Dispatch.h"
#include "platform/com/VarWire.h"
#include "platform/os/Process.h"

extern char** environ;

namespace {

// Messages (every frame: UInt32 body length, then the body; the body's first byte is its kind).
//   Announce  1  clsid                                        server -> client, no answer
//   Create    2  clsid                                        -> 0x82 hr, object id
//   GetIDs    3  object, count, names (wide)                  -> 0x83 hr, count, DISPIDs
//   Invoke    4  object, dispid, flags (UInt16), count, Variants (DISPPARAMS order),
//                named count, named DISPIDs, wants result (UInt8)
//                                                             -> 0x84 hr, result, source,
//                description, help file (wide), help context, scode, count, Variants
//                written back (Empty where not by reference)
//   Release   5  object                                       no answer
enum : uint8_t {
    kAnnounce = 1,
    kCreate = 2,
    kGetIDs = 3,
    kInvoke = 4,
    kRelease = 5,
    kReply = 0x80
};
// Bounds the body alone, without the four length bytes: 16u << 20 is 16777216, and a body of
// exactly that size still passes.
constexpr uint32_t kMaxFrame = 16u << 20;
constexpr const char* kSocketVar = "Zelvan.ComSocket";

// The length goes out in the machine's own byte order, which is enough because both ends of a
// socket pair run on the same machine. MSG_NOSIGNAL turns a closed peer into a false result
// instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& body) {
    uint32_t n = uint32_t(body.size());
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    frame += body;
    size_t done = 0;
    while (done < frame.size()) {
        ssize_t w = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

// A result of 0 from recv means the peer closed. On false, part of the data may already be
// consumed, so the stream cannot be resumed and the callers give the connection up.
bool RecvAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// One frame; false at the end of the connection or for a frame over the size bound.
bool RecvFrame(int fd, std::string& body) {
    uint32_t n = 0;
    // Empty bodies are refused here so that every reader of a frame may take body[0] as the kind
    // and compute size() - 1 without underflow.
    if (!RecvAll(fd, reinterpret_cast<char*>(&n), 4) || n > kMaxFrame || n == 0) return false;
    body.resize(n);
    return RecvAll(fd, body.data(), n);
}

// The zero timeout makes this a pure query. A hang-up also counts as readable, which lets Pump run
// into the failing read and notice that the server has gone.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// ---- client -------------------------------------------------------------------------------

// The connection's lock. Its unlock also writes to the connection in our own (instrumented)
// code, so that an unlock after the connection was freed shows in sanitized builds: the C
// library's mutex calls are not watched.
class TConnLock {
public:
    void lock() {
        m_.lock();
        ++held_;
    }
    void unlock() {
        // Lowered before the mutex is let go, so the plain int is only touched by the thread that
        // holds it.
        --held_;
        m_.unlock();
    }

private:
    std::recursive_mutex m_;
    int held_ = 0;
};

// The client's end of one server's socket. The global list, the factories and the proxies share
// ownership, and the descriptor closes with the last of them. It must be created by make_shared,
// since TakeAnnounce uses shared_from_this.
struct TConnection : std::enable_shared_from_this<TConnection> {
    int Fd = -1;
    // Set once by Die and never cleared. The descriptor stays open until the destructor, so its
    // number cannot be reused for something else while a proxy still refers to this connection.
    bool Dead = false;
    TConnLock Lock;
    std::vector<DWORD> Cookies;
    ~TConnection() {
        if (Fd >= 0) ::close(Fd);
    }
    void Die();
    void TakeAnnounce(TWireReader& r);
    // Sends req and reads frames until the answer; announcements met on the way are taken in.
    HRESULT Call(const TWireWriter& req, std::string& reply);
    // Reads what has arrived without waiting.
    void Pump();
};
using PConnection = std::shared_ptr<TConnection>;

// Guards the list only; the state of each connection has its own lock.
std::mutex gConnLock;
std::vector<PConnection> gConnections;

// Stands in the client for one object in the server's table. References are counted locally, and
// the server hears only of the last release. The count starts at 0, so a new proxy has to go
// straight into an owner that takes a reference.
class TRemoteDispatch final : public IDispatch {
public:
    TRemoteDispatch(PConnection c, uint32_t id) : conn_(std::move(c)), id_(id) {}
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IDispatch>(this, iid, obj);
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        uint32_t n = --refs_;
        if (n == 0) {
            TWireWriter w;
            w.U8(kRelease);
            w.U32(id_);
            // This proxy may hold the last reference to the connection: the lock is left
            // before the proxy (and with it perhaps the connection) goes.
            PConnection c = conn_;
            {
                std::lock_guard lock(c->Lock);
                // Sent under the lock so that the frame cannot land inside another thread's. No
                // answer follows, so a failed send is the only sign of a lost server here.
                if (!c->Dead && !SendAll(c->Fd, w.Bytes())) c->Die();
            }
            delete this;
        }
        return n;
    }
    HRESULT GetTypeInfoCount(UINT* n) override {
        if (!n) return E_POINTER;
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
        if (t) *t = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const TIID&, const WideString* names, UINT cNames, LCID,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const TIID&, LCID, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excep, UINT* argErr) override;

private:
    PConnection conn_;
    uint32_t id_;
    std::atomic<uint32_t> refs_{0};
};

Variant ProxyOf(const PConnection& c, uint32_t id) {
    return Variant::OfDispatch(new TRemoteDispatch(c, id));
}

// One of these is registered for each announced class. It keeps the connection alive and turns
// CreateInstance into a Create request.
class TRemoteFactory final : public TInterfacedObjectBase, public IClassFactory {
public:
    TRemoteFactory(PConnection c, const TCLSID& clsid) : conn_(std::move(c)), clsid_(clsid) {}
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IClassFactory>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT CreateInstance(IUnknown* outer, const TIID& iid, void** obj) override {
        if (!obj) return E_POINTER;
        *obj = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        TWireWriter w;
        w.U8(kCreate);
        w.Guid(clsid_);
        std::string reply;
        HRESULT hr = conn_->Call(w, reply);
        if (Failed(hr)) return hr;
        try {
            // Skips the kind byte, which Call has already matched; the reply has at least that
            // byte because RecvFrame refuses empty bodies.
            TWireReader r(reply.data() + 1, reply.size() - 1);
            hr = r.I32();
            uint32_t id = r.U32();
            if (Failed(hr)) return hr;
            // If the proxy does not support iid, the ComPtr drops its only reference, and that
            // release tells the server to forget the new object.
            ComPtr<IDispatch> d(new TRemoteDispatch(conn_, id));
            return d->QueryInterface(iid, obj);
        } catch (const Exception&) {
            return RPC_E_DISCONNECTED;
        }
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    PConnection conn_;
    TCLSID clsid_;
};

// Called with Lock held. Dead is set before the revokes, so a nested call returns at once.
// Afterwards the server's classes are no longer registered and calls on its remaining proxies
// answer RPC_E_DISCONNECTED.
void TConnection::Die() {
    if (Dead) return;
    Dead = true;
    for (DWORD c : Cookies) CoRevokeClassObject(c);
    Cookies.clear();
}

// The reader must already stand past the kind byte. A truncated announcement throws to the caller,
// while a class that cannot be registered is merely left out.
void TConnection::TakeAnnounce(TWireReader& r) {
    TCLSID clsid = r.Guid();
    DWORD cookie = 0;
    if (Succeeded(CoRegisterClassObject(clsid, new TRemoteFactory(shared_from_this(), clsid),
                                        CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
        Cookies.push_back(cookie);
}

void TConnection::Pump() {
    std::lock_guard lock(Lock);
    std::string body;
    // Only the start of a frame is polled for: once some bytes are there, RecvFrame waits for the
    // rest of it.
    while (!Dead && Readable(Fd)) {
        if (!RecvFrame(Fd, body)) {
            Die();
            return;
        }
        TWireReader r(body.data() + 1, body.size() - 1);
        try {
            // Frames of other kinds are read and dropped. Call keeps the lock until its answer has
            // come, so this cannot take an answer that another thread waits for.
            if (uint8_t(body[0]) == kAnnounce) TakeAnnounce(r);
        } catch (const Exception&) {
            Die();
        }
    }
}

// S_OK means only that an answer of the right kind arrived; the result of the remote call is still
// inside reply, after the kind byte.
HRESULT TConnection::Call(const TWireWriter& req, std::string& reply) {
    // A request past the frame bound fails alone: it is never sent, the connection stays.
    if (req.Bytes().size() > kMaxFrame) return E_MESSAGE_EXCEEDS_MAX_SIZE;
    std::lock_guard lock(Lock);
    // A dead connection short-circuits the send, and Die then does nothing more.
    if (Dead || !SendAll(Fd, req.Bytes())) {
        Die();
        return RPC_E_DISCONNECTED;
    }
    // For example, GetIDs is 3, so its answer must be 0x83.
    const uint8_t want = uint8_t(uint8_t(req.Bytes()[0]) | kReply);
    for (;;) {
        if (!RecvFrame(Fd, reply)) {
            Die();
            return RPC_E_DISCONNECTED;
        }
        uint8_t kind = uint8_t(reply[0]);
        if (kind == want) return S_OK;
        if (kind == kAnnounce) {
            try {
                TWireReader r(reply.data() + 1, reply.size() - 1);
                TakeAnnounce(r);
                // Reached only when the announcement was well formed; a damaged one throws past
                // this and ends in the Die below.
                continue;
            } catch (const Exception&) {
            }
        }
        Die();  // anything else means the peer does not speak this protocol
        return RPC_E_DISCONNECTED;
    }
}

HRESULT TRemoteDispatch::GetIDsOfNames(const TIID&, const WideString* names, UINT cNames, LCID,
                                       DISPID* ids) {
    if (!names || !ids || cNames == 0) return E_INVALIDARG;
    // The server has the same limit and treats a larger count as damaged data, which ends its
    // loop. Checking here makes only this call fail. Change both limits together.
    if (cNames > 64) return DISP_E_BADPARAMCOUNT;
    TWireWriter w;
    w.U8(kGetIDs);
    w.U32(id_);
    w.U32(cNames);
    for (UINT i = 0; i < cNames; ++i) w.Wide(names[i]);
    std::string reply;
    HRESULT hr = conn_->Call(w, reply);
    if (Failed(hr)) return hr;
    try {
        TWireReader r(reply.data() + 1, reply.size() - 1);
        hr = r.I32();
        uint32_t n = r.Count(4);
        // Copied even when hr is a failure, so the caller can see which names came back as
        // DISPID_UNKNOWN.
        for (uint32_t i = 0; i < n && i < cNames; ++i) ids[i] = r.I32();
        return hr;
    } catch (const Exception&) {
        return RPC_E_DISCONNECTED;
    }
}

// Encodes the whole call before sending anything, so an argument that cannot travel fails this
// call alone. The interface id and locale are not sent; the server supplies its own.
HRESULT TRemoteDispatch::Invoke(DISPID member, const TIID&, LCID, WORD flags, DISPPARAMS* params,
                                Variant* result, EXCEPINFO* excep, UINT* argErr) {
    DISPPARAMS none;
    if (!params) params = &none;
    // These are the server's own bounds; a request outside them would make it drop the connection.
    if (params->cArgs > 64 || params->cNamedArgs > params->cArgs) return DISP_E_BADPARAMCOUNT;
    TWireWriter w;
    try {
        w.U8(kInvoke);
        w.U32(id_);
        w.I32(member);
        w.U16(flags);
        w.U32(params->cArgs);
        auto refuse = [](IUnknown*) -> uint32_t {
            throw EVariantError("objects do not travel to a local server");
        };
        for (UINT i = 0; i < params->cArgs; ++i) w.Var(params->rgvarg[i], refuse);
        w.U32(params->cNamedArgs);
        for (UINT i = 0; i < params->cNamedArgs; ++i) w.I32(params->rgdispidNamedArgs[i]);
        w.U8(result ? 1 : 0);
    } catch (const Exception&) {
        return DISP_E_TYPEMISMATCH;
    }
    std::string reply;
    HRESULT hr = conn_->Call(w, reply);
    if (Failed(hr)) return hr;
    try {
        PConnection c = conn_;
        auto proxy = [c](uint32_t id) { return ProxyOf(c, id); };
        TWireReader r(reply.data() + 1, reply.size() - 1);
        hr = r.I32();
        // Read whatever hr says: the fields carry no tags, so leaving one out would misread all
        // that follow.
        Variant res = r.Var(proxy);
        EXCEPINFO e;
        e.bstrSource = r.Wide();
        e.bstrDescription = r.Wide();
        e.bstrHelpFile = r.Wide();
        e.dwHelpContext = r.U32();
        e.scode = r.I32();
        uint32_t n = r.Count(2);
        // By-reference arguments take what the server left in them; a typed one in its own
        // type, and one that does not convert fails the call.
        HRESULT refError = S_OK;
        for (uint32_t i = 0; i < n && i < params->cArgs; ++i) {
            // Taken off the wire before the test below for the same reason; an argument passed by
            // value has an Empty record in its place.
            Variant back = r.Var(proxy);
            Variant& arg = params->rgvarg[i];
            if (!(arg.VType() & varByRef) || !arg.Data().VPointer) continue;
            try {
                VarPutInd(arg, back);
            } catch (const EVariantError&) {
                // Keeps the first failing index, while the loop goes on so that later arguments
                // still get their values. If arguments 1 and 3 both fail to convert, argErr is 1.
                if (refError == S_OK && argErr) *argErr = i;
                refError = DISP_E_TYPEMISMATCH;
            }
        }
        // A failure reported by the server takes precedence over one in converting back. A result
        // not handed over dies with res, and a proxy in it then sends its Release.
        if (Succeeded(hr) && Failed(refError)) return refError;
        if (hr == DISP_E_EXCEPTION && excep) *excep = e;
        if (Succeeded(hr) && result) *result = std::move(res);
        return hr;
    } catch (const Exception&) {
        return RPC_E_DISCONNECTED;
    }
}

// ---- server -------------------------------------------------------------------------------

struct TServer {
    int Fd = -1;
    std::map<uint32_t, ComPtr<IUnknown>> Objects;
    // Starts at 1 because a Create reply uses 0 for no object.
    uint32_t NextId = 1;
    uint32_t Keep(IUnknown* u) {
        uint32_t id = NextId++;
        Objects[id] = ComPtr<IUnknown>(u);
        return id;
    }
};

// The socket to the client, taken when the library loads: it is made close-on-exec and its
// variable leaves the environment, so that no process the server starts gets either.
int ServerFd() {
    // The work runs once, on the first call. Later calls rely on the stored value, since the
    // variable has left the environment by then.
    static int fd = [] {
        const char* text = ::getenv(kSocketVar);
        if (!text) return -1;
        // Copied first, because unsetenv may invalidate the pointer that getenv gave.
        std::string value = text;
        ::unsetenv(kSocketVar);
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        struct stat st;
        // The whole text must be a number, so "7x" is refused, and that number must be an open
        // descriptor of a socket. Anything else makes this an ordinary process.
        if (value.empty() || !end || *end || n < 0 || n > INT32_MAX || ::fstat(int(n), &st) != 0 ||
            !S_ISSOCK(st.st_mode))
            return -1;
        ::fcntl(int(n), F_SETFD, FD_CLOEXEC);
        return int(n);
    }();
    return fd;
}
// Exists for the side effect of its initializer. If another static initializer asks for the
// descriptor earlier, the static inside ServerFd still does the work only once.
[[maybe_unused]] const int gServerFdAtLoad = ServerFd();

// The reply of a request whose answer would pass the frame bound: the call fails alone.
std::string TooLargeAnswer(uint8_t kind) {
    TWireWriter w;
    w.U8(uint8_t(kind | kReply));
    w.I32(E_MESSAGE_EXCEEDS_MAX_SIZE);
    if (kind == kInvoke) {
        w.Var(Variant(), [](IUnknown*) { return 0u; });
        for (int i = 0; i < 3; ++i) w.Wide(WideString());
        w.U32(0);
        w.I32(0);
        w.U32(0);  // nothing written back
    } else {
        // Serves both other kinds: it is the object id of a Create reply and the DISPID count of a
        // GetIDs reply.
        w.U32(0);
    }
    return w.Bytes();
}

// Builds the reply body for one request. An object's own failure travels inside the reply as hr,
// whereas a malformed request throws and makes RunLocalServer end the connection. Release has no
// answer and is handled before this.
std::string Answer(TServer& s, const std::string& body) {
    TWireReader r(body.data() + 1, body.size() - 1);
    TWireWriter w;
    uint8_t kind = uint8_t(body[0]);
    w.U8(uint8_t(kind | kReply));
    auto keep = [&s](IUnknown* u) { return s.Keep(u); };
    switch (kind) {
        case kCreate: {
            TCLSID clsid = r.Guid();
            ComPtr<IDispatch> d;
            HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IDispatch::IID(),
                                          d.PutVoid());
            w.I32(hr);
            // The table takes its own reference, which keeps the object alive after d goes out of
            // scope.
            w.U32(Succeeded(hr) && d ? s.Keep(d.Get()) : 0);
            break;
        }
        case kGetIDs: {
            uint32_t id = r.U32();
            uint32_t n = r.Count(4);
            if (n == 0 || n > 64) throw EReadError("damaged call data");
            std::vector<WideString> names(n);
            for (WideString& nm : names) nm = r.Wide();
            // Filled in advance, so that n entries can be sent even when the object is missing or
            // sets none of them.
            std::vector<DISPID> ids(n, DISPID_UNKNOWN);
            auto it = s.Objects.find(id);
            // An unknown id, or an object without IDispatch, leaves d empty; the call then answers
            // RPC_E_DISCONNECTED while the connection carries on.
            ComPtr<IDispatch> d = it == s.Objects.end() ? nullptr : QueryTo<IDispatch>(it->second);
            HRESULT hr =
                d ? d->GetIDsOfNames(IID_NULL, names.data(), n, LOCALE_USER_DEFAULT, ids.data())
                  : RPC_E_DISCONNECTED;
            w.I32(hr);
            w.U32(n);
            for (DISPID x : ids) w.I32(x);
            break;
        }
        case kInvoke: {
            uint32_t id = r.U32();
            DISPID member = r.I32();
            WORD flags = r.U16();
            uint32_t n = r.Count(2);
            if (n > 64) throw EReadError("damaged call data");
            // Sized once and not grown afterwards: by-reference entries of args point into values,
            // and a reallocation would leave them dangling.
            std::vector<Variant> values(n), args(n);
            std::vector<bool> byRef(n);
            auto refuse = [](uint32_t) -> Variant { throw EReadError("damaged call data"); };
            for (uint32_t i = 0; i < n; ++i) {
                bool ref = false;
                values[i] = r.Var(refuse, 0, &ref);
                byRef[i] = ref;
                // The object sees every by-reference argument as a reference to a Variant,
                // whatever type the caller's storage has. If 5 comes in and the method stores 7,
                // values[i] becomes 7, travels back, and the client converts it to the caller's
                // type.
                args[i] = ref ? Variant::OfByRef(varVariant, &values[i]) : values[i];
            }
            uint32_t named = r.Count(4);
            if (named > n) throw EReadError("damaged call data");
            std::vector<DISPID> namedIds(named);
            for (DISPID& x : namedIds) x = r.I32();
            bool wantResult = r.U8() != 0;
            DISPPARAMS p;
            p.rgvarg = args.data();
            p.cArgs = n;
            p.rgdispidNamedArgs = namedIds.empty() ? nullptr : namedIds.data();
            p.cNamedArgs = named;
            Variant result;
            EXCEPINFO e;
            UINT argErr = 0;
            auto it = s.Objects.find(id);
            ComPtr<IDispatch> d = it == s.Objects.end() ? nullptr : QueryTo<IDispatch>(it->second);
            HRESULT hr = d ? d->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &p,
                                       wantResult ? &result : nullptr, &e, &argErr)
                           : RPC_E_DISCONNECTED;
            // Must run here: the function pointer means nothing in the client's process, and the
            // texts it fills in are about to be sent.
            if (hr == DISP_E_EXCEPTION && e.pfnDeferredFillIn) e.pfnDeferredFillIn(&e);
            // The result is encoded apart because hr goes before it on the wire, yet hr may still
            // change if the result turns out not to be encodable.
            TWireWriter tail;
            try {
                tail.Var(result, keep);
            } catch (const Exception&) {
                hr = DISP_E_TYPEMISMATCH;  // a result that cannot travel
                // Throws away what a failed encoding may have left half written.
                tail = TWireWriter();
                tail.Var(Variant(), keep);
            }
            w.I32(hr);
            std::string out = w.Bytes() + tail.Bytes();
            TWireWriter rest;
            rest.Wide(e.bstrSource);
            rest.Wide(e.bstrDescription);
            rest.Wide(e.bstrHelpFile);
            rest.U32(e.dwHelpContext);
            rest.I32(e.scode);
            rest.U32(n);
            for (uint32_t i = 0; i < n; ++i) {
                try {
                    rest.Var(byRef[i] ? values[i] : Variant(), keep);
                } catch (const Exception&) {
                    rest.Var(Variant(), keep);
                }
            }
            return out + rest.Bytes();
        }
        default:
            throw EReadError("damaged call data");
    }
    return w.Bytes();
}

}  // namespace

// Returns as soon as the process has started, without waiting for announcements; the server's
// classes appear when Pump or Call reads them.
bool StartLocalServer(const AnsiString& commandLine, PROCESS_INFORMATION& info) {
    static std::mutex spawnLock;  // the child's end is inheritable only while it starts
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    std::string env;
    // Builds a block of NUL-terminated entries, and the terminator of c_str() supplies the empty
    // entry that ends it. A socket variable inherited from this process is left out, so the child
    // finds only its own; 17 is the length of the compared prefix including the equals sign.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "Zelvan.ComSocket=", 17) != 0) env.append(*e).push_back('\0');
    env.append(kSocketVar).append("=").append(std::to_string(sv[1])).push_back('\0');
    bool ok;
    {
        std::lock_guard lock(spawnLock);
        ::fcntl(sv[1], F_SETFD, 0);
        // The parent's copy of the child's end is closed right after, whether or not the start
        // worked. While it stayed open, the client would never see the end of the connection when
        // the server exits.
        ok = CreateProcess("", commandLine, true, 0, env.c_str(), "", STARTUPINFO(), info);
        ::close(sv[1]);
    }
    if (!ok) {
        ::close(sv[0]);
        return false;
    }
    auto c = std::make_shared<TConnection>();
    c->Fd = sv[0];
    std::lock_guard lock(gConnLock);
    gConnections.push_back(std::move(c));
    return true;
}

void PumpLocalServers() {
    // Pumping works on a copy, outside the list's lock, because Pump may wait for a running Call
    // and registers classes on the way. Erasing a dead connection drops only the list's share;
    // proxies may keep it longer.
    std::vector<PConnection> list;
    {
        std::lock_guard lock(gConnLock);
        std::erase_if(gConnections, [](const PConnection& c) { return c->Dead; });
        list = gConnections;
    }
    for (const PConnection& c : list) c->Pump();
}

bool IsLocalServerProcess() {
    return ServerFd() >= 0;
}

// Does nothing outside a server process. A failed send is not reported, as RunLocalServer meets
// the closed connection itself. An announcement made while a request runs reaches the client
// before the answer, and Call takes it in there.
void LocalServerAnnounce(const TCLSID& clsid) {
    int fd = ServerFd();
    if (fd < 0) return;
    TWireWriter w;
    w.U8(kAnnounce);
    w.Guid(clsid);
    SendAll(fd, w.Bytes());
}

int RunLocalServer() {
    int fd = ServerFd();
    if (fd < 0) return 1;
    TServer s;
    s.Fd = fd;
    std::string body;
    // Ends on a closed connection as well as on a frame of invalid length; both return 0.
    while (RecvFrame(fd, body)) {
        uint8_t kind = uint8_t(body[0]);
        if (kind == kRelease) {
            try {
                TWireReader r(body.data() + 1, body.size() - 1);
                // Drops the table's reference; an unknown id erases nothing.
                s.Objects.erase(r.U32());
            } catch (const Exception&) {
                break;
            }
            continue;
        }
        std::string answer;
        try {
            answer = Answer(s, body);
        } catch (const Exception&) {
            break;  // a client that sends damaged data is dropped
        }
        if (answer.size() > kMaxFrame) answer = TooLargeAnswer(kind);
        if (!SendAll(fd, answer)) break;
    }
    // Releases whatever the client still held when the connection ended.
    s.Objects.clear();
    return 0;
}
