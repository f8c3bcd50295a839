/*
 * Keeps a compound file as a tree in memory behind the structured storage interfaces. Opening
 * locks the file, checks its signature and directory and loads the whole tree; creating writes an
 * empty file first. Storage and stream objects then change the shared tree and mark the document
 * dirty, and Commit or the release of the root writes it to a new file that is renamed over the
 * old one. Open flags on nodes, a lock on the file and a set of paths in this process decide who
 * may open what.
 */
#include "platform/com/Storage.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

static_assert(sizeof(TGUID) == 16, "class ids travel as 16 raw bytes");

namespace {

// ---- the tree in memory -----------------------------------------------------------------

struct TNode {
    WideString Name;
    bool IsStorage = false;
    TCLSID Clsid = GUID_NULL;
    DWORD StateBits = 0;
    std::shared_ptr<TMemBlock> Data;               // streams
    std::vector<std::shared_ptr<TNode>> Children;  // storages
    bool Open = false;                             // an interface is open on the element
};
using PNode = std::shared_ptr<TNode>;

// Shared by the root and the storages opened below it, so the tree lives until the last of them is
// gone.
struct TDoc {
    std::string Path;  // UTF-8, as the OS takes it
    bool Writable = false;
    // Set by changes to the tree and, through WatchBlock, by stream data; cleared once Save has
    // succeeded.
    bool Dirty = false;
    PNode Root;
    // A descriptor of the file holding its lock against other processes while a root is open:
    // exclusive for a writer, shared for a reader. Saving moves it to the new file.
    int LockFd = -1;
    HRESULT Save();
    void Unlock() {
        // The member becomes -1 as its value is taken, so the second call, from the destructor
        // after the root has already unlocked, closes nothing.
        if (LockFd >= 0) ::close(std::exchange(LockFd, -1));
    }
    ~TDoc() { Unlock(); }
};
using PDoc = std::shared_ptr<TDoc>;

// Paths held open by a root in this process (the platform opens compound files exclusively).
std::mutex gOpenLock;
// Needed beside the file lock: two readers in this process would both get a shared lock, and only
// this set turns the second away.
std::set<std::string> gOpenPaths;

bool ClaimPath(const std::string& path) {
    std::lock_guard lock(gOpenLock);
    return gOpenPaths.insert(path).second;
}
void FreePath(const std::string& path) {
    std::lock_guard lock(gOpenLock);
    gOpenPaths.erase(path);
}

// Takes the lock other processes see on the file at path (flock: one per open file, so a
// second root in this process conflicts as well). The file may be renamed over between the
// open and the lock; then the lock is on a file no longer there, and it is taken again.
HRESULT LockPath(const std::string& path, bool exclusive, int& fdOut) {
    // The limit ends the loop when the file keeps being replaced; the caller then sees a share
    // violation.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == EACCES ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
        // LOCK_NB reports a lock held elsewhere at once instead of waiting for its owner.
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            // Saved first, because close may overwrite errno.
            int e = errno;
            ::close(fd);
            return e == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
        }
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            fdOut = fd;
            return S_OK;
        }
        ::close(fd);
    }
    return STG_E_SHAREVIOLATION;
}

// Whether a root opened with mode keeps other openers of the file out altogether.
bool LocksExclusively(DWORD mode) {
    // Bits 0x70 hold the sharing mode and the low two bits the access. A reader with
    // STGM_SHARE_DENY_WRITE takes a shared lock; a writer locks exclusively whatever its sharing
    // bits say.
    DWORD share = mode & 0x70;
    return (mode & 3) != STGM_READ || share == STGM_SHARE_EXCLUSIVE ||
           share == STGM_SHARE_DENY_READ;
}

std::string OsPath(const WideString& name) {
    // Made absolute and normalised so that one file named in two ways gives one key in gOpenPaths:
    // "a/../b.doc" and "b.doc" come out alike. If the absolute path cannot be formed, the given
    // one is used, still normalised.
    std::filesystem::path p(Utf8OfWide(name));
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().string();
}

// Element names: at most 31 characters, none of the four the format reserves.
bool ValidName(const WideString& n) {
    // A directory entry has 64 bytes for the name: 31 UTF-16 characters and a terminating zero.
    if (n.empty() || n.size() > 31) return false;
    for (char16_t c : n)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    return true;
}

// Case does not count, so "Data" finds "DATA". CheckCreate and RenameElement rely on this to keep
// the names in a storage distinct.
PNode FindChild(const TNode& dir, const WideString& name) {
    for (const PNode& c : dir.Children)
        if (WideSameText(c->Name, name)) return c;
    return nullptr;
}

// Looks below n too, because a storage can be released while a stream inside it is still open;
// removing that subtree would cut the stream off from the file.
bool AnyOpen(const TNode& n) {
    if (n.Open) return true;
    for (const PNode& c : n.Children)
        if (AnyOpen(*c)) return true;
    return false;
}

void WatchBlock(const PDoc& doc, TMemBlock& block) {
    // Weak, because the document owns the tree and so the block: a strong reference in the
    // callback would close a cycle and keep the document alive for good.
    std::weak_ptr<TDoc> weak = doc;
    block.changed = [weak] {
        if (PDoc d = weak.lock()) d->Dirty = true;
    };
}

// ---- reading and writing the file through libgsf -------------------------------------------

// S_OK when the file starts with the compound-file signature, S_FALSE when it does not.
HRESULT CheckSignature(const std::string& path) {
    static const unsigned char kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    unsigned char head[8] = {};
    ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    // Fewer than eight bytes, as in an empty file, count as no signature rather than as an error.
    return got == 8 && std::memcmp(head, kSig, 8) == 0 ? S_OK : S_FALSE;
}

void GsfStart() {
    // libgsf is set up once however many documents load or save, even from several threads at a
    // time.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Gives back one reference at the end of the scope. Null is allowed, but a copy would release the
// same reference twice.
struct TGsfRef {
    void* p;
    ~TGsfRef() {
        if (p) g_object_unref(p);
    }
};

// ---- the directory as the file states it ----------------------------------------------------
//
// libgsf skips a directory entry it cannot read, and every entry linked below it, without
// failing. The tree is therefore walked here from the raw directory sectors as well; an entry
// it cannot reach, or fewer elements than the walk finds, mean a damaged file.

class TRawFile {
public:
    TRawFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

    bool Read(uint64_t at, void* out, size_t n) const {
        // Compared by subtraction so that at + n cannot overflow; the first test keeps size_ - at
        // from wrapping. In 1000 bytes, 4 at 996 pass and 8 fail.
        if (at > size_ || n > size_ - at) return false;
        // pread leaves no file position to keep track of, and a partial read counts as failure.
        return ::pread(fd_, out, n, off_t(at)) == ssize_t(n);
    }
    bool U32At(uint64_t at, uint32_t& v) const { return Read(at, &v, 4); }

private:
    int fd_;
    uint64_t size_;
};

// Two different ends: kNoStream is an absent link between directory entries, kEndOfChain closes a
// chain of sectors.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

// The number of elements (storages and streams, the root left out) the directory links from
// the root; STG_E_DOCFILECORRUPT when a link leads outside the directory, to an entry that is
// not an element, or back to one already seen.
HRESULT CountLinkedElements(const std::string& path, uint64_t fileSize, size_t& count) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return STG_E_FILENOTFOUND;
    // Closes the descriptor on each of the many early returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    TRawFile f(fd, fileSize);
    unsigned char head[512];
    if (!f.Read(0, head, sizeof head)) return STG_E_DOCFILECORRUPT;
    auto u16 = [&](size_t at) { return uint16_t(head[at] | head[at + 1] << 8); };
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, head + at, 4);
        return v;
    };
    // The sector size as a power of two: 9 for 512 bytes, 12 for 4096; other values are taken as
    // damage.
    unsigned shift = u16(0x1E);
    if (shift != 9 && shift != 12) return STG_E_DOCFILECORRUPT;
    // The header takes up the first secSize bytes, so sector n starts at (n + 1) * secSize: with
    // 512-byte sectors, sector 2 is at 1536.
    const uint64_t secSize = uint64_t(1) << shift;
    if (fileSize < secSize) return STG_E_DOCFILECORRUPT;
    // Rounded up so that a cut-off last sector counts: 1100 bytes with 512-byte sectors leave 588
    // after the header, giving 2.
    const uint64_t sectors = (fileSize - secSize + secSize - 1) / secSize;
    const uint32_t perSector = uint32_t(secSize / 4);

    // FAT sectors: 109 in the header, the rest in a chain of DIFAT sectors.
    uint32_t fatCount = u32(0x2C);
    // Checked before the reserve, so a damaged count cannot ask for more memory than the file's
    // size justifies.
    if (fatCount > sectors) return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    // The header's list runs from 0x4C to its end: 76 + 109 * 4 = 512.
    for (uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(0x4C + 4 * i));
    uint32_t difat = u32(0x44);
    // Entered only when the header's 109 numbers do not suffice. A DIFAT sector of 512 bytes holds
    // 127 FAT sector numbers, and its last slot names the next DIFAT sector. steps ends a chain
    // that loops.
    for (uint64_t steps = 0; fatSectors.size() < fatCount; ++steps) {
        if (difat >= sectors || steps > sectors) return STG_E_DOCFILECORRUPT;
        uint64_t at = (uint64_t(difat) + 1) * secSize;
        for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i) {
            uint32_t v;
            if (!f.U32At(at + 4 * i, v)) return STG_E_DOCFILECORRUPT;
            fatSectors.push_back(v);
        }
        if (!f.U32At(at + 4 * (perSector - 1), difat)) return STG_E_DOCFILECORRUPT;
    }
    // The FAT holds, for a sector, the one that follows it in its chain. With 128 entries per FAT
    // sector, sector 300 is entry 44 of the FAT sector at index 2. sector is passed by value, so
    // out may be the caller's same variable.
    auto next = [&](uint32_t sector, uint32_t& out) {
        uint32_t k = sector / perSector;
        if (k >= fatSectors.size() || fatSectors[k] >= sectors) return false;
        return f.U32At((uint64_t(fatSectors[k]) + 1) * secSize + 4 * (sector % perSector), out);
    };

    // The directory stream, sector by sector along its chain.
    std::vector<unsigned char> dir;
    uint32_t sector = u32(0x30);
    // A chain with more steps than the file has sectors must visit one twice, so the count catches
    // loops without a list of visited sectors.
    for (uint64_t steps = 0; sector != kEndOfChain; ++steps) {
        if (sector >= sectors || steps >= sectors) return STG_E_DOCFILECORRUPT;
        size_t at = dir.size();
        dir.resize(at + secSize);
        if (!f.Read((uint64_t(sector) + 1) * secSize, dir.data() + at, secSize) ||
            !next(sector, sector))
            return STG_E_DOCFILECORRUPT;
    }
    // An entry takes 128 bytes, so a 512-byte sector holds four.
    const size_t entries = dir.size() / 128;
    if (entries == 0 || dir[0x42] != 5 /* root */) return STG_E_DOCFILECORRUPT;
    // Reads a link of entry e: 0x44 and 0x48 lead to its siblings, 0x4C to the first child reached
    // in a storage.
    auto link = [&](size_t e, size_t at) {
        uint32_t v;
        std::memcpy(&v, dir.data() + e * 128 + at, 4);
        return v;
    };

    std::vector<bool> seen(entries);
    seen[0] = true;
    // An explicit stack instead of recursion, so a long run of siblings in a damaged directory
    // cannot exhaust the call stack. seen lets an entry be visited once, which also bounds the
    // loop.
    std::vector<uint32_t> todo{link(0, 0x4C)};
    count = 0;
    while (!todo.empty()) {
        uint32_t e = todo.back();
        todo.pop_back();
        if (e == kNoStream) continue;
        if (e >= entries || seen[e]) return STG_E_DOCFILECORRUPT;
        seen[e] = true;
        unsigned char type = dir[size_t(e) * 128 + 0x42];
        if (type != 1 /* storage */ && type != 2 /* stream */) return STG_E_DOCFILECORRUPT;
        ++count;
        todo.push_back(link(e, 0x44));
        todo.push_back(link(e, 0x48));
        // The child link is followed for a storage only. A root with one storage that holds two
        // streams gives a count of 3.
        if (type == 1) todo.push_back(link(e, 0x4C));
    }
    return S_OK;
}

// Copies libgsf's tree into memory. total counts the stream bytes read so far: a file cannot
// hold more than its own size, so more is damage (streams made to share sectors), refused
// before it costs memory.
HRESULT ReadDir(GsfInfile* dir, TNode& node, gsf_off_t fileSize, gsf_off_t& total, size_t& elements,
                const PDoc& doc, int depth) {
    if (depth > 256) return STG_E_DOCFILECORRUPT;  // a cycle in a damaged directory
    int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(dir, i);
        if (!child) return STG_E_DOCFILECORRUPT;
        TGsfRef hold{child};
        // Counted for storages and streams alike, matching CountLinkedElements, since LoadDoc
        // compares the two numbers.
        ++elements;
        auto c = std::make_shared<TNode>();
        const char* name = gsf_input_name(child);
        c->Name = WideFromUtf8(name ? name : "");
        GsfInfile* sub = GSF_IS_INFILE(child) ? GSF_INFILE(child) : nullptr;
        // Being a GsfInfile does not settle the kind: a negative number of children marks a
        // stream, while an empty storage has 0.
        if (sub && gsf_infile_num_children(sub) >= 0) {
            c->IsStorage = true;
            if (GSF_IS_INFILE_MSOLE(child))
                gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child),
                                              reinterpret_cast<guint8*>(&c->Clsid));
            HRESULT hr = ReadDir(sub, *c, fileSize, total, elements, doc, depth + 1);
            if (Failed(hr)) return hr;
        } else {
            gsf_off_t size = gsf_input_size(child);
            // total never passes fileSize, so the subtraction stays at zero or above and no sum
            // can overflow. With 10000 bytes of file and 9000 read, a stream of 2000 is refused.
            if (size < 0 || size > fileSize - total) return STG_E_DOCFILECORRUPT;
            total += size;
            c->Data = std::make_shared<TMemBlock>();
            c->Data->bytes.resize(size_t(size));
            if (size > 0 && !gsf_input_read(child, size_t(size),
                                            reinterpret_cast<guint8*>(c->Data->bytes.data())))
                return STG_E_DOCFILECORRUPT;
            c->Data->name = c->Name;
            WatchBlock(doc, *c->Data);
        }
        node.Children.push_back(std::move(c));
    }
    return S_OK;
}

HRESULT LoadDoc(const PDoc& doc) {
    GsfStart();
    std::error_code ec;
    auto fileSize = std::filesystem::file_size(doc->Path, ec);
    if (ec) return STG_E_FILENOTFOUND;
    // The signature decides between "not a compound file" and "a damaged one".
    HRESULT sig = CheckSignature(doc->Path);
    // The platform's answer for a file that exists but is no compound file, so callers can tell it
    // from a damaged one.
    if (sig == S_FALSE) return STG_E_FILEALREADYEXISTS;
    if (Failed(sig)) return sig;

    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(doc->Path.c_str(), &err);
    // Success is judged by the returned object alone; the error still has to be freed.
    if (err) g_error_free(err);
    if (!input) return STG_E_FILENOTFOUND;
    TGsfRef holdInput{input};
    err = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &err);
    if (err) g_error_free(err);
    if (!ole) return STG_E_DOCFILECORRUPT;
    TGsfRef holdOle{ole};
    // Counted from the raw sectors, independently of libgsf, to be held against what ReadDir
    // finds.
    size_t linked = 0;
    HRESULT hr = CountLinkedElements(doc->Path, fileSize, linked);
    if (Failed(hr)) return hr;
    doc->Root = std::make_shared<TNode>();
    doc->Root->IsStorage = true;
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole),
                                  reinterpret_cast<guint8*>(&doc->Root->Clsid));
    gsf_off_t total = 0;
    size_t elements = 0;
    hr = ReadDir(ole, *doc->Root, gsf_off_t(fileSize), total, elements, doc, 0);
    if (Failed(hr)) return hr;
    // A tree read with losses is never handed out: written back, it would destroy them.
    return elements == linked ? S_OK : STG_E_DOCFILECORRUPT;
}

bool WriteDir(GsfOutfile* dir, const TNode& node) {
    for (const PNode& c : node.Children) {
        // A child is written and closed before the next one starts, and a storage is closed after
        // its own children.
        GsfOutput* out = gsf_outfile_new_child(dir, Utf8OfWide(c->Name).c_str(), c->IsStorage);
        if (!out) return false;
        TGsfRef hold{out};
        bool ok = true;
        if (c->IsStorage) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out),
                                           reinterpret_cast<const guint8*>(&c->Clsid));
            ok = WriteDir(GSF_OUTFILE(out), *c);
        } else if (!c->Data->bytes.empty()) {
            ok = gsf_output_write(out, c->Data->bytes.size(),
                                  reinterpret_cast<const guint8*>(c->Data->bytes.data()));
        }
        // The close stands first so that it runs even after a failed write; with ok in front, the
        // short circuit would skip it.
        ok = gsf_output_close(out) && ok;
        if (!ok) return false;
    }
    return true;
}

// Writes the tree beside the file, syncs it and renames it over the file.
HRESULT TDoc::Save() {
    GsfStart();
    // In the target's own directory, because rename cannot cross file systems. The process id
    // keeps two processes from writing the same temporary file.
    std::string tmp = Path + ".~" + std::to_string(::getpid()) + ".tmp";
    GError* err = nullptr;
    GsfOutput* file = gsf_output_stdio_new(tmp.c_str(), &err);
    if (err) g_error_free(err);
    if (!file) return STG_E_ACCESSDENIED;
    bool ok;
    {
        // The inner block ends here the life of the libgsf objects, before the finished file is
        // locked and renamed.
        TGsfRef holdFile{file};
        GsfOutfile* ole = gsf_outfile_msole_new(file);
        TGsfRef holdOle{ole};
        ok = ole != nullptr;
        if (ok) {
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole),
                                           reinterpret_cast<const guint8*>(&Root->Clsid));
            ok = WriteDir(ole, *Root);
            ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        }
        // Closing the outfile may have closed the file already. A failure here counts too, since
        // it can mean that buffered data never arrived.
        ok = (gsf_output_is_closed(file) || gsf_output_close(file)) && ok;
    }
    // The new file is locked before it takes the old one's place, so the lock never lapses.
    int fd = -1;
    if (ok) {
        fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        // fsync before the rename means that a crash leaves either the old file or a complete new
        // one under the name.
        ok = fd >= 0 && ::fsync(fd) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    // On failure the old file, its lock and Dirty all stay as they were, so a later Commit can try
    // again.
    if (!ok || std::rename(tmp.c_str(), Path.c_str()) != 0) {
        if (fd >= 0) ::close(fd);
        std::remove(tmp.c_str());
        return STG_E_WRITEFAULT;
    }
    // Drops the lock on the replaced file; the lock on the new one is already held in fd.
    Unlock();
    LockFd = fd;
    Dirty = false;
    return S_OK;
}

// ---- the interfaces ------------------------------------------------------------------------

void StatOf(const TNode& n, STATSTG& st, DWORD flag, DWORD mode) {
    std::memset(&st, 0, sizeof st);
    st.type = n.IsStorage ? STGTY_STORAGE : STGTY_STREAM;
    // A storage has no Data block, so the kind is tested before the size is read.
    st.cbSize = n.IsStorage ? 0 : n.Data->bytes.size();
    st.clsid = n.Clsid;
    st.grfStateBits = n.StateBits;
    st.grfMode = mode;
    // Allocated with the task allocator for the caller to free. Without a name, pwcsName stays
    // null from the memset.
    if (!(flag & STATFLAG_NONAME)) st.pwcsName = CoTaskStrDup(n.Name);
}

// Works on its own copy of the child list, so creating or destroying elements does not disturb an
// enumeration. The nodes themselves are shared: they stay alive here, and a later rename still
// shows.
class TEnumElements final : public TInterfacedObjectBase, public IEnumSTATSTG {
public:
    TEnumElements(std::vector<PNode> items, size_t pos = 0) : items_(std::move(items)), pos_(pos) {}
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IEnumSTATSTG>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
    HRESULT Next(ULONG celt, STATSTG* rg, ULONG* fetched) override {
        // fetched may be null only when at most one element is asked for, since the result code
        // alone then tells whether it came.
        if (!rg || (celt > 1 && !fetched)) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        while (n < celt && pos_ < items_.size())
            StatOf(*items_[pos_++], rg[n++], STATFLAG_DEFAULT, 0);
        if (fetched) *fetched = n;
        // With three elements left and celt 5, three are filled in, fetched is 3 and the result is
        // S_FALSE.
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        size_t left = items_.size() - pos_;
        // Clamped to the end, so pos_ never passes the size and the subtraction above cannot wrap.
        pos_ += std::min<size_t>(celt, left);
        return celt <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        auto* e = new TEnumElements(items_, pos_);
        e->AddRef();
        *out = e;
        return S_OK;
    }

private:
    std::vector<PNode> items_;
    size_t pos_;
};

bool ModeWrites(DWORD mode) {
    // The access mode is a number in the low two bits, not a set of flags, so it is compared
    // whole; reading is 0 and has no bit to test.
    return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE;
}

// One open interface on a storage node. The object with root_ set stands for the file: its release
// saves, unlocks and frees the path, while the others just clear their node's Open flag and leave
// their changes in the tree.
class TStorageObj final : public TInterfacedObjectBase, public IStorage {
public:
    TStorageObj(PDoc doc, PNode node, DWORD mode, bool root)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), root_(root) {
        node_->Open = true;
    }
    ~TStorageObj() override {
        node_->Open = false;
        // Saving comes before unlocking, so another process that gets the lock reads the finished
        // file; the path is freed last.
        if (root_) {
            if (doc_->Writable && doc_->Dirty) doc_->Save();  // a release cannot report failure
            doc_->Unlock();
            FreePath(doc_->Path);
        }
    }
    HRESULT QueryInterface(const TIID& iid, void** obj) override {
        return QueryInterfaceOf<IStorage>(this, iid, obj);
    }
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }

    HRESULT CreateStream(const WideString& name, DWORD mode, DWORD, DWORD, IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        // May already have removed an old element of this name, so the new node can simply be
        // appended.
        HRESULT hr = CheckCreate(name, mode);
        if (Failed(hr)) return hr;
        auto n = std::make_shared<TNode>();
        n->Name = name;
        n->Data = std::make_shared<TMemBlock>();
        n->Data->name = name;
        WatchBlock(doc_, *n->Data);
        node_->Children.push_back(n);
        // Set here because an empty stream that is never written to would not report a change
        // through its block.
        doc_->Dirty = true;
        return OpenOn(n, mode, out);
    }

    HRESULT OpenStream(const WideString& name, void*, DWORD mode, DWORD, IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        // Elements have one user at a time, so a mode without the exclusive bit is refused before
        // any lookup.
        if (!(mode & STGM_SHARE_EXCLUSIVE)) return STG_E_INVALIDFLAG;
        // Write access cannot grow on the way down: a stream is writable only if this storage and
        // the document are.
        if (ModeWrites(mode) && !Writes()) return STG_E_ACCESSDENIED;
        PNode n = FindChild(*node_, name);
        if (!n || n->IsStorage) return STG_E_FILENOTFOUND;
        if (n->Open) return STG_E_ACCESSDENIED;
        return OpenOn(n, mode, out);
    }

    HRESULT CreateStorage(const WideString& name, DWORD mode, DWORD, DWORD,
                          IStorage** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        HRESULT hr = CheckCreate(name, mode);
        if (Failed(hr)) return hr;
        auto n = std::make_shared<TNode>();
        n->Name = name;
        n->IsStorage = true;
        node_->Children.push_back(n);
        doc_->Dirty = true;
        auto* s = new TStorageObj(doc_, n, mode, false);
        s->AddRef();
        *out = s;
        return S_OK;
    }

    HRESULT OpenStorage(const WideString& name, IStorage* priority, DWORD mode, SNB, DWORD,
                        IStorage** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (priority) return STG_E_INVALIDFUNCTION;
        if (!(mode & STGM_SHARE_EXCLUSIVE)) return STG_E_INVALIDFLAG;
        if (ModeWrites(mode) && !Writes()) return STG_E_ACCESSDENIED;
        PNode n = FindChild(*node_, name);
        if (!n || !n->IsStorage) return STG_E_FILENOTFOUND;
        if (n->Open) return STG_E_ACCESSDENIED;
        auto* s = new TStorageObj(doc_, n, mode, false);
        s->AddRef();
        *out = s;
        return S_OK;
    }

    HRESULT CopyTo(DWORD, const TIID*, SNB, IStorage* dest) override {
        if (!dest) return STG_E_INVALIDPOINTER;
        for (const PNode& c : node_->Children) {
            // Goes through the interface of dest, so the target may belong to another document. An
            // element of the same name there is replaced if it is not open.
            HRESULT hr = CopyElement(*c, dest, c->Name);
            if (Failed(hr)) return hr;
        }
        return dest->SetClass(node_->Clsid);
    }

    HRESULT MoveElementTo(const WideString& name, IStorage* dest, const WideString& newName,
                          DWORD flags) override {
        if (!dest) return STG_E_INVALIDPOINTER;
        PNode n = FindChild(*node_, name);
        if (!n) return STG_E_FILENOTFOUND;
        if (n->Open) return STG_E_ACCESSDENIED;
        HRESULT hr = CopyElement(*n, dest, newName);
        // The source is removed only after a complete copy, so a failed copy loses nothing from
        // this storage.
        if (Failed(hr) || flags == 1 /* STGMOVE_COPY */) return hr;
        return DestroyElement(name);
    }

    HRESULT Commit(DWORD) override {
        if (!doc_->Writable) return S_OK;
        // Saves the whole document, whichever storage it is called on, as they share one tree and
        // one dirty flag.
        return doc_->Dirty ? doc_->Save() : S_OK;
    }
    // Changes go straight into the tree (direct mode): there is nothing to undo.
    HRESULT Revert() override { return S_OK; }

    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        auto* e = new TEnumElements(node_->Children);
        e->AddRef();
        *out = e;
        return S_OK;
    }

    HRESULT DestroyElement(const WideString& name) override {
        if (!Writes()) return STG_E_ACCESSDENIED;
        auto& ch = node_->Children;
        for (auto it = ch.begin(); it != ch.end(); ++it)
            if (WideSameText((*it)->Name, name)) {
                // Tested for the whole subtree before anything is erased.
                if (AnyOpen(**it)) return STG_E_ACCESSDENIED;
                ch.erase(it);
                doc_->Dirty = true;
                return S_OK;
            }
        return STG_E_FILENOTFOUND;
    }

    HRESULT RenameElement(const WideString& oldName, const WideString& newName) override {
        if (!Writes()) return STG_E_ACCESSDENIED;
        if (!ValidName(newName)) return STG_E_INVALIDNAME;
        PNode n = FindChild(*node_, oldName);
        if (!n) return STG_E_FILENOTFOUND;
        if (n->Open) return STG_E_ACCESSDENIED;
        PNode other = FindChild(*node_, newName);
        // Finding the element itself is no conflict, so a rename may change just the case, as from
        // "data" to "Data".
        if (other && other != n) return STG_E_FILEALREADYEXISTS;
        n->Name = newName;
        // The block has its own copy of the name, which must follow the node's.
        if (n->Data) n->Data->name = newName;
        doc_->Dirty = true;
        return S_OK;
    }

    HRESULT SetElementTimes(const WideString&, const FILETIME*, const FILETIME*,
                            const FILETIME*) override {
        return Writes() ? S_OK : STG_E_ACCESSDENIED;
    }

    HRESULT SetClass(const TCLSID& clsid) override {
        if (!Writes()) return STG_E_ACCESSDENIED;
        node_->Clsid = clsid;
        doc_->Dirty = true;
        return S_OK;
    }

    HRESULT SetStateBits(DWORD bits, DWORD mask) override {
        if (!Writes()) return STG_E_ACCESSDENIED;
        // Only the bits in mask change: 0x0F with bits 0x02 and mask 0x03 becomes 0x0E.
        node_->StateBits = (node_->StateBits & ~mask) | (bits & mask);
        return S_OK;
    }

    HRESULT Stat(STATSTG* st, DWORD flag) override {
        if (!st) return STG_E_INVALIDPOINTER;
        StatOf(*node_, *st, flag, mode_);
        // The root node has no name of its own; the file's path takes its place, and the string
        // StatOf allocated is freed first.
        if (root_ && !(flag & STATFLAG_NONAME)) {
            CoTaskMemFree(st->pwcsName);
            st->pwcsName = CoTaskStrDup(WideFromUtf8(doc_->Path));
        }
        return S_OK;
    }

private:
    // Both conditions are needed: a storage may be opened for reading inside a writable document.
    bool Writes() const { return doc_->Writable && ModeWrites(mode_); }

    // Not just a test: with STGM_CREATE it also removes the old element. The refusals come before
    // the removal, so a failed create leaves the tree unchanged, and after success the caller must
    // add the new node and set Dirty.
    HRESULT CheckCreate(const WideString& name, DWORD mode) {
        if (!(mode & STGM_SHARE_EXCLUSIVE)) return STG_E_INVALIDFLAG;
        if (!Writes()) return STG_E_ACCESSDENIED;
        if (!ValidName(name)) return STG_E_INVALIDNAME;
        if (PNode old = FindChild(*node_, name)) {
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            if (AnyOpen(*old)) return STG_E_ACCESSDENIED;
            std::erase(node_->Children, old);
        }
        return S_OK;
    }

    // A stream view of the node: while any clone of it lives the node counts as open.
    HRESULT OpenOn(const PNode& n, DWORD mode, IStream** out) {
        n->Open = true;
        // Set on the block itself, which works because a node has one opening at a time.
        n->Data->readOnly = !(doc_->Writable && ModeWrites(mode));
        // The deleter frees nothing, as the node owns the block. It holds n, so the data outlive
        // the tree if need be, and it clears Open when the last copy of view goes.
        std::shared_ptr<TMemBlock> view(n->Data.get(), [n](TMemBlock*) { n->Open = false; });
        return CreateStreamOnBlock(std::move(view), out);
    }

    static HRESULT CopyElement(const TNode& n, IStorage* dest, const WideString& name) {
        // STGM_CREATE makes a copy replace an element of the same name instead of failing.
        const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE;
        if (n.IsStorage) {
            ComPtr<IStorage> sub;
            HRESULT hr = dest->CreateStorage(name, mode, 0, 0, sub.Put());
            if (Failed(hr)) return hr;
            for (const PNode& c : n.Children) {
                hr = CopyElement(*c, sub.Get(), c->Name);
                if (Failed(hr)) return hr;
            }
            return sub->SetClass(n.Clsid);
        }
        ComPtr<IStream> s;
        HRESULT hr = dest->CreateStream(name, mode, 0, 0, s.Put());
        if (Failed(hr)) return hr;
        const auto& b = n.Data->bytes;
        size_t done = 0;
        while (done < b.size()) {
            // Pieces of at most 1 MiB keep the length within a ULONG for a stream of any size: 2.5
            // MiB goes out in three writes.
            ULONG k = ULONG(std::min<size_t>(b.size() - done, 1 << 20)), w = 0;
            hr = s->Write(b.data() + done, k, &w);
            if (Failed(hr)) return hr;
            // A write that succeeds with fewer bytes is treated as a full medium, so a shortened
            // copy does not pass for a good one.
            if (w != k) return STG_E_MEDIUMFULL;
            done += k;
        }
        return S_OK;
    }

    PDoc doc_;
    PNode node_;
    DWORD mode_;
    bool root_;
};

HRESULT OpenRoot(const PDoc& doc, DWORD mode, IStorage** out) {
    // The claim lasts until the root object is destroyed. When it is refused, the caller drops
    // doc, whose destructor releases the file lock.
    if (!ClaimPath(doc->Path)) return STG_E_SHAREVIOLATION;
    auto* s = new TStorageObj(doc, doc->Root, mode, true);
    s->AddRef();
    *out = s;
    return S_OK;
}

}  // namespace

HRESULT StgCreateDocfile(const WideString& name, DWORD mode, DWORD, IStorage** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (name.empty()) return STG_E_INVALIDNAME;
    // A new file must be written, so a read-only mode makes no sense here.
    if (!ModeWrites(mode)) return STG_E_INVALIDFLAG;
    auto doc = std::make_shared<TDoc>();
    doc->Path = OsPath(name);
    doc->Writable = true;
    doc->Root = std::make_shared<TNode>();
    doc->Root->IsStorage = true;
    std::error_code ec;
    if (std::filesystem::exists(doc->Path, ec) && !(mode & STGM_CREATE))
        return STG_E_FILEALREADYEXISTS;
    if (!ClaimPath(doc->Path)) return STG_E_SHAREVIOLATION;
    // A file another process holds open is not replaced under it.
    HRESULT hr = LockPath(doc->Path, true, doc->LockFd);
    // Not found is the usual case for a new file: there is nothing to lock yet, and Save creates
    // the file together with its lock.
    if (Failed(hr) && hr != STG_E_FILENOTFOUND) {
        FreePath(doc->Path);
        return hr;
    }
    // Writes an empty compound file at once, so a place that cannot be written to fails here and
    // not at the first Commit.
    hr = doc->Save();
    // Given back because OpenRoot claims the path itself; the file lock stays held in between.
    FreePath(doc->Path);
    if (Failed(hr)) return hr == STG_E_WRITEFAULT ? STG_E_ACCESSDENIED : hr;
    return OpenRoot(doc, mode, out);
}

HRESULT StgOpenStorage(const WideString& name, IStorage* priority, DWORD mode, SNB, DWORD,
                       IStorage** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (priority) return STG_E_INVALIDFUNCTION;
    if (name.empty()) return STG_E_INVALIDNAME;
    auto doc = std::make_shared<TDoc>();
    doc->Path = OsPath(name);
    doc->Writable = ModeWrites(mode);
    // Asked here because LockPath opens the file for reading only and would not notice missing
    // write permission. A missing file passes and is reported by LockPath.
    if (doc->Writable && ::access(doc->Path.c_str(), W_OK) != 0 && errno == EACCES)
        return STG_E_ACCESSDENIED;
    {
        // An early refusal that spares the lock and the load. The claim that counts is made in
        // OpenRoot, as another thread may open the same path meanwhile.
        std::lock_guard lock(gOpenLock);
        if (gOpenPaths.count(doc->Path)) return STG_E_SHAREVIOLATION;
    }
    // The lock comes before the read, so no other process changes the file in between.
    HRESULT hr = LockPath(doc->Path, LocksExclusively(mode), doc->LockFd);
    if (Failed(hr)) return hr;
    hr = LoadDoc(doc);
    // Returning drops doc, and its destructor gives up the lock.
    if (Failed(hr)) return hr;
    return OpenRoot(doc, mode, out);
}

HRESULT StgIsStorageFile(const WideString& name) {
    HRESULT hr = CheckSignature(OsPath(name));
    // A file that may not be read is reported as not found; S_FALSE, for a readable file of
    // another kind, passes through.
    return hr == STG_E_ACCESSDENIED ? STG_E_FILENOTFOUND : hr;
}
