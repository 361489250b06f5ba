// Runs a piece of a test where a folder cannot be written, as on a read-only
// disk or a folder the user lost the right to write.
#pragma once

#include <functional>
#include <string>

// Makes `folder` read-only (0555) and runs `body` in a forked child; a child
// running as root first gives up root, which writes anywhere. `body` returns its
// faults described, or an empty text when it found none; the result is that text,
// or how the child ended when it did not return. The folder is writable again
// afterwards. What the child changes in memory stays in the child.
std::string RunWithReadOnlyFolder(const std::string& folder, const std::function<std::string()>& body);

// Runs `body` in a forked child that has given up root (as user and group 65534)
// when it had it, as a player who does not own every file does. The result is as
// above. When the tests run as root, files and folders the child is to own are
// given to 65534 first (`OwnByChild`).
std::string RunWithoutRoot(const std::function<std::string()>& body);
void OwnByChild(const std::string& path);
