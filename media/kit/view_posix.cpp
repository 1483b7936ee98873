// viewimage where there is no Windows device context to draw on.
#include "media/kit/kit.h"

extern "C" int32_t VEXIL_API viewimage(void*, int32_t, int32_t, const KitImage*) { return KIT_UNSUPPORTED; }
