/*
 * Turns controller bytes into listener calls: the number bytes only update the selection, and
 * controller 6 delivers its value under the number selected last.
 */
#include "controlmap/MidiNRPNHandler.h"

#include <algorithm>

bool MidiNRPNHandler::handleNRPNCtrlMessage(int controller, int value)
{
    switch (controller) {
    case 99:
        nrpnMsb_ = value;
        // Choosing an NRPN number deselects the RPN one, and the reverse below, so both are never
        // selected together.
        rpnMsb_ = rpnLsb_ = 127;
        return true;
    case 98:
        nrpnLsb_ = value;
        rpnMsb_ = rpnLsb_ = 127;
        return true;
    case 101:
        rpnMsb_ = value;
        nrpnMsb_ = nrpnLsb_ = 127;
        return true;
    case 100:
        rpnLsb_ = value;
        nrpnMsb_ = nrpnLsb_ = 127;
        return true;
    case 6: {
        if (listener_ == nullptr)
            return true;
        const bool rpnSelected = rpnMsb_ != 127 || rpnLsb_ != 127;
        const bool nrpnSelected = nrpnMsb_ != 127 || nrpnLsb_ != 127;
        // NRPN bytes 1 and 5 give parameter 1 * 128 + 5 = 133.
        if (!rpnSelected && nrpnSelected)
            listener_->receivedNRPN(nrpnMsb_ * 128 + nrpnLsb_, value);
        else if (rpnMsb_ == 0 && rpnLsb_ == 0)
            listener_->receivedPitchBendRange(std::clamp(value, 0, 96));
        return true;
    }
    default:
        return false;
    }
}
