// The calculator component (TCalculator) and its variable manager.
#include "controls/BrxCtrls.h"
#include "controls/fCalc.h"

// A name the calculator finds with an empty value reads as "0", so an expression using it still
// gets a number. The manager's own lines are consulted only when the calculator does not know the
// name.
AnsiString TCalcVarManager::GetVariable(const AnsiString& Name) {
    AnsiString v;
    if (calculator_ && calculator_->FindVariable(Name, v)) return v.empty() ? AnsiString("0") : v;
    return TVarManager::GetVariable(Name);
}

const TPropTable& TCalculator::StaticPropTable() {
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {PublishedProp<&TCalculator::Expression, &TCalculator::SetExpression>("Expression"),
         PublishedEvent<&TCalculator::OnHelp>("OnHelp"),
         PublishedEvent<&TCalculator::OnGetVariable>("OnGetVariable")}};
    return t;
}

TCalculator::TCalculator(TComponent* AOwner)
    : TComponent(AOwner), vars_(std::make_unique<TCalcVarManager>(this)) {}

TCalculator::~TCalculator() {
    TfmCalculator* w = window_;
    // Cleared before the delete, so that a FindVariable, Refresh or Notification arriving while
    // the window is being destroyed sees no window instead of a half-destroyed one.
    window_ = nullptr;
    delete w;
}

void TCalculator::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The window can be freed by someone else; forgetting it here lets CalcDialog make a new one
    // and keeps the destructor from deleting it twice.
    if (Operation == opRemove && AComponent == window_) window_ = nullptr;
}

// Evaluates without vars_, so neither VarList nor OnGetVariable has a say here; Calculate is the
// route that uses them.
AnsiString TCalculator::Conclusion() const {
    try {
        return ExpressionToStr(expression_);
    } catch (const Exception&) {
        return "";
    }
}

Extended TCalculator::Calculate(const AnsiString& Text, bool& Error) {
    return ExpressionToFloatEx(Text, Error, vars_.get());
}

bool TCalculator::FindVariable(const AnsiString& Name, AnsiString& Value) {
    bool found = false;
    if (OnGetVariable) OnGetVariable(this, Name, Value, found);
    // The window's list is a fallback: it is asked only when the event left found false, and only
    // once CalcDialog has made a window.
    if (!found && window_) found = window_->FindVariable(Name, Value);
    return found;
}

TfmCalculator* TCalculator::CalcDialog() {
    if (!window_) {
        window_ = new TfmCalculator(this);
        window_->Calculator = this;
        // The lambda reads OnHelp at the moment of the call, so a handler assigned or replaced
        // after the window was made still takes effect.
        window_->OnHelp = [this](TObject* s) {
            if (OnHelp) OnHelp(s);
        };
    }
    return window_;
}

void TCalculator::Execute() {
    TfmCalculator* w = CalcDialog();
    // With an empty Expression the window keeps whatever its input line held before.
    if (!expression_.empty()) {
        try {
            w->InputEdit->SetText(expression_);
        } catch (const Exception&) {
            w->InputEdit->SetText("");
        }
    }
    w->Show();
}

void TCalculator::Refresh() {
    if (window_) window_->RefreshObject(this);
}
