#pragma once
// Plug-in -> widgets: every widget that shows a parameter registers here, and
// a value notice reaches exactly the widgets registered for its id.
//
// Registrations and fan-outs happen on the user-interface thread only: the
// editor object keeps notices that arrive on other threads and applies them
// at its idle. So this class takes no lock.

#include "widgets/AParameterReceptor.h"
#include "widgets/WidgetStyles.h"

#include <map>
#include <vector>

class InstrumentInterface;

class GuiInterface {
public:
    GuiInterface() = default;
    GuiInterface(const GuiInterface&) = delete;
    GuiInterface& operator=(const GuiInterface&) = delete;

    // Creation hooks of the style tables, run by the getters on an empty table.
    virtual void loadSliderStyles() {}
    virtual void loadKnobStyles() {}
    virtual void loadSwitchStyles() {}
    virtual void loadConnectorStyles() {}
    virtual void loadButtonStyles() {}
    virtual void loadDisplayStyles() {}
    virtual void loadChoiceStyles() {}

    // The receptors are not told.
    virtual ~GuiInterface() = default;

    virtual void setInstrumentInterface(InstrumentInterface* instrument) { instrumentInterface = instrument; }
    virtual InstrumentInterface* getInstrumentInterface() { return instrumentInterface; }

    // Fan-outs to the receptors of id, in registration order.
    virtual void setParameter(int id, float value);
    virtual void setIntParameter(int id, int value);
    virtual void setHighlight(int id, float value);

    // The record at index of each table; null outside it.
    virtual ASliderStyle* GetSliderStyle(int index);
    virtual AKnobStyle* GetKnobStyle(int index);
    virtual ASwitchStyle* GetSwitchStyle(int index);
    virtual ACableConnectorStyle* GetConnectorStyle(int index);
    virtual AButtonStyle* GetButtonStyle(int index);
    virtual ADisplayStyle* GetDisplayStyle(int index);
    virtual AChoiceStyle* GetChoiceStyle(int index);

    // A receptor may be registered several times and under several ids.
    void addParameterListener(int id, AParameterReceptor* receptor);
    // Removes the first registration of exactly (id, receptor), if any.
    void removeParameterListener(int id, AParameterReceptor* receptor);

protected:
    template <typename Style>
    Style* styleAt(std::vector<Style>& table, void (GuiInterface::*load)(), int index);

    std::multimap<int, AParameterReceptor*> receptors;
    InstrumentInterface* instrumentInterface = nullptr;
    // Destroyed in reverse: choices first, sliders last.
    std::vector<ASliderStyle> sliderStyles;
    std::vector<AKnobStyle> knobStyles;
    std::vector<ASwitchStyle> switchStyles;
    std::vector<ACableConnectorStyle> connectorStyles;
    std::vector<AButtonStyle> buttonStyles;
    std::vector<ADisplayStyle> displayStyles;
    std::vector<AChoiceStyle> choiceStyles;
};
