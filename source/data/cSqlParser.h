// cSqlParser: the SQL parse tree.
//
// SQL text (the host server's dialect) is read into a tree of nodes that parse themselves
// from a TParserEx, give their text back in a normalised form (keywords in upper case;
// names, literals, function names and operator words as written; single blanks between
// clause parts, ", " between list items, no blanks around arithmetic operators) and can be
// edited through typed accessors before the text is regenerated. TDML dispatches to the
// four statements; TSelectStatement holds the clauses of SELECT; TSqlVal, TMathExpression,
// TOperator, TSqlTerm and TTableRef hold operands; TBooleanExpression holds search
// conditions; TCaseExpression, TWhenExpression and TElseExpression hold CASE.
//
// Ownership: a root node (no parent) belongs to its creator and owns every node below it.
// Setters that take a std::unique_ptr take the node; setters and SetChild given a raw node
// of another tree move it here. Parse routines named ...OM return a new node the caller
// owns. ParamChar is process-wide (see below).
//
// Where the text and the rewrites go beyond the plain rules, on purpose:
// - an operand that binds more loosely than its node is bracketed (OR under AND or NOT,
//   AND or NOT under NOT; "+" and "-" under "*", "/" and "||"; a right operand of "-"
//   that is "+" or "-", of "*", "/" or "||" that is another of these or signed), so a
//   built tree reads back as itself; parsed text has such operands bracketed already;
// - a bracketed table or procedure in a join writes its alias inside the brackets;
// - chains of conditions, values and joins are written, walked and freed without
//   recursion and do not count as nesting; brackets, sub-selects, calls and joins
//   written inside joins do (TParserEx);
// - SqlOptimTables keeps a table a column without qualifier may belong to, and a table
//   used in ORDER BY;
// - SqlOptim keeps one aggregate item of an ungrouped aggregate query when the request
//   would remove them all, keeps a grouped item that is not a column (a grouped column
//   moves into GROUP BY by name), renumbers GROUP BY positions, leaves out ORDER BY and
//   GROUP BY items that are aggregated now, groups by the columns of plain items outside
//   aggregate calls and sub-selects, and raises ESQLObject for an aggregate over an
//   aggregate item and for an alias that is a reserved word.
//
// Unit state at load: ParamChar is set to ":".
#pragma once

#include <memory>
#include <vector>

#include "data/cParserEx.h"
#include "data/cSqlParserAbstract.h"
#include "data/uSqlParserConsts.h"

// The character that introduces a named parameter in SQL text; ":" at load.
extern AnsiString ParamChar;

// An error raised by the SQL tree.
class ESQLObject : public EParserExError {
public:
    using EParserExError::EParserExError;
    ZV_EXCEPTION_BODY(ESQLObject, EParserExError)
};

class TSqlObject : public TNode {
public:
    ZV_CLASS(TSqlObject, TNode)
    TSqlObject(TNode* owner, TNode* parent) : TNode(owner, parent) {}
    TSqlObject* AsSqlObject() override { return this; }

    // Parses the node from the lexer's current token; returns the start of the token at
    // which it stopped.
    virtual Integer ParseStream(TParserEx& parser);
    virtual AnsiString GetText() const;
    // Parses s as this node (comments skipped); text left over is an error.
    virtual void SetText(const AnsiString& s);
    virtual Integer GetFixed() const { return 0; }

    AnsiString Text;       // the node's own text, for nodes that keep source text
    AnsiString LeadText;   // blanks and comments skipped before the node's tokens
    AnsiString TrailText;  // text after the last token (SetText)
    AnsiString Role;       // the operand's place in a condition
    bool SkipComment = true;

    TSqlObject* SqlChild(Integer i) const {
        TNode* c = Child(i);
        return c ? c->AsSqlObject() : nullptr;
    }
    TSqlObject* Var(Integer i) const { return i < 0 ? nullptr : SqlChild(i + GetFixed()); }
    void SetVar(Integer i, TNode* n) { SetChild(i + GetFixed(), n); }
    void SetVar(Integer i, std::unique_ptr<TNode> n) { SetChild(i + GetFixed(), std::move(n)); }
    Integer VarCount() const { return ChildCount() > GetFixed() ? ChildCount() - GetFixed() : 0; }
    void SetVarCount(Integer n) { SetChildCount(n + GetFixed()); }
    void AppendVar(std::unique_ptr<TNode> n) {
        SetChild(std::max(ChildCount(), GetFixed()), std::move(n));
    }

    void KillVars();
    void UpdateSkipComment(bool value);
    void CheckAndNext(char t, TParserEx& parser);
    void CheckEof(TParserEx& parser);

    // A new node of class T with this node's owner and no parent, parsed from the lexer;
    // the caller owns it.
    template <class T>
    std::unique_ptr<T> ParseCls(TParserEx& parser) {
        auto n = std::make_unique<T>(Owner(), nullptr);
        n->ParseStream(parser);
        return n;
    }
    template <class T>
    T* ParseAppendCls(TParserEx& parser) {
        auto n = ParseCls<T>(parser);
        T* r = n.get();
        AppendVar(std::move(n));
        return r;
    }
    template <class T>
    Integer ParseAppendList(TParserEx& parser, char delim) {
        Integer n = 1;
        ParseAppendCls<T>(parser);
        while (parser.Token() == delim) {
            Next(parser);
            ParseAppendCls<T>(parser);
            ++n;
        }
        return n;
    }

    [[noreturn]] static void Error(const AnsiString& msg, Integer startPos = -1,
                                   Integer endPos = -1);

protected:
    // The final step of every GetText: LeadText and TrailText around s unless skipped.
    AnsiString AddComments(const AnsiString& s) const;
    AnsiString AddComments(AnsiString&& s) const;
    // Takes the skipped text before the current token as the start of LeadText.
    void BeginParse(TParserEx& parser) { LeadText = parser.TakeSkip(); }
    // Adds the skipped text before the current token to LeadText and reads on.
    void Next(TParserEx& parser);
    void AddLead(const AnsiString& s);
    // Takes over the fields and children of a node of the same class parsed apart.
    void TakeParts(TSqlObject& from);
};

// Joins two fragments of SQL with a blank, or with a line break after a line comment.
AnsiString JoinSql(const AnsiString& a, const AnsiString& b);
// True when s ends inside a "--" comment, so that text written after it needs a line break.
bool EndsInLineComment(const AnsiString& s);

class TSelectStatement;
class TselWhereClause;
class TBooleanExpression;
class TMathExpression;
class TOperator;
class TSqlTerm;
class TSqlVal;
class TTableRef;

// A statement that checks the end of the text when it is the root.
class TSqlStatement : public TSqlObject {
public:
    ZV_CLASS(TSqlStatement, TSqlObject)
    using TSqlObject::TSqlObject;
    // Embedded statements (inside another) do not check the end of the text.
    bool Embedded() const { return embedded_; }
    void SetEmbedded(bool v) { embedded_ = v; }

protected:
    void EndParse(TParserEx& parser) {
        if (!Parent() && !embedded_) CheckEof(parser);
    }
    bool embedded_ = false;
};

class TDML : public TSqlObject {
public:
    ZV_CLASS(TDML, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    // 0 other, 1 SELECT, 2 INSERT, 3 UPDATE, 4 DELETE.
    Integer Kind() const { return kind_; }
    TSqlObject* GetObj() const { return Var(0); }

private:
    Integer kind_ = 0;
};

class TDeleteStatement : public TSqlStatement {
public:
    ZV_CLASS(TDeleteStatement, TSqlStatement)
    using TSqlStatement::TSqlStatement;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    AnsiString TableName, Alias;
    TselWhereClause* WhereClause() const;
    void SetWhereClause(std::unique_ptr<TselWhereClause> w);
};

class TSimpleSet : public TSqlObject {
public:
    ZV_CLASS(TSimpleSet, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    AnsiString ColumnName, Qualifier;
    TSqlVal* Val() const;
    void SetVal(std::unique_ptr<TSqlVal> v);
};

class TUpdateStatement : public TSqlStatement {
public:
    ZV_CLASS(TUpdateStatement, TSqlStatement)
    using TSqlStatement::TSqlStatement;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    AnsiString TableName, Alias;
    // A plain node whose children are the TSimpleSet items.
    TSqlObject* List() const { return Var(0); }
    TselWhereClause* WhereClause() const;
    void SetWhereClause(std::unique_ptr<TselWhereClause> w);
};

class TInsertStatement : public TSqlStatement {
public:
    ZV_CLASS(TInsertStatement, TSqlStatement)
    using TSqlStatement::TSqlStatement;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    AnsiString TableName;
    std::vector<AnsiString> Columns;
    // 1 VALUES, 2 SELECT, 0 unset.
    Integer Mode() const { return mode_; }
    void SetMode(Integer m);
    TSqlVal* SqlVals(Integer i) const;
    Integer SqlValCount() const;
    TSelectStatement* Select() const;

private:
    void CheckMode(Integer m) const;
    Integer mode_ = 0;
};

class TselSelectClause;
class TselFromClause;
class TselGroupByClause;
class TselHavingClause;
class TselUnionClause;
class TselPlanClause;
class TselOrderByClause;
class TselRowsClause;

class TSelectStatement : public TSqlStatement {
public:
    ZV_CLASS(TSelectStatement, TSqlStatement)
    TSelectStatement(TNode* owner, TNode* parent);
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    Integer GetFixed() const override { return 8; }

    // False for the SELECT after UNION: PLAN, ORDER BY and ROWS belong to the outer one.
    bool TopLevel() const { return topLevel_; }
    void SetTopLevel(bool v) { topLevel_ = v; }

    enum : Integer {
        slSelect,
        slFrom,
        slWhere,
        slGroupBy,
        slHaving,
        slUnion,
        slPlan,
        slOrderBy,
        slRows
    };
    TselSelectClause* SelectClause() const;
    TselFromClause* FromClause() const;
    TselWhereClause* WhereClause() const;
    TselGroupByClause* GroupByClause() const;
    TselHavingClause* HavingClause() const;
    TselUnionClause* UnionClause() const;
    TselPlanClause* PlanClause() const;
    TselOrderByClause* OrderByClause() const;
    TselRowsClause* RowsClause() const;
    // Puts a clause into its slot (nil removes it), freeing the one that was there.
    void SetClause(Integer slot, std::unique_ptr<TSqlObject> clause);

private:
    bool topLevel_ = true;
};

class TselSelectClause : public TSqlObject {
public:
    ZV_CLASS(TselSelectClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    // 0, 1 DISTINCT, 2 ALL, plus 4 for "*".
    Integer SelectMode() const { return mode_; }
    void SetSelectMode(Integer m);
    Integer First = 0, Skip = 0;  // 0: absent
    TSqlVal* SqlVals(Integer i) const;
    Integer SqlValCount() const { return VarCount(); }

private:
    Integer mode_ = 0;
};

class TselFromClause : public TSqlObject {
public:
    ZV_CLASS(TselFromClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    TTableRef* TableRefs(Integer i) const;
    Integer TableRefCount() const { return VarCount(); }
};

class TselConditionClause : public TSqlObject {
public:
    ZV_CLASS(TselConditionClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    TBooleanExpression* Condition() const;
    void SetCondition(std::unique_ptr<TBooleanExpression> c);

protected:
    virtual const char* Word() const = 0;
};

class TselWhereClause : public TselConditionClause {
public:
    ZV_CLASS(TselWhereClause, TselConditionClause)
    using TselConditionClause::TselConditionClause;

protected:
    const char* Word() const override { return "WHERE"; }
};

class TselHavingClause : public TselConditionClause {
public:
    ZV_CLASS(TselHavingClause, TselConditionClause)
    using TselConditionClause::TselConditionClause;

protected:
    const char* Word() const override { return "HAVING"; }
};

class TselGroupByClause : public TSqlObject {
public:
    ZV_CLASS(TselGroupByClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
};

class TselUnionClause : public TSqlObject {
public:
    ZV_CLASS(TselUnionClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    bool All = false;
    TSelectStatement* Select() const;
};

class TselPlanClause : public TSqlObject {
public:
    ZV_CLASS(TselPlanClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
};

class TselOrderByClause : public TSqlObject {
public:
    ZV_CLASS(TselOrderByClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
};

class TselRowsClause : public TSqlObject {
public:
    ZV_CLASS(TselRowsClause, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    Integer FirstRow = 0, LastRow = 0;
    AnsiString FormatText = "ROWS %1d";
};

// ---- Operands -------------------------------------------------------------------------

class TSqlVal : public TSqlObject {
public:
    ZV_CLASS(TSqlVal, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    AnsiString AsWord, Alias;
    TMathExpression* Expression() const;
    void SetExpression(std::unique_ptr<TMathExpression> e);
};

class TOperator : public TSqlObject {
public:
    ZV_CLASS(TOperator, TSqlObject)
    using TSqlObject::TSqlObject;
    static constexpr TNodeKind Kind = TNodeKind::Operator;
    TNodeKind NodeKind() const override { return Kind; }
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override { return AddComments(Text); }
};

class TMathExpression : public TSqlObject {
public:
    ZV_CLASS(TMathExpression, TSqlObject)
    using TSqlObject::TSqlObject;
    static constexpr TNodeKind Kind = TNodeKind::Value;
    TNodeKind NodeKind() const override { return Kind; }
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    Integer GetFixed() const override { return 1; }

    // -1 unknown, 0 operation, 1 nested sub-select or CASE, 2 term.
    Integer ExprType() const { return type_; }
    void Set_Type(Integer t);
    bool Bracketed = false;
    bool Negated = false;
    // Set by the parser on an operation that continues a chain of "+" and "-" as read
    // ("a - b - c" is held as a minus (b minus c)): the sign or operator before it applies
    // to its first operand only, so it is written without brackets. An operation built
    // through the accessors leaves it false and is bracketed where its place needs it.
    bool Chained = false;

    bool IsSimple() const { return LeftExpr() && !RightExpr() && !Operator(); }
    TSqlObject* LeftExpr() const { return Var(0); }
    TSqlObject* RightExpr() const { return Var(1); }
    TOperator* Operator() const;
    void SetLeftExpr(std::unique_ptr<TSqlObject> e) { SetVar(0, std::move(e)); }
    void SetRightExpr(std::unique_ptr<TSqlObject> e) { SetVar(1, std::move(e)); }
    void SetOperator(std::unique_ptr<TOperator> op);

    static std::unique_ptr<TMathExpression> ParseMathExpressionOM(TParserEx& parser, TNode* owner);

private:
    friend struct TMathParse;
    Integer type_ = -1;
};

class TSqlTerm : public TSqlObject {
public:
    ZV_CLASS(TSqlTerm, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;

    enum : Integer {
        ttUser = 2,
        ttNull = 3,
        ttDbKey = 4,
        ttFunction = 5,
        ttCast = 6,
        ttPositional = 7,
        ttColumn = 11,
        ttParam = 12,
        ttInteger = 13,
        ttReal = 14,
        ttString = 15
    };
    Integer TermType() const { return type_; }
    void Set_Type(Integer t);
    AnsiString Qualifier, Name, Suffix;
    char QuoteChar = '\'';
    Integer FnMode() const { return fnMode_; }
    void SetFnMode(Integer m);
    AnsiString FnName() const;
    void SetFnName(const AnsiString& name);
    Integer FnParamCount() const;
    TMathExpression* FnParams(Integer i) const;
    void SetFnParams(Integer i, std::unique_ptr<TMathExpression> e);

private:
    void CheckFunction() const;
    Integer type_ = 0;
    Integer fnMode_ = 0;
};

class TTableRef : public TSqlObject {
public:
    ZV_CLASS(TTableRef, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;

    // -1 unknown, 0 table or view, 1 procedure, 2 join, 3 derived table.
    Integer RefType() const { return refType_; }
    void SetRefType(Integer t);
    bool Bracketed = false;
    AnsiString _GetName() const { return name_; }
    void _SetName(const AnsiString& s);
    void SetInternalName(const AnsiString& s) { name_ = s; }
    AnsiString Alias() const { return alias_; }
    void SetAlias(const AnsiString& s);
    // The alias, else the name.
    AnsiString GetIdent() const { return alias_.empty() ? name_ : alias_; }
    TSqlObject* Params(Integer i) const { return refType_ == 1 ? Var(i) : nullptr; }
    Integer ParamCount() const { return refType_ == 1 ? VarCount() : 0; }

    Integer join_Get_Type() const { return refType_ == 2 ? joinType_ : -1; }
    void join_Set_Type(Integer t);
    TTableRef* TableRef1() const;
    TTableRef* TableRef2() const;
    TBooleanExpression* Condition() const;
    void SetTableRef1(std::unique_ptr<TTableRef> r);
    void SetTableRef2(std::unique_ptr<TTableRef> r);
    void SetCondition(std::unique_ptr<TBooleanExpression> c);
    // The sub-select of a derived table.
    TSelectStatement* DerivedSelect() const;

    static std::unique_ptr<TTableRef> ParseTableRefOM(TParserEx& parser, TNode* owner);

private:
    friend struct TRefParse;
    void CheckJoin() const;
    // The alias, brackets and comments around the reference's own text.
    AnsiString Finish(AnsiString s) const;
    Integer refType_ = -1;
    Integer joinType_ = -1;
    AnsiString name_, alias_;
};

// ---- Conditions and CASE --------------------------------------------------------------

class TBooleanExpression : public TSqlObject {
public:
    ZV_CLASS(TBooleanExpression, TSqlObject)
    using TSqlObject::TSqlObject;
    static constexpr TNodeKind Kind = TNodeKind::Condition;
    TNodeKind NodeKind() const override { return Kind; }
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    Integer GetFixed() const override { return 1; }

    bool Bracketed = false;
    Integer ExpressionCount() const { return VarCount(); }
    TSqlObject* Expressions(Integer i) const { return Var(i); }
    void SetExpressions(Integer i, std::unique_ptr<TMathExpression> e) { SetVar(i, std::move(e)); }
    TSqlObject* LeftExpr() const { return Var(0); }
    TSqlObject* RightExpr() const { return Var(1); }
    void SetLeftExpr(std::unique_ptr<TSqlObject> e) { SetVar(0, std::move(e)); }
    void SetRightExpr(std::unique_ptr<TSqlObject> e) { SetVar(1, std::move(e)); }
    TOperator* Operator() const;
    void SetOperator(std::unique_ptr<TOperator> op);
    bool IsSimple() const { return LeftExpr() && !RightExpr() && !Operator(); }

    static std::unique_ptr<TBooleanExpression> ParseBooleanExpressionOM(TParserEx& parser,
                                                                        TNode* owner);

private:
    friend struct TCondParse;
};

class TCaseExpression : public TSqlObject {
public:
    ZV_CLASS(TCaseExpression, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    // True when CASE is followed by a selector value.
    bool Simple = false;
};

class TWhenExpression : public TSqlObject {
public:
    ZV_CLASS(TWhenExpression, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
    bool Simple = false;
};

class TElseExpression : public TSqlObject {
public:
    ZV_CLASS(TElseExpression, TSqlObject)
    using TSqlObject::TSqlObject;
    Integer ParseStream(TParserEx& parser) override;
    AnsiString GetText() const override;
};

// ---- Rewriting ------------------------------------------------------------------------

// The SELECT reduced to Fields (a select list), preceded by a comment line naming the
// requested fields that the select list lacks.
AnsiString SqlOptim(const AnsiString& sql, const AnsiString& fields, const AnsiString& paramChar);
// The SELECT without joined tables that nothing uses.
AnsiString SqlOptimTables(const AnsiString& sql, const AnsiString& paramChar);
// Splits an IN or NOT IN condition with more than blockSize items into blocks; true when
// it did.
bool BreakInBlock(TBooleanExpression* expr, Integer blockSize);

// The unit's load.
void SqlParserInit();
