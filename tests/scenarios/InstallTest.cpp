// The game as a user installs it: `cmake --install` into a staging folder (DESTDIR) under a
// prefix, the installed game run scripted from an unrelated folder, and the desktop entry and
// AppStream metainfo checked by Debian's validators.

#include <gtest/gtest.h>

#include "tests/support/Scenario.h"
#include "tests/support/TraceFile.h"

namespace brainlure::testing {
namespace fs = std::filesystem;
namespace {

// Installs the build afresh for each test, so no test sees files another one left. The stage lies
// in the scenario's own folder, and the tests reach the installed files through root.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        stage = scenario.folder() / "stage";
        // DESTDIR is put in front of the prefix: with a stage of /tmp/s the prefix
        // /opt/brainlure-test lands in /tmp/s/opt/brainlure-test, which is what root has to name.
        root = stage / "opt" / "brainlure-test";
        const ProgramRun install = runProgram(
            {BRAINLURE_CMAKE, "--install", BRAINLURE_BUILD_DIR, "--prefix", "/opt/brainlure-test"},
            {}, {"DESTDIR=" + stage.string()});
        // A fatal failure in SetUp keeps the test body from running, so a failed install is
        // reported once with its output and not as a string of missing files.
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }

    Scenario scenario;
    fs::path stage;
    fs::path root;  // the prefix inside the staging folder
};

TEST_F(Installed, PutsEveryPartWhereTheDesktopLooksAndNothingOutsideTheStage) {
    for (const char* file :
         {"bin/brainlure", "bin/brainlure-server", "share/brainlure/assets/background.png",
          "share/brainlure/assets/fonts/DejaVuSans-Bold.ttf",
          "share/brainlure/assets/fonts/LICENSE", "share/brainlure/content/math_questions.json",
          "share/brainlure/config/brainlure.toml",
          "share/applications/org.brainlure.Brainlure.desktop",
          "share/metainfo/org.brainlure.Brainlure.metainfo.xml",
          "share/icons/hicolor/16x16/apps/brainlure.png",
          "share/icons/hicolor/48x48/apps/brainlure.png",
          "share/icons/hicolor/256x256/apps/brainlure.png",
          "share/icons/hicolor/512x512/apps/brainlure.png", "share/man/man6/brainlure.6",
          "share/man/man1/brainlure-server.1", "share/doc/brainlure/LICENSE"}) {
        // An expectation and not an assertion, so one run names all the files that are absent. A
        // folder of the same name does not count.
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    }
    // The bare prefix is looked up on the real file system, so the test needs a machine that has
    // no such folder beforehand.
    EXPECT_FALSE(fs::exists("/opt/brainlure-test")) << "DESTDIR was not honoured";
}

TEST_F(Installed, RunsFromAnyFolderWithItsOwnDataAndDrawsNoPlaceholder) {
    const fs::path elsewhere = scenario.folder() / "elsewhere";
    fs::create_directories(elsewhere);
    // The script's folder is also the game's working folder, so the relative names on the command
    // line and shot.png in the script all resolve there.
    writeFile(elsewhere / "play.script", "net off\nwait 600\nshot shot.png\n");
    // Relative folders, from a working folder that holds nothing of the game.
    const ProgramRun run =
        runProgram({(root / "bin" / "brainlure").string(), "--headless", "--script", "play.script",
                    "--trace", "trace", "--data-dir", "documents", "--temp-dir", "temporary"},
                   elsewhere);
    // The trace is read next, so a run that failed has to end the test here.
    ASSERT_EQ(run.status, 0) << run.err;
    const Trace trace = readTraceFile(elsewhere / "trace");
    EXPECT_EQ(count(trace, {{"ev", "error"}}), 0u) << describe(trace);
    EXPECT_EQ(count(trace, {{"ev", "screen"}, {"name", "HomeScreen"}, {"action", "shown"}}), 1u)
        << describe(trace);
    // A run can exit with status 0 and trace no error event while the console still tells of data
    // it could not find or read, so the console lines are searched as well.
    for (const auto& event : select(trace, {{"ev", "console"}})) {
        const std::string line = event["line"];
        EXPECT_EQ(line.find("Missing"), std::string::npos) << line;
        EXPECT_EQ(line.find("Unreadable"), std::string::npos) << line;
    }
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "shot.png"));
}

TEST_F(Installed, ItsDesktopEntryAndMetainfoPassTheValidators) {
    const ProgramRun desktop =
        runProgram({"/usr/bin/desktop-file-validate",
                    (root / "share/applications/org.brainlure.Brainlure.desktop").string()});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out.find("error"), std::string::npos) << desktop.out;
    // The --no-net option keeps the validator off the network, so the result does not depend on a
    // connection.
    const ProgramRun metainfo =
        runProgram({"/usr/bin/appstreamcli", "validate", "--no-net",
                    (root / "share/metainfo/org.brainlure.Brainlure.metainfo.xml").string()});
    EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
}

// The man pages are well formed: man reads them without a warning.
TEST_F(Installed, ItsManualPagesRead) {
    for (const char* page : {"share/man/man6/brainlure.6", "share/man/man1/brainlure-server.1"}) {
        // With cat as the pager man writes the page straight to its output and does not wait for a
        // key, and MANWIDTH fixes the line length whatever the terminal.
        const ProgramRun man =
            runProgram({"/usr/bin/man", "--warnings", "-l", (root / page).string()}, {},
                       {"MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"});
        EXPECT_EQ(man.status, 0) << page << man.err;
        // The heading shows that the page's text was really rendered, which the status alone does
        // not tell.
        EXPECT_NE(man.out.find("EXIT STATUS"), std::string::npos) << page;
        // Warnings go to the error output and need not change the exit status, so that output has
        // to be empty.
        EXPECT_EQ(man.err, "") << page;
    }
}

}  // namespace
}  // namespace brainlure::testing
