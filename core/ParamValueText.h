#pragma once
#include <cstddef>

struct ParamProgramme;

// The short text the editor shows next to a control: the parameter's stored
// value in its unit (through the same curves parameter application uses) or
// the name of a choice. Ids without a text give "". Always terminated, never
// longer than size - 1 characters, whatever the stored value.
void writeParameterValueText(const ParamProgramme& programme, int id, char* dst, std::size_t size);
