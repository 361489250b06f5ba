// Pictures of the puzzle board and its pictures.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WritePuzzlePictures(PictureWriter&)
{
}

} // namespace datagen
