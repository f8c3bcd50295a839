/*
 * Keeps global memory blocks and an in-process clipboard in one TClipState, whose mutex every
 * public function takes. A block enters Blocks when allocated and leaves it when freed, and
 * handles are checked against that set before use. SetClipboardData files a caller's block under
 * its format; GetClipboardData returns it, or has Synthesize convert the other text form and files
 * the result too. The internal helpers expect the mutex to be held already: it is not recursive,
 * so they must not call the public functions.
 */
#include "platform/os/Clipboard.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

struct TGlobalBlock {
    std::vector<char> Bytes;
    // Changed by GlobalLock and GlobalUnlock; freeing a block does not look at it.
    Integer Locks = 0;
};

namespace {

constexpr UINT kFirstRegistered = 0xC000;

struct TClipState {
    std::mutex Lock;
    std::set<TGlobalBlock*> Blocks;
    std::map<UINT, HGLOBAL> Data;
    // Entries here also have a block in Data. The mark tells a derived text, which goes stale with
    // its source, from one the caller set.
    std::set<UINT> Made;            // text forms made from the other form
    // The index is part of the id, so names may be appended but not removed or reordered.
    std::vector<AnsiString> Names;  // id kFirstRegistered + index
    bool Open = false;
};

TClipState& State() {
    static TClipState s;
    return s;
}

// Looks the pointer up without reading through it, so a handle already freed can be asked about.
bool Live(TClipState& s, HGLOBAL mem) {
    return mem && s.Blocks.count(mem) != 0;
}

void FreeBlock(TClipState& s, HGLOBAL mem) {
    // The delete depends on the erase, so a handle no longer in the set is left alone.
    if (s.Blocks.erase(mem)) delete mem;
}

HGLOBAL NewBlock(TClipState& s, const void* data, size_t size) {
    auto* b = new TGlobalBlock;
    b->Bytes.resize(size);
    if (size) std::memcpy(b->Bytes.data(), data, size);
    s.Blocks.insert(b);
    return b;
}

void EmptyData(TClipState& s) {
    for (auto& [format, mem] : s.Data) FreeBlock(s, mem);
    s.Data.clear();
    s.Made.clear();
}

// CF_TEXT made from CF_UNICODETEXT or back; nullptr when neither is held.
HGLOBAL Synthesize(TClipState& s, UINT format) {
    if (format == CF_TEXT) {
        auto it = s.Data.find(CF_UNICODETEXT);
        if (it == s.Data.end()) return nullptr;
        const std::vector<char>& b = it->second->Bytes;
        // An odd last byte is dropped: 7 bytes give 3 units.
        std::u16string w(b.size() / 2, u'\0');
        if (!w.empty()) std::memcpy(w.data(), b.data(), w.size() * 2);
        // Cuts at the first NUL, since a block may be larger than its text; c_str() supplies the
        // end if the block has no NUL.
        w.resize(std::char_traits<char16_t>::length(w.c_str()));
        AnsiString a = AnsiOf(w);
        return NewBlock(s, a.c_str(), a.size() + 1);
    }
    if (format == CF_UNICODETEXT) {
        auto it = s.Data.find(CF_TEXT);
        if (it == s.Data.end()) return nullptr;
        const std::vector<char>& b = it->second->Bytes;
        AnsiString a(b.begin(), b.end());
        a.resize(std::strlen(a.c_str()));
        WideString w = WideOf(a);
        // Room for the terminator in UTF-16 units: 3 characters take (3 + 1) * 2 = 8 bytes.
        return NewBlock(s, w.c_str(), (w.size() + 1) * 2);
    }
    return nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    (void)flags;  // blocks are always zero-filled
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // An impossible size raises length_error and a lack of memory bad_alloc; both become nullptr,
    // so no exception reaches the caller for them.
    try {
        auto* b = new TGlobalBlock;
        try {
            b->Bytes.resize(bytes);
        } catch (...) {
            delete b;
            throw;
        }
        s.Blocks.insert(b);
        return b;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

void* GlobalLock(HGLOBAL mem) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // A block of size 0 has no address to give, so it answers nullptr although its handle is live.
    if (!Live(s, mem) || mem->Bytes.empty()) return nullptr;
    ++mem->Locks;
    return mem->Bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!Live(s, mem) || mem->Locks == 0) return 0;
    // With two locks the first call answers 1 and the second 0; a block that is not locked also
    // answers 0.
    return --mem->Locks != 0;
}

size_t GlobalSize(HGLOBAL mem) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    return Live(s, mem) ? mem->Bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!Live(s, mem)) return mem;
    FreeBlock(s, mem);
    return nullptr;
}

UINT RegisterClipboardFormat(const AnsiString& name) {
    if (name.empty()) return 0;
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // The third name registered gets 0xC002, and registering it again in other letter case gives
    // the same id.
    for (size_t i = 0; i < s.Names.size(); ++i)
        if (AnsiSameText(s.Names[i], name)) return kFirstRegistered + UINT(i);
    s.Names.push_back(name);
    return kFirstRegistered + UINT(s.Names.size() - 1);
}

BOOL OpenClipboard(HWND owner) {
    (void)owner;
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // Only a flag is kept, not the owner or thread, so any caller can close what another opened.
    if (s.Open) return 0;
    s.Open = true;
    return 1;
}

BOOL CloseClipboard() {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Open) return 0;
    s.Open = false;
    return 1;
}

BOOL EmptyClipboard() {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Open) return 0;
    EmptyData(s);
    return 1;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (s.Data.count(format)) return 1;
    // Mirrors the conversions of Synthesize without making a block; a new conversion there needs
    // its test here.
    if (format == CF_TEXT) return s.Data.count(CF_UNICODETEXT) != 0;
    if (format == CF_UNICODETEXT) return s.Data.count(CF_TEXT) != 0;
    return 0;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL mem) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Open || !Live(s, mem)) return nullptr;
    auto it = s.Data.find(format);
    if (it != s.Data.end()) {
        // Setting the block already held must not free it, as the same handle is stored again.
        if (it->second != mem) FreeBlock(s, it->second);
        it->second = mem;
    } else {
        s.Data[format] = mem;
    }
    // The caller's own text is no longer derived, so setting the other form later leaves it in
    // place.
    s.Made.erase(format);
    // A text set anew drops the other form made from the old one.
    const UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
    if (other && s.Made.erase(other)) {
        FreeBlock(s, s.Data[other]);
        s.Data.erase(other);
    }
    return mem;
}

HGLOBAL GetClipboardData(UINT format) {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Open) return nullptr;
    auto it = s.Data.find(format);
    if (it != s.Data.end()) return it->second;
    HGLOBAL made = Synthesize(s, format);
    if (made) {
        // Filed like any other block, so a repeated request returns the same handle and EmptyData
        // frees it.
        s.Data[format] = made;
        s.Made.insert(format);
    }
    return made;
}

void ResetClipboard() {
    TClipState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    EmptyData(s);
    s.Open = false;
}
