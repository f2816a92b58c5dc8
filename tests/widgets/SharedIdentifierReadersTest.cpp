// The readers of the process-wide identifiers take them from the one shared list, not from
// copies of their own: the same typeface objects, the same descriptor name, the same element
// and container types, the same tick.
#include <gtest/gtest.h>

#include "content/PackageFile.h"
#include "parameters/SharedIdentifiers.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"

namespace
{
TEST (SharedIdentifierReaders, FontsDescriptorTypesAndTickAreTheSharedOnes)
{
    EXPECT_EQ (SharedFonts::getRegularTypeface().get(), SharedIdentifiers::regularTypeface().get());
    EXPECT_EQ (SharedFonts::getBoldTypeface().get(), SharedIdentifiers::boldTypeface().get());
    EXPECT_EQ (SharedFonts::getDisplayTypeface().get(), SharedIdentifiers::makerTypeface().get());

    EXPECT_EQ (&PackageFile::descriptorEntryName, &SharedIdentifiers::packageDescriptorEntry());
    EXPECT_EQ (PackageFile::descriptorEntryName, "__desc__");

    for (const auto* type : { &SkinElementTypes::ImgKnob, &SkinElementTypes::Panel, &SkinElementTypes::Include,
                              &SkinElementTypes::NumericDisplay, &SkinElementTypes::TextDisplay })
        EXPECT_TRUE (SharedIdentifiers::skinElementTypes().contains (*type)) << type->toString();

    EXPECT_EQ (&SkinElementTypes::Container, &SharedIdentifiers::FrameContainerType::Container);
    EXPECT_EQ (SkinElementTypes::PluginEditor.toString(), SharedIdentifiers::pluginEditorTag());

    DefaultLookAndFeel laf;
    const auto tick = laf.getTickShape (10.0f);
    const auto shared = juce::Drawable::parseSVGPath (SharedIdentifiers::checkMarkPath());
    EXPECT_EQ (tick.toString(), shared.toString());

    // A separator in a menu without a standard item height.
    int width = 0, height = 0;
    laf.getIdealPopupMenuItemSize ({}, true, 0, width, height);
    EXPECT_EQ (height, SharedIdentifiers::popupSeparatorHeight);
    laf.getIdealPopupMenuItemSize ({}, true, 30, width, height);
    EXPECT_EQ (height, 15);

    EXPECT_EQ (Skin::getCodeVersion(), SharedIdentifiers::guiVersionNumber());
}
} // namespace
