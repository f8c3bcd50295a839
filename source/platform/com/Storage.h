// Structured storage: IStorage over real compound files (the format other tools read), kept
// through libgsf.
//
// Opening reads the whole tree (storages, streams, class ids) into memory. Changes are kept
// there and written by Commit on any storage of the file, and when the last reference to a
// writable root goes: the tree goes to a temporary file beside the old one, which is synced and
// renamed over it only when complete, so a failed write never loses the file. Sub-elements are
// opened exclusively, as the platform requires: an element already open answers
// STG_E_ACCESSDENIED. A file open through a root cannot be opened again, in this process or
// another, until that root is released (STG_E_SHAREVIOLATION): the root holds a lock on the
// file, exclusive unless it only reads and leaves reading to others (STGM_SHARE_DENY_WRITE or
// STGM_SHARE_DENY_NONE), and the lock moves to each new file a commit writes.
//
// Damaged input gives a clear error: a file without the compound-file signature answers
// STG_E_FILEALREADYEXISTS (the platform's "not a storage" answer), a file whose structure or
// sector chains do not read answers STG_E_DOCFILECORRUPT. So does a file whose directory links
// an entry that does not read (the tree would come back with losses, and writing it back would
// destroy them) and one whose streams claim more bytes than the file holds.
#pragma once

#include "platform/com/ComStream.h"

constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_DIRECT = 0x0;
constexpr DWORD STGM_TRANSACTED = 0x10000;
constexpr DWORD STGM_FAILIFTHERE = 0x0;
constexpr DWORD STGM_CREATE = 0x1000;
constexpr DWORD STGM_CONVERT = 0x20000;
constexpr DWORD STGM_DELETEONRELEASE = 0x4000000;

constexpr DWORD STGC_DEFAULT = 0;

constexpr HRESULT STG_E_PATHNOTFOUND = HRESULT(0x80030003);
constexpr HRESULT STG_E_INVALIDHANDLE = HRESULT(0x80030006);
constexpr HRESULT STG_E_INVALIDNAME = HRESULT(0x800300FC);
constexpr HRESULT STG_E_FILEALREADYEXISTS = HRESULT(0x80030050);
constexpr HRESULT STG_E_SHAREVIOLATION = HRESULT(0x80030020);
constexpr HRESULT STG_E_LOCKVIOLATION = HRESULT(0x80030021);
constexpr HRESULT STG_E_DOCFILECORRUPT = HRESULT(0x80030109);
constexpr HRESULT STG_E_INVALIDFLAG = HRESULT(0x800300FF);

// Names excluded from a copy (not used here: always nil).
using SNB = WideChar**;

struct IEnumSTATSTG : IUnknown {
    ZV_INTERFACE_IID("{0000000D-0000-0000-C000-000000000046}")
    // Each record's pwcsName is the caller's, freed with CoTaskMemFree.
    virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;
};

struct IStorage : IUnknown {
    ZV_INTERFACE_IID("{0000000B-0000-0000-C000-000000000046}")
    virtual HRESULT CreateStream(const WideString& name, DWORD grfMode, DWORD reserved1,
                                 DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT OpenStream(const WideString& name, void* reserved1, DWORD grfMode,
                               DWORD reserved2, IStream** ppstm) = 0;
    virtual HRESULT CreateStorage(const WideString& name, DWORD grfMode, DWORD reserved1,
                                  DWORD reserved2, IStorage** ppstg) = 0;
    virtual HRESULT OpenStorage(const WideString& name, IStorage* priority, DWORD grfMode,
                                SNB exclude, DWORD reserved, IStorage** ppstg) = 0;
    virtual HRESULT CopyTo(DWORD ciidExclude, const TIID* rgiidExclude, SNB exclude,
                           IStorage* dest) = 0;
    virtual HRESULT MoveElementTo(const WideString& name, IStorage* dest, const WideString& newName,
                                  DWORD flags) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                 IEnumSTATSTG** ppenum) = 0;
    virtual HRESULT DestroyElement(const WideString& name) = 0;
    virtual HRESULT RenameElement(const WideString& oldName, const WideString& newName) = 0;
    virtual HRESULT SetElementTimes(const WideString& name, const FILETIME* ctime,
                                    const FILETIME* atime, const FILETIME* mtime) = 0;
    virtual HRESULT SetClass(const TCLSID& clsid) = 0;
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
};

// Creates a compound file (STGM_CREATE replaces an existing one; without it an existing file
// answers STG_E_FILEALREADYEXISTS). The file exists, empty, when this returns.
HRESULT StgCreateDocfile(const WideString& name, DWORD grfMode, DWORD reserved, IStorage** ppstg);
// Opens a compound file.
HRESULT StgOpenStorage(const WideString& name, IStorage* priority, DWORD grfMode, SNB exclude,
                       DWORD reserved, IStorage** ppstg);
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when it is missing.
HRESULT StgIsStorageFile(const WideString& name);
