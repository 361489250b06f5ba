// Pictures of the board's help and tutorial pictures and its effects.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WriteBoardPictures(PictureWriter&)
{
}

} // namespace datagen
