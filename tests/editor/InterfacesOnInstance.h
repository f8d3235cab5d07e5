#pragma once
// The editor's two interfaces over a real instance: the instrument adapter and
// the GUI interface, linked both ways as the editor links them, on any of the
// instance fixtures (the plain one, or one with a preset library of its own).

#include <memory>

#include "core/OrvanaTestRig.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"

namespace panel_test {

// The GUI interface with its registrations counted.
class CountingGui : public OrvanGuiInterface {
public:
    std::size_t registrations() const { return receptors.size(); }
    std::size_t registrationsOf(int id) const { return receptors.count(id); }
};

template <typename InstanceFixture = orvana::test::OrvanaFixture>
class InterfacesOnInstance : public InstanceFixture {
protected:
    void TearDown() override
    {
        releaseInterfaces();
        InstanceFixture::TearDown();
    }

    // An instance under host, with its interfaces.
    Orvana* startUnder(audioMasterCallback host, OrvanaOutputs outputs = OrvanaOutputs::stereo)
    {
        return attach(this->createUnder(host, outputs));
    }

    // Interfaces over o, in place of those of an instance before.
    Orvana* attach(Orvana* o)
    {
        releaseInterfaces();
        plugin = o;
        adapter = std::make_unique<OrvanInterface>(o);
        gui = std::make_unique<CountingGui>();
        adapter->setGuiInterface(gui.get());
        gui->setInstrumentInterface(adapter.get());
        return o;
    }

    // The adapter goes first: the learn window it owns leaves the GUI interface as it goes.
    void releaseInterfaces()
    {
        adapter.reset();
        gui.reset();
    }

    Orvana* plugin = nullptr;
    std::unique_ptr<OrvanInterface> adapter;
    std::unique_ptr<CountingGui> gui;
};

}  // namespace panel_test
