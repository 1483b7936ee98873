// The screen a player asks the screen code for: the screen types and open flags live with the screens.
#pragma once

#include "display/screen.h"
