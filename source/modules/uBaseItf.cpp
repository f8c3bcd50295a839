/*
 * Keeps the action table and the name matching that finds a line of an action list. The rows of
 * one id differ only in language, so an English and a Russian name lead to the same action.
 * SeekAction takes the list's own order when it is a sorted TStringList and a plain scan
 * otherwise; short of an exact hit, IsEqualAction decides on each candidate, using IsNameEnd to
 * tell where a name stops and its signature starts.
 */
#include "modules/uBaseItf.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"

// English row first, the Russian one right after it; 120 and 121 stand before 103.
const TAxActionRow AxActionsMap[40] = {
    {0, "xDoc([Flags:i4]):str"},
    {1, "DoPrimary"},
    {1, "Выполнить"_z},
    {2, "Init"},
    {2, "Инициализировать"_z},
    {3, "Done"},
    {3, "Деинициализировать"_z},
    {4, "Activate"},
    {4, "Активировать"_z},
    {5, "DeActivate"},
    {5, "Деактивировать"_z},
    {6, "Refresh"},
    {6, "Обновить"_z},
    {100, "CanClose([mr:i4]):str"},
    {100, "МожноЗакрыть([mr:i4]):str"_z},
    {101, "IsAdmin:bool"},
    {101, "ЯАдмин:bool"_z},
    {102, "CanAccess(RightName:str):bool"},
    {102, "ЕстьПраво(ИмяПрава:str):bool"_z},
    {120, "Object(id):unk"},
    {120, "Объект(id):unk"_z},
    {121, "Navigate(id):unk"},
    {121, "Перейти(id):unk"_z},
    {103, "Caption:=str"},
    {103, "Заголовок:=str"_z},
    {104, "Params:="},
    {104, "Параметры:="_z},
    {105, "Param:="},
    {105, "Параметр:="_z},
    {106, "ItfId:=i4"},
    {107, "ItfCls:=i4"},
    {109, "ItfType:=i4"},
    {202, "Updates([Apply:bool]):i4"},
    {202, "Изменения([Применить:bool]):i4"_z},
    {203, "CanModify([Obj]):bool"},
    {203, "МожноМенять([Obj]):bool"_z},
    {204, "Import"},
    {204, "Импорт"_z},
    {205, "Export"},
    {205, "Экспорт"_z},
};

const char* const dkTypeNames[3] = {"DataSet", "Grid", "Field"};

namespace {
bool IsNameEnd(char c) {
    return c == ' ' || c == '(' || c == ':' || c == ';';
}
}  // namespace

AnsiString ExtractActionName(const AnsiString& S) {
    for (size_t i = 0; i < S.size(); ++i)
        if (IsNameEnd(S[i])) return S.substr(0, i);
    return S;
}

// The order of the arguments does not matter. "Updates" matches "Updates([Apply:bool]):i4" because
// the seven letters agree and '(' follows, while "Param" fails against "Params:=" because an 's'
// follows.
bool IsEqualAction(const AnsiString& A, const AnsiString& B) {
    const AnsiString& shorter = A.size() <= B.size() ? A : B;
    const AnsiString& longer = A.size() <= B.size() ? B : A;
    if (!AnsiSameText(shorter, longer.substr(0, shorter.size()))) return false;
    return longer.size() == shorter.size() || IsNameEnd(longer[shorter.size()]);
}

// The answer is a position in List, not an action id; ActionIdOf reads the id from that line.
Integer SeekAction(const TStrings* List, const AnsiString& Name) {
    if (!List) return -1;
    if (const auto* sorted = dynamic_cast<const TStringList*>(List); sorted && sorted->Sorted()) {
        Integer index = 0;
        if (sorted->Find(Name, index)) return index;
        // Every line that begins with Name sorts at or after the insertion point; one that
        // does not begin with it ends the run.
        for (Integer i = index; i < sorted->Count(); ++i) {
            const AnsiString& line = sorted->Strings(i);
            if (line.size() < Name.size() || !AnsiSameText(line.substr(0, Name.size()), Name))
                break;
            // A line may begin with Name and still be another action: for "Param", a "Params:="
            // that sorts first fails here and the loop goes on to "Param:=".
            if (IsEqualAction(Name, line)) return i;
        }
        return -1;
    }
    for (Integer i = 0; i < List->Count(); ++i)
        if (IsEqualAction(List->Strings(i), Name)) return i;
    return -1;
}
