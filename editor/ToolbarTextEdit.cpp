#include "editor/ToolbarTextEdit.h"

void ToolbarTextEdit::takeFocus()
{
    focused = true;
    CTextEdit::takeFocus();
}

void ToolbarTextEdit::looseFocus()
{
    remember();  // the commit's listener may release this field
    CTextEdit::looseFocus();
    focused = false;
    forget();
}
