#pragma once

#include "core/OrvanaFrontEnd.h"

// The editor, the browser's look-and-feel and the file windows, as every
// program on the system library hands them to createOrvanaInstance.
const OrvanaFrontEnd& orvanaFrontEnd();
