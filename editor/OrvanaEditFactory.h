#pragma once

class AEffEditor;
class AudioEffect;
class OrvanaEdit;

// The editor of an instance, handed to the core as its factory
// (plugin/OrvanaFrontEnd.cpp). Null when it cannot be made.
AEffEditor* createOrvanaEditor(AudioEffect* instance);

// The instance's editor as OrvanaEdit; null when there is none or it is of
// another class.
OrvanaEdit* orvanaEditOf(AudioEffect* instance);
