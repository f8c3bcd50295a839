// The data-access classes' shared vocabulary: the enumerations with the platform's ordinals
// (they travel as bytes in stored packets and COM calls, so members are never reordered),
// the field type names, the database error class with the platform's message texts, and the
// packed decimal record TBcd that parameters carry for ftBCD.
//
// No state.
#pragma once

#include <functional>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/VarRec.h"

class TComponent;
class TDataSet;
class TField;

enum TFieldType : Byte {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid
};
constexpr Integer FieldTypeCount = Integer(ftGuid) + 1;
// The display names, indexed by TFieldType ("Unknown", "String", ...).
extern const char* const FieldTypeNames[FieldTypeCount];
// The blob kinds (ftBlob..ftTypedBinary, ftOraBlob, ftOraClob).
bool IsBlobType(TFieldType t);

enum TDataSetState : Byte {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};
// The states in which field writes reach a buffer.
constexpr TSet<TDataSetState> dsEditModes{dsEdit, dsInsert, dsSetKey};
constexpr TSet<TDataSetState> dsWriteModes{dsEdit,   dsInsert,   dsSetKey,      dsCalcFields,
                                           dsFilter, dsNewValue, dsInternalCalc};

enum TDataEvent : Byte {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll
};

enum TFieldKind : Byte { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using TFieldKinds = TSet<TFieldKind>;

enum TGetMode : Byte { gmCurrent, gmNext, gmPrior };
enum TGetResult : Byte { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : Byte { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TBlobStreamMode : Byte { bmRead, bmWrite, bmReadWrite };

enum TLocateOption : Byte { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption : Byte { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

enum TResyncModeItem : Byte { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;

enum TDataAction : Byte { daFail, daAbort, daRetry };

enum TUpdateStatus : Byte { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateStatusItem : Byte { rtModified, rtInserted, rtDeleted, rtUnmodified };
using TUpdateRecordTypes = TSet<TUpdateStatusItem>;
enum TUpdateKind : Byte { ukModify, ukInsert, ukDelete };

enum TProviderFlag : Byte { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = TSet<TProviderFlag>;

enum TParamType : Byte { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum TFieldAttribute : Byte { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute>;

// A bookmark: BookmarkSize bytes that GetBookmark allocates and the caller frees with
// FreeBookmark. TBookmarkStr is the same bytes held in a string (the Bookmark property).
using TBookmark = void*;
using TBookmarkStr = AnsiString;

// ---- errors ---------------------------------------------------------------------------

ZV_EXCEPTION(EDatabaseError, Exception)

// Raises EDatabaseError; with a named component the text is "Name: Message".
[[noreturn]] void DatabaseError(const AnsiString& Message, const TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const AnsiString& Message, TVarRecs Args,
                                   const TComponent* Component = nullptr);

constexpr const char SFieldNotFound[] = "Field '%s' not found";
constexpr const char SParameterNotFound[] = "Parameter '%s' not found";
constexpr const char SDataSetOpen[] = "Cannot perform this operation on an open dataset";
constexpr const char SDataSetClosed[] = "Cannot perform this operation on a closed dataset";
constexpr const char SDataSetEmpty[] = "Cannot perform this operation on an empty dataset";
constexpr const char SDataSetReadOnly[] = "Cannot modify a read-only dataset";
constexpr const char SNotEditing[] = "Dataset not in edit or insert mode";
constexpr const char SFieldRequired[] = "Field '%s' must have a value";
constexpr const char SFieldReadOnly[] = "Field '%s' cannot be modified";
constexpr const char SFieldAccessError[] = "Cannot access field '%s' as type %s";
constexpr const char SFieldRangeError[] =
    "%g is not a valid value for field '%s'. The allowed range is %g to %g";
constexpr const char SInvalidIntegerValue[] = "'%s' is not a valid integer value for field '%s'";
constexpr const char SInvalidFloatValue[] =
    "'%s' is not a valid floating point value for field '%s'";
constexpr const char SInvalidBoolValue[] = "'%s' is not a valid boolean value for field '%s'";
constexpr const char SFieldValueError[] = "Invalid value for field '%s'";
constexpr const char SDuplicateFieldName[] = "Duplicate field name '%s'";
constexpr const char SFieldTypeMismatch[] =
    "Type mismatch for field '%s', expecting: %s actual: %s";
constexpr const char SFieldSizeMismatch[] =
    "Size mismatch for field '%s', expecting: %d actual: %d";
constexpr const char SInvalidFieldSize[] = "Invalid field size";
constexpr const char SInvalidFieldKind[] = "Invalid FieldKind";
constexpr const char SUnknownFieldType[] = "Field '%s' is of an unknown type";
constexpr const char SFieldIndexError[] = "Field index out of range";
constexpr const char SFieldNameMissing[] = "Field name missing";
constexpr const char SDataSetMissing[] = "Field '%s' has no dataset";
constexpr const char SLookupInfoError[] = "Lookup information for field '%s' is incomplete";
constexpr const char SCircularDataLink[] = "Circular datalinks are not allowed";
constexpr const char SDataSourceChange[] = "DataSource cannot be changed";
constexpr const char SRecordNotFound[] = "Record not found";
constexpr const char SDataSetUnidirectional[] = "Operation not allowed on a unidirectional dataset";
constexpr const char SProviderSQLNotSupported[] = "SQL not supported: %s";
constexpr const char SProviderExecuteNotSupported[] = "Execute not supported: %s";
constexpr const char SBCDOverflow[] = "(Overflow)";
constexpr const char SInvalidBcdValue[] = "'%s' is not a valid BCD value";
constexpr const char STextTrue[] = "True";
constexpr const char STextFalse[] = "False";

// The timestamp of an ftDateTime native value (day number * 86 400 000 + milliseconds);
// EConvertError for a value outside 01.01.0001..31.12.9999 or not a number.
struct TTimeStamp;
TTimeStamp NativeMSecsToTimeStamp(double MSecs);
// The day number of 31.12.9999, the last an ftDate value may hold.
constexpr Integer MaxNativeDay = 3652059;

// ---- TBcd -----------------------------------------------------------------------------

// The platform's packed decimal, 34 bytes:
//   offset 0   Precision         u8   number of digits held (1..64)
//   offset 1   SignSpecialPlaces u8   bit 7 negative, bit 6 special (blank), bits 0-5 the
//                                     number of those digits after the decimal point
//   offset 2   Fraction[32]      u8   the digits, two per byte, high nibble first, most
//                                     significant digit first
struct TBcd {
    Byte Precision = 0;
    Byte SignSpecialPlaces = 0;
    Byte Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

// The Currency as a TBcd: its integer digits (at least one) and four places.
TBcd CurrToBCD(Currency value);
// False when the record is malformed (precision over 64, places over precision, a nibble
// above 9) or its value does not fit a Currency; the digits beyond four places are rounded,
// halves away from zero.
bool BCDToCurr(const TBcd& bcd, Currency& value);
