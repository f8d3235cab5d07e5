/*
 * Builds control managers through a replaceable factory pointer, falling back to one whose client
 * has no map.
 */
#include "core/ControlMapInterfaces.h"

namespace {

class NoMapControlManager : public ControlManager {
public:
    explicit NoMapControlManager(MidiNRPNListener* listener) : ControlManager(listener) {}
    ControlMapClient& getClient() override { return client_; }

private:
    // Held by value, so the reference from getClient lasts as long as the manager.
    NoMapControlClient client_;
};

ControlManagerFactory gFactory = nullptr;

}  // namespace

void setControlManagerFactory(ControlManagerFactory factory)
{
    gFactory = factory;
}

std::unique_ptr<ControlManager> createControlManager(MidiNRPNListener* listener)
{
    if (gFactory != nullptr)
        return gFactory(listener);
    return std::make_unique<NoMapControlManager>(listener);
}
