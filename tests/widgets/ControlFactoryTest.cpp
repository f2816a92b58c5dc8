/*
 * Checks that the skin builds image controls from XML with their parameter bound and their
 * decoration attached. A table of elements runs through createComponent, and each result is
 * checked for its class, its registration under its component ID, its parameter and its container.
 * It is then added to a panel, where the container must step in between panel and widget.
 */
#include <gtest/gtest.h>

#include "widgets/ImgButton.h"
#include "widgets/ImgKnob.h"
#include "widgets/ImgSlider.h"
#include "widgets/ImgSwitch.h"
#include "widgets/LabelContainer.h"
#include "widgets/ScaleContainers.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// Each instance is a plain function, so the table below can store it as a pointer.
template <typename T>
bool is (juce::Component* c)
{
    return dynamic_cast<T*> (c) != nullptr;
}

TEST (ControlFactoryTest, BuildsTheControlsAndTheirDecorations)
{
    // Declared before the skin, which holds a pointer to the manager, so the manager is destroyed
    // after it.
    ControlParameters params;
    ControlSkin skin (&params.manager);
    // The elements refer to images by exact entry name, so these are added before anything is
    // built.
    skin.addImage ("strip_4.png", makeStrip (4, 20, 20));
    skin.addImage ("thumb.png", makeStrip (1, 10, 10));

    struct Case
    {
        const char* xml;
        bool (*isExpectedClass) (juce::Component*);
        // Null where the container's class is not checked, just its presence.
        bool (*isExpectedDecoration) (juce::Component*);
        const char* boundTo;
    };
    const Case cases[] = {
        { R"(<ImgKnob name="k" img="strip_4.png" param="Level"><Container type="CircularScale"/></ImgKnob>)",
          is<ImgKnob>, is<CircularScaleContainer>, "Level" },
        { R"(<ImgSlider name="s" thumb="thumb.png" h="80" param="Steps"><Container type="LinearScale" scale="-.-"/></ImgSlider>)",
          is<ImgSlider>, is<LinearScaleContainer>, "Steps" },
        { R"(<ImgButton name="b" img="strip_4.png" param="Gate"><Container type="Label" label="On"/></ImgButton>)",
          is<ImgButton>, is<LabelContainer>, "Gate" },
        { R"(<ImgSwitch name="w" img="strip_4.png" param="Shape"><Container type="Frame" border="3"/></ImgSwitch>)",
          is<ImgSwitch>, nullptr, "Shape" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        std::unique_ptr<juce::Component> built (skin.createComponent (element (c.xml)));
        ASSERT_NE (built, nullptr);
        EXPECT_TRUE (c.isExpectedClass (built.get()));
        EXPECT_EQ (skin.findComponent (built->getComponentID()), built.get());

        auto* controller = dynamic_cast<ParameterController*> (built.get());
        ASSERT_NE (controller, nullptr);
        ASSERT_TRUE (controller->isBound());
        EXPECT_EQ (controller->getParameter (0)->getName(), c.boundTo);

        auto* contained = dynamic_cast<ContainedComponent*> (built.get());
        ASSERT_NE (contained, nullptr);
        ASSERT_NE (contained->getContainer(), nullptr);
        if (c.isExpectedDecoration != nullptr)
            EXPECT_TRUE (c.isExpectedDecoration (contained->getContainer()));

        // In a panel the decoration takes the widget's place and holds it.
        juce::Component panel;
        panel.addAndMakeVisible (*built);
        EXPECT_EQ (built->getParentComponent(), contained->getContainer());
        EXPECT_EQ (contained->getContainer()->getParentComponent(), &panel);
        // The panel is destroyed before the control, so the container is taken out of it first.
        panel.removeChildComponent (contained->getContainer());
    }
}
} // namespace
