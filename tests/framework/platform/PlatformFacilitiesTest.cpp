// Dialogs, shell, instance guard and command-line text.
#include "framework/platform/CommandLine.h"
#include "framework/platform/Files.h"
#include "framework/platform/InstanceGuard.h"
#include "framework/platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// A scripted answer serves one box. After that the first button of the set is taken: Yes, OK or
// Retry. All four boxes are recorded, so index 2 is the "Oops" one.
TEST(DialogsTest, ScriptedAnswersThenTheFirstButton)
{
    HeadlessDialogs dialogs;
    dialogs.SetEcho(false);
    dialogs.ScriptAnswer(IDNO);
    EXPECT_EQ(dialogs.MessageBox(kNoWindow, u"Keep?", u"Q", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(dialogs.MessageBox(kNoWindow, u"Keep?", u"Q", MB_YESNO), IDYES);
    EXPECT_EQ(dialogs.MessageBox(kNoWindow, u"Oops", u"E", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(dialogs.MessageBox(kNoWindow, u"", u"", MB_RETRYCANCEL), IDRETRY);
    ASSERT_EQ(dialogs.ShownBoxes().size(), 4u);
    EXPECT_EQ(dialogs.ShownBoxes()[2].text, u"Oops");
}

// As with ShellExecute, a result above 32 means success. A failed launch is recorded too.
TEST(ShellTest, HeadlessLaunchesAreRecorded)
{
    HeadlessShell shell;
    EXPECT_GT(shell.Open("http://example.invalid/"), 32);
    shell.SetResult(kShellFileNotFound);
    EXPECT_LE(shell.Open("play.url"), 32);
    EXPECT_EQ(shell.Opened(), (std::vector<std::string> { "http://example.invalid/", "play.url" }));
}

TEST(InstanceGuardTest, SecondHolderFindsTheLockTaken)
{
    // Points the user config folder into itself, so the lock file is made there and not in the
    // real one.
    TempFolder folder;
    InstanceGuard first, second;
    EXPECT_TRUE(first.Acquire("GameMutex"));
    EXPECT_FALSE(second.Acquire("GameMutex"));
    EXPECT_TRUE(second.AlreadyExisted());
    // The second guard can take the lock only once the first has let go.
    first.Release();
    EXPECT_TRUE(second.Acquire("GameMutex"));
    EXPECT_TRUE(second.IsHeld());
    EXPECT_EQ(InstanceGuard::LockPath("GameMutex"), UserConfigFolder() + "/GameMutex.lock");
}

// Signals do not add up: two sent before a look are taken as one, and the next look finds none.
// Release also removes the signal path, so later senders fail.
TEST(InstanceGuardTest, SecondInstanceSignalsTheHolder)
{
    TempFolder folder;
    InstanceGuard holder, second;
    ASSERT_TRUE(holder.Acquire("GameMutex"));
    EXPECT_FALSE(holder.TakeSignal());
    EXPECT_FALSE(holder.SignalHolder()); // only a second instance signals
    EXPECT_FALSE(second.Acquire("GameMutex"));
    EXPECT_TRUE(second.SignalHolder());
    EXPECT_TRUE(second.SignalHolder());
    EXPECT_TRUE(holder.TakeSignal()); // both signals at once
    EXPECT_FALSE(holder.TakeSignal());
    holder.Release();
    EXPECT_FALSE(FileExists(InstanceGuard::SignalPath("GameMutex")));
    EXPECT_FALSE(second.SignalHolder()); // nobody listens any more
}

// The program path is quoted even without a blank, other arguments only when they contain one. A
// quote inside an argument is dropped, so x"y becomes xy.
TEST(CommandLineTextTest, ArgumentsWithBlanksAreQuoted)
{
    SetCommandLineArguments(
        std::vector<std::string> { "/usr/bin/reefcast", "-play", "-demofile=/tmp/a b.dmo", "x\"y" });
    EXPECT_EQ(GetCommandLineText(), "\"/usr/bin/reefcast\" -play \"-demofile=/tmp/a b.dmo\" \"xy\"");
}

} // namespace
