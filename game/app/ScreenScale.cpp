// The display scale, 1.0 until start-up chooses the window size.
#include "game/app/ScreenScale.h"

float gScreenScale = 1.0f;
