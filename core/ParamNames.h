#pragma once
#include <cstddef>

// Names of the parameter ids: the short names hosts show in their automation
// lists and the long names the editor shows in its value pop-ups.

// Host name of ids 0..548 (at most seven characters); "def" for any other id.
// Writes at most size - 1 characters and always terminates.
void writeParameterHostName(int id, char* dst, std::size_t size);

// Display name of any id; the empty text for ids that have none.
void writeParameterDisplayName(int id, char* dst, std::size_t size);
