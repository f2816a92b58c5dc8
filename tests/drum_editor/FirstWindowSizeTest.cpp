// The size the editor's window first opens at, through the product and its factory skin in
// every size, on the display the test runs on: the stored or default size when it fits the
// screen's usable area, else the largest size that does. (On a 1280 x 800 screen the window
// once opened 1374 pixels wide, its gear menu and size menu off the screen.) CTest runs this
// on a 1280 x 800 display too.
#include "DrumEditorTestSupport.h"

#include "editor/SkinKey.h"

using namespace drum_editor_test;

namespace
{
class FirstWindowSize : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        for (const auto* width : { "1029", "2058", "2744" })
        {
            const auto target = tmp / (juce::String ("common/K48 Group/Brumvelt 2/Skins/Default/") + width + ".k48skin");
            ASSERT_TRUE (factorySkin (width).copyFileTo (target)) << width;
        }
    }
};
} // namespace

TEST_F (FirstWindowSize, TheWindowOpensAtTheLargestSizeThatFitsTheScreen)
{
    const auto usable = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The room kept around an editor whose window is not on screen yet.
    const juce::Point<int> room (usable.getWidth() - BasePluginEditor::hostFrameWidth,
                                 usable.getHeight() - BasePluginEditor::hostFrameHeight);
    const juce::StringArray sizes { "1029", "1372", "2058", "2744" };   // smallest first

    // The factory editor's size at each width, with the internal sequencer off (as it starts).
    const auto fits = [&] (const juce::String& name)
    {
        const int w = name.getIntValue();
        return w <= room.x && (544 * w + 1371) / 1372 <= room.y;
    };

    for (const juce::String stored : { "", "2744", "1029" })
    {
        SCOPED_TRACE ("stored size: " + (stored.isEmpty() ? juce::String ("none") : stored) + ", screen " + usable.toString());
        window.reset();
        processor.reset();
        start (false);

        if (stored.isNotEmpty())
        {
            juce::XmlElement state ("Editor");
            auto* skin = state.createNewChildElement ("Skin");
            skin->setAttribute ("theme", "Default");
            skin->setAttribute ("name", stored);
            editor().setStateFromXml (state);
        }

        window.reset (processor->createEditor());
        ASSERT_NE (window, nullptr);

        const auto wanted = stored.isEmpty() ? juce::String ("1372") : stored;
        auto expected = wanted;

        if (! fits (wanted))
        {
            expected = sizes[0];

            for (const auto& name : sizes)
                if (fits (name))
                    expected = name;
        }

        EXPECT_EQ (editor().getCurrentSkin().name, expected);
        EXPECT_EQ (editor().getWidth(), expected.getIntValue());

        // Unless not even the smallest size fits, the window fits the room.
        if (fits (sizes[0]))
        {
            EXPECT_LE (window->getWidth(), room.x);
            EXPECT_LE (window->getHeight(), room.y);
        }

        EXPECT_EQ (editor().getRequestedSkin(), editor().getCurrentSkin());

        // Every size is still in the size menu: the one shown ticked, the others greyed where
        // they do not fit.
        const auto menu = editor().createSettingsMenu();
        juce::StringArray listed, ticked;

        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();

            if (item.itemID < 310 || item.itemID >= 350)
                continue;

            const auto name = editor().getSizeNames()[item.itemID - 310];
            listed.add (name);

            if (item.isTicked)
                ticked.add (name);

            EXPECT_EQ (item.isEnabled, item.isTicked || fits (name)) << item.text;
        }

        EXPECT_EQ (listed, sizes);
        EXPECT_EQ (ticked, juce::StringArray (expected));
    }
}
