#pragma once

// A widget's ear for the values of the parameters it shows.
class AParameterReceptor {
public:
    virtual ~AParameterReceptor() = default;
    // A new normalised value for id.
    virtual void setParameter(int id, float value) = 0;
    virtual void setIntParameter(int id, int value) {}
    virtual void setHighlight(float value) = 0;
};
