// The player's name, version and copyright: every text that shows them is built from these.
#pragma once

// Literals, so that the texts built from them (the version marker in the image among them) stay
// literals too.
#define PLAYER_TITLE "VexilPlay"
#define PLAYER_VERSION "4.2b"
#define PLAYER_COPYRIGHT "Copyright (c) 2026 The Vexilor developers"
