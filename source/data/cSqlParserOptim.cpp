// Rewriting through the tree: cutting a SELECT to requested fields, dropping joined tables
// that nothing uses, removing "1 = 1" and splitting long IN lists.
#include <algorithm>
#include <map>

#include "data/cSqlParser.h"
#include "platform/rtl/CodePage.h"

namespace {

// ParamChar set for the duration of a call, restored on every exit.
class TParamCharGuard {
public:
    explicit TParamCharGuard(const AnsiString& v) : saved_(ParamChar) { ParamChar = v; }
    ~TParamCharGuard() { ParamChar = saved_; }
    TParamCharGuard(const TParamCharGuard&) = delete;
    TParamCharGuard& operator=(const TParamCharGuard&) = delete;

private:
    AnsiString saved_;
};

struct TTableInfo {
    AnsiString Name;   // upper case; empty for a derived table
    AnsiString Ident;  // the alias in upper case, else the name
    TTableRef* Ref;
};

bool EndsWith(const AnsiString& s, const char* tail) {
    size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The candidates for dropping and the walk that takes needed ones off the list.
class TTableDropper {
public:
    explicit TTableDropper(TSelectStatement& sel) : sel_(sel) {}

    void Run() {
        TselSelectClause* sc = sel_.SelectClause();
        TselFromClause* from = sel_.FromClause();
        if (!sc || !from || (sc->SelectMode() & 4)) return;
        for (Integer i = 0; i < from->TableRefCount(); ++i)
            if (TTableRef* r = from->TableRefs(i)) Collect(r);
        // Every part that can name a table's columns; ORDER BY as well.
        for (Integer slot :
             {TSelectStatement::slSelect, TSelectStatement::slWhere, TSelectStatement::slGroupBy,
              TSelectStatement::slHaving, TSelectStatement::slOrderBy})
            WalkColumns(sel_.Child(slot));
        size_t before;
        do {
            before = list_.size();
            for (Integer i = 0; i < from->TableRefCount(); ++i) {
                TTableRef* r = from->TableRefs(i);
                if (!r) continue;
                if (r->RefType() == 2)
                    Walk(r, false);
                else
                    TakeOff(r);
            }
        } while (list_.size() < before && !list_.empty());
        // A column without qualifier may belong to any table: keep them all.
        if (unqualified_) return;
        for (const TTableInfo& t : list_) Drop(t.Ref);
    }

private:
    // Tables, procedures and derived tables; joins taken apart, left side first (an
    // explicit stack: a join chain may be long).
    void Collect(TTableRef* root) {
        std::vector<TTableRef*> pending{root};
        while (!pending.empty()) {
            TTableRef* r = pending.back();
            pending.pop_back();
            if (!r) continue;
            switch (r->RefType()) {
                case 0:
                case 1:
                case 3: {
                    AnsiString name = r->RefType() == 3 ? AnsiString() : UpperSql(r->_GetName());
                    AnsiString alias = UpperSql(r->Alias());
                    list_.push_back({name, alias.empty() ? name : alias, r});
                    break;
                }
                case 2:
                    pending.push_back(r->TableRef2());
                    pending.push_back(r->TableRef1());
                    break;
                default:
                    TSqlObject::Error("Неверный тип таблицы ("_a + std::to_string(r->RefType()) +
                                      ")");
            }
        }
    }

    bool IsCandidate(const TTableRef* r) const {
        for (const TTableInfo& t : list_)
            if (t.Ref == r) return true;
        return false;
    }

    void TakeOff(const TTableRef* r) {
        list_.erase(std::remove_if(list_.begin(), list_.end(),
                                   [r](const TTableInfo& t) { return t.Ref == r; }),
                    list_.end());
    }

    void UseQualifier(const AnsiString& q) {
        AnsiString u = UpperSql(q);
        for (size_t i = 0; i < list_.size(); ++i)
            if (list_[i].Ident == u) {
                list_.erase(list_.begin() + Integer(i));
                return;
            }
        for (size_t i = 0; i < list_.size(); ++i)
            if (list_[i].Name == u) {
                list_.erase(list_.begin() + Integer(i));
                return;
            }
    }

    void Column(TNode* n) {
        auto* t = dynamic_cast<TSqlTerm*>(n);
        if (!t || t->TermType() != TSqlTerm::ttColumn) return;
        if (t->Qualifier.empty())
            unqualified_ = true;
        else
            UseQualifier(t->Qualifier);
    }

    void WalkColumns(TNode* n) {
        if (!n) return;
        Column(n);
        n->ForNodes(true, [this](TNode* c) {
            if (c) Column(c);
            return true;
        });
    }

    void Walk(TTableRef* root, bool rootKeep) {
        std::vector<std::pair<TTableRef*, bool>> pending{{root, rootKeep}};
        while (!pending.empty()) {
            auto [r, keep] = pending.back();
            pending.pop_back();
            if (!r) continue;
            if (r->RefType() != 2) {
                if (keep && !EndsWith(r->Alias(), "___")) TakeOff(r);
                continue;
            }
            // The ON condition is needed once the right side is: what it uses is needed too.
            if (!IsCandidate(r->TableRef2())) WalkColumns(r->Condition());
            bool left, right;
            switch (r->join_Get_Type()) {
                case 0:
                case 3:
                    left = right = true;
                    break;
                case 1:
                    left = true;
                    right = false;
                    break;
                case 2:
                    left = false;
                    right = true;
                    break;
                default:
                    TSqlObject::Error("Неверный тип объединения ("_a +
                                      std::to_string(r->join_Get_Type()) + ")");
            }
            pending.push_back({r->TableRef2(), right});
            pending.push_back({r->TableRef1(), left});
        }
    }

    // Replaces the join of r by its other side. The other side is moved, not re-parsed,
    // so the other candidates stay valid.
    static void Drop(TTableRef* r) {
        auto* join = dynamic_cast<TTableRef*>(r->Parent());
        if (!join || join->RefType() != 2) return;
        TNode* holder = join->Parent();
        if (!holder) return;
        TTableRef* other = join->TableRef1() == r ? join->TableRef2() : join->TableRef1();
        holder->SetChild(holder->IndexOf(join), other);
    }

    TSelectStatement& sel_;
    std::vector<TTableInfo> list_;
    bool unqualified_ = false;
};

bool IsOneEqOne(TSqlObject* n) {
    auto* b = dynamic_cast<TBooleanExpression*>(n);
    if (!b || !b->Operator() || b->Operator()->Text != "=" || b->VarCount() != 2) return false;
    return b->Var(0) && b->Var(1) && b->Var(0)->GetText() == "1" && b->Var(1)->GetText() == "1";
}

// Replaces an AND node one of whose two operands is "1 = 1" by its other operand.
void DropOneEqOneAt(TBooleanExpression* n) {
    if (n->VarCount() != 2 || !n->Operator() || !SameSql(n->Operator()->Text, "and")) return;
    TSqlObject* other = nullptr;
    if (IsOneEqOne(n->Var(0)))
        other = n->Var(1);
    else if (IsOneEqOne(n->Var(1)))
        other = n->Var(0);
    if (!other || !n->Parent()) return;
    if (auto* b = dynamic_cast<TBooleanExpression*>(other))
        b->Bracketed = b->Bracketed || n->Bracketed;
    TNode* holder = n->Parent();
    holder->SetChild(holder->IndexOf(n), other);
}

// Removes "1 = 1" from AND chains at any depth of the WHERE condition, inner nodes first.
// The nodes are listed in pre-order and handled from the end, so every node comes after
// its operands and a replacement frees only nodes already handled.
void RemoveOneEqOne(TSelectStatement& sel) {
    TselWhereClause* w = sel.WhereClause();
    if (!w || !w->Condition()) return;
    std::vector<TBooleanExpression*> order, pending{w->Condition()};
    while (!pending.empty()) {
        TBooleanExpression* n = pending.back();
        pending.pop_back();
        order.push_back(n);
        for (Integer i = n->VarCount(); i-- > 0;)
            if (auto* b = dynamic_cast<TBooleanExpression*>(n->Var(i))) pending.push_back(b);
    }
    for (size_t i = order.size(); i-- > 0;) DropOneEqOneAt(order[i]);
    if (IsOneEqOne(w->Condition())) sel.SetClause(TSelectStatement::slWhere, nullptr);
}

std::unique_ptr<TDML> ParseSelect(const AnsiString& sql) {
    auto dml = std::make_unique<TDML>(nullptr, nullptr);
    dml->SetText(sql);
    if (dml->Kind() != 1) TSqlObject::Error("Это не select"_a);
    return dml;
}

AnsiString Finish(TDML& dml) {
    dml.UpdateSkipComment(false);
    return dml.GetText();
}

bool IsFieldBlank(char ch) {
    return static_cast<unsigned char>(ch) <= 32 || static_cast<unsigned char>(ch) == 160;
}

// Commas at the start, after another comma or at the end become blanks.
AnsiString CleanFields(AnsiString f) {
    bool afterComma = true;  // the start counts as a comma
    for (char& ch : f) {
        if (IsFieldBlank(ch)) continue;
        if (ch == ',') {
            if (afterComma) ch = ' ';
            afterComma = true;
        } else {
            afterComma = false;
        }
    }
    for (size_t i = f.size(); i-- > 0;) {
        if (IsFieldBlank(f[i])) continue;
        if (f[i] == ',') f[i] = ' ';
        break;
    }
    return f;
}

struct TFieldInfo {
    AnsiString Key;   // as written
    AnsiString Func;  // aggregate name as written, empty for a plain field
    bool Found = false;
};

TSqlTerm* SimpleTerm(TSqlObject* e) {
    auto* m = dynamic_cast<TMathExpression*>(e);
    if (!m || m->ExprType() != 2 || !m->IsSimple() || m->Bracketed || m->Negated) return nullptr;
    return dynamic_cast<TSqlTerm*>(m->LeftExpr());
}

TSqlTerm* ColumnOf(TSqlObject* e) {
    TSqlTerm* t = SimpleTerm(e);
    return t && t->TermType() == TSqlTerm::ttColumn ? t : nullptr;
}

bool IsAggregateCall(const TNode* n) {
    auto* t = dynamic_cast<const TSqlTerm*>(n);
    if (!t || t->TermType() != TSqlTerm::ttFunction) return false;
    AnsiString f = UpperSql(t->FnName());
    return f == "SUM" || f == "AVG" || f == "MIN" || f == "MAX" || f == "COUNT" || f == "LIST";
}

// The names (aliases, or table names without one) the FROM clause of sel gives its tables.
std::vector<AnsiString> TableIdents(const TSelectStatement& sel) {
    std::vector<AnsiString> out;
    TselFromClause* from = sel.FromClause();
    if (!from) return out;
    std::vector<TTableRef*> pending;
    for (Integer i = 0; i < from->TableRefCount(); ++i) pending.push_back(from->TableRefs(i));
    while (!pending.empty()) {
        TTableRef* r = pending.back();
        pending.pop_back();
        if (!r) continue;
        if (r->RefType() == 2) {
            pending.push_back(r->TableRef2());
            pending.push_back(r->TableRef1());
            continue;
        }
        AnsiString alias = UpperSql(r->Alias());
        out.push_back(!alias.empty() || r->RefType() == 3 ? alias : UpperSql(r->_GetName()));
    }
    return out;
}

bool Contains(const std::vector<AnsiString>& names, const AnsiString& name) {
    return std::find(names.begin(), names.end(), UpperSql(name)) != names.end();
}

// Whether the sub-select Sub holds an aggregate call that takes only columns of the outer
// query (qualified by the outer tables' names, none of its own): such a call aggregates the
// outer query's rows.
bool AggregatesOuter(TSelectStatement* Sub, const std::vector<AnsiString>& Outer) {
    const std::vector<AnsiString> own = TableIdents(*Sub);
    bool found = false;
    std::vector<TNode*> pending{Sub};
    while (!pending.empty() && !found) {
        TNode* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        if (IsAggregateCall(n)) {
            bool any = false, outerOnly = true;
            std::vector<TNode*> args{n};
            while (!args.empty()) {
                TNode* a = args.back();
                args.pop_back();
                if (!a) continue;
                if (auto* t = dynamic_cast<TSqlTerm*>(a);
                    t && t->TermType() == TSqlTerm::ttColumn) {
                    any = true;
                    outerOnly = outerOnly && !t->Qualifier.empty() &&
                                Contains(Outer, t->Qualifier) && !Contains(own, t->Qualifier);
                }
                for (Integer i = a->ChildCount(); i-- > 0;) args.push_back(a->Child(i));
            }
            found = any && outerOnly;
            continue;
        }
        for (Integer i = n->ChildCount(); i-- > 0;) pending.push_back(n->Child(i));
    }
    return found;
}

// Visits the nodes of a select item's value that belong to this query: sub-selects are
// left out, and so are the insides of aggregate calls unless enterAggregates.
template <class F>
void WalkItem(TNode* root, bool enterAggregates, F&& visit) {
    std::vector<TNode*> pending{root};
    while (!pending.empty()) {
        TNode* n = pending.back();
        pending.pop_back();
        if (!n || dynamic_cast<TSelectStatement*>(n)) continue;
        visit(n);
        if (!enterAggregates && IsAggregateCall(n)) continue;
        for (Integer i = n->ChildCount(); i-- > 0;) pending.push_back(n->Child(i));
    }
}

// Whether a select item aggregates the query whose FROM names the tables Outer: an
// aggregate call of its own, or one in a sub-select over the outer query's columns only.
bool HasAggregate(TNode* item, const std::vector<AnsiString>& Outer) {
    bool found = false;
    std::vector<TNode*> pending{item};
    while (!pending.empty() && !found) {
        TNode* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        if (auto* sub = dynamic_cast<TSelectStatement*>(n)) {
            found = AggregatesOuter(sub, Outer);
            continue;
        }
        if (IsAggregateCall(n)) {
            found = true;
            continue;
        }
        for (Integer i = n->ChildCount(); i-- > 0;) pending.push_back(n->Child(i));
    }
    return found;
}

// A position number of ORDER BY or GROUP BY; 0 for any other item.
Integer PositionOf(TSqlTerm* t) {
    if (!t || t->TermType() != TSqlTerm::ttInteger) return 0;
    try {
        return std::stoi(t->Text);
    } catch (...) {
        TSqlObject::Error("Некорректный order by"_a);
    }
}

}  // namespace

AnsiString SqlOptimTables(const AnsiString& sql, const AnsiString& paramChar) {
    TParamCharGuard guard(paramChar);
    std::unique_ptr<TDML> dml = ParseSelect(sql);
    auto* sel = static_cast<TSelectStatement*>(dml->GetObj());
    if (!sel->UnionClause()) {
        TTableDropper(*sel).Run();
        RemoveOneEqOne(*sel);
    }
    return Finish(*dml);
}

AnsiString SqlOptim(const AnsiString& sql, const AnsiString& fields, const AnsiString& paramChar) {
    TParamCharGuard guard(paramChar);
    std::unique_ptr<TDML> dml = ParseSelect(sql);
    auto* sel = static_cast<TSelectStatement*>(dml->GetObj());
    if (sel->UnionClause()) return Finish(*dml);

    // The requested fields, keyed without case.
    std::map<AnsiString, TFieldInfo> req;
    bool aggregated = false;
    AnsiString cleaned = CleanFields(fields);
    if (!TrimSql(cleaned).empty()) {
        TselSelectClause list(nullptr, nullptr);
        list.SetText("select " + cleaned);
        for (Integer i = 0; i < list.SqlValCount(); ++i) {
            TSqlVal* v = list.SqlVals(i);
            if (!v) continue;
            TFieldInfo info;
            if (TSqlTerm* c = ColumnOf(v->Expression())) {
                info.Key = c->GetText();
            } else if (TSqlTerm* f = SimpleTerm(v->Expression());
                       f && f->TermType() == TSqlTerm::ttFunction && f->FnParamCount() == 1 &&
                       f->FnMode() == 0) {
                AnsiString n = UpperSql(f->FnName());
                TSqlTerm* arg = ColumnOf(f->FnParams(0));
                if (!arg || (n != "SUM" && n != "AVG" && n != "MIN" && n != "MAX" && n != "COUNT"))
                    continue;
                info.Key = arg->Name;
                info.Func = f->FnName();
                aggregated = true;
            } else {
                continue;
            }
            req.emplace(UpperSql(info.Key), info);
        }
    }

    TselSelectClause* sc = sel->SelectClause();
    if (!(sc->SelectMode() & 4)) {
        TselGroupByClause* gb = sel->GroupByClause();
        Integer count = sc->SqlValCount();
        // Per item (0-based): its request entry, whether it aggregates, whether GROUP BY
        // names its position.
        struct TItem {
            std::map<AnsiString, TFieldInfo>::iterator It;
            bool Aggregate = false;
            bool Grouped = false;
            bool OrderedBy = false;  // kept for the order of a row-limited statement
        };
        std::vector<TItem> items(static_cast<size_t>(count));
        const std::vector<AnsiString> tables = TableIdents(*sel);
        for (Integer i = 0; i < count; ++i) {
            TSqlVal* v = sc->SqlVals(i);
            AnsiString key = v ? v->Alias : AnsiString();
            if (key.empty() && v)
                if (TSqlTerm* c = ColumnOf(v->Expression())) key = c->Name;
            items[size_t(i)].It = key.empty() ? req.end() : req.find(UpperSql(key));
            items[size_t(i)].Aggregate = v && HasAggregate(v, tables);
        }
        // A statement that limits its rows (FIRST, SKIP, ROWS) keeps its order, which picks
        // the rows it gives: the items ORDER BY names by position or alias stay.
        TselOrderByClause* order = sel->OrderByClause();
        const bool limited = sc->First != 0 || sc->Skip != 0 || sel->RowsClause() != nullptr;
        if (limited && order)
            for (Integer i = 0; i < order->VarCount(); ++i) {
                auto* t = dynamic_cast<TSqlTerm*>(order->Var(i));
                if (!t) continue;
                Integer pos = PositionOf(t);
                if (pos >= 1 && pos <= count) items[size_t(pos - 1)].OrderedBy = true;
                if (t->TermType() == TSqlTerm::ttColumn && t->Qualifier.empty())
                    for (Integer k = 0; k < count; ++k)
                        if (TSqlVal* v = sc->SqlVals(k);
                            v && !v->Alias.empty() && SameSql(v->Alias, t->Name))
                            items[size_t(k)].OrderedBy = true;
            }
        if (gb)
            for (Integer i = 0; i < gb->VarCount(); ++i) {
                Integer pos = PositionOf(dynamic_cast<TSqlTerm*>(gb->Var(i)));
                if (pos >= 1 && pos <= count) items[size_t(pos - 1)].Grouped = true;
            }
        // An ungrouped aggregate query gives one row: it keeps an aggregate item when
        // the request would take them all away, or it would give a row per row.
        Integer keepAggregate = -1;
        if (!gb && !sel->HavingClause()) {
            bool aggregateQuery = false, aggregateLeft = false;
            for (const TItem& it : items) {
                aggregateQuery = aggregateQuery || it.Aggregate;
                bool requested = it.It != req.end();
                aggregateLeft =
                    aggregateLeft || (requested && (it.Aggregate || !it.It->second.Func.empty()));
            }
            if (aggregateQuery && !aggregateLeft)
                for (Integer i = 0; i < count && keepAggregate < 0; ++i)
                    if (items[size_t(i)].Aggregate) keepAggregate = i;
        }

        std::vector<Integer> removed;           // 1-based positions of removed items
        std::map<Integer, AnsiString> regroup;  // removed grouped position -> its column
        std::vector<bool> aggregatedNow(static_cast<size_t>(count), false);
        std::vector<AnsiString> grouping;
        for (Integer i = count - 1; i >= 0; --i) {
            TSqlVal* v = sc->SqlVals(i);
            auto it = items[size_t(i)].It;
            if (it == req.end()) {
                if (i == keepAggregate || items[size_t(i)].OrderedBy) continue;
                if (items[size_t(i)].Grouped) {
                    // Removing a grouping would merge groups: a column moves into GROUP BY
                    // by name, anything else stays in the select list.
                    TSqlTerm* c = v ? ColumnOf(v->Expression()) : nullptr;
                    if (!c) continue;
                    regroup[i + 1] = c->GetText();
                }
                removed.push_back(i + 1);
                if (v) v->Detach();
                continue;
            }
            it->second.Found = true;
            if (!it->second.Func.empty()) {
                if (items[size_t(i)].Aggregate)
                    TSqlObject::Error("Поле "_a + it->second.Key +
                                      " уже агрегатное: агрегат над ним невозможен"_a);
                if (!IsGoodAlias(it->second.Key))
                    TSqlObject::Error(
                        "Поле "_a + it->second.Key +
                        " нельзя записать псевдонимом: это зарезервированное слово"_a);
                auto nv = std::make_unique<TSqlVal>(sc->Owner(), nullptr);
                nv->SetText(it->second.Func + "(" + v->Expression()->GetText() + ") " +
                            it->second.Key);
                sc->SetVar(i, std::move(nv));
                aggregatedNow[size_t(i)] = true;
            } else if (aggregated) {
                // The columns a plain item uses become the grouping; those inside
                // aggregate calls and sub-selects do not.
                std::vector<AnsiString> cols;
                WalkItem(v, false, [&cols](TNode* n) {
                    auto* t = dynamic_cast<TSqlTerm*>(n);
                    if (!t || t->TermType() != TSqlTerm::ttColumn) return;
                    AnsiString c = t->Qualifier.empty() ? t->Name : t->Qualifier + "." + t->Name;
                    bool seen = false;
                    for (const AnsiString& g : cols) seen = seen || SameSql(g, c);
                    if (!seen) cols.push_back(c);
                });
                for (auto c = cols.rbegin(); c != cols.rend(); ++c) {
                    bool seen = false;
                    for (const AnsiString& g : grouping) seen = seen || SameSql(g, *c);
                    if (!seen) grouping.insert(grouping.begin(), *c);
                }
            }
        }
        if (sc->SqlValCount() == 0) TSqlObject::Error("Не осталось полей в запросе"_a);

        // The new position of an item kept at old position pos, 0 when it was removed.
        auto newPosition = [&removed](Integer pos) {
            Integer below = 0;
            for (Integer r : removed) {
                if (r == pos) return Integer(0);
                if (r < pos) ++below;
            }
            return pos - below;
        };
        auto isAggregatedNow = [&](Integer pos) {
            return pos >= 1 && pos <= count && aggregatedNow[size_t(pos - 1)];
        };

        // Whether a kept select item is the column t names with its qualifier.
        auto keptColumn = [sc](const TSqlTerm* t) {
            for (Integer k = 0; k < sc->SqlValCount(); ++k) {
                TSqlTerm* c = sc->SqlVals(k) ? ColumnOf(sc->SqlVals(k)->Expression()) : nullptr;
                if (c && SameSql(c->Name, t->Name) &&
                    (c->Qualifier.empty() || SameSql(c->Qualifier, t->Qualifier)))
                    return true;
            }
            return false;
        };
        if (TselOrderByClause* ob = order) {
            for (Integer i = ob->VarCount() - 1; i >= 0; --i) {
                auto* t = dynamic_cast<TSqlTerm*>(ob->Var(i));
                bool drop = false;
                if (t && t->TermType() == TSqlTerm::ttColumn) {
                    // An item that is aggregated now no longer orders the rows it did; a
                    // qualified column is the requested one only as the same table's.
                    auto it = req.find(UpperSql(t->Name));
                    bool aggregatedKey =
                        it != req.end() && !it->second.Func.empty() && it->second.Found;
                    bool requested = it != req.end() && (t->Qualifier.empty() || keptColumn(t));
                    drop = aggregatedKey || (!requested && !limited);
                } else if (t && t->TermType() == TSqlTerm::ttInteger) {
                    Integer pos = PositionOf(t);
                    Integer now = newPosition(pos);
                    drop = now == 0 || now > sc->SqlValCount() || isAggregatedNow(pos);
                    if (!drop) t->Text = std::to_string(now);
                } else {
                    TSqlObject::Error("Некорректный order by"_a);
                }
                if (drop) ob->Var(i)->Detach();
            }
        }

        if (gb) {
            for (Integer i = gb->VarCount() - 1; i >= 0; --i) {
                auto* g = dynamic_cast<TSqlTerm*>(gb->Var(i));
                if (!g) continue;
                if (g->TermType() == TSqlTerm::ttInteger) {
                    Integer pos = PositionOf(g);
                    auto moved = regroup.find(pos);
                    if (moved != regroup.end()) {
                        auto t = std::make_unique<TSqlTerm>(sel->Owner(), nullptr);
                        t->SetText(moved->second);
                        gb->SetVar(i, std::move(t));
                    } else if (isAggregatedNow(pos)) {
                        // Firebird refuses to group by an aggregate.
                        g->Detach();
                    } else if (Integer now = newPosition(pos); now > 0) {
                        g->Text = std::to_string(now);
                    }
                    continue;
                }
                auto it = req.find(UpperSql(g->GetText()));
                if (it != req.end() && !it->second.Func.empty() && it->second.Found) g->Detach();
            }
        }
        if (!gb && !grouping.empty()) {
            AnsiString text = "GROUP BY ";
            for (size_t i = 0; i < grouping.size(); ++i) text += (i ? "," : "") + grouping[i];
            auto ngb = std::make_unique<TselGroupByClause>(sel->Owner(), nullptr);
            ngb->SetText(text);
            sel->SetClause(TSelectStatement::slGroupBy, std::move(ngb));
        }
    }

    TTableDropper(*sel).Run();
    RemoveOneEqOne(*sel);

    AnsiString missing;
    for (const auto& [k, info] : req)
        if (!info.Found) missing += (missing.empty() ? "" : ", ") + info.Key;
    AnsiString text = Finish(*dml);
    if (!missing.empty()) text = "/* Отсутствующие поля "_a + missing + " */\r\n" + text;
    return text;
}

bool BreakInBlock(TBooleanExpression* expr, Integer blockSize) {
    if (!expr || !expr->Operator() || blockSize < 1) return false;
    AnsiString op = expr->Operator()->Text;
    Integer id;
    try {
        id = BooleanOperatorToID(op);
    } catch (const ESqlError&) {
        return false;
    }
    if (id != boIn && id != boNotIn) return false;
    Integer items = expr->VarCount() - 1;
    if (items <= blockSize) return false;
    if (dynamic_cast<TSelectStatement*>(expr->Var(1))) return false;
    AnsiString joinWord = id == boIn ? "or" : "and";
    AnsiString head = "(" + expr->Var(0)->GetText() + " " + op + " (";
    AnsiString s;
    for (Integer i = 0; i < items; ++i) {
        TSqlObject* v = expr->Var(i + 1);
        AnsiString t = v ? v->GetText() : AnsiString();
        if (i == 0)
            s += head + t;
        else if (i % blockSize == 0)
            s += ")) " + joinWord + " " + head + t;
        else
            s += "," + t;
    }
    expr->SetText("(" + s + ")))");
    return true;
}
