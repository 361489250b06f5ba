// The process-wide widget services and the built-in dialog button labels.
#include "framework/widgets/WidgetAppServices.h"

namespace {

// Not owned: setting another pointer deletes nothing, so whoever sets it must clear it before the
// object goes away.
WidgetAppServices* gWidgetAppServices = nullptr;

} // namespace

std::u16string DefaultDialogButtonText(DialogButtonText which)
{
    switch (which) {
    case DialogButtonText::Yes:
        return u"Yes";
    case DialogButtonText::No:
        return u"No";
    case DialogButtonText::Ok:
        return u"OK";
    case DialogButtonText::Cancel:
        return u"CANCEL";
    }
    // Reached only by a value outside the enumeration.
    return std::u16string();
}

std::u16string WidgetAppServices::GetDialogButtonText(DialogButtonText which)
{
    // The base answer; an application overrides this to supply its own labels.
    return DefaultDialogButtonText(which);
}

WidgetAppServices* GetWidgetAppServices()
{
    return gWidgetAppServices;
}

void SetWidgetAppServices(WidgetAppServices* services)
{
    gWidgetAppServices = services;
}

Font* MakeWidgetFont(WidgetAppServices* services, const std::string& faceName, int pointSize, int charSet)
{
    // The services passed in come first; the process-wide ones are only the fallback.
    if (!services)
        services = gWidgetAppServices;
    return services ? services->MakeSystemFont(faceName, pointSize, charSet) : nullptr;
}
