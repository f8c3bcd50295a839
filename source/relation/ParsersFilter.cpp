// Parsers: the filter component and its clauses.
#include "core/zvSysStr.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "relation/Parsers.h"

// ---- TClause ---------------------------------------------------------------------------------

TClause::TClause(TCollection* Collection)
    : TCollectionItem(Collection), expression_(std::make_unique<TStringList>()) {}

TClause::~TClause() = default;

// The table is built on the first call and then shared. It links to the parent class's table.
const TPropTable& TClause::StaticPropTable() {
    static const TPropTable table{
        &TPersistent::StaticPropTable(),
        {
            PublishedProp<&TClause::Name, &TClause::SetName>("Name"),
            PublishedProp<&TClause::Expression, &TClause::SetExpression>("Expression"),
            PublishedProp<&TClause::Tag, &TClause::SetTag>("Tag", 0),
        }};
    return table;
}

// The clause keeps its own list and only reads Value; null empties it. compiled_ is left alone, so
// a new expression takes effect only at the next Prepare().
void TClause::SetExpression(const TStrings* Value) {
    if (Value)
        expression_->Assign(Value);
    else
        expression_->Clear();
}

AnsiString TClause::GetDisplayName() const {
    return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

// Null for a clause that belongs to no collection. The cast relies on clauses living only in a
// TClauses.
TFilter* TClause::Filter() const {
    auto* clauses = static_cast<TClauses*>(Collection());
    return clauses ? clauses->FilterOwner() : nullptr;
}

void TClause::Prepare() {
    TFilter* filter = Filter();
    // Parameters marked with ':' are replaced in the text first, so the compiler sees the
    // substituted expression.
    AnsiString text = LookupSQLText(
        expression_->Text(), ':',
        filter ? TGetSQLValueProc::Of<&TFilter::LookupParams>(filter) : TGetSQLValueProc(),
        {moSkipComment, moSections});
    // The old tree goes before the new one is built: if compiling throws, compiled_ stays null and
    // Valid() answers false instead of using an outdated expression.
    compiled_.reset();
    compiled_.reset(CreateExpressionList(
        text, filter ? TExpBindEvent::Of<&TFilter::ExpBind>(filter) : TExpBindEvent()));
}

bool TClause::Valid() {
    TFilter* filter = Filter();
    // A clause that was never prepared, or has no filter, does not pass.
    if (!compiled_ || !filter) return false;
    // Only a result of exactly 1 passes; any other number counts as false.
    return CalcExpressionList(compiled_.get(), TExpEvent::Of<&TFilter::ExpEval>(filter)).Number ==
           1;
}

// ---- TClauses --------------------------------------------------------------------------------

TClauses::TClauses(TFilter* AOwner)
    : TOwnedCollection(AOwner, TClause::StaticClass()), filter_(AOwner) {}

TClause* TClauses::GetIndexClause(Integer Index) const {
    if (Index < 0 || Index >= Count())
        throw EParsers(Format("Выражение с индексом \"%d\" не найдено"_a, {Index}),
                       "GetIndexClause", this, AnsiString());
    return static_cast<TClause*>(Items(Index));
}

// ---- TFilter
// -------------------------------------------------------------------------------------

TFilter::TFilter(TComponent* AOwner)
    : TComponent(AOwner), clauses_(std::make_unique<TClauses>(this)) {
    clauses_->SetPropName("Clauses");
}

TFilter::~TFilter() {
    clauses_->Clear();
}

const TPropTable& TFilter::StaticPropTable() {
    static const TPropTable table{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&TFilter::Clauses, &TFilter::SetClauses>("Clauses"),
        }};
    return table;
}

void TFilter::SetClauses(TClauses* Value) {
    if (Value)
        clauses_->Assign(Value);
    else
        clauses_->Clear();
}

void TFilter::Prepare() {
    for (Integer i = 0; i < clauses_->Count(); ++i) clauses_->GetIndexClause(i)->Prepare();
}

// All clauses must hold; the first failure ends the loop. A filter without clauses is valid.
bool TFilter::Valid() {
    for (Integer i = 0; i < clauses_->Count(); ++i)
        if (!clauses_->GetIndexClause(i)->Valid()) return false;
    return true;
}

// With duplicate names the first clause wins. A missing name throws, so callers never get null.
TClause* TFilter::ClauseByName(const AnsiString& Name) const {
    for (Integer i = 0; i < clauses_->Count(); ++i) {
        TClause* c = clauses_->GetIndexClause(i);
        if (TextEqual(c->Name(), Name)) return c;
    }
    throw EParsers(Format("Выражение с именем \"%s\" не найдено"_a, {Name}), "ClauseByName", this,
                   AnsiString());
}

// Empty text adds no clause, so a later ClauseByName() for that name can throw. An added clause
// stays invalid until Prepare() compiles it.
void TFilter::AddFilter(const AnsiString& Name, const AnsiString& Text) {
    if (Text.empty()) return;
    auto* c = static_cast<TClause*>(clauses_->Add());
    c->SetName(Name);
    c->Expression()->SetText(Text);
}

void TFilter::Clear() {
    clauses_->Clear();
}

void TFilter::ExpBind(TValRec& Value, const AnsiString& Ident) {
    if (!OnLinkData) return;
    bool isChars = Value.ValType == vtChars;
    // The handler may set isChars itself. That can turn a number into text below, but clearing the
    // flag does not turn text into a number.
    Value.Data = OnLinkData(this, Ident, isChars);
    if (Value.ValType == vtNumber && isChars) Value.ValType = vtChars;
}

// Value.Data is what ExpBind stored when the expression was compiled. Without a handler Value
// keeps its contents.
void TFilter::ExpEval(TValRec& Value) {
    if (!OnGetDataValue) return;
    Variant v = OnGetDataValue(this, Value.Data, Value.ValType == vtChars ? Word(256) : Word(0));
    Var2ValRec(v, Value);
}

// Without a handler the message itself is returned as the parameter's replacement, and nothing is
// thrown here.
AnsiString TFilter::LookupParams(const AnsiString& ParamName, TSQLParamType ParamType) {
    if (OnLinkParam) return OnLinkParam(this, ParamName, ParamType);
    return Format("Ошибка параметра \"%s\""_a, {ParamName});
}
