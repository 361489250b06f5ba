// Pictures of the board dialogs, the help dialog, the comics and the statistics dialog.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WriteDialogPictures(PictureWriter&)
{
}

} // namespace datagen
