// The resource manager: loads resource groups (images, sounds, fonts) named in
// XML manifests and hands them out by id. This first form holds the state the
// application core uses: the owning application, the loaded groups and the last
// error text; manifests and loading arrive with the resource subsystem.
#pragma once

#include <set>
#include <string>

class VelaAppBase;

class ResourceManager {
public:
    explicit ResourceManager(VelaAppBase* application);
    virtual ~ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // A copy of the last error text; empty when nothing failed.
    std::string GetErrorText() const { return errorText; }
    bool HadError() const { return !errorText.empty(); }
    bool IsGroupLoaded(const std::string& group) const { return loadedGroups.count(group) != 0; }

protected:
    // Records a failure; the first one stays until the next load starts.
    bool Fail(const std::string& text);

    VelaAppBase* application;
    std::string errorText;
    std::set<std::string> loadedGroups;
};
