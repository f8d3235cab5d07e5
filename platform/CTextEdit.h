#pragma once
// The text field of the VSTGUI stand-in.
//
// A press (or takeFocus) starts an edit: in a frame shown in a window, an
// editing field over the view; Return or the loss of focus commits the text
// (valueChanged, once), Escape reverts it. A headless frame has no field: a
// test ends the edit with commit().

#include "platform/CView.h"

#include <memory>
#include <string>

namespace juce {
class TextEditor;
}

class CTextEdit : public CControl {
public:
    static constexpr size_t kMaxTextLength = 255;

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    ~CTextEdit() override;

    // Keeps the first 255 bytes.
    void setText(const char* newText);
    const std::string& getText() const { return text; }
    // Copies the text and its terminator into buffer (256 bytes).
    void getText(char* buffer) const;

    void setFont(const CFontDesc* newFont);
    const CFontDesc& getFont() const { return font; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color) { backColor = color; }
    void setHoriAlign(CHoriTxtAlign align) { horiAlign = align; }
    long getStyle() const { return style; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool wantsFocus() const override { return true; }
    void takeFocus() override;
    void looseFocus() override;
    CView* newCopy() const override { return nullptr; }

    bool isEditing() const { return editing; }
    // Ends the edit with newText: kept (cut to 255) and reported once. The
    // listener may take the field off its frame meanwhile.
    void commit(const char* newText);
    // Ends the edit and keeps the old text; nothing is reported.
    void revert();

private:
    void closeField();

    std::string text;
    long style;
    CFontDesc font{"DejaVu Sans", 12};
    CColor fontColor = kWhiteCColor;
    CColor backColor = kTransparentCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    bool editing = false;
    std::unique_ptr<juce::TextEditor> field;
};
