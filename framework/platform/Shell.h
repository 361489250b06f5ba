// The shell facility: opens a document or a web address with the program the
// desktop associates with it ("open"). The result follows the convention of the
// call it replaces: above 32 means the request was accepted.
#pragma once

#include <string>

namespace platform {

constexpr int kShellAccepted = 42;
constexpr int kShellFileNotFound = 2;

class Shell {
public:
    virtual ~Shell() = default;
    virtual int Open(const std::string& address) = 0;
};

// The desktop's opener ("xdg-open"), started with an argument vector, never
// through a command interpreter, and not waited for.
class DesktopShell : public Shell {
public:
    int Open(const std::string& address) override;
};

} // namespace platform
