// The resource manager: turns resource manifests (XML files declaring images,
// sounds and fonts in named groups) into records by id, loads a group one record
// at a time so that the loading thread can report progress, hands the loaded
// objects out by id and unloads groups again.
//
// Sources: records, getters, errors and unloading (ResourceManager.cpp), loading
// (ResourceManagerLoad.cpp) and the manifest parser (ResourceManagerManifest.cpp).
//
// Threads: a manager has no lock and one user at a time. Manifests are parsed
// into it by the main thread, or by the loading thread as its load begins; while
// the loading thread parses and runs BeginLoadingGroup and LoadNextResource the
// main thread leaves this manager alone and learns of the
// progress through the application's own counters; afterwards the getters belong to
// the main thread again.
#pragma once

#include "framework/graphics/CelAnimation.h"
#include "framework/graphics/SharedImageHandle.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Font;
class Image;
class ResourceAppServices;
class XMLParser;
struct XMLNode;

// Thrown by the throwing getters only; carries the manager's error text.
class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string message)
        : message(std::move(message))
    {
    }
    const char* what() const noexcept override { return message.c_str(); }
    const std::string& Message() const { return message; }

private:
    std::string message;
};

class ResourceManager {
public:
    enum class ResourceKind : int32_t { Image = 0, Sound = 1, Font = 2 };

    // The part every record shares. Records are owned by the map of their kind.
    struct BaseRes {
        explicit BaseRes(ResourceKind kind)
            : kind(kind)
        {
        }
        virtual ~BaseRes() = default;
        BaseRes(const BaseRes&) = delete;
        BaseRes& operator=(const BaseRes&) = delete;
        // Unloads the object the record holds; the record stays and can load again.
        virtual void DeleteResource() { }

        ResourceKind kind;
        std::string id; // with the id prefix
        std::string group;
        // With the path prefix, except a path beginning with "!", kept as written.
        std::string path;
        // The path was "!program": never loaded, never counted.
        bool madeByProgram = false;
    };

    struct ImageRes : BaseRes {
        ImageRes()
            : BaseRes(ResourceKind::Image)
        {
        }
        void DeleteResource() override { image.Release(); }

        SharedImageHandle image;
        std::string alphaImagePath; // blue channel becomes the image's alpha
        std::string alphaGridPath; // blue channel becomes every cel's alpha
        std::string variant;
        bool palettize = true;
        bool a4r4g4b4 = false;
        bool a8r8g8b8 = false;
        bool ddsurface = false;
        bool dropBits = false;
        bool minSubdivide = false;
        int32_t rows = 1;
        int32_t cols = 1;
        uint32_t alphaColor = 0xFFFFFF; // colour of a picture that is only an alpha mask
        CelAnimation animation;
    };

    struct SoundRes : BaseRes {
        SoundRes()
            : BaseRes(ResourceKind::Sound)
        {
        }
        void DeleteResource() override;

        int32_t soundId = -1; // -1: not loaded
        double volume = -1.0; // below 0: not given
        int32_t pan = 0;
        ResourceAppServices* services = nullptr; // where the sound was loaded
    };

    struct FontRes : BaseRes {
        FontRes();
        ~FontRes() override;
        void DeleteResource() override;

        std::unique_ptr<Font> font;
        // The picture of a font made from one image and a widths file.
        std::unique_ptr<Image> image;
        std::string imagePath;
        std::string tags;
        bool systemFont = false;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool shadow = false;
        int32_t size = 0;
    };

    using ResourceMap = std::map<std::string, std::unique_ptr<BaseRes>>;
    using ResourceList = std::vector<BaseRes*>;

    // Without services nothing can be loaded (every load fails) but manifests parse.
    explicit ResourceManager(ResourceAppServices* services);
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The manifest parser; each returns false after recording an error.
    virtual bool ParseCommonAttributes(const XMLNode& element, BaseRes* record, ResourceMap& map);
    virtual bool ParseSoundResource(const XMLNode& element);
    virtual bool ParseImageResource(const XMLNode& element);
    virtual bool ParseFontResource(const XMLNode& element);
    virtual bool ParseSetDefaults(const XMLNode& element);
    virtual bool ParseResourcesSection();

    // Unloads every record of the group (or of every group for an empty name).
    virtual void DeleteGroup(const std::string& group);
    virtual void DeleteResourceMap(ResourceMap& map, const std::string& group);
    virtual bool LoadImageResource(ImageRes* record);
    virtual bool LoadFontResource(FontRes* record);
    virtual bool LoadSoundResource(SoundRes* record);

    // Loads the next unloaded record of the current group, its fonts before the
    // rest: true when one was loaded; false when the group is done or a load
    // failed (HadError tells which). A picture refused for its load's total
    // (ImageLib::DecodeFault::PastLoadTotal) fails nothing: its record holds an
    // empty picture of no pixels, and the group loads on.
    virtual bool LoadNextResource();
    // Called after every successful load.
    virtual void OnResourceLoaded(BaseRes* record);
    // Clears the error and points the load cursor at the group's first record.
    virtual void BeginLoadingGroup(const std::string& group);
    // The whole group in one call; on success the group counts as loaded.
    virtual bool LoadGroup(const std::string& group);
    // The loaded object, else records "... resource not found: id" and throws.
    virtual SharedImageHandle RequireImage(const std::string& id);
    virtual int RequireSound(const std::string& id);
    virtual Font* RequireFont(const std::string& id);

    // Declares the manifest's records; true when no error is recorded at the end.
    bool ParseManifestFile(const std::string& fileName);

    // The plain getters: an empty handle, -1 or null for an id that is not defined
    // or not loaded. Fonts stay owned by the manager.
    SharedImageHandle GetImage(const std::string& id);
    int GetSound(const std::string& id);
    Font* GetFont(const std::string& id);
    // The n-th image record in id order; empty past the end.
    SharedImageHandle GetImageByIndex(int n);

    // Records of the kind in the group, program-made ones left out; for an empty
    // name every record of the kind, program-made ones included.
    int CountGroupImages(const std::string& group);
    int CountGroupSounds(const std::string& group);
    int CountGroupFonts(const std::string& group);
    int CountGroupResources(const std::string& group);

    std::string GetErrorText() const { return errorText; }
    // The file the error is about: the resource's own, or the manifest while it
    // is parsed (empty when neither is known).
    std::string GetErrorFile() const { return errorFile; }
    bool HadError() const { return hadError; }
    bool IsGroupLoaded(const std::string& group) const { return loadedGroups.count(group) != 0; }
    // Records the message (and the file it is about) unless an error is recorded
    // already; while a manifest is parsed the line and file are added. Always
    // false.
    bool Fail(const std::string& message, const std::string& file = {});

protected:
    void ClearError();
    int CountGroup(const ResourceMap& map, const std::string& group) const;
    template <typename Record> Record* FindRecord(ResourceMap& map, const std::string& id);
    // Alpha merges of step-by-step image loading; false after recording an error.
    bool MergeAlphaImage(ImageRes* record, Image* image);
    bool MergeAlphaGrid(ImageRes* record, Image* image);

    std::set<std::string> loadedGroups;
    ResourceMap imageMap;
    ResourceMap soundMap;
    ResourceMap fontMap;
    std::unique_ptr<XMLParser> parser; // only while a manifest is parsed
    std::string errorText;
    std::string errorFile;
    bool hadError = false;
    ResourceAppServices* services;
    std::string currentGroup;
    std::string pathPrefix;
    std::string idPrefix;
    std::map<std::string, ResourceList> groups;
    ResourceList* currentGroupList = nullptr;
    size_t loadCursor = 0; // index into the current group list
    bool fontsPass = false; // the group's fonts are loaded before its other records
};
