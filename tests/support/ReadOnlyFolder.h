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
