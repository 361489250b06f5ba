// Pictures of the match-three board's HUD, goal panels, shots and board buttons.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WriteMatchThreePictures(PictureWriter&)
{
}

} // namespace datagen
