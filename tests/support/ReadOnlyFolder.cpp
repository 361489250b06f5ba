// The read-only folder trial.
#include "support/ReadOnlyFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the body in a child without root; "" or the faults it found.
std::string RunInChild(const std::function<std::string()>& body, const std::string& unwritableFolder)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string faults;
        // The group goes first: once setuid has given up root, setgid to another group would be
        // refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            faults = "could not give up root";
        // Ends the trial before the body runs if the mode did not take the right to write away,
        // since the body would then prove nothing.
        if (faults.empty() && !unwritableFolder.empty() && access(unwritableFolder.c_str(), W_OK) == 0)
            faults = "the folder is still writable";
        if (faults.empty())
            faults = body();
        // A write to a pipe may take only part of the text, so the rest is sent from where it
        // stopped.
        for (size_t done = 0; done < faults.size();) {
            ssize_t n = write(channel[1], faults.data() + done, faults.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // Leaves without the exit handlers and static destructors copied from the parent, which
        // would otherwise run in the child too.
        _exit(0);
    }
    // While the parent held this end open, the read loop below would never see the end of the
    // text.
    close(channel[1]);
    std::string faults;
    char buffer[512];
    // Read to the end before waiting: a child whose text overfills the pipe blocks in write until
    // someone reads.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        faults.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (child < 0)
        return "fork failed";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended abnormally (status " + std::to_string(status) + ") after: " + faults;
    return faults;
}

} // namespace

std::string RunWithReadOnlyFolder(const std::string& folder, const std::function<std::string()>& body)
{
    namespace fs = std::filesystem;
    fs::permissions(folder, static_cast<fs::perms>(0555));
    const std::string faults = RunInChild(body, folder);
    fs::permissions(folder, static_cast<fs::perms>(0755));
    return faults;
}

std::string RunWithoutRoot(const std::function<std::string()>& body)
{
    // The empty folder name skips the check for a writable folder.
    return RunInChild(body, std::string());
}

void OwnByChild(const std::string& path)
{
    if (geteuid() == 0 && chown(path.c_str(), 65534, 65534) != 0)
        std::abort();
}
