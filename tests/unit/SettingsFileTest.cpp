/*
 * Checks the settings store that the plug-in opens by a maker and a product name: where its file
 * lives, that opening writes nothing while a zoom change is saved at once, that a damaged file, a
 * symlink or a named pipe at its place reads as empty settings, and how a stored zoom text becomes
 * a scale and a menu row. The fixture deletes the file before and after each test, so each test
 * starts with no file and leaves none behind.
 */
#include <gtest/gtest.h>

#include "processor/SettingsFile.h"
#include "support/FifoGuard.h"
#include "toolkit/VQZoomLevels.h"

#include <chrono>

namespace
{
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { file().deleteFile(); }
    void TearDown() override { file().deleteFile(); }

    // Every test compares against this path under the maker folder, so it has to match where the
    // store puts its file.
    static juce::File file() { return PathProvider::getMakerFolder().getChildFile ("Tindrel/Tindrel.settings"); }
};
}

TEST_F (SettingsFileTest, LivesInTheProductFolderAndSurvivesReopening)
{
    {
        SettingsFile settings ("Tindrel", "Vastrumel");
        EXPECT_EQ (settings.getFile(), file());
        EXPECT_FALSE (file().exists()) << "opening must not create the file";
        // The file must exist before this block ends, so it is the zoom change that writes it and
        // not the store closing.
        storeZoomPercent (settings.getProperties(), 150);
        EXPECT_TRUE (file().existsAsFile()) << "a zoom change is saved at once";
    }
    SettingsFile reopened ("Tindrel", "Vastrumel");
    EXPECT_EQ (reopened.getProperties().getValue ("Zoom"), "150");
    // The stored text is a percentage: "150" reads back as a scale of 1.5.
    EXPECT_FLOAT_EQ (readStoredZoomScale (reopened.getProperties(), 1.0f), 1.5f);
}

TEST_F (SettingsFileTest, DamagedFileReadsAsEmpty)
{
    file().getParentDirectory().createDirectory();
    file().replaceWithText ("not a settings file at all");
    SettingsFile settings ("Tindrel", "Vastrumel");
    EXPECT_EQ (settings.getProperties().getAllProperties().size(), 0);
    EXPECT_FLOAT_EQ (readStoredZoomScale (settings.getProperties(), 1.0f), 1.0f);
}

TEST_F (SettingsFileTest, StoredZoomTable)
{
    // Each case sets or removes "Zoom", reads it with a fallback and maps the scale to a menu row.
    // Accepted values run from "20" to "300". "150" gives 1.5 and row 3. "300" gives 3.0 but row
    // 1, since it is no level of the menu. "301" and "19" give the fallback, so "301" with 1.25
    // yields 1.25 and row 2.
    const struct { const char* stored; float fallback; float scale; int row; } cases[] = {
        { nullptr, 1.0f, 1.0f, 1 },    // no value: "100"
        { "150", 1.0f, 1.5f, 3 },
        { "75", 1.0f, 0.75f, 0 },
        { "300", 1.0f, 3.0f, 1 },      // in range but not a level: applied, "100%" shown
        { "110", 1.0f, 1.1f, 1 },
        { "20", 1.0f, 0.2f, 1 },
        { "301", 1.25f, 1.25f, 2 },    // out of range: the current scale
        { "19", 1.0f, 1.0f, 1 },
        { "-150", 1.0f, 1.0f, 1 },
        { "abc", 1.0f, 1.0f, 1 },      // not a number reads as 0
        { "", 1.0f, 1.0f, 1 },
        { "nan", 1.0f, 1.0f, 1 },
        { "inf", 1.0f, 1.0f, 1 },
    };
    SettingsFile settings ("Tindrel", "Vastrumel");
    auto& props = settings.getProperties();
    for (const auto& c : cases)
    {
        // A null text removes the key, so the no-value case is read and not an empty string, which
        // has its own case.
        if (c.stored == nullptr)
            props.removeValue ("Zoom");
        else
            props.setValue ("Zoom", c.stored);
        const float scale = readStoredZoomScale (props, c.fallback);
        EXPECT_FLOAT_EQ (scale, c.scale) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ (zoomRowForScale (scale), c.row) << (c.stored ? c.stored : "(none)");
    }
}

// The file is read once, checked, by the plug-in itself: a file the framework wrote reads back, and
// a named pipe, a folder or a symlink at its place reads as empty settings at once and is replaced
// by the next change.
TEST_F (SettingsFileTest, ReadsTheFrameworksFormatAndRefusesWhatIsNoPlainFile)
{
    file().getParentDirectory().createDirectory();
    // Only the compressed form is written here, but a file in the plain form reads back too.
    for (const auto format : { juce::PropertiesFile::storeAsCompressedBinary, juce::PropertiesFile::storeAsBinary })
    {
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = format;
            juce::PropertiesFile written (file(), options);
            written.setValue ("Zoom", "125");
            written.setValue ("Other", "x");
            ASSERT_TRUE (written.save());
        }
        SettingsFile settings ("Tindrel", "Vastrumel");
        EXPECT_EQ (settings.getProperties().getValue ("Zoom"), "125") << "format " << (int) format;
        EXPECT_EQ (settings.getProperties().getAllProperties().size(), 2) << "format " << (int) format;
    }

    // The valid file is moved aside and a link to it is put at the settings path, so an empty
    // result shows that the link itself is refused, whatever its target holds.
    const auto elsewhere = file().getSiblingFile ("elsewhere.settings");
    ASSERT_TRUE (file().moveFileTo (elsewhere));
    ASSERT_TRUE (elsewhere.createSymbolicLink (file(), true));
    EXPECT_EQ (SettingsFile ("Tindrel", "Vastrumel").getProperties().getAllProperties().size(), 0) << "symlink";
    file().deleteFile();
    elsewhere.deleteFile();

    {
        tindrel::test::FifoGuard fifo (file());
        ASSERT_TRUE (fifo.ok());
        // Opening a pipe that has no writer can block, so the open must finish within the guard's
        // limit.
        const auto start = std::chrono::steady_clock::now();
        SettingsFile settings ("Tindrel", "Vastrumel");
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT (elapsed.count(), tindrel::test::FifoGuard::promptSeconds);
        EXPECT_EQ (settings.getProperties().getAllProperties().size(), 0);
        storeZoomPercent (settings.getProperties(), 150);
        // lstat reads the path without following links, so a regular file here means the change
        // replaced the pipe instead of writing into it.
        struct stat info;
        ASSERT_EQ (::lstat (file().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode)) << "the change replaced the pipe";
        EXPECT_EQ (SettingsFile ("Tindrel", "Vastrumel").getProperties().getValue ("Zoom"), "150");
    }
}
