#pragma once
// The toolbar's name fields: a text field that knows whether it is being edited.

#include "platform/CTextEdit.h"

class ToolbarTextEdit : public CTextEdit {
public:
    using CTextEdit::CTextEdit;

    void takeFocus() override;
    void looseFocus() override;
    // From the start of an edit until it is committed or dropped.
    bool hasFocus() const { return focused && isEditing(); }

private:
    bool focused = false;
};
