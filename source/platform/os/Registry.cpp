#include "platform/os/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

// Store file of one root, all numbers little-endian 32-bit:
//
//   offset  size  field
//   0       8     magic "ZVREG", 0, version 1, 0
//   8       4     key count K
//   12      ...   K key records:
//                   4  path length P (<= kMaxPath), P bytes: the key names from the root
//                      joined by '\' ("" is the root itself; at most kMaxDepth names);
//                      parents come before children, each key once
//                   4  value count V
//                   V value records:
//                      4  name length N (<= kMaxValueName), N bytes
//                      4  type
//                      4  data length D, D bytes
//   end-4   4     FNV-1a hash of every byte before it
//
// Names are 1251 bytes in the case they were created with.

namespace {

constexpr char kMagic[8] = {'Z', 'V', 'R', 'E', 'G', 0, 1, 0};
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxPath = 32767;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxDepth = 512;  // key names below the root, as the platform allows
constexpr uint64_t kMaxFile = uint64_t(1) << 30;  // the default size limit
std::atomic<uint64_t> gSizeLimit{kMaxFile};

struct TRegValue {
    AnsiString Name;
    DWORD Type = REG_NONE;
    std::string Data;
};

AnsiString Fold(const AnsiString& s) {
    AnsiString u(s);
    for (char& c : u) c = AnsiUpperChar(c);
    return u;
}

struct TRegNode {
    AnsiString Name;
    std::map<AnsiString, std::unique_ptr<TRegNode>> Children;  // by folded name
    std::vector<TRegValue> Values;                             // in the order first set

    TRegValue* FindValue(const AnsiString& name) {
        AnsiString f = Fold(name);
        for (TRegValue& v : Values)
            if (Fold(v.Name) == f) return &v;
        return nullptr;
    }
};

struct TFileId {
    bool Exists = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    int64_t MTimeNs = 0;
    bool operator==(const TFileId&) const = default;
};

struct TRoot {
    const char* Title;
    TRegNode Top;
    bool Loaded = false;
    TFileId Id;
    AnsiString Damage;  // non-empty: the file was refused
};

struct TKeyHandle {
    int Root;
    std::vector<AnsiString> Path;  // folded names from the root
};

struct TStoreState {
    std::mutex Lock;
    TRoot Roots[3] = {{"HKEY_CLASSES_ROOT", {}, false, {}, {}},
                      {"HKEY_CURRENT_USER", {}, false, {}, {}},
                      {"HKEY_LOCAL_MACHINE", {}, false, {}, {}}};
    AnsiString Folder;  // '' = the default
    std::set<const TKeyHandle*> Handles;
};

// Built on first use, so that it is ready whatever runs first.
TStoreState& S() {
    static TStoreState state;
    return state;
}

// ---- the folder and files

std::string DefaultFolderUtf8() {
    const char* env = std::getenv("ZV_REGISTRY");
    if (env && *env) return env;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/zelvan/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/zelvan/registry";
}

std::string FolderUtf8() {
    return S().Folder.empty() ? DefaultFolderUtf8() : Utf8Of(S().Folder);
}

std::string FileOf(const TRoot& r) {
    return FolderUtf8() + "/" + r.Title + ".dat";
}

TFileId IdOf(const std::string& file) {
    struct stat st;
    TFileId id;
    if (::stat(file.c_str(), &st) != 0) return id;
    id.Exists = true;
    id.Dev = st.st_dev;
    id.Ino = st.st_ino;
    id.Size = st.st_size;
    id.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

bool MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

uint32_t Fnv1a(const char* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ Byte(p[i])) * 16777619u;
    return h;
}

// ---- reading

class TReader {
public:
    TReader(const std::string& bytes, size_t end) : s_(bytes), end_(end) {}
    size_t Left() const { return end_ - pos_; }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        std::memcpy(&v, s_.data() + pos_, 4);
        pos_ += 4;
        return true;
    }
    bool Bytes(size_t n, std::string& out) {
        if (Left() < n) return false;
        out.assign(s_.data() + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const std::string& s_;
    size_t end_;
    size_t pos_ = 8;
};

std::vector<AnsiString> SplitStored(const AnsiString& path) {
    std::vector<AnsiString> parts;
    if (path.empty()) return parts;
    size_t at = 0;
    for (;;) {
        size_t bs = path.find('\\', at);
        parts.push_back(path.substr(at, bs == AnsiString::npos ? AnsiString::npos : bs - at));
        if (bs == AnsiString::npos) break;
        at = bs + 1;
    }
    return parts;
}

// A key name: not empty, at most max bytes, no NUL (a name is handed out as C text).
bool GoodName(const AnsiString& name, size_t max) {
    return !name.empty() && name.size() <= max && name.find('\0') == AnsiString::npos;
}

// Parses the file's bytes into top; answers '' or what is wrong.
AnsiString Parse(const std::string& bytes, TRegNode& top) {
    if (bytes.size() < sizeof kMagic + 8) return "file too short";
    if (std::memcmp(bytes.data(), kMagic, 5) != 0 || bytes[5] != 0) return "not a registry store";
    if (bytes[6] != kMagic[6] || bytes[7] != 0) return "unknown version";
    const size_t body = bytes.size() - 4;
    uint32_t sum;
    std::memcpy(&sum, bytes.data() + body, 4);
    if (sum != Fnv1a(bytes.data(), body)) return "checksum mismatch";
    TReader in(bytes, body);
    uint32_t keys;
    if (!in.U32(keys) || keys > in.Left() / 8) return "bad key count";
    std::set<const TRegNode*> stored;
    for (uint32_t k = 0; k < keys; ++k) {
        uint32_t len, values;
        std::string path;
        if (!in.U32(len) || len > kMaxPath || !in.Bytes(len, path)) return "bad key path";
        const std::vector<AnsiString> names = SplitStored(path);
        if (names.size() > kMaxDepth) return "key nested too deep";
        TRegNode* node = &top;
        for (const AnsiString& name : names) {
            if (!GoodName(name, kMaxKeyName)) return "bad key name";
            auto& child = node->Children[Fold(name)];
            if (!child) {
                child = std::make_unique<TRegNode>();
                child->Name = name;
            }
            node = child.get();
        }
        if (!stored.insert(node).second) return "key stored twice";
        if (!in.U32(values) || values > in.Left() / 12) return "bad value count";
        for (uint32_t v = 0; v < values; ++v) {
            TRegValue val;
            if (!in.U32(len) || len > kMaxValueName || !in.Bytes(len, val.Name) ||
                val.Name.find('\0') != AnsiString::npos)
                return "bad value name";
            if (node->FindValue(val.Name)) return "value stored twice";
            if (!in.U32(val.Type) || !in.U32(len) || !in.Bytes(len, val.Data))
                return "bad value data";
            node->Values.push_back(std::move(val));
        }
    }
    if (in.Left() != 0) return "bytes after the last key";
    return AnsiString();
}

bool ReadWhole(const std::string& file, std::string& bytes, AnsiString& error) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open: " + AnsiString(std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && uint64_t(st.st_size) > RegStoreSizeLimit()) {
        error = "file too large";
        ok = false;
    }
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
    } else if (error.empty()) {
        error = "cannot read";
    }
    ::close(fd);
    return ok;
}

// Brings the root in step with its file. Answers ERROR_SUCCESS or ERROR_REGISTRY_CORRUPT.
DWORD Refresh(TRoot& r) {
    const std::string file = FileOf(r);
    TFileId id = IdOf(file);
    if (r.Loaded && id == r.Id) return r.Damage.empty() ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
    r.Top = TRegNode();
    r.Damage.clear();
    r.Loaded = true;
    r.Id = id;
    if (!id.Exists) return ERROR_SUCCESS;
    std::string bytes;
    AnsiString error;
    if (ReadWhole(file, bytes, error)) error = Parse(bytes, r.Top);
    if (!error.empty()) {
        r.Top = TRegNode();
        r.Damage = "Registry store file " + AnsiFromUtf8(file) + " is damaged: " + error;
        return ERROR_REGISTRY_CORRUPT;
    }
    return ERROR_SUCCESS;
}

// ---- writing

void PutU32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

// Calls visit(node, path) for every key in file order (a parent before its children, the
// children in name order). The path is built in one buffer that takes and drops one name
// per level, and the walk keeps its own stack.
template <class F>
void WalkKeys(const TRegNode& top, F&& visit) {
    struct TFrame {
        const TRegNode* Node;
        std::map<AnsiString, std::unique_ptr<TRegNode>>::const_iterator Next;
        size_t PathLen;  // the parent's path length
    };
    AnsiString path;
    std::vector<TFrame> stack;
    visit(top, path);
    stack.push_back({&top, top.Children.begin(), 0});
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (f.Next == f.Node->Children.end()) {
            path.resize(f.PathLen);
            stack.pop_back();
            continue;
        }
        const TRegNode& child = *f.Next->second;
        ++f.Next;
        const size_t parentLen = path.size();
        if (!path.empty()) path += '\\';
        path += child.Name;
        visit(child, path);
        stack.push_back({&child, child.Children.begin(), parentLen});
    }
}

// The size of the tree's store file.
uint64_t StoreSize(const TRegNode& top) {
    uint64_t size = sizeof kMagic + 4 + 4;
    WalkKeys(top, [&](const TRegNode& node, const AnsiString& path) {
        size += 8 + path.size();
        for (const TRegValue& v : node.Values) size += 12 + v.Name.size() + v.Data.size();
    });
    return size;
}

std::string Serialize(const TRegNode& top, uint64_t size) {
    std::string out;
    out.reserve(size_t(size));
    out.append(kMagic, sizeof kMagic);
    PutU32(out, 0);
    uint32_t count = 0;
    WalkKeys(top, [&](const TRegNode& node, const AnsiString& path) {
        ++count;
        PutU32(out, uint32_t(path.size()));
        out += path;
        PutU32(out, uint32_t(node.Values.size()));
        for (const TRegValue& v : node.Values) {
            PutU32(out, uint32_t(v.Name.size()));
            out += v.Name;
            PutU32(out, v.Type);
            PutU32(out, uint32_t(v.Data.size()));
            out += v.Data;
        }
    });
    std::memcpy(out.data() + sizeof kMagic, &count, 4);
    PutU32(out, Fnv1a(out.data(), out.size()));
    return out;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Removes the temporary files ("<root>.dat.tmp<pid>") of saves that were killed before
// their rename. Called under the root's lock file, when no other save of the root runs.
void RemoveStaleTemporaries(const TRoot& r) {
    const std::string folder = FolderUtf8();
    const std::string prefix = std::string(r.Title) + ".dat.tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
        ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

// Writes the root's tree to a temporary file and renames it over the store file.
bool Save(TRoot& r, uint64_t size) {
    const std::string file = FileOf(r);
    RemoveStaleTemporaries(r);
    const std::string tmp = file + ".tmp" + std::to_string(::getpid());
    const std::string bytes = Serialize(r.Top, size);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dir = ::open(FolderUtf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    r.Id = IdOf(file);
    return true;
}

// Holds the root's lock file for a read-modify-write, so that two processes do not lose
// each other's changes.
class TStoreLock {
public:
    explicit TStoreLock(const TRoot& r) {
        const std::string folder = FolderUtf8();
        if (!MakeFolders(folder)) return;
        fd_ =
            ::open((folder + "/" + r.Title + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TStoreLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// ---- keys and handles

int RootIndex(HKEY key) {
    uintptr_t v = reinterpret_cast<uintptr_t>(key);
    return v >= 0x80000000u && v <= 0x80000002u ? int(v - 0x80000000u) : -1;
}

// The root and path a handle names; false for an unknown handle.
bool Resolve(HKEY key, int& root, std::vector<AnsiString>& path) {
    int r = RootIndex(key);
    if (r >= 0) {
        root = r;
        path.clear();
        return true;
    }
    const TKeyHandle* h = reinterpret_cast<const TKeyHandle*>(key);
    if (!S().Handles.count(h)) return false;
    root = h->Root;
    path = h->Path;
    return true;
}

// Splits a caller's subkey into names; false when a name is empty or too long. One
// trailing '\' is allowed.
bool SplitSubKey(const char* subKey, std::vector<AnsiString>& names) {
    names.clear();
    if (!subKey || !*subKey) return true;
    AnsiString s(subKey);
    if (s.back() == '\\') s.pop_back();
    for (const AnsiString& n : SplitStored(s)) {
        if (!GoodName(n, kMaxKeyName)) return false;
        names.push_back(n);
    }
    return true;
}

TRegNode* Walk(TRegNode& top, const std::vector<AnsiString>& folded) {
    TRegNode* node = &top;
    for (const AnsiString& f : folded) {
        auto it = node->Children.find(f);
        if (it == node->Children.end()) return nullptr;
        node = it->second.get();
    }
    return node;
}

HKEY NewHandle(int root, std::vector<AnsiString> path) {
    TKeyHandle* h = new TKeyHandle{root, std::move(path)};
    S().Handles.insert(h);
    return reinterpret_cast<HKEY>(h);
}

// Copies bytes into a caller's buffer by the Win32 size protocol.
DWORD GiveData(const std::string& bytes, BYTE* data, DWORD* dataSize) {
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    if (!dataSize) return ERROR_SUCCESS;
    DWORD room = *dataSize;
    *dataSize = DWORD(bytes.size());
    if (!data) return ERROR_SUCCESS;
    if (room < bytes.size()) return ERROR_MORE_DATA;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

// Copies a name with its terminator; nameSize counts characters.
DWORD GiveName(const AnsiString& s, char* name, DWORD* nameSize) {
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    // Too small: the caller retries with a bigger buffer (RegQueryInfoKey gives the
    // longest name).
    if (*nameSize < s.size() + 1) return ERROR_MORE_DATA;
    std::memcpy(name, s.c_str(), s.size() + 1);
    *nameSize = DWORD(s.size());
    return ERROR_SUCCESS;
}

// Runs a change on the root under its lock file and saves it. A change that would make a
// store file larger than the reader takes is refused before anything is written; a refused
// change or a failed save drops the change from memory, so memory and file stay alike.
std::atomic<bool> gRefused[3];

bool Refused(int root) {
    if (root < 0 || root > 2) return false;
    return gRefused[root] || (root == 0 && gRefused[2]);
}

template <class F>
DWORD Change(TRoot& r, F&& change) {
    if (Refused(int(&r - S().Roots))) return ERROR_ACCESS_DENIED;
    TStoreLock lock(r);
    if (!lock.Held()) return ERROR_CANTWRITE;
    if (DWORD e = Refresh(r)) return e;
    bool changed = false;
    if (DWORD e = change(changed)) return e;
    if (!changed) return ERROR_SUCCESS;
    const uint64_t size = StoreSize(r.Top);
    if (size > RegStoreSizeLimit() || !Save(r, size)) {
        r.Loaded = false;
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// The key a call names: a root, the folded path of its handle and the names of its subkey.
struct TKeyRef {
    int Root = 0;
    std::vector<AnsiString> Path;
    std::vector<AnsiString> Names;

    TRoot& Store() const { return S().Roots[Root]; }
    // The folded path of the subkey.
    std::vector<AnsiString> FullPath() const {
        std::vector<AnsiString> full = Path;
        for (const AnsiString& n : Names) full.push_back(Fold(n));
        return full;
    }
};

// What every call does first: takes the store's lock, resolves the handle and splits the
// subkey, then runs body(ref).
template <class F>
DWORD OnKey(HKEY key, const char* subKey, F&& body) {
    std::lock_guard<std::mutex> g(S().Lock);
    TKeyRef ref;
    if (!Resolve(key, ref.Root, ref.Path)) return ERROR_INVALID_HANDLE;
    if (!SplitSubKey(subKey, ref.Names)) return ERROR_INVALID_PARAMETER;
    return body(ref);
}

// Runs read(node) on the open key, the root brought in step with its file first.
template <class F>
DWORD ReadKey(HKEY key, F&& read) {
    return OnKey(key, nullptr, [&](TKeyRef& k) -> DWORD {
        if (DWORD e = Refresh(k.Store())) return e;
        TRegNode* node = Walk(k.Store().Top, k.Path);
        return node ? read(*node) : ERROR_KEY_DELETED;
    });
}

// Runs change(node, changed) on the open key through Change.
template <class F>
DWORD ChangeKey(HKEY key, F&& change) {
    return OnKey(key, nullptr, [&](TKeyRef& k) -> DWORD {
        return Change(k.Store(), [&](bool& changed) -> DWORD {
            TRegNode* node = Walk(k.Store().Top, k.Path);
            return node ? change(*node, changed) : ERROR_KEY_DELETED;
        });
    });
}

// Whether the subkey fits the store's limits: at most kMaxDepth names below the root and
// a stored path of at most kMaxPath bytes.
bool FitsTheStore(const TKeyRef& k) {
    const size_t depth = k.Path.size() + k.Names.size();
    if (depth > kMaxDepth) return false;
    size_t bytes = depth > 0 ? depth - 1 : 0;  // the '\' between names
    for (const AnsiString& n : k.Path) bytes += n.size();
    for (const AnsiString& n : k.Names) bytes += n.size();
    return bytes <= kMaxPath;
}

}  // namespace

DWORD RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return OnKey(key, subKey, [&](TKeyRef& k) -> DWORD {
        if (DWORD e = Refresh(k.Store())) return e;
        if (!Walk(k.Store().Top, k.Path)) return ERROR_KEY_DELETED;
        std::vector<AnsiString> path = k.FullPath();
        if (!Walk(k.Store().Top, path)) return ERROR_FILE_NOT_FOUND;
        *result = NewHandle(k.Root, std::move(path));
        return ERROR_SUCCESS;
    });
}

DWORD RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM, void*, HKEY* result,
                     DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return OnKey(key, subKey, [&](TKeyRef& k) -> DWORD {
        if (!FitsTheStore(k)) return ERROR_INVALID_PARAMETER;
        bool created = false;
        DWORD e = Change(k.Store(), [&](bool& changed) -> DWORD {
            TRegNode* node = Walk(k.Store().Top, k.Path);
            if (!node) return ERROR_KEY_DELETED;
            for (const AnsiString& n : k.Names) {
                auto& child = node->Children[Fold(n)];
                if (!child) {
                    child = std::make_unique<TRegNode>();
                    child->Name = n;
                    created = changed = true;
                }
                node = child.get();
            }
            return ERROR_SUCCESS;
        });
        if (e) return e;
        *result = NewHandle(k.Root, k.FullPath());
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

DWORD RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    return ReadKey(key, [&](TRegNode& node) -> DWORD {
        const TRegValue* v = node.FindValue(valueName ? valueName : "");
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->Type;
        return GiveData(v->Data, data, dataSize);
    });
}

DWORD RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    if ((dataSize > 0 && !data) || (type == REG_DWORD && dataSize != 4))
        return ERROR_INVALID_PARAMETER;
    AnsiString name = valueName ? valueName : "";
    if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
    if (dataSize > RegStoreSizeLimit()) return ERROR_CANTWRITE;  // could never be stored
    return ChangeKey(key, [&](TRegNode& node, bool& changed) -> DWORD {
        std::string bytes(reinterpret_cast<const char*>(data), dataSize);
        TRegValue* v = node.FindValue(name);
        if (v && v->Type == type && v->Data == bytes) return ERROR_SUCCESS;
        if (!v) {
            node.Values.push_back(TRegValue{name, type, {}});
            v = &node.Values.back();
        }
        v->Type = type;
        v->Data = std::move(bytes);
        changed = true;
        return ERROR_SUCCESS;
    });
}

DWORD RegDeleteValue(HKEY key, const char* valueName) {
    AnsiString name = Fold(valueName ? valueName : "");
    return ChangeKey(key, [&](TRegNode& node, bool& changed) -> DWORD {
        for (auto it = node.Values.begin(); it != node.Values.end(); ++it) {
            if (Fold(it->Name) == name) {
                node.Values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

DWORD RegDeleteKey(HKEY key, const char* subKey) {
    return OnKey(key, subKey, [&](TKeyRef& k) -> DWORD {
        std::vector<AnsiString> path = k.FullPath();
        if (path.empty()) return ERROR_ACCESS_DENIED;
        const DWORD missing = k.Names.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        return Change(k.Store(), [&](bool& changed) -> DWORD {
            const AnsiString last = path.back();
            path.pop_back();
            TRegNode* parent = Walk(k.Store().Top, path);
            if (!parent) return missing;
            auto it = parent->Children.find(last);
            if (it == parent->Children.end()) return missing;
            if (!it->second->Children.empty()) return ERROR_ACCESS_DENIED;
            parent->Children.erase(it);
            changed = true;
            return ERROR_SUCCESS;
        });
    });
}

DWORD RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char* keyClass,
                   DWORD* classSize, FILETIME*) {
    return ReadKey(key, [&](TRegNode& node) -> DWORD {
        if (index >= node.Children.size()) return ERROR_NO_MORE_ITEMS;
        auto it = node.Children.begin();
        std::advance(it, index);
        if (DWORD e = GiveName(it->second->Name, name, nameSize)) return e;
        if (keyClass && classSize && *classSize > 0) *keyClass = 0;
        if (classSize) *classSize = 0;
        return ERROR_SUCCESS;
    });
}

DWORD RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type,
                   BYTE* data, DWORD* dataSize) {
    return ReadKey(key, [&](TRegNode& node) -> DWORD {
        if (index >= node.Values.size()) return ERROR_NO_MORE_ITEMS;
        const TRegValue& v = node.Values[index];
        if (DWORD e = GiveName(v.Name, name, nameSize)) return e;
        if (type) *type = v.Type;
        return GiveData(v.Data, data, dataSize);
    });
}

DWORD RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD*, DWORD* subKeys,
                      DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                      DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                      FILETIME*) {
    return ReadKey(key, [&](TRegNode& node) -> DWORD {
        size_t maxKey = 0, maxName = 0, maxData = 0;
        for (const auto& [f, child] : node.Children) maxKey = std::max(maxKey, child->Name.size());
        for (const TRegValue& v : node.Values) {
            maxName = std::max(maxName, v.Name.size());
            maxData = std::max(maxData, v.Data.size());
        }
        if (keyClass && classSize && *classSize > 0) *keyClass = 0;
        if (classSize) *classSize = 0;
        if (subKeys) *subKeys = DWORD(node.Children.size());
        if (maxSubKeyLen) *maxSubKeyLen = DWORD(maxKey);
        if (maxClassLen) *maxClassLen = 0;
        if (values) *values = DWORD(node.Values.size());
        if (maxValueNameLen) *maxValueNameLen = DWORD(maxName);
        if (maxValueLen) *maxValueLen = DWORD(maxData);
        if (securityDescriptor) *securityDescriptor = 0;
        return ERROR_SUCCESS;
    });
}

DWORD RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> g(S().Lock);
    if (RootIndex(key) >= 0) return ERROR_SUCCESS;
    TKeyHandle* h = reinterpret_cast<TKeyHandle*>(key);
    if (!S().Handles.erase(h)) return ERROR_INVALID_HANDLE;
    delete h;
    return ERROR_SUCCESS;
}

AnsiString RegStoreFolder() {
    std::lock_guard<std::mutex> g(S().Lock);
    return AnsiFromUtf8(FolderUtf8());
}

void SetRegStoreFolder(const AnsiString& folder) {
    std::lock_guard<std::mutex> g(S().Lock);
    S().Folder = folder;
    for (TRoot& r : S().Roots) {
        r.Top = TRegNode();
        r.Loaded = false;
        r.Damage.clear();
    }
}

uint64_t RegStoreSizeLimit() {
    return gSizeLimit.load(std::memory_order_relaxed);
}

void SetRegStoreSizeLimit(uint64_t bytes) {
    gSizeLimit.store(bytes ? bytes : kMaxFile, std::memory_order_relaxed);
}

AnsiString RegStoreDamage(HKEY root) {
    std::lock_guard<std::mutex> g(S().Lock);
    int r = RootIndex(root);
    if (r < 0) return AnsiString();
    Refresh(S().Roots[r]);
    return S().Roots[r].Damage;
}

void SetRegWriteRefused(HKEY root, bool refused) {
    int r = RootIndex(root);
    if (r >= 0) gRefused[r] = refused;
}

bool RegWriteRefused(HKEY root) {
    return Refused(RootIndex(root));
}
