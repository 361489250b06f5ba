// Pictures of the main menu, the profile dialogs, the options dialog and the credits.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WriteMenuPictures(PictureWriter&)
{
}

} // namespace datagen
