/*
 * Draws a line of text and lets the user change it through a JUCE editor laid over the view.
 * takeFocus opens the edit, and commit or revert ends it, both by way of closeField. The editing
 * flag ties these together: hiding the editor or changing the frame's focus view can call back
 * into this class, and a cleared flag makes such calls do nothing.
 */
#include "platform/CTextEdit.h"

#include "platform/CBitmap.h"
#include "platform/CDrawContext.h"
#include "platform/CFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text, CBitmap* background,
                     long style)
    : CControl(size, listener, tag, background), style(style)
{
    setText(text);
}

CTextEdit::~CTextEdit()
{
    if (field != nullptr && field->getParentComponent() != nullptr)
        field->getParentComponent()->removeChildComponent(field.get());
}

void CTextEdit::setText(const char* newText)
{
    const std::string previous = text;
    text.assign(newText != nullptr ? newText : "");
    // The limit counts bytes: 300 are cut to 255, which with the terminator just fill the 256-byte
    // buffer that getText expects.
    if (text.size() > kMaxTextLength)
        text.resize(kMaxTextLength);
    if (text != previous)
        invalid();
}

void CTextEdit::getText(char* buffer) const
{
    if (buffer != nullptr)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void CTextEdit::setFont(const CFontDesc* newFont)
{
    if (newFont != nullptr)
        font = *newFont;
}

void CTextEdit::draw(CDrawContext* context)
{
    if (background != nullptr) {
        background->draw(context, size);
    } else if (backColor.alpha != 0) {
        context->setFillColor(backColor);
        context->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1), kDrawFilled);
    }
    context->setFont(&font);
    context->setFontColor(fontColor);
    context->drawString(text.c_str(), size, false, horiAlign);
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const long& buttons)
{
    if ((buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    if (frame != nullptr)
        frame->setFocusView(this);
    else
        takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus()
{
    if (editing)
        return;
    // Set before the window is looked for, so a headless edit also counts as open and waits for
    // commit or revert.
    editing = true;
    juce::Component* window = frame != nullptr ? frame->getWindowComponent() : nullptr;
    if (window == nullptr)
        return;
    // The field is created on the first edit and reused later; position, font and text are set
    // afresh each time.
    if (field == nullptr) {
        field = std::make_unique<juce::TextEditor>();
        // The field is only hidden in its own callbacks; it goes with the view.
        field->onReturnKey = [this] { commit(field->getText().toRawUTF8()); };
        field->onFocusLost = [this] {
            if (editing)
                commit(field->getText().toRawUTF8());
        };
        field->onEscapeKey = [this] { revert(); };
        window->addChildComponent(*field);
    }
    CRect area = size;
    localToFrame(area);
    field->setBounds(static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.width()),
                     static_cast<int>(area.height()));
    CFontDesc face = font;
    face.setStyle(font.getStyle() & kBoldFace);
    field->setFont(toJuceFont(face));
    field->setText(juce::String::fromUTF8(text.c_str()), false);
    // JUCE gives the keyboard focus only to a component that is showing, so this comes before the
    // grab.
    field->setVisible(true);
    field->grabKeyboardFocus();
    field->selectAll();
}

void CTextEdit::looseFocus()
{
    if (editing)
        commit(field != nullptr ? field->getText().toRawUTF8() : text.c_str());
}

void CTextEdit::closeField()
{
    // Cleared first, because hiding the field can fire onFocusLost, which would otherwise commit a
    // second time.
    editing = false;
    if (field != nullptr)
        field->setVisible(false);
    // Another view may have the focus by now, and it must keep it.
    if (frame != nullptr && frame->getFocusView() == this)
        frame->setFocusView(nullptr);
}

void CTextEdit::commit(const char* newText)
{
    // Copied first, as newText may point into this view's own text, which setText overwrites.
    const std::string committed = newText != nullptr ? newText : "";
    closeField();
    setText(committed.c_str());
    valueChanged();  // last: the listener may remove this view
}

void CTextEdit::revert()
{
    closeField();
    invalid();
}
