// What the fonts need of the application object, gathered in one narrow seam:
// showing a descriptor error, loading a layer image and duplicating an image. The
// display back-end (surface images) is still being completed; these functions call
// the application's own operations where it has them and stand in for the rest
// (see FontAppServices.cpp).
#pragma once

#include <string>

class Image;
class GraphicsApp;

namespace FontAppServices {

// Shows a font descriptor error at once (nothing without an application).
void ShowError(GraphicsApp* app, const std::string& text);
// Loads an image file for a layer as a display image within the application's
// picture budget (an in-memory image without an application); null when it cannot
// be read or does not fit.
Image* LoadDisplayImage(GraphicsApp* app, const std::string& path);
// Why the application refused the picture at the path for its budget; empty when it
// did not.
std::string PictureRefusal(GraphicsApp* app, const std::string& path);
// A new image with the same pixels and cel attributes, counted in the picture
// budget like the image it copies; null without one to copy or when the copy
// does not fit.
Image* DuplicateImage(GraphicsApp* app, Image* image);
// Holds an image of at most 256 colours as a colour table with 8-bit indices.
void ConvertToPalette(Image* image);

} // namespace FontAppServices
