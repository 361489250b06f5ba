// Pictures of the pairs board and its cards.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WritePairsPictures(PictureWriter&)
{
}

} // namespace datagen
