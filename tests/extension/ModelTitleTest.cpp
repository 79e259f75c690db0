/*
 * Checks that ModelTitleFromPath keeps only the last path part after any slash, backslash or drive
 * colon, drops the last extension, gives "Untitled" when nothing is left, and throws a conversion
 * error on bytes that are not UTF-8.
 */
#include "extension/ModelTitle.h"

#include <gtest/gtest.h>

#include "common/TextConversion.h"

namespace {

TEST(ModelTitle, FileNameWithoutFolderOrExtension) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/home/ann/models/house.skp", "house"},
        {"C:\\Users\\Ann\\Desktop\\house.skp", "house"},
        {"D:barn.v2.skp", "barn.v2"},
        {"relative/mixed\\sep/garden", "garden"},
        {"/home/ann/H\xC3\xA4uschen.skp", "H\xC3\xA4uschen"},
        {"", "Untitled"},
        {"/home/ann/models/", "Untitled"},
        {"/home/ann/.skp", "Untitled"},
    };
    // Streaming the path names the failing row, since every row shares one assertion.
    for (const auto& c : cases) EXPECT_EQ(vl::ModelTitleFromPath(c.path), c.title) << c.path;
}

TEST(ModelTitle, PathThatIsNotUtf8IsAConversionError) {
    EXPECT_THROW(vl::ModelTitleFromPath("/tmp/bad\xFF.skp"), vl::utf8_conversion_error);
}

}  // namespace
