// The display scale of the game: the window's width over the 1024 x 768 design
// width (1.0, 0.78125, 0.625 or 0.3125). Set once at start-up before anything is
// drawn; read by every drawing operation of the game on the main thread.
#pragma once

extern float gScreenScale;
