#pragma once
#include <juce_core/juce_core.h>

#include <string>

// The preset library's names are 8-bit strings of unknown encoding: UTF-8
// when they are valid UTF-8, else Latin-1. Every browser view shows names
// through this (JUCE asserts on non-ASCII text handed to it as char*).
juce::String nameToString(const char* name);
juce::String nameToString(const std::string& name);
// A fixed-size name field: reads at most maxBytes, terminated or not.
juce::String nameToString(const char* name, size_t maxBytes);
