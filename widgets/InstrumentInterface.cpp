#include "widgets/InstrumentInterface.h"

#include <cstring>

namespace {

// Vendor texts as hosts report them, compared by prefix; the first match wins.
struct HostPrefix {
    int code;
    const char* prefix;
};
constexpr HostPrefix kHostPrefixes[] = {
    {1, "MorvaneAudioUnit"}, {2, "ProTools"},         {3, "Image-Line"},
    {4, "FXpansion Audio"},  {5, "DigitalPerformer"}, {6, "Logic"},
};

}  // namespace

int InstrumentInterface::getHost()
{
    char vendor[128] = {};
    instrument->getHostVendorString(vendor);
    vendor[sizeof(vendor) - 1] = 0;
    for (const HostPrefix& host : kHostPrefixes)
        if (std::strncmp(vendor, host.prefix, std::strlen(host.prefix)) == 0)
            return host.code;
    return 0;
}
