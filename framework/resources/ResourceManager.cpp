// The resource manager's state.
#include "framework/resources/ResourceManager.h"

ResourceManager::ResourceManager(VelaAppBase* application)
    : application(application)
{
}

bool ResourceManager::Fail(const std::string& text)
{
    if (errorText.empty())
        errorText = text;
    return false;
}
