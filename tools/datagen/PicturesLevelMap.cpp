// Pictures of the level map, the competition screen and the load screen.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WriteLevelMapPictures(PictureWriter&)
{
}

} // namespace datagen
