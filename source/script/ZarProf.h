// ZarProf: the profiler of ZAR programs.
//
// One profiler, ZarProfiler, serves every processor of the process. While it records it
// replaces the handlers of Call, Ret, Get_Result and Set_Result in Commands, so that every
// script call and every external call opens and closes a node of a call tree; time is
// counted in ticks of the performance counter (ZarProfClock, replaceable by tests). From the
// tree it derives zones (one per distinct operation: the same call target, member or
// procedure of one processor), writes a text report and a profile file, which LoadBinData
// reads back into two datasets.
//
// Processors appear in node keys and files as 32-bit identities given by the profiler (1, 2,
// ... in the order they are first seen, 0 for none), never as addresses; a processor that is
// destroyed while profiling data exists hands its nodes over to zones first, so a later
// processor never meets them.
//
// The profile file, little-endian:
//   uint32 Magic 0xD4CED0CF, uint32 Version 0x00020000, then blocks while bytes remain:
//   int32 Tag, int32 Size (bytes after this field);
//   Tag 1, nodes: int32 Count, int32 RootId, Count records of 40 bytes, the root first:
//     +0 Id, +4 Parent (0 for the root), +8 Zone, +12 EntryLevel (depth), +16 EntryCount
//     (hits), +20 4 reserved bytes (0), +24 int64 SelfTicks, +32 int64 TotalTicks;
//     Size = Count x 40 + 8.
//   Tag 2, zones: int32 Count, Count entries, the root zone first:
//     +0 Id, +4 Val1, +8 Val2, +12 Cmd, +16 Proc, +20 EntryCount, +24 int64 SelfTicks,
//     +32 int64 TotalTicks, +40 uint8 name length L (at most 255) and L name bytes;
//     Size = 4 + the entries' bytes.
//   Any other tag: Size bytes skipped by the reader.
// Identities written: nodes 1.. in file order, zones 1.. in file order, processors as above.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/classes/Streams.h"
#include "script/ZARProcs.h"

class TDataSet;

// The counter: ticks now, and ticks per second. Tests replace both.
using TProfClockProc = Int64 (*)();
extern TProfClockProc ZarProfClock;
extern Int64 (*ZarProfFrequency)();

struct TProfileZone;

struct TProfileNode {
    Cardinal V1 = 0, V2 = 0, Cmd = 0, Processor = 0;
    TProfileNode* Parent = nullptr;
    TProfileZone* Zone = nullptr;
    Integer Depth = 0;
    Integer Hits = 0;
    Int64 SelfTicks = 0;
    Int64 ChildTicks = 0;
    TProfileNode* Next = nullptr;
    TProfileNode* FirstChild = nullptr;
    TProfileNode* LastChild = nullptr;
    Integer ChildCount = 0;
};

enum TProfileZoneState { STATE_HIDDEN = 0, STATE_INITIALIZED = 1, STATE_UPDATING = 2 };

struct TProfileZone {
    Cardinal V1 = 0, V2 = 0, Cmd = 0, Processor = 0;
    TProfileZone* Next = nullptr;
    AnsiString Name;
    Integer Hits = 0;
    Int64 SelfTicks = 0;
    Int64 ChildTicks = 0;
    TProfileZoneState State = STATE_HIDDEN;
};

struct TTimeUnit {
    double Threshold = 0;
    double Factor = 0;
    AnsiString Name;
};

// An open-addressing table of item pointers (a power-of-two size, double hashing). The base
// compares and hashes the pointers themselves; a new table shares an empty one-entry table.
class THashTable {
public:
    THashTable() = default;
    explicit THashTable(Integer Size) { SetTableSize(Size); }
    virtual ~THashTable() = default;
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    Integer Size() const { return size_; }
    Integer Mask() const { return size_ - 1; }
    Integer Count() const { return count_; }
    void* Entry(Integer Index) const { return table_[Index]; }

    // Back to the shared empty table.
    void Clear();
    // Count := 0; the same size is cleared in place, another one replaced by N empty entries.
    void SetTableSize(Integer N);
    // True and the entry's index when an entry equals Key; false and the empty entry where
    // the probe ended otherwise.
    bool FindNode(const void* Key, Integer& Index);
    void AddNode(void* Item);
    // Stores Item at an index FindNode gave for it.
    void PutAt(Integer Index, void* Item);
    Integer GetLookupCount() const { return 0; }
    double GetSuccessLookupRate() const { return 1.0; }

    // The two-step mix of a 32-bit value.
    static Cardinal Mix(Cardinal P);

protected:
    virtual bool IsEqual(const void* Stored, const void* Key) const { return Stored == Key; }
    virtual Cardinal NodeHash(const void* Key) const {
        return Mix(Cardinal(reinterpret_cast<uintptr_t>(Key)));
    }

private:
    void Own();
    static void* sharedEmpty_[1];
    void** table_ = sharedEmpty_;
    std::vector<void*> store_;
    Integer size_ = 1;
    Integer count_ = 0;
};

// Nodes by their five key values.
class TProfileNodeTable : public THashTable {
public:
    using THashTable::THashTable;

protected:
    bool IsEqual(const void* Stored, const void* Key) const override;
    Cardinal NodeHash(const void* Key) const override;
};

// Zones by V1, V2, Cmd and Processor.
class TProfileZoneTable : public THashTable {
public:
    using THashTable::THashTable;

protected:
    bool IsEqual(const void* Stored, const void* Key) const override;
    Cardinal NodeHash(const void* Key) const override;
};

enum TZarProfilerState { apsNone = 0, apsActive = 1, apsSuspend = 2, apsInactive = 3 };

class TZarProfiler : public TObject {
public:
    ZV_CLASS(TZarProfiler, TObject)
    TZarProfiler();
    ~TZarProfiler() override;

    TZarProfilerState State() const { return state_; }
    const TProfileNode& Root() const { return root_; }
    const TProfileZone& RootZone() const { return rootZone_; }
    const TProfileNode* Current() const { return current_; }
    Integer NodeCount() const { return nodeCount_; }
    Integer ZoneCount() const { return zoneCount_; }
    Integer PoolCapacity() const { return poolCapacity_; }
    // The zone list after the root zone, in the order zones were made.
    const TProfileZone* FirstZone() const { return rootZone_.Next; }

    void PROFILE_BEGIN(bool Suspended);
    void PROFILE_RESUME();
    void PROFILE_SUSPEND();
    void PROFILE_END();
    void NODE_BEGIN(Cardinal Cmd, Cardinal V1, Cardinal V2, TProcessor* Processor);
    void NODE_END();
    // Closes nodes until Node is current again (a run left by an error).
    void UnwindTo(const TProfileNode* Node);
    void FreeProcessor(TProcessor* Processor);
    void Clear();
    // The text report; only in apsInactive, otherwise nothing.
    void SaveToFile(const AnsiString& FileName);
    void SaveBinData(TStream* Stream);
    // The report's text without its first line (the date and time).
    AnsiString ReportBody();

    AnsiString GetZoneName(const TProfileZone* Zone) const;
    const TTimeUnit& GetTimeUnit(double Ticks) const;
    // The cost of one counter reading in ticks.
    double GetQpcTickCount() const;
    // The processor's identity in keys and files (0 for nil).
    Cardinal ProcessorId(TProcessor* Processor);

    // Zones of the nodes that have none (of one processor's nodes when given), then the
    // zones' sums over the tree.
    void _updateCount();

private:
    TProfileNode* NewNode();
    void RebuildNodeTable(Integer Size);
    void GiveTicks();
    void updateZone(Cardinal Processor);
    void updateTree(TProfileNode* Node);
    template <typename F>
    void ForEachPoolNode(F f);
    AnsiString CostLine(Integer Hits, Int64 Self, Int64 Total, double Percent) const;
    void InstallHandlers(bool Profiling);

    TZarProfilerState state_ = apsNone;
    Int64 lastCounter_ = 0;
    TProfileNode* current_ = nullptr;
    struct TBlock {
        std::unique_ptr<TProfileNode[]> Slots;
        Integer Capacity = 0;
        Integer Used = 0;
    };
    std::vector<TBlock> pool_;
    Integer poolCapacity_ = 0;
    Integer nodeCount_ = 1;
    Integer zoneCount_ = 1;
    TProfileZone* lastZone_ = nullptr;
    std::vector<std::unique_ptr<TProfileZone>> zones_;
    TProfileNodeTable nodeTable_;
    TProfileZoneTable zoneTable_;
    TProfileNode root_;
    TProfileZone rootZone_;
    TTimeUnit units_[4];
    std::unordered_map<TProcessor*, Cardinal> ids_;
    std::unordered_map<Cardinal, TProcessor*> processors_;
    Cardinal nextId_ = 0;
    TCommandProc saved_[4] = {};
};

// The process's profiler (made at unit start, freed at unit end).
extern TZarProfiler* ZarProfiler;

// Reads a profile file into two datasets (closed, their fields replaced, reopened). The whole
// file is read and checked before either dataset changes.
void LoadBinData(TStream* Stream, TDataSet* Nodes, TDataSet* Zones, Integer& RootId);

void ZarProf_Init();
void ZarProf_Done();
