/*
 * Derives the insert, update, delete and refresh statements of a dataset from its select
 * statement. Setting the select parses it, finds the key columns among the plain select items,
 * takes the table of the first key as the one to write and records which output name stands for
 * which column, keys first. The other statements are built from that record when first asked for
 * and then kept until the select changes; the refresh text is also dropped when its multi-row mode
 * is set. If the parse fails or a key is missing, every request gives an empty text. Values appear
 * as macros, a "~" followed by the output name.
 */
#include "relation/uSqlGen.h"

#include "core/zvLog.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

namespace {

// Empty parts are kept and nothing is trimmed: "A;B" gives two names, "A;" gives "A" and an empty
// one, and an empty text gives one empty name. The result is therefore never empty.
std::vector<AnsiString> SplitNames(const AnsiString& s) {
    std::vector<AnsiString> r;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(';', start);
        r.push_back(s.substr(start, p == AnsiString::npos ? AnsiString::npos : p - start));
        if (p == AnsiString::npos) break;
        start = p + 1;
    }
    return r;
}

// The column term of a select item that is a plain column, else nil. A negated column
// ("-t.X") is not one: writing the shown value back would store its negation.
TSqlTerm* PlainColumn(TSqlVal* item) {
    TMathExpression* e = item ? item->Expression() : nullptr;
    if (!e || !e->IsSimple() || e->Negated) return nullptr;
    auto* t = dynamic_cast<TSqlTerm*>(e->LeftExpr());
    return t && t->TermType() == TSqlTerm::ttColumn ? t : nullptr;
}

// The name under which the dataset knows the column: "t.X as Y" gives Y, "t.X" gives X.
AnsiString OutputName(TSqlVal* item, TSqlTerm* column) {
    return item->Alias.empty() ? column->Name : item->Alias;
}

// An empty qualifier fits any table, so the first one of FROM is taken. For "Orders o" both "o"
// and "Orders" fit, in any letter case.
bool MatchesQualifier(TTableRef* ref, const AnsiString& qualifier) {
    return qualifier.empty() || AnsiSameText(ref->Alias(), qualifier) ||
           AnsiSameText(ref->_GetName(), qualifier);
}

// The name of the first table of FROM that the qualifier names: FROM items in order, a
// join's left reference before its right one. Anything but a table or a join raises
// through the join accessors. Join chains are walked without recursion.
bool FindUpdateTable(TselFromClause* from, const AnsiString& qualifier, AnsiString& table) {
    for (Integer i = 0; i < from->TableRefCount(); ++i) {
        std::vector<TTableRef*> stack{from->TableRefs(i)};
        while (!stack.empty()) {
            TTableRef* ref = stack.back();
            stack.pop_back();
            if (!ref) continue;
            if (ref->RefType() == 0) {
                if (MatchesQualifier(ref, qualifier)) {
                    // The table's name, not its alias, since the generated insert, update and
                    // delete name the table directly.
                    table = ref->_GetName();
                    return true;
                }
                continue;
            }
            TTableRef* left = ref->TableRef1();
            TTableRef* right = ref->TableRef2();
            // The stack gives back the last one pushed, so the right side goes in first and the
            // left side is visited first.
            stack.push_back(right);
            stack.push_back(left);
        }
    }
    return false;
}

void CompleteJoins(TselFromClause* from) {
    for (Integer i = 0; i < from->TableRefCount(); ++i) {
        std::vector<TTableRef*> stack{from->TableRefs(i)};
        while (!stack.empty()) {
            TTableRef* ref = stack.back();
            stack.pop_back();
            if (!ref || ref->RefType() != 2) continue;
            // This alters the parsed statement itself, so the select and refresh texts both show
            // the completed joins.
            if (ref->join_Get_Type() == 0) ref->join_Set_Type(1);
            stack.push_back(ref->TableRef1());
            stack.push_back(ref->TableRef2());
        }
    }
}

AnsiString Join(const std::vector<AnsiString>& parts, const AnsiString& sep) {
    AnsiString r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += sep;
        r += parts[i];
    }
    return r;
}

}  // namespace

// Index 0 gives "_MultiID0". GenWhere puts these names into the refresh text, so whoever fills in
// the values has to use this function as well.
AnsiString MultiIdMacro(Integer Index) {
    return "_MultiID" + IntToStr(Index);
}

TSqlGen::TSqlGen(TDataSet* DataSet, const AnsiString& KeyFields)
    : dataSet_(DataSet),
      statement_(std::make_unique<TSelectStatement>(nullptr, nullptr)),
      fields_(std::make_unique<TStringList>()),
      keyFields_(KeyFields) {
    // The keys given come first, then those of the dataset, then "ID", so there is at least one
    // key name.
    if (keyFields_.empty() && dataSet_) keyFields_ = dataSet_->PSGetKeyFields();
    if (keyFields_.empty()) keyFields_ = "ID";
}

TSqlGen::~TSqlGen() = default;

// Leaves the parsed statement, the key names and the options alone. With done_ empty, GetSQL
// returns nothing until a select has been parsed.
void TSqlGen::Clear() {
    updateTable_.clear();
    keyQualifier_.clear();
    fields_->Clear();
    keyCount_ = 0;
    done_ = TSQLKinds();
    for (AnsiString& s : sql_) s.clear();
}

// Only the select can be set. A parse error is logged, not raised, and a fresh statement replaces
// the half-parsed one.
void TSqlGen::SetSQL(TSQLKind Kind, const AnsiString& Text) {
    if (Kind != skSelect) return;
    Clear();
    try {
        ParseSelect(Text);
    } catch (const Exception& e) {
        Clear();
        statement_ = std::make_unique<TSelectStatement>(nullptr, nullptr);
        Log("TSqlGen.SetSQL: " + e.Message(), LogLevelError);
    }
}

void TSqlGen::ParseSelect(const AnsiString& Text) {
    statement_ = std::make_unique<TSelectStatement>(nullptr, nullptr);
    statement_->SetText(Text);
    TselSelectClause* select = statement_->SelectClause();
    if (!select) return;
    TselFromClause* from = statement_->FromClause();

    // Two passes over the select items: the first finds the keys, the second adds the remaining
    // columns of the same table.
    const std::vector<AnsiString> keys = SplitNames(keyFields_);
    std::vector<bool> found(keys.size(), false);
    for (Integer i = 0; i < select->SqlValCount() && keyCount_ < Integer(keys.size()); ++i) {
        TSqlVal* item = select->SqlVals(i);
        TSqlTerm* column = PlainColumn(item);
        if (!column) continue;
        AnsiString name = OutputName(item, column);
        size_t k = 0;
        while (k < keys.size() && !AnsiSameText(keys[k], name)) ++k;
        // A key met a second time (the same output name twice) counts once: counting it
        // again would leave another key out of every WHERE.
        if (k == keys.size() || found[k]) continue;
        // The first key found fixes the qualifier and the table to write. Further keys must carry
        // the same qualifier; one from another table is passed over, and a later item may still
        // supply it.
        if (keyCount_ == 0) {
            keyQualifier_ = column->Qualifier;
            // A qualifier that no table of FROM answers to leaves no table to write.
            if (!from || !FindUpdateTable(from, keyQualifier_, updateTable_)) break;
        } else if (!AnsiSameText(column->Qualifier, keyQualifier_)) {
            continue;
        }
        // Keys go to the front, because GenWhere takes the first keyCount_ entries as the key.
        // Keys "ID;No" with "select t.ID, t.No, t.Name" give the order No, ID, Name.
        fields_->Insert(0, name + "=" + column->Name);
        found[k] = true;
        ++keyCount_;
    }
    // With part of the key missing, a WHERE could hit more rows than the one meant, so nothing is
    // generated at all.
    if (keyCount_ != Integer(keys.size())) {
        keyCount_ = 0;
        return;
    }

    for (Integer i = 0; i < select->SqlValCount(); ++i) {
        TSqlVal* item = select->SqlVals(i);
        TSqlTerm* column = PlainColumn(item);
        if (!column || !AnsiSameText(column->Qualifier, keyQualifier_)) continue;
        AnsiString name = OutputName(item, column);
        // Keys are in the list already and are skipped by name, as is a second item with the same
        // output name.
        if (fields_->IndexOfName(name) < 0) fields_->Add(name + "=" + column->Name);
    }

    // FROM exists here: there is at least one key name, and no key is counted without a table
    // found in FROM.
    if (joinCompletion_) CompleteJoins(from);
    done_ << skSelect;
}

AnsiString TSqlGen::GetSQL(TSQLKind Kind) {
    if (!done_.Contains(skSelect)) return AnsiString();
    if (Kind == skSelect) return statement_->GetText();
    // Each text is built once, so the provider flags count as they were at the first request.
    if (!done_.Contains(Kind)) {
        switch (Kind) {
            case skInsert:
                sql_[Kind] = GenInsert();
                break;
            case skUpdate:
                sql_[Kind] = GenUpdate();
                break;
            case skDelete:
                sql_[Kind] = GenDelete();
                break;
            case skRefresh:
                sql_[Kind] = GenRefresh();
                break;
            default:
                return AnsiString();
        }
        done_ << Kind;
    }
    return sql_[Kind];
}

void TSqlGen::SetMultiRefresh(bool Value) {
    multiRefresh_ = Value;
    // Only the refresh text depends on this option; the others stay valid.
    done_ >> skRefresh;
    sql_[skRefresh].clear();
}

// Pairs of output name and table column: "t.NAME as Title" gives Title and NAME. Names without a
// dataset field, and fields that are hidden or not meant for updates, are left out.
std::vector<std::pair<AnsiString, AnsiString>> TSqlGen::UpdateColumns() const {
    std::vector<std::pair<AnsiString, AnsiString>> r;
    if (!dataSet_) return r;
    for (Integer i = 0; i < fields_->Count(); ++i) {
        AnsiString name = fields_->Names(i);
        AnsiString column = fields_->ValueFromIndex(i);
        if (column.empty()) column = name;
        TField* f = dataSet_->FindField(name);
        if (!f) continue;
        TProviderFlags flags = f->ProviderFlags();
        if (flags.Contains(pfInUpdate) && !flags.Contains(pfHidden)) r.emplace_back(name, column);
    }
    return r;
}

AnsiString TSqlGen::GenInsert() const {
    if (!dataSet_) return AnsiString();
    std::vector<AnsiString> columns, values;
    // One loop fills both lists, so column and value agree by position: NAME shown as Title gives
    // "NAME" and "~Title".
    for (const auto& [name, column] : UpdateColumns()) {
        columns.push_back(column);
        values.push_back("~" + name);
    }
    return Format("insert into %s\r\n  (%s)\r\nvalues\r\n  (%s)",
                  {updateTable_, Join(columns, ", "), Join(values, ", ")});
}

AnsiString TSqlGen::GenUpdate() const {
    if (!dataSet_) return AnsiString();
    std::vector<AnsiString> sets;
    for (const auto& [name, column] : UpdateColumns()) sets.push_back(column + " = ~" + name);
    AnsiString r = Format("update %s set \r\n%s", {updateTable_, Join(sets, ",\r\n")});
    // Matches the old key values, so a row whose key was edited is still found.
    GenWhere(r, true, false, false);
    return r;
}

AnsiString TSqlGen::GenDelete() const {
    AnsiString r = Format("delete from %s", {updateTable_});
    GenWhere(r, false, false, false);
    return r;
}

AnsiString TSqlGen::GenRefresh() const {
    // The select's own WHERE is not taken over; the key condition stands in its place. The clauses
    // are used unchecked, as GetSQL comes here only after a select was parsed completely.
    AnsiString r =
        statement_->SelectClause()->GetText() + " " + statement_->FromClause()->GetText() + " ";
    GenWhere(r, false, true, true);
    if (TselGroupByClause* group = statement_->GroupByClause()) r += "\r\n" + group->GetText();
    return SqlOptimTables(r, "~");
}

// For a key ID of table t the forms are "(ID ~EQ_OLD_ID)" with old values, "(t.ID = ~ID)" for a
// refresh and "(t.ID in (~_MultiID0, ~_MultiID1, ...))" in multi-row mode. The old-value form has
// no operator in the text; the macro must supply it.
void TSqlGen::GenWhere(AnsiString& Text, bool OldValues, bool Qualified, bool ListForm) const {
    Text += "\r\nwhere\r\n";
    for (Integer i = 0; i < keyCount_ && i < fields_->Count(); ++i) {
        if (i) Text += " and\r\n";
        AnsiString name = fields_->Names(i);
        AnsiString column = fields_->ValueFromIndex(i);
        if (column.empty()) column = name;
        Text += "(";
        // Only the refresh keeps the FROM clause with its aliases; in an update or delete the
        // alias would be unknown.
        if (Qualified && !OldValues && !keyQualifier_.empty()) Text += keyQualifier_ + ".";
        if (OldValues) {
            Text += column + " ~EQ_OLD_" + name + ")";
        } else if (ListForm && multiRefresh_) {
            std::vector<AnsiString> ids;
            for (Integer n = 0; n < SqlGenMultiIdCount; ++n) ids.push_back("~" + MultiIdMacro(n));
            Text += column + " in (" + Join(ids, ", ") + "))";
        } else {
            Text += column + " = ~" + name + ")";
        }
    }
}
