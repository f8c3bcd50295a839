// ZarProf: the call-tree profiler, its report and its profile file.
#include "script/ZarProf.h"

#include <algorithm>
#include <cstring>

#include "platform/classes/Strings.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/DataSet.h"
#include "platform/os/Process.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "script/ZARConst.h"

namespace {
// Measures where script time goes by swapping four entries of the Commands table for wrappers that
// open and close nodes of a call tree. PROFILE_BEGIN starts a run, suspend and resume remove and
// restore the wrappers, and PROFILE_END folds the tree into zones, which add up the same operation
// over all its callers. Clock ticks are charged to the current node whenever that node changes or
// the run pauses. Finished results go out as a text report or a binary stream, and LoadBinData
// turns such a stream into two datasets. The wrappers reach the profiler through one global
// pointer, and their saved originals are shared too.
constexpr Cardinal kMagic = 0xD4CED0CFu;
constexpr Cardinal kVersion = 0x00020000u;
// Six 4-byte integers and two 8-byte tick counts make 24 + 16 = 40 bytes. SaveBinData and
// LoadBinData both rely on it, so a new field must change the writer, the reader and this number
// together.
constexpr Integer kNodeRecord = 40;
// The same sum as for a node; each zone record then adds one length byte and the name.
constexpr Integer kZoneFixed = 40;
// The widths match kLine: a 40-character name, 7 characters for hits, then 16 for each time, which
// kLine spends on value, unit and percentage.
const char* const kHeader = "%-40s %6s %15s %15s";
const char* const kLine = " %6d %6.0f %-2s %4.0f%% %6.0f %-2s %4.0f%%";
const char* const kBadFormat = "Incorect zar profiler format";
const char* const kBadVersion = "Incorect zar profiler version";

Int64 DefaultClock() {
    Int64 c = 0;
    QueryPerformanceCounter(c);
    return c;
}
// Never returns zero, because the unit factors divide by it.
Int64 DefaultFrequency() {
    Int64 f = 0;
    QueryPerformanceFrequency(f);
    return f > 0 ? f : 1;
}

// Dropping the upper half of a 64-bit pointer can only cause hash collisions, which cost extra
// probes; IsEqual still compares the full pointers.
Cardinal Low32(const void* p) {
    return Cardinal(reinterpret_cast<uintptr_t>(p));
}
}  // namespace

TProfClockProc ZarProfClock = &DefaultClock;
// Read once, in the constructor, so a replacement has to be in place before ZarProf_Init and must
// count in the same ticks as ZarProfClock.
Int64 (*ZarProfFrequency)() = &DefaultFrequency;
TZarProfiler* ZarProfiler = nullptr;

// ---- hash tables ------------------------------------------------------------------------

void* THashTable::sharedEmpty_[1] = {nullptr};

// Multiplying by 4097 equals P + (P << 12) in wrapping 32-bit arithmetic, which spreads low bits
// upward; the shift by 19 brings high bits back down, where the mask looks.
Cardinal THashTable::Mix(Cardinal P) {
    Cardinal h = P * 4097u + 0x7ED55D16u;
    return (h ^ 0xC761C23Cu) ^ (h >> 19);
}

// An empty table points at the shared one-slot array, so FindNode works without an allocation.
// That slot must stay null, which is why the writing methods call Own first.
void THashTable::Clear() {
    store_.clear();
    store_.shrink_to_fit();
    table_ = sharedEmpty_;
    size_ = 1;
    count_ = 0;
}

// Drops all entries, and the caller puts back those it still needs. N has to be a power of two for
// the masked probing to reach every slot; the callers use 1, 256 and doublings.
void THashTable::SetTableSize(Integer N) {
    count_ = 0;
    if (N == size_ && table_ != sharedEmpty_) {
        std::fill(store_.begin(), store_.end(), nullptr);
        return;
    }
    store_.assign(size_t(N), nullptr);
    table_ = store_.data();
    size_ = N;
}

void THashTable::Own() {
    if (table_ == sharedEmpty_) SetTableSize(1);
}

bool THashTable::FindNode(const void* Key, Integer& Index) {
    Cardinal h = NodeHash(Key);
    Cardinal mask = Cardinal(Mask());
    // An odd step shares no factor with a power-of-two size, so the probe visits each slot once
    // before repeating. With 256 slots and h = 0x12, the step is 0x1201 and the probe goes from
    // slot 0x12 to 0x13.
    Cardinal step = ((h << 8) + (h >> 4)) | 1u;
    Cardinal i = h & mask;
    // The tables grow before they fill, so every probe meets an empty entry.
    for (Integer n = 0; n < size_; ++n) {
        void* e = table_[i];
        if (!e) {
            // On a miss, Index is the free slot where the key belongs, ready for PutAt. It goes
            // stale as soon as the table is resized or another entry is added.
            Index = Integer(i);
            return false;
        }
        if (IsEqual(e, Key)) {
            Index = Integer(i);
            return true;
        }
        i = (i + step) & mask;
    }
    Index = -1;
    return false;
}

// Index must come from a FindNode miss on the unchanged table; filling an occupied slot would lose
// its entry and still raise the count.
void THashTable::PutAt(Integer Index, void* Item) {
    Own();
    table_[Index] = Item;
    ++count_;
}

// Does not look for an equal entry, so it suits rebuilding from items known to be distinct. The
// full-table check is needed because the probe loop below ends only at an empty slot.
void THashTable::AddNode(void* Item) {
    Own();
    if (count_ >= size_) throw EInvalidOperation("THashTable.AddNode: the table is full");
    Cardinal h = NodeHash(Item);
    Cardinal mask = Cardinal(Mask());
    Cardinal step = ((h << 8) + (h >> 4)) | 1u;
    Cardinal i = h & mask;
    while (table_[i]) i = (i + step) & mask;
    table_[i] = Item;
    ++count_;
}

// Parent belongs to the key, so the same function called from two places gets two nodes. The zone
// table leaves Parent out, which is what merges them later.
bool TProfileNodeTable::IsEqual(const void* Stored, const void* Key) const {
    auto* n = static_cast<const TProfileNode*>(Stored);
    auto* k = static_cast<const TProfileNode*>(Key);
    return n->V1 == k->V1 && n->V2 == k->V2 && n->Cmd == k->Cmd && n->Processor == k->Processor &&
           n->Parent == k->Parent;
}

Cardinal TProfileNodeTable::NodeHash(const void* Key) const {
    auto* k = static_cast<const TProfileNode*>(Key);
    return Mix(k->V1 ^ k->V2 ^ k->Cmd ^ k->Processor ^ Low32(k->Parent));
}

bool TProfileZoneTable::IsEqual(const void* Stored, const void* Key) const {
    auto* z = static_cast<const TProfileZone*>(Stored);
    auto* k = static_cast<const TProfileZone*>(Key);
    return z->V1 == k->V1 && z->V2 == k->V2 && z->Cmd == k->Cmd && z->Processor == k->Processor;
}

Cardinal TProfileZoneTable::NodeHash(const void* Key) const {
    auto* k = static_cast<const TProfileZone*>(Key);
    return Mix(k->V1 ^ k->V2 ^ k->Cmd ^ k->Processor);
}

// ---- the profiler -----------------------------------------------------------------------

namespace {
// The order is shared with kProfiling and with the fixed indexes 0 to 3 that the wrappers use on
// gOriginal; change all of them together.
const Byte kHooked[4] = {cmdCall, cmdRet, cmdGet_Result, cmdSet_Result};
TCommandProc gOriginal[4] = {};

// The original runs first, so the cost of the call command falls on the caller, and a call that
// throws opens no node.
void ProfCall(TProcessor* p, Integer op1, Integer op2) {
    gOriginal[0](p, op1, op2);
    ZarProfiler->NODE_BEGIN(cmdCall, Cardinal(op1), 0, p);
}
// Closing after the original charges the return command to the function that is ending.
void ProfRet(TProcessor* p, Integer op1, Integer op2) {
    gOriginal[1](p, op1, op2);
    ZarProfiler->NODE_END();
}
// Here the node opens before the work and closes on both the normal and the throwing path, since
// no separate return command follows. Only the low 24 bits of op1 enter the key: 0x02000010 and
// 0x00000010 both give V1 = 0x10.
void ProfExternal(int which, Cardinal cmd, TProcessor* p, Integer op1, Integer op2) {
    ZarProfiler->NODE_BEGIN(cmd, Cardinal(op1) & 0xFFFFFFu, Cardinal(op2), p);
    try {
        gOriginal[which](p, op1, op2);
    } catch (...) {
        ZarProfiler->NODE_END();
        throw;
    }
    ZarProfiler->NODE_END();
}
void ProfGet(TProcessor* p, Integer op1, Integer op2) {
    ProfExternal(2, cmdGet_Result, p, op1, op2);
}
void ProfSet(TProcessor* p, Integer op1, Integer op2) {
    ProfExternal(3, cmdSet_Result, p, op1, op2);
}
const TCommandProc kProfiling[4] = {&ProfCall, &ProfRet, &ProfGet, &ProfSet};
}  // namespace

TZarProfiler::TZarProfiler() {
    Int64 f = ZarProfFrequency();
    double F = double(f > 0 ? f : 1);
    // Each unit holds the ticks it spans and the factor from ticks to that unit. At 10,000,000
    // ticks per second, a millisecond has threshold 10,000 and factor 0.0001, so 30,000 ticks
    // print as 3 ms.
    units_[0] = {F, 1 / F, "s"};
    units_[1] = {F / 1000, 1000 / F, "ms"};
    units_[2] = {F / 1000000, 1000000 / F, "us"};
    units_[3] = {F / 1e9, 1e9 / F, "ns"};
    rootZone_.Name = "<root>";
    rootZone_.State = STATE_INITIALIZED;
    Clear();
}

TZarProfiler::~TZarProfiler() {
    if (state_ == apsActive) InstallHandlers(false);
}

// Installing twice in a row would save the wrappers as originals and make them call themselves, so
// callers go by state_. The generation counter rises on removal as well, because both change the
// Commands entries.
void TZarProfiler::InstallHandlers(bool Profiling) {
    for (int i = 0; i < 4; ++i) {
        if (Profiling) {
            gOriginal[i] = Commands[kHooked[i]];
            Commands[kHooked[i]] = kProfiling[i];
        } else {
            Commands[kHooked[i]] = gOriginal[i];
        }
    }
    ++CommandsGeneration;
}

void TZarProfiler::Clear() {
    // The wrappers have to go before the pool does, since they write to nodes through current_.
    if (state_ == apsActive) InstallHandlers(false);
    pool_.clear();
    poolCapacity_ = 0;
    // Counts the root, which lives outside the pool; NewNode allows for that extra one.
    nodeCount_ = 1;
    zones_.clear();
    zoneCount_ = 1;
    lastZone_ = &rootZone_;
    rootZone_.Next = nullptr;
    rootZone_.Hits = 0;
    rootZone_.SelfTicks = rootZone_.ChildTicks = 0;
    nodeTable_.Clear();
    zoneTable_.Clear();
    root_ = TProfileNode();
    // The root is its own parent, so a surplus NODE_END stays at the root instead of following a
    // null pointer.
    root_.Parent = &root_;
    root_.Zone = &rootZone_;
    current_ = &root_;
    // Identities of processors no longer alive are forgotten with the nodes that used them.
    for (auto it = processors_.begin(); it != processors_.end();) {
        if (!it->second)
            it = processors_.erase(it);
        else
            ++it;
    }
    state_ = apsNone;
}

// Numbers start at 1, with 0 standing for no processor, and are not reused. A new processor at a
// freed address therefore gets its own nodes, provided FreeProcessor was called for the old one.
Cardinal TZarProfiler::ProcessorId(TProcessor* Processor) {
    if (!Processor) return 0;
    auto it = ids_.find(Processor);
    if (it != ids_.end()) return it->second;
    Cardinal id = ++nextId_;
    ids_.emplace(Processor, id);
    processors_[id] = Processor;
    return id;
}

void TZarProfiler::PROFILE_BEGIN(bool Suspended) {
    Clear();
    nodeTable_.SetTableSize(256);
    TBlock b;
    b.Capacity = 128;
    b.Slots.reset(new TProfileNode[128]);
    pool_.push_back(std::move(b));
    poolCapacity_ = 128;
    root_.Hits += 1;
    // A run begins as suspended even when it should start at once, because PROFILE_RESUME acts
    // only from that state.
    state_ = apsSuspend;
    if (!Suspended) PROFILE_RESUME();
}

void TZarProfiler::PROFILE_RESUME() {
    if (state_ != apsSuspend) return;
    InstallHandlers(true);
    state_ = apsActive;
    // Read last, so neither the pause nor the installing of handlers is charged to a node.
    lastCounter_ = ZarProfClock();
}

// Charges the time since the last reading to current_, so it must run before current_ moves. One
// clock value serves as both end and start, leaving no gap between nodes.
void TZarProfiler::GiveTicks() {
    Int64 now = ZarProfClock();
    current_->SelfTicks += now - lastCounter_;
    lastCounter_ = now;
}

void TZarProfiler::PROFILE_SUSPEND() {
    if (state_ != apsActive) return;
    GiveTicks();
    InstallHandlers(false);
    state_ = apsSuspend;
}

// Suspending first books the last ticks. A run that measured no ticks ends as apsNone, and
// SaveToFile then writes nothing.
void TZarProfiler::PROFILE_END() {
    PROFILE_SUSPEND();
    if (state_ == apsNone) return;
    _updateCount();
    state_ = (root_.SelfTicks + root_.ChildTicks != 0) ? apsInactive : apsNone;
}

TProfileNode* TZarProfiler::NewNode() {
    // The first block holds 128 nodes, so the 129th request finds nodeCount_ at 129 and adds
    // another 128; the next block has 256, doubling the total each time. Existing blocks are not
    // resized, which keeps Parent, Next and current_ pointers valid.
    if (nodeCount_ == poolCapacity_ + 1) {
        TBlock b;
        b.Capacity = std::max(nodeCount_ - 1, 1);
        b.Slots.reset(new TProfileNode[size_t(b.Capacity)]);
        poolCapacity_ += b.Capacity;
        pool_.push_back(std::move(b));
    }
    TBlock& last = pool_.back();
    return &last.Slots[size_t(last.Used++)];
}

template <typename F>
void TZarProfiler::ForEachPoolNode(F f) {
    for (TBlock& b : pool_)
        for (Integer i = 0; i < b.Used; ++i) f(&b.Slots[size_t(i)]);
}

// Nodes that already have a zone are left out: during a run those belong to freed processors,
// whose numbers cannot come up again.
void TZarProfiler::RebuildNodeTable(Integer Size) {
    nodeTable_.SetTableSize(Size);
    ForEachPoolNode([this](TProfileNode* n) {
        if (!n->Zone) nodeTable_.AddNode(n);
    });
}

void TZarProfiler::NODE_BEGIN(Cardinal Cmd, Cardinal V1, Cardinal V2, TProcessor* Processor) {
    if (state_ != apsActive) return;
    // The key is a node with the five values NODE_BEGIN compares.
    TProfileNode key;
    key.V1 = V1;
    key.V2 = V2;
    key.Cmd = Cmd;
    key.Processor = ProcessorId(Processor);
    key.Parent = current_;
    Integer at = 0;
    TProfileNode* node;
    if (nodeTable_.FindNode(&key, at)) {
        node = static_cast<TProfileNode*>(nodeTable_.Entry(at));
    } else {
        node = NewNode();
        node->V1 = V1;
        node->V2 = V2;
        node->Cmd = Cmd;
        node->Processor = key.Processor;
        node->Parent = current_;
        node->Depth = current_->Depth + 1;
        // Checked before the insertion: with 256 slots, a count of 128 still passes and a count of
        // 129 triggers growth to 512. The rebuild finds the new node in the pool, so it must not
        // also be put in by hand, and its key fields have to be filled before this point.
        if (nodeTable_.Size() < 2 * nodeTable_.Count())
            RebuildNodeTable(nodeTable_.Size() * 2);
        else
            nodeTable_.PutAt(at, node);
        if (current_->LastChild)
            current_->LastChild->Next = node;
        else
            current_->FirstChild = node;
        current_->LastChild = node;
        current_->ChildCount += 1;
        nodeCount_ += 1;
    }
    node->Hits += 1;
    // Charged while current_ is still the parent, so the lookup and any table growth count as the
    // caller's time.
    GiveTicks();
    current_ = node;
}

void TZarProfiler::NODE_END() {
    if (state_ != apsActive) return;
    GiveTicks();
    current_ = current_->Parent;
}

// Serves exits that skip the return command, such as an exception leaving several script calls.
// Time so far goes to the node being left, and a Node not on the current path leaves current_ as
// it is.
void TZarProfiler::UnwindTo(const TProfileNode* Node) {
    if (state_ == apsNone || state_ == apsInactive || !Node) return;
    if (state_ == apsActive) GiveTicks();
    // Only a node on the current path is a place to go back to.
    for (TProfileNode* n = current_;; n = n->Parent) {
        if (n == Node) {
            current_ = n;
            return;
        }
        if (n == &root_) return;
    }
}

// Gives a zone to every node that lacks one, limited to one processor unless the argument is 0.
// The table serves only as a lookup during this call and is emptied at the end; the zones
// themselves live in zones_ and in the list that starts at rootZone_.
void TZarProfiler::updateZone(Cardinal Processor) {
    if (zoneTable_.Size() < 256) zoneTable_.SetTableSize(256);
    std::vector<TProfileZone*> made;
    ForEachPoolNode([&](TProfileNode* n) {
        if (n->Zone || (Processor != 0 && n->Processor != Processor)) return;
        TProfileZone key;
        key.V1 = n->V1;
        key.V2 = n->V2;
        key.Cmd = n->Cmd;
        key.Processor = n->Processor;
        Integer at = 0;
        if (zoneTable_.FindNode(&key, at)) {
            n->Zone = static_cast<TProfileZone*>(zoneTable_.Entry(at));
            return;
        }
        auto z = std::make_unique<TProfileZone>(key);
        z->State = STATE_INITIALIZED;
        auto p = processors_.find(n->Processor);
        // A name can be asked for only while the processor is alive. If it returns none, V2 and V1
        // are used in hex: V1 = 0x10 and V2 = 0 give "00000000:00000010".
        if (p != processors_.end() && p->second) {
            z->Name = p->second->ProfGetName(n->Cmd, n->V1, n->V2);
            if (z->Name.empty())
                z->Name = IntToHex(Integer(n->V2), 8) + ":" + IntToHex(Integer(n->V1), 8);
        }
        TProfileZone* zp = z.get();
        zones_.push_back(std::move(z));
        lastZone_->Next = zp;
        lastZone_ = zp;
        made.push_back(zp);
        // made already includes the new zone, so the rebuild inserts it and PutAt is skipped.
        if (zoneTable_.Size() < 2 * zoneTable_.Count()) {
            zoneTable_.SetTableSize(zoneTable_.Size() * 2);
            for (TProfileZone* m : made) zoneTable_.AddNode(m);
        } else {
            zoneTable_.PutAt(at, zp);
        }
        zoneCount_ += 1;
        n->Zone = zp;
    });
    zoneTable_.SetTableSize(256);
}

// Has to be called while the processor can still answer ProfGetName, because its zones are named
// here instead of at the end of the run.
void TZarProfiler::FreeProcessor(TProcessor* Processor) {
    auto it = ids_.find(Processor);
    if (it == ids_.end()) return;
    Cardinal id = it->second;
    ids_.erase(it);
    if (state_ == apsSuspend || state_ == apsActive) {
        if (state_ == apsActive) GiveTicks();
        updateZone(id);
        RebuildNodeTable(nodeTable_.Size());
        // Restarting the clock keeps the naming and rebuilding above out of the measured time.
        if (state_ == apsActive) lastCounter_ = ZarProfClock();
    }
    // The identity stays in the nodes and zones; the processor is no longer reachable.
    processors_[id] = nullptr;
}

void TZarProfiler::updateTree(TProfileNode* Node) {
    // A node, its children, then its next sibling; an explicit stack instead of recursion,
    // so deep script recursion cannot exhaust the native stack.
    struct TFrame {
        TProfileNode* node;
        bool opened;  // the zone was put into STATE_UPDATING by this node
    };
    std::vector<TFrame> stack;
    auto enter = [&](TProfileNode* n) {
        TProfileZone* z = n->Zone;
        z->SelfTicks += n->SelfTicks;
        z->Hits += n->Hits;
        n->ChildTicks = 0;
        bool opened = false;
        if (z->State == STATE_UPDATING) {
            // Recursion would count nested time twice. Take A (self 10) calling B (5) calling A
            // (3): the inner A makes the zone's child ticks -3, and the outer A adds 8 on leaving,
            // giving 5. Self 13 plus child 5 is 18, the true total.
            z->ChildTicks -= n->SelfTicks;
        } else {
            z->State = STATE_UPDATING;
            opened = true;
        }
        stack.push_back({n, opened});
    };
    auto leave = [&](const TFrame& f) {
        TProfileNode* n = f.node;
        if (f.opened) {
            n->Zone->ChildTicks += n->ChildTicks;
            n->Zone->State = STATE_INITIALIZED;
        }
        // The root is its own parent, so without the depth test it would add its total to itself.
        if (n->Depth != 0) n->Parent->ChildTicks += n->SelfTicks + n->ChildTicks;
    };
    // Children are visited in list order: each frame walks its child list.
    std::vector<TProfileNode*> nextChild;
    enter(Node);
    nextChild.push_back(Node->FirstChild);
    while (!stack.empty()) {
        TProfileNode*& c = nextChild.back();
        if (c) {
            TProfileNode* child = c;
            // c refers to an element of nextChild, so it must be advanced before push_back, which
            // may move the elements.
            c = child->Next;
            enter(child);
            nextChild.push_back(child->FirstChild);
        } else {
            TFrame f = stack.back();
            stack.pop_back();
            nextChild.pop_back();
            leave(f);
        }
    }
}

// Zones are assigned first because updateTree uses n->Zone unchecked. Clearing the sums lets the
// count be repeated without doubling them.
void TZarProfiler::_updateCount() {
    updateZone(0);
    rootZone_.Hits = 0;
    rootZone_.SelfTicks = rootZone_.ChildTicks = 0;
    for (auto& z : zones_) {
        z->Hits = 0;
        z->SelfTicks = z->ChildTicks = 0;
    }
    updateTree(&root_);
}

AnsiString TZarProfiler::GetZoneName(const TProfileZone* Zone) const {
    if (!Zone) return AnsiString();
    // Tested before the command switch, so the root's name gets no prefix.
    if (Zone == &rootZone_) return Zone->Name;
    switch (Zone->Cmd) {
        case 0:
            return "[ExecCode] " + Zone->Name;
        case cmdCall:
            return "[C] " + Zone->Name;
        case cmdGet_Result:
            return "[G] " + Zone->Name;
        case cmdSet_Result:
            return "[S] " + Zone->Name;
        default:
            return Zone->Name;
    }
}

// The comparison is strict: at 10,000,000 ticks per second, exactly 10,000 ticks print as 1000 us
// and not as 1 ms. Zero ticks end up in ns.
const TTimeUnit& TZarProfiler::GetTimeUnit(double Ticks) const {
    for (int i = 0; i < 3; ++i)
        if (Ticks > units_[i].Threshold) return units_[i];
    return units_[3];
}

// Average cost of one clock reading in ticks: the 10000 calls of the loop plus one for the two
// outer readings.
double TZarProfiler::GetQpcTickCount() const {
    Int64 start = ZarProfClock();
    for (int i = 0; i < 10000; ++i) ZarProfClock();
    Int64 end = ZarProfClock();
    return double(end - start) / 10001.0;
}

// Percent is already 100 divided by the total, so a plain product gives the share: 250 of 1000
// ticks is 250 * 0.1 = 25%.
AnsiString TZarProfiler::CostLine(Integer Hits, Int64 Self, Int64 Total, double Percent) const {
    const TTimeUnit& su = GetTimeUnit(double(Self));
    const TTimeUnit& tu = GetTimeUnit(double(Total));
    return Format(kLine, {Hits, double(Self) * su.Factor, su.Name, double(Self) * Percent,
                          double(Total) * tu.Factor, tu.Name, double(Total) * Percent});
}

AnsiString TZarProfiler::ReportBody() {
    AnsiString out;
    const AnsiString crlf = "\r\n";
    auto percent = [](Int64 total) { return total != 0 ? 100.0 / double(total) : 0.0; };

    out += Format(kHeader, {"flat profile", "hits", "self time", "total time"}) + crlf;
    double p = percent(rootZone_.SelfTicks + rootZone_.ChildTicks);
    // Follows the Next links, so zones appear in the order they were created, not sorted by cost.
    for (const TProfileZone* z = &rootZone_; z; z = z->Next)
        out += Format("%-40s", {GetZoneName(z)}) +
               CostLine(z->Hits, z->SelfTicks, z->SelfTicks + z->ChildTicks, p) + crlf;

    out += Format(kHeader, {"call tree", "hits", "self time", "total time"}) + crlf;
    p = percent(root_.SelfTicks + root_.ChildTicks);
    // Depth first: a node, its children, then its next sibling.
    std::vector<const TProfileNode*> todo{&root_};
    while (!todo.empty()) {
        const TProfileNode* n = todo.back();
        todo.pop_back();
        // The sibling is pushed before the child, so the child is popped first and the whole
        // subtree prints before the sibling.
        if (n->Next && n != &root_) todo.push_back(n->Next);
        if (n->FirstChild) todo.push_back(n->FirstChild);
        AnsiString name = n->Zone ? GetZoneName(n->Zone) : IntToHex(Integer(n->V1), 8);
        // Indent and name share the 40-character column: at depth 3, 6 blanks leave 34 for the
        // name. From depth 20 on the minimum of 1 applies and the figures shift right.
        Integer width = std::max(40 - 2 * n->Depth, 1);
        if (Integer(name.size()) < width) name += AnsiString(size_t(width) - name.size(), ' ');
        out += AnsiString(size_t(2 * n->Depth), ' ') + name +
               CostLine(n->Hits, n->SelfTicks, n->SelfTicks + n->ChildTicks, p) + crlf;
    }
    return out;
}

// Without a finished run it returns before opening the file, so an earlier report under that name
// is kept.
void TZarProfiler::SaveToFile(const AnsiString& FileName) {
    if (state_ != apsInactive) return;
    AnsiString text = DateTimeToStr(Now()) + "\r\n" + ReportBody();
    TFileStream f(FileName, fmCreate);
    f.WriteBuffer(text.data(), Integer(text.size()));
}

namespace {
// Bytes are copied in the machine's own order, and LoadBinData reads them back the same way.
void PutI32(std::vector<Byte>& b, Integer v) {
    Byte t[4];
    std::memcpy(t, &v, 4);
    b.insert(b.end(), t, t + 4);
}
void PutI64(std::vector<Byte>& b, Int64 v) {
    Byte t[8];
    std::memcpy(t, &v, 8);
    b.insert(b.end(), t, t + 8);
}
}  // namespace

// The layout is magic and version, then a node block with tag 1 and a zone block with tag 2, each
// preceded by its size in bytes. In the references 0 means none, so a node without a zone is
// written with zone 0.
void TZarProfiler::SaveBinData(TStream* Stream) {
    // Identities: nodes and zones numbered in file order from 1.
    std::unordered_map<const TProfileNode*, Integer> nodeId;
    std::unordered_map<const TProfileZone*, Integer> zoneId;
    std::vector<const TProfileNode*> nodes{&root_};
    ForEachPoolNode([&](TProfileNode* n) { nodes.push_back(n); });
    for (const TProfileNode* n : nodes) nodeId.emplace(n, Integer(nodeId.size() + 1));
    std::vector<const TProfileZone*> zones;
    for (const TProfileZone* z = &rootZone_; z; z = z->Next) {
        zones.push_back(z);
        zoneId.emplace(z, Integer(zoneId.size() + 1));
    }
    auto idOf = [](const auto& map, const auto* p) {
        auto it = map.find(p);
        return it == map.end() ? 0 : it->second;
    };

    std::vector<Byte> b;
    PutI32(b, Integer(kMagic));
    PutI32(b, Integer(kVersion));
    PutI32(b, 1);
    // The 8 extra bytes are the node count and the root id: three nodes give 3 * 40 + 8 = 128. The
    // size does not include the tag or itself.
    PutI32(b, Integer(nodes.size()) * kNodeRecord + 8);
    PutI32(b, Integer(nodes.size()));
    PutI32(b, idOf(nodeId, &root_));
    for (const TProfileNode* n : nodes) {
        PutI32(b, idOf(nodeId, n));
        // The root points to itself in memory, so it is written as 0 to let readers recognize the
        // top of the tree.
        PutI32(b, n == &root_ ? 0 : idOf(nodeId, n->Parent));
        PutI32(b, idOf(zoneId, n->Zone));
        PutI32(b, n->Depth);
        PutI32(b, n->Hits);
        // A filler that the reader skips; it is part of the 40-byte record.
        PutI32(b, 0);
        PutI64(b, n->SelfTicks);
        PutI64(b, n->SelfTicks + n->ChildTicks);
    }
    Integer zoneBytes = 4;
    // Must apply the same 255-byte cut as the writing loop below, since the name's length is
    // stored in one byte. A 5-character name makes a 46-byte record.
    for (const TProfileZone* z : zones)
        zoneBytes += kZoneFixed + 1 + Integer(std::min<size_t>(z->Name.size(), 255));
    PutI32(b, 2);
    PutI32(b, zoneBytes);
    PutI32(b, Integer(zones.size()));
    for (const TProfileZone* z : zones) {
        PutI32(b, idOf(zoneId, z));
        PutI32(b, Integer(z->V1));
        PutI32(b, Integer(z->V2));
        PutI32(b, Integer(z->Cmd));
        PutI32(b, Integer(z->Processor));
        PutI32(b, z->Hits);
        PutI64(b, z->SelfTicks);
        PutI64(b, z->SelfTicks + z->ChildTicks);
        size_t l = std::min<size_t>(z->Name.size(), 255);
        b.push_back(Byte(l));
        b.insert(b.end(), z->Name.begin(), z->Name.begin() + std::ptrdiff_t(l));
    }
    Stream->WriteBuffer(b.data(), Integer(b.size()));
}

// ---- reading a profile file -------------------------------------------------------------

namespace {
struct TNodeRow {
    Integer Id, Parent, Zone, Level, Count;
    Int64 Self, Total;
};
struct TZoneRow {
    Integer Id, Val1, Val2, Cmd, Proc, Count;
    Int64 Self, Total;
    AnsiString Name;
};

// Bytes of a block, read with bounds: a record that runs past its block is a damaged file.
class TReader {
public:
    TReader(const Byte* p, size_t n) : p_(p), n_(n) {}
    size_t Left() const { return n_ - at_; }
    // Every read passes through this check before at_ moves, so Left() cannot wrap below zero.
    void Need(size_t n) const {
        if (Left() < n) throw Exception(kBadFormat);
    }
    Integer I32() {
        Need(4);
        Integer v;
        std::memcpy(&v, p_ + at_, 4);
        at_ += 4;
        return v;
    }
    Int64 I64() {
        Need(8);
        Int64 v;
        std::memcpy(&v, p_ + at_, 8);
        at_ += 8;
        return v;
    }
    Byte U8() {
        Need(1);
        return p_[at_++];
    }
    AnsiString Text(size_t n) {
        Need(n);
        AnsiString s(reinterpret_cast<const char*>(p_ + at_), n);
        at_ += n;
        return s;
    }

private:
    const Byte* p_;
    size_t n_;
    size_t at_ = 0;
};

// Old fields and definitions are both dropped so the dataset ends up with exactly this layout. The
// string size of 255 matches the longest name the file can hold.
void Refield(TDataSet* D, std::initializer_list<std::pair<const char*, TFieldType>> Fields) {
    D->Close();
    D->Fields()->Clear();
    D->FieldDefs()->Clear();
    for (const auto& f : Fields)
        D->FieldDefs()->Add(f.first, f.second, f.second == ftString ? 255 : 0);
    if (auto* cds = dynamic_cast<TClientDataSet*>(D))
        cds->CreateDataSet();
    else
        D->Open();
}
}  // namespace

// The whole stream is parsed before either dataset is touched, so a format error leaves their
// contents as they were.
void LoadBinData(TStream* Stream, TDataSet* Nodes, TDataSet* Zones, Integer& RootId) {
    Cardinal head[2];
    Stream->ReadBuffer(head, 8);
    if (head[0] != kMagic) throw Exception(kBadFormat);
    if (head[1] != kVersion) throw Exception(kBadVersion);

    std::vector<TNodeRow> nodes;
    std::vector<TZoneRow> zones;
    Integer rootId = 0;
    // Blocks while bytes remain; each block is read whole and checked against its Size.
    while (Stream->Position() < Stream->Size()) {
        Integer tag, size;
        Stream->ReadBuffer(&tag, 4);
        Stream->ReadBuffer(&size, 4);
        // Compared with the bytes that remain before the buffer is allocated, so a damaged size
        // cannot ask for a huge block.
        if (size < 0 || Int64(size) > Stream->Size() - Stream->Position())
            throw Exception(kBadFormat);
        std::vector<Byte> block(static_cast<size_t>(size));
        if (size > 0) Stream->ReadBuffer(block.data(), size);
        TReader r(block.data(), block.size());
        if (tag == 1) {
            Integer count = r.I32();
            rootId = r.I32();
            // The count must account for the block size exactly; the product is taken in 64 bits
            // because a large count would overflow 32. Blocks with a tag other than 1 or 2 are
            // read and ignored.
            if (count < 0 || Int64(count) * kNodeRecord != Int64(size) - 8)
                throw Exception(kBadFormat);
            for (Integer i = 0; i < count; ++i) {
                TNodeRow n;
                n.Id = r.I32();
                n.Parent = r.I32();
                n.Zone = r.I32();
                n.Level = r.I32();
                n.Count = r.I32();
                r.I32();
                n.Self = r.I64();
                n.Total = r.I64();
                nodes.push_back(n);
            }
        } else if (tag == 2) {
            Integer count = r.I32();
            // Every zone entry takes at least 41 bytes.
            if (count < 0 || Int64(count) * (kZoneFixed + 1) > Int64(r.Left()))
                throw Exception(kBadFormat);
            for (Integer i = 0; i < count; ++i) {
                TZoneRow z;
                z.Id = r.I32();
                z.Val1 = r.I32();
                z.Val2 = r.I32();
                z.Cmd = r.I32();
                z.Proc = r.I32();
                z.Count = r.I32();
                z.Self = r.I64();
                z.Total = r.I64();
                z.Name = r.Text(r.U8());
                zones.push_back(std::move(z));
            }
            // Names vary in length, so leftover bytes show only after the last record.
            if (r.Left() != 0) throw Exception(kBadFormat);
        }
    }

    Refield(Nodes, {{"Id", ftInteger},
                    {"Parent", ftInteger},
                    {"Zone", ftInteger},
                    {"EntryLevel", ftInteger},
                    {"EntryCount", ftInteger},
                    {"SelfTicks", ftLargeint},
                    {"TotalTicks", ftLargeint}});
    Refield(Zones, {{"Id", ftInteger},
                    {"Cmd", ftInteger},
                    {"Val1", ftInteger},
                    {"Val2", ftInteger},
                    {"Proc", ftInteger},
                    {"EntryCount", ftInteger},
                    {"SelfTicks", ftLargeint},
                    {"TotalTicks", ftLargeint},
                    {"Name", ftString}});
    for (const TNodeRow& n : nodes) {
        Nodes->Append();
        Nodes->FieldByName("Id")->SetAsInteger(n.Id);
        Nodes->FieldByName("Parent")->SetAsInteger(n.Parent);
        Nodes->FieldByName("Zone")->SetAsInteger(n.Zone);
        Nodes->FieldByName("EntryLevel")->SetAsInteger(n.Level);
        Nodes->FieldByName("EntryCount")->SetAsInteger(n.Count);
        Nodes->FieldByName("SelfTicks")->SetAsLargeInt(n.Self);
        Nodes->FieldByName("TotalTicks")->SetAsLargeInt(n.Total);
        Nodes->Post();
    }
    for (const TZoneRow& z : zones) {
        Zones->Append();
        Zones->FieldByName("Id")->SetAsInteger(z.Id);
        Zones->FieldByName("Cmd")->SetAsInteger(z.Cmd);
        Zones->FieldByName("Val1")->SetAsInteger(z.Val1);
        Zones->FieldByName("Val2")->SetAsInteger(z.Val2);
        Zones->FieldByName("Proc")->SetAsInteger(z.Proc);
        Zones->FieldByName("EntryCount")->SetAsInteger(z.Count);
        Zones->FieldByName("SelfTicks")->SetAsLargeInt(z.Self);
        Zones->FieldByName("TotalTicks")->SetAsLargeInt(z.Total);
        Zones->FieldByName("Name")->SetAsString(z.Name);
        Zones->Post();
    }
    RootId = rootId;
}

void ZarProf_Init() {
    if (!ZarProfiler) ZarProfiler = new TZarProfiler;
}

// The destructor restores the command handlers if a run is active. That has to happen before the
// pointer becomes null, as the wrappers use it without a check.
void ZarProf_Done() {
    delete ZarProfiler;
    ZarProfiler = nullptr;
}
