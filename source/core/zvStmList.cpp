// The shared page list and the stream over it.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/zvStm.h"
#include "platform/os/VirtualMem.h"
#include "platform/rtl/ResStrings.h"

namespace {

// Pages larger than 1 GiB are refused: the shift comes from callers as a signed byte.
constexpr Byte kMaxPageShift = 30;

// Stores bytes in separately allocated pages of equal, power-of-two size, in a reference-counted
// list that several streams can share, and provides the stream over it. Size changes run from
// SLSetSize through SLSetCapacity to SetPageCount, which allocates or frees the pages. Each stream
// keeps its own page index and offset, and moves data through WalkPages. The size belongs to the
// list, so a resize through one stream is seen by the others sharing it.
Int64 PageSize(PStmListStruc l) {
    return Int64(1) << l->PageShift;
}

// Sets the page count: pages go from the last down, new ones are committed zero-filled, the
// pointer array follows in steps of 64 slots.
void SetPageCount(PStmListStruc l, Int64 count) {
    count = std::max<Int64>(count, 0);
    // The limit keeps the slot count, rounded up below, within Integer.
    if (count > MaxInt / 2) throw EOutOfMemory(SOutOfMemory);
    size_t pageSize = size_t(PageSize(l));
    while (l->PageCount > count) {
        // The count drops before the page is freed, so the list never counts a page that is gone.
        --l->PageCount;
        VirtualFree(l->Pages[l->PageCount], pageSize);
        l->Pages[l->PageCount] = nullptr;
    }
    // One page needs 64 slots, 64 still need 64, and 65 need 128, so most single-page changes
    // leave the array alone.
    Integer slots = Integer((count + 63) / 64 * 64);
    if (slots == 0) {
        std::free(l->Pages);
        l->Pages = nullptr;
        l->PageSlots = 0;
    } else if (slots != l->PageSlots) {
        auto** pages = static_cast<char**>(std::calloc(size_t(slots), sizeof(char*)));
        if (!pages) throw EOutOfMemory(SOutOfMemory);
        // Surplus pages are already freed at this point, so PageCount fits the new array even when
        // it is the smaller one.
        if (l->PageCount) std::memcpy(pages, l->Pages, size_t(l->PageCount) * sizeof(char*));
        std::free(l->Pages);
        l->Pages = pages;
        l->PageSlots = slots;
    }
    while (l->PageCount < count) {
        void* page = VirtualAlloc(pageSize);
        if (!page) {
            AnsiString msg = AnsiString("System Error.  Code: ") + std::to_string(ENOMEM) +
                             ".\r\n" + std::strerror(ENOMEM);
            throw EOSError(msg, ENOMEM);
        }
        // Pages are counted one at a time: if a later allocation fails, those already obtained are
        // in the list and SLDone can free them.
        l->Pages[l->PageCount++] = static_cast<char*>(page);
    }
    // Dropping pages may cut into the used bytes, so Size is held within the capacity.
    // SLSetCapacity(l, 0) thereby also empties the list.
    l->Size = std::min(l->Size, SLGetCapacity(l));
}

// Zeroes bytes [from, to) that lie in committed pages (stale content of a shrunk size).
void ZeroRange(PStmListStruc l, Int64 from, Int64 to) {
    to = std::min(to, SLGetCapacity(l));
    Int64 ps = PageSize(l);
    while (from < to) {
        // With 4096-byte pages, position 5000 is page 1, offset 904, leaving at most 3192 bytes to
        // clear before the next page.
        Int64 index = from >> l->PageShift, offset = from & (ps - 1);
        Int64 n = std::min(ps - offset, to - from);
        std::memset(l->Pages[index] + offset, 0, size_t(n));
        from += n;
    }
}

}  // namespace

PStmListStruc SLInit(Shortint shift) {
    auto* l = static_cast<PStmListStruc>(std::calloc(1, sizeof(TStmListStruc)));
    if (!l) throw EOutOfMemory(SOutOfMemory);
    // The sign is dropped, and widening to int first lets -128 become 128. The clamp then gives
    // pages of at least 4 KiB, so a shift of 0 acts as 12.
    int s = shift < 0 ? -int(shift) : int(shift);
    l->PageShift = Byte(std::clamp(s, 12, int(kMaxPageShift)));
    l->RefCount = 1;
    return l;
}

void SLUse(PStmListStruc l) {
    if (l) ++l->RefCount;
}

void SLDone(PStmListStruc l) {
    // Just the last user gets past this line and frees the pages.
    if (!l || --l->RefCount > 0) return;
    size_t pageSize = size_t(PageSize(l));
    for (Integer i = 0; i < l->PageCount; ++i) VirtualFree(l->Pages[i], pageSize);
    std::free(l->Pages);
    std::free(l);
}

Int64 SLGetCapacity(PStmListStruc l) {
    // The widening comes before the shift, because the product can exceed 32 bits.
    return l ? Int64(l->PageCount) << l->PageShift : 0;
}

bool SLPageInfo(PStmListStruc l, Integer index, char*& page, Integer& pageSize, Int64& pagePos) {
    page = nullptr;
    pageSize = 0;
    pagePos = 0;
    // An index equal to PageCount is accepted as the end mark: the result is true, with a null
    // page, size 0 and pagePos at the capacity. Callers must check page before using it.
    if (!l || index < 0 || index > l->PageCount) return false;
    if (index < l->PageCount) {
        page = l->Pages[index];
        pageSize = Integer(PageSize(l));
    }
    pagePos = Int64(index) << l->PageShift;
    return true;
}

Int64 SLPage2Pos(PStmListStruc l, Integer index, Integer offset) {
    if (!l || index < 0 || index > l->PageCount) return 0;
    return (Int64(index) << l->PageShift) + offset;
}

void SLSetCapacity(PStmListStruc l, Int64 newCapacity) {
    if (!l) return;
    // Growth rounds up to whole pages and shrinking keeps a partly used one. With two 4096-byte
    // pages, asking for 8193 adds a page, 5000 removes none, and 4096 removes one.
    Int64 cap = SLGetCapacity(l), ps = PageSize(l);
    if (newCapacity > cap)
        SetPageCount(l, l->PageCount + (newCapacity - cap + ps - 1) / ps);
    else if (newCapacity < cap)
        SetPageCount(l, l->PageCount - (cap - std::max<Int64>(newCapacity, 0)) / ps);
}

void SLSetSize(PStmListStruc l, Int64 newSize) {
    if (!l || newSize == l->Size) return;
    if (newSize < 0 || newSize > kMaxPageStreamSize) throw EStreamError(SMemoryStreamError);
    // The old size is saved because SLSetCapacity can lower l->Size while dropping pages.
    Int64 old = l->Size;
    if (newSize < old || newSize > SLGetCapacity(l)) SLSetCapacity(l, newSize);
    // Growth within existing pages may expose bytes from an earlier, larger size, so the new range
    // is cleared.
    if (newSize > old) ZeroRange(l, old, newSize);
    l->Size = newSize;
}

// ---- TListStream

template <typename Move>
void TListStream::WalkPages(Int64 n, Move&& move) {
    Int64 ps = Int64(1) << list_->PageShift;
    for (Int64 done = 0, left = n; left > 0;) {
        Int64 rest = ps - pageOffset_;
        Int64 chunk = std::min(rest, left);
        // A chunk of 0 occurs when the previous walk ended exactly at a page's end; the step below
        // then moves to the next page.
        if (chunk > 0) move(list_->Pages[pageIndex_] + pageOffset_, done, chunk);
        done += chunk;
        left -= chunk;
        // The left side is what the page had, the right side what was still wanted before this
        // chunk. Moving on needs more to be wanted, so a walk that just fills a page stays at its
        // end. From offset 4000 of 4096, 96 bytes leave offset 4096 in the same page, and the
        // index does not run past the last page.
        if (rest < left + chunk) {
            ++pageIndex_;
            pageOffset_ = 0;
        } else {
            pageOffset_ += Integer(chunk);
        }
    }
}

Integer TListStream::Read(void* buffer, Integer count) {
    if (count < 0) return 0;
    // Seek may place the stream past the end, which makes the difference negative; the clamp turns
    // that into an empty read.
    Int64 n = std::clamp<Int64>(list_->Size - Pos(), 0, count);
    char* out = static_cast<char*>(buffer);
    WalkPages(n, [out](char* page, Int64 done, Int64 chunk) {
        std::memcpy(out + done, page, size_t(chunk));
    });
    return Integer(n);
}

Integer TListStream::Write(const void* buffer, Integer count) {
    if (count < 0) return 0;
    Int64 end = Pos() + count;
    // The pages must exist before the walk writes to them. Any gap between the old end and the
    // position reads as zeros.
    if (end > list_->Size) SLSetSize(list_, end);
    const char* in = static_cast<const char*>(buffer);
    WalkPages(count, [in](char* page, Int64 done, Int64 chunk) {
        std::memcpy(page, in + done, size_t(chunk));
    });
    return count;
}

Int64 TListStream::Seek(Int64 offset, Word origin) {
    Int64 target = offset;
    if (origin == soFromCurrent)
        target += Pos();
    else if (origin == soFromEnd)
        target += list_->Size;
    // Positions past the current size are allowed, and no page is allocated until a write.
    target = std::clamp<Int64>(target, 0, kMaxPageStreamSize);
    pageIndex_ = Integer(target >> list_->PageShift);
    pageOffset_ = Integer(target & ((Int64(1) << list_->PageShift) - 1));
    return target;
}

void TListStream::SetSize(Int64 newSize) {
    SLSetSize(list_, newSize);
    if (pageIndex_ < list_->PageCount) {
        if (Pos() > newSize) Seek(newSize, soFromBeginning);
    } else {
        pageIndex_ = list_->PageCount;
        pageOffset_ = 0;
    }
}

void TListStream::LoadFromStream(TStream* source) {
    source->SetPosition(0);
    // Sizing the list first lets the loop read straight into its pages. For 10000 bytes in
    // 4096-byte pages, the reads are 4096, 4096 and 1808.
    SLSetSize(list_, source->Size());
    Int64 ps = Int64(1) << list_->PageShift;
    for (Int64 done = 0; done < list_->Size;) {
        Integer k = Integer(std::min(ps, list_->Size - done));
        source->ReadBuffer(list_->Pages[done >> list_->PageShift], k);
        done += k;
    }
}

void TListStream::Clear() {
    SLSetCapacity(list_, 0);
    pageIndex_ = 0;
    pageOffset_ = 0;
}
