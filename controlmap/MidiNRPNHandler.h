#pragma once

// Receives what the NRPN decoder makes of controllers 6, 98..101.
class MidiNRPNListener {
public:
    virtual ~MidiNRPNListener() = default;
    virtual void receivedNRPN(int parameter, int value) = 0;
    virtual void receivedPitchBendRange(int semitones) = 0;
};

// NRPN and RPN decoder: four number bytes, 127 meaning "none". One per
// instance, shared by every MIDI channel.
class MidiNRPNHandler {
public:
    explicit MidiNRPNHandler(MidiNRPNListener* listener) : listener_(listener) {}

    // True when the controller belongs to the decoder (6, 98, 99, 100, 101);
    // such a controller is then consumed, whatever it did.
    bool handleNRPNCtrlMessage(int controller, int value);

private:
    MidiNRPNListener* listener_;
    int rpnMsb_ = 127;
    int rpnLsb_ = 127;
    int nrpnMsb_ = 127;
    int nrpnLsb_ = 127;
};
