// The sound reader over Video for Windows. It is not part of this library yet: it declines, so such
// files fall through to the open's error. (DirectShow and QuickTime sound: media/dshow, media/quicktime.)
#include "media/sound/sfile_source.h"

SFileTry sfile_try_avi(SFILE*, const SFileRequest&, SFileOpened*) { return SFileTry::not_mine; }
