#pragma once
// Moved beside the widgets it draws with; this name stays until its last includer moves.
#include "widgets/LearnMenuSupport.h"
