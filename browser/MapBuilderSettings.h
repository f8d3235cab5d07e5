#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class BrowserModals;

// "Generation settings": the four weights of the feature vector, each on a
// slider 0..10. OK ends the enclosing dialog window with kAccepted; the values
// are read when the dialog has ended.
class MapBuilderSettings : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener {
public:
    static const juce::String kWeightInst;     // "Inst"
    static const juce::String kWeightAttribs;  // "Att"
    static const juce::String kWeightParams;   // "Par"
    static const juce::String kWeightMatrix;   // "Matx"
    static constexpr int kAccepted = 1234;

    MapBuilderSettings();
    ~MapBuilderSettings() override;

    // A key that is none of the four sets nothing and reads 0.
    void setWeight(const juce::String& key, float value);
    float getWeight(const juce::String& key) const;

    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Shows the dialog over CPresetCache::sWeights, through the browser's
    // modal seam; the weights change only when it is accepted: whether it was.
    static bool editWeights(BrowserModals& modals, juce::Component* centreAround);

private:
    struct Row {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::Slider> slider;
    };
    juce::Slider* sliderFor(const juce::String& key) const;

    std::array<Row, 4> mRows;
    std::unique_ptr<juce::TextButton> mOkButton;
};
