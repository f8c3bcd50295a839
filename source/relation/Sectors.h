// Sectors: the relation, the library's in-memory table, and its typed columns, the sectors.
//
// A relation (TRelation) is a list of flat record buffers plus a list of sectors. A sector
// holds no data: it knows where its value sits in a record, how wide it is and what type it
// has, and it reads and writes the value of the relation's current record (the record in
// TempBuffer when that is set, else the record at the cursor) with conversions between types.
//
// The unit's parts: SectorClasses.h (the sectors and the unit routines), Relation.h (the
// relation and its record layout), LongBuf.h (long buffers and their stream); the unit's
// own sources also include SectorsInline.h (slot helpers and the inline hot paths).
//
// The in-memory slots are native: long strings and BLOBs keep an 8-byte long-buffer handle,
// interface and pointer sectors an 8-byte pointer, a Variant sector one Variant (16 bytes).
// Values are read and written with memcpy, so slots need no alignment. The stored (file)
// form of a record keeps 32-bit slots in the same order: 4 bytes for the 0x4000 codes, 13
// and 0x101, 16 for 12, Size for the rest; a writer packs and a reader unpacks. Record blocks come
// from the C heap: a record may move to another relation of the same layout.
//
// Long buffer: a heap block of a 32-bit length followed by that many bytes, handled by the
// address of its first byte (the length sits in the 4 bytes before it); nil is no buffer.
//
// Ownership: a relation owns its sectors, every record in its list, its edit record, its
// search record and its calculation buffers; a record owns its long buffers and the
// references held by its Variant and interface slots. No unit state.
// A relation is used on one thread.
//
// Where damaged or impossible input would otherwise run on quietly, the unit raises:
// - AddSector: a class that is not a sector class (Exception); a Size above kMaxSectorSize
//   ("Недопустимый размер %d сектора %s").
// - Open: a record or a calculation buffer whose size passes the 32-bit range, summed in 64
//   bits ("Размер записи отношения (%d) или вычисляемых секторов (%d) больше допустимого").
// - Append, Insert, Edit and the other record makers on a relation that is not open
//   (EInvalidOperation); a calculated sector read with no calculation buffer (EInvalidOperation).
// - Date, time and date-time sectors given a value outside years 1 to 9999, NaN or an
//   infinity (EConvertError), whatever the setter.
// - A long-buffer stream whose record was freed or whose relation was destroyed
//   (EInvalidOperation); a stream write or SetSize past 2 GiB (EWriteError).
#pragma once

#include "relation/LongBuf.h"
#include "relation/Relation.h"
#include "relation/SectorClasses.h"
