// The ledger's script step: a host object model over two datasets, a ZAR program that uses
// it, the host's answers to the program's member calls, and the profiler's report.
//
// The model (module "Книга", id 1):
//   module members (static): Проводки: Проводка; Счета: Счёт; Вывести(Текст: Строка)
//   НаборДанных (object):     Первая; Следующая; Закончен: Целое; Записей: Целое
//   Проводка (НаборДанных):   Номер, Дебет, Кредит: Целое; Сумма: Дробное; Примечание: Строка
//   Счёт (НаборДанных):       Код: Целое; Название: Строка; Сальдо := Дробное
// A set reaches the program as an object value (the set's address); every member call on
// an object checks that the address is one of the two sets before it is used.
#include "ledgerscript.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "script/QuickCPU.h"
#include "script/ZARCommon.h"
#include "script/ZarProf.h"

namespace {

void Line(const AnsiString& text) {
    std::printf("  %s\n", Utf8Of(text).c_str());
}

constexpr Integer kModule = 1;
constexpr Integer Full(Integer local) {
    return kModule << 16 | local;
}
// Local type ids of the module; 0 is its default type (the module's own members).
enum : Integer { kSetType = 8, kPostingType = 9, kAccountType = 10 };
// Member ids: of the module, of НаборДанных, of Проводка, of Счёт.
enum : Integer { mPostings = 100, mAccounts, mPrint };
enum : Integer { mFirst = 1, mNext, mEof, mCount };
enum : Integer { mNumber = 20, mDebit, mCredit, mAmount, mNote };
enum : Integer { mCode = 40, mName, mBalance };
// The argument range of a member: the minimum in the high byte, the maximum in the low one.
constexpr Integer Args(Integer lo, Integer hi) {
    return lo << 8 | hi;
}
constexpr Integer kInteger = 1, kFloat = 2, kString = 3, kObject = 4;

// The program: for every account, its debit and credit turnover over all postings; the
// balance goes back to the host through the writable member Сальдо. The text stays UTF-8
// here: it is converted to 1251 when it is compiled.
const char* const kProgram = R"zar(
// Обороты и сальдо счетов по проводкам книги.
переменные
  дебет, кредит: Дробное;
  код, счетов, проводок: Целое;

функция Деньги(x: Дробное): Строка;
начало
  Результат := ФорматироватьДробное('0.00', x)
конец;

начало
  счетов := 0;
  Счета.Первая;
  пока НЕ Счета.Закончен делать
  начало
    код := Счета.Код;
    дебет := 0;
    кредит := 0;
    проводок := 0;
    Проводки.Первая;
    пока НЕ Проводки.Закончен делать
    начало
      если Проводки.Дебет = код тогда
        дебет := дебет + Проводки.Сумма;
      если Проводки.Кредит = код тогда
        кредит := кредит + Проводки.Сумма;
      если (Проводки.Дебет = код) ИЛИ (Проводки.Кредит = код) тогда
        проводок := проводок + 1;
      Проводки.Следующая
    конец;
    Счета.Сальдо := дебет - кредит;
    Вывести('счёт ' + ЦелоеВСтроку(код) + ' ' + Счета.Название + ': проводок ' +
            ЦелоеВСтроку(проводок) + ', дебет ' + Деньги(дебет) + ', кредит ' + Деньги(кредит) +
            ', сальдо ' + Деньги(дебет - кредит));
    счетов := счетов + 1;
    Счета.Следующая
  конец;
  Вывести('счетов: ' + ЦелоеВСтроку(счетов) + ', проводок в книге: ' + ЦелоеВСтроку(Проводки.Записей))
конец.
)zar";

// The host side: declares the model and answers the program's member calls.
class TLedgerHost {
public:
    TLedgerHost(TDataSet& accounts, TDataSet& postings)
        : accounts_(accounts), postings_(postings) {}

    // The balance the program computed for each account id.
    std::map<Integer, double> Balances;

    void Declare(TQuickCPU& cpu) {
        cpu.AddModule("Книга"_a, kModule);
        // The module's members, in its default type: static, no object needed.
        cpu.AddIdent2("Проводки"_a, mPostings, Full(kPostingType), true, Args(0, 0));
        cpu.AddIdent2("Счета"_a, mAccounts, Full(kAccountType), true, Args(0, 0));
        cpu.AddIdent2("Вывести"_a, mPrint, 0, true, Args(1, 1));
        cpu.AddParam("Текст"_a, kString);

        cpu.AddType("НаборДанных"_a, kSetType, kObject, -1);
        cpu.AddIdent2("Первая"_a, mFirst, 0, true, Args(0, 0));
        cpu.AddIdent2("Следующая"_a, mNext, 0, true, Args(0, 0));
        cpu.AddIdent2("Закончен"_a, mEof, kInteger, true, Args(0, 0));
        cpu.AddIdent2("Записей"_a, mCount, kInteger, true, Args(0, 0));

        cpu.AddType("Проводка"_a, kPostingType, kSetType, -1);
        cpu.AddIdent2("Номер"_a, mNumber, kInteger, true, Args(0, 0));
        cpu.AddIdent2("Дебет"_a, mDebit, kInteger, true, Args(0, 0));
        cpu.AddIdent2("Кредит"_a, mCredit, kInteger, true, Args(0, 0));
        cpu.AddIdent2("Сумма"_a, mAmount, kFloat, true, Args(0, 0));
        cpu.AddIdent2("Примечание"_a, mNote, kString, true, Args(0, 0));

        cpu.AddType("Счёт"_a, kAccountType, kSetType, -1);
        cpu.AddIdent2("Код"_a, mCode, kInteger, true, Args(0, 0));
        cpu.AddIdent2("Название"_a, mName, kString, true, Args(0, 0));
        cpu.AddIdent2("Сальдо"_a, mBalance, kFloat, false, Args(0, 0));
    }

    void Get(TProcessor* p, Integer index, Integer objType, Word) {
        switch (objType) {
            case Full(0):
                if (index == mPostings) return p->SetVarResult(ToVar(&postings_));
                if (index == mAccounts) return p->SetVarResult(ToVar(&accounts_));
                if (index == mPrint) {
                    Variant text;
                    p->GetParam(0, text);
                    return Line("  " + VarToStr(text));
                }
                break;
            case Full(kSetType): {
                TDataSet& ds = Target(p, nullptr);
                switch (index) {
                    case mFirst:
                        return ds.First();
                    case mNext:
                        return ds.Next();
                    case mEof:
                        return p->SetVarResult(Variant(Integer(ds.Eof() ? 1 : 0)));
                    case mCount:
                        return p->SetVarResult(Variant(ds.RecordCount()));
                }
                break;
            }
            case Full(kPostingType): {
                TDataSet& ds = Target(p, &postings_);
                switch (index) {
                    case mNumber:
                        return p->SetVarResult(Variant(ds.FieldByName("ID")->AsInteger()));
                    case mDebit:
                        return p->SetVarResult(Variant(ds.FieldByName("TO_ACC")->AsInteger()));
                    case mCredit:
                        return p->SetVarResult(Variant(ds.FieldByName("FROM_ACC")->AsInteger()));
                    case mAmount:
                        return p->SetVarResult(
                            Variant(double(ds.FieldByName("AMOUNT")->AsFloat())));
                    case mNote:
                        return p->SetVarResult(Variant(ds.FieldByName("NOTE")->AsString()));
                }
                break;
            }
            case Full(kAccountType): {
                TDataSet& ds = Target(p, &accounts_);
                switch (index) {
                    case mCode:
                        return p->SetVarResult(Variant(ds.FieldByName("ID")->AsInteger()));
                    case mName:
                        return p->SetVarResult(Variant(ds.FieldByName("NAME")->AsString()));
                    case mBalance: {
                        auto it = Balances.find(ds.FieldByName("ID")->AsInteger());
                        return p->SetVarResult(Variant(it == Balances.end() ? 0.0 : it->second));
                    }
                }
                break;
            }
        }
        throw Exception(Format("нет члена %d в типе $%x"_a, {index, objType}));
    }

    void Set(TProcessor* p, Integer index, Integer objType, Word) {
        if (objType == Full(kAccountType) && index == mBalance) {
            TDataSet& ds = Target(p, &accounts_);
            Balances[ds.FieldByName("ID")->AsInteger()] = p->GetVarResult().AsDouble();
            return;
        }
        throw Exception(Format("член %d типа $%x не изменяется"_a, {index, objType}));
    }

private:
    // The set in the processor's object register: one of the two sets (only `only` when
    // given); anything else is refused.
    TDataSet& Target(TProcessor* p, TDataSet* only) {
        Variant obj;
        p->GetVarObj(obj);
        void* ptr = ToPtr(obj);
        for (TDataSet* ds : {&accounts_, &postings_})
            if (ptr == ds && (!only || only == ds)) return *ds;
        throw Exception("объект не является набором данных книги"_a);
    }

    TDataSet& accounts_;
    TDataSet& postings_;
};

// Zone names of the profile: the main block, a script function by its entry address, or the
// host member called, as Type.Member.
AnsiString MemberName(TQuickCPU& cpu, Cardinal cmd, Cardinal index, Cardinal objType) {
    if (cmd == 0 && Integer(index) == cpu.MainEntry)
        return AnsiFromUtf8("основной блок");  // stays UTF-8: converted here
    if (cmd == cmdCall) {
        TZarCodeList& code = cpu.Compiler()->CodeList();
        for (const TZarFuncRow& f : cpu.Compiler()->Functions().Funcs())
            if (f.Label >= 0 && f.Label < code.LabelCount() &&
                code.Label(f.Label).Address == Integer(index))
                return f.Name;
        return AnsiString();
    }
    if (cmd != cmdGet_Result && cmd != cmdSet_Result) return AnsiString();
    const TABLMemberDef* m = cpu.FindMember(Integer(objType), Integer(index));
    const TABLTypeDef* t = cpu.Units()->FindType(Integer(objType));
    if (!m || !t) return AnsiString();
    const TABLUnitDef* u = cpu.Units()->FindUnit(Integer(objType >> 16));
    return (t->Name.empty() && u ? u->Name : t->Name) + "." + m->Name;
}

}  // namespace

void RunLedgerScript(TDataSet& accounts, TDataSet& postings, TDataSet& turnover) {
    std::printf("ledger script:\n");
    TLedgerHost host(accounts, postings);
    TQuickCPU cpu(nullptr);
    cpu.OnRemap = [&](TObject*) { host.Declare(cpu); };
    cpu.OnGetExternalResult = [&](TProcessor* p, Integer i, Integer t, Word n) {
        host.Get(p, i, t, n);
    };
    cpu.OnSetExternalResult = [&](TProcessor* p, Integer i, Integer t, Word n) {
        host.Set(p, i, t, n);
    };
    cpu.OnGetProfName = [&](TProcessor*, Cardinal cmd, Cardinal v1, Cardinal v2) {
        return MemberName(cpu, cmd, v1, v2);
    };
    cpu.OnCompileMessage = [](TObject*, TCompileMessageKind, const AnsiString& message,
                              const TLexeme& lexeme) {
        Line(Format("compiler, line %d: %s", {lexeme.Line + 1, message}));
    };

    cpu.CompileText(AnsiFromUtf8(kProgram), true);
    Line(Format("compiled the program (Russian keywords): %d bytes of code", {cpu.CodeSize}));
    Line("the program's output:");
    ZarProfiler->PROFILE_BEGIN(false);
    try {
        cpu.Execute();
    } catch (...) {
        ZarProfiler->PROFILE_END();
        ZarProfiler->Clear();
        throw;
    }
    ZarProfiler->PROFILE_END();

    // The ledger's own figures: the turnover grouped by account while pumping.
    std::map<Integer, double> ledger;
    for (turnover.First(); !turnover.Eof(); turnover.Next())
        ledger[turnover.FieldByName("ACCOUNT")->AsInteger()] =
            double(turnover.FieldByName("TOTAL")->AsFloat());
    Line("balances, the program's and the ledger's (Turnover):");
    bool same = !host.Balances.empty();
    std::map<Integer, double> all = ledger;
    for (const auto& entry : host.Balances) all.emplace(entry.first, 0.0);
    for (const auto& entry : all) {
        const Integer id = entry.first;
        auto s = host.Balances.find(id);
        auto l = ledger.find(id);
        const double script = s == host.Balances.end() ? NAN : s->second;
        const double own = l == ledger.end() ? 0.0 : l->second;  // no postings: no turnover row
        const bool ok = s != host.Balances.end() && std::fabs(script - own) < 0.005;
        same = same && ok;
        Line(Format("  %2d  %10.2f  %10.2f  %s",
                    {id, Extended(script), Extended(own), ok ? "ok" : "MISMATCH"}));
    }

    Line("profile of the run:");
    const AnsiString report = ZarProfiler->ReportBody();
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find("\r\n", at);
        if (end == AnsiString::npos) end = report.size();
        Line("  " + report.substr(at, end - at));
        at = end + 2;
    }
    ZarProfiler->Clear();
    if (!same) throw Exception("the program's balances differ from the ledger's");
    Line("the program's balances agree with the ledger's");
}
