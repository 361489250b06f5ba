// Construction and destruction of the application object.
#include "framework/core/VelaAppBase.h"

VelaAppBase* gVelaApp = nullptr;

VelaAppBase::VelaAppBase()
{
    gVelaApp = this;
    for (int i = 0; i < 512; ++i)
        saturationTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);
}

VelaAppBase::~VelaAppBase()
{
    if (gVelaApp == this)
        gVelaApp = nullptr;
}
