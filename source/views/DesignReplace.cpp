// The property grid's row collection and in-place editor replaced by those of a descendant.
#include "views/Design.h"

void TObjectInspector::ReplaceProperties() {
    TProperties* own = CreateProperties();
    delete properties_;
    properties_ = own;
}

void TObjectInspector::ReplaceEditor() {
    TCustomButtonEdit* own = CreateEditor();
    delete editor_;
    editor_ = own;
    editor_->SetColor(editorColor_);
    BindEditor();
}
