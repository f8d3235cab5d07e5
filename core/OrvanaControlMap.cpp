/*
 * Calls that forward do so with the client fetched inside the try block, so a failure to obtain it
 * is absorbed like one from the call itself. Nothing is stored here between calls, and the queries
 * answer with a fixed value when the client throws.
 */
#include "core/Orvana.h"

// MIDI learn as the editor drives it, forwarded to the instance's control-map
// client. A failing map must not take the editor down: exceptions stop here.

void Orvana::startMidiLearn(int id)
{
    try {
        getControlMapClient().setLearntParameter(id);
    } catch (...) {
    }
}

void Orvana::stopMidiLearn()
{
}

void Orvana::setMidiControl(int id, int controller)
{
}

int Orvana::getMidiControl(int id)
{
    return -1;
}

int Orvana::assignControl(Type type, int number, int id)
{
    try {
        getControlMapClient().assign(type, number, id);
    } catch (...) {
    }
    // The result is 0 whether or not the client threw, so it does not tell the caller that the
    // assignment was made.
    return 0;
}

int Orvana::clearControl(int id)
{
    try {
        getControlMapClient().clear(id);
    } catch (...) {
    }
    return 0;
}

void Orvana::setControlMin(float value)
{
    try {
        getControlMapClient().setMin(value);
    } catch (...) {
    }
}

void Orvana::setControlMax(float value)
{
    try {
        getControlMapClient().setMax(value);
    } catch (...) {
    }
}

float Orvana::getControlMin(Type type, int number, int id)
{
    try {
        return getControlMapClient().getMin(type, number, id);
    } catch (...) {
        // Zero can also be a real minimum, so callers cannot tell it from a failed lookup.
        return 0.0f;
    }
}

float Orvana::getControlMax(Type type, int number, int id)
{
    try {
        return getControlMapClient().getMax(type, number, id);
    } catch (...) {
        return 0.0f;
    }
}

bool Orvana::isLearningControl()
{
    try {
        return getControlMapClient().isLearning();
    } catch (...) {
        return false;
    }
}
