// Pictures of the later levels of the campaign: their backgrounds, comics and
// end pictures.
#include "tools/datagen/PictureKit.h"

namespace datagen {

void WriteCampaignPictures(PictureWriter& write)
{
    (void)write;
}

} // namespace datagen
