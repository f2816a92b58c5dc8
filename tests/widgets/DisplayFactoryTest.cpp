/*
 * Builds display widgets from skin XML with a FontSkin and checks what the factory hands back: the
 * class, the lookup by name and the component ID. A second test loads three descriptions held in
 * memory, nested through includes, and checks that a listener added to the root panel hears the
 * displays at each depth. Both tests own what they build through unique_ptr and use the skin to
 * find components again by name.
 */
#include <gtest/gtest.h>

#include "widgets/EnumDisplay.h"
#include "widgets/ImgAnim.h"
#include "widgets/Include.h"
#include "widgets/NumericDisplay.h"
#include "widgets/Panel.h"
#include "widgets/PresetNameDisplay.h"
#include "widgets/TextDisplay.h"

#include "DisplayTestSupport.h"

using namespace controls_test;
using namespace display_test;

namespace
{
// Instantiated per display class, so that its address fits the plain function pointer in
// Case::check. A null component also gives false, since dynamic_cast of null is null.
template <typename T>
bool isA (juce::Component* c)
{
    return dynamic_cast<T*> (c) != nullptr;
}

TEST (DisplayFactory, BuildsEveryDisplayUnderItsTagAndName)
{
    ControlParameters params;
    FontSkin skin (&params.manager);
    // The ImgAnim row names this image, so it is put in the skin before the elements are built.
    skin.addImage ("lamp_4.png", makeStrip (4, 10, 10));

    struct Case
    {
        const char* xml;
        const char* name;
        bool (*check) (juce::Component*);
    };
    const Case cases[] = {
        { R"(<TextDisplay name="text" param="Level"/>)", "text", isA<TextDisplay> },
        { R"(<PresetNameDisplay name="preset" param="Label"/>)", "preset", isA<PresetNameDisplay> },
        { R"(<NumericDisplay name="number" param="Steps"/>)", "number", isA<NumericDisplay> },
        { R"(<ImgAnim name="anim" img="lamp_4.png"/>)", "anim", isA<ImgAnim> },
        { R"(<ImgPictureDisplay name="pictures" w="5" h="5"/>)", "pictures", isA<ImgPictureDisplay> },
        { R"(<EnumDisplay name="enum" param="Shape"/>)", "enum", isA<EnumDisplay> },
    };

    // All built in one load, as a skin builds them (they live on with the tree).
    std::vector<std::unique_ptr<juce::Component>> built;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        // createComponent() returns a raw pointer, which the vector takes over at once. The
        // reference from emplace_back() holds until a later call moves the elements, so it is used
        // within this pass only.
        auto& component = built.emplace_back (skin.createComponent (element (c.xml)));
        ASSERT_NE (component, nullptr);
        EXPECT_TRUE (c.check (component.get()));
        EXPECT_EQ (skin.findComponent (c.name), component.get());
        EXPECT_EQ (component->getComponentID(), juce::String (c.name));
    }
}

// The editor hears a display that sits inside an include, like any other bound widget.
TEST (DisplayFactory, DisplaysInsideAnIncludeReachTheEditorsListener)
{
    ControlParameters params;
    FontSkin skin (&params.manager);
    skin.addDescription ("main", R"(<Panel name="root" w="300" h="200"><controls>
                                      <NumericDisplay name="outer" param="Steps"/>
                                      <Include name="inc" x="0" y="50" source="part"/>
                                    </controls></Panel>)");
    skin.addDescription ("part", R"(<Panel name="partPanel" w="200" h="100"><controls>
                                      <EnumDisplay name="inner" param="Shape" mode="CyclicButton"/>
                                      <Include name="deeper" source="leaf"/>
                                    </controls></Panel>)");
    skin.addDescription ("leaf", R"(<Panel name="leafPanel" w="50" h="50"><controls>
                                      <NumericDisplay name="innermost" param="Wide"/>
                                    </controls></Panel>)");

    const auto description = skin.loadGuiDescription ("main.k48gui");
    std::unique_ptr<juce::Component> root (skin.createComponent (Skin::getRootPanelElement (description)));
    auto* panel = dynamic_cast<Panel*> (root.get());
    ASSERT_NE (panel, nullptr);

    // Added after the whole tree is built. A count of 1 below means it reached each controller
    // exactly once: outer in main, inner one include down, innermost two down.
    ControllerListenerCount editor;
    panel->addParameterControllerListener (&editor);

    for (auto* name : { "outer", "inner", "innermost" })
    {
        SCOPED_TRACE (name);
        auto* controller = dynamic_cast<ParameterController*> (skin.findComponent (name));
        ASSERT_NE (controller, nullptr);
        EXPECT_EQ (controller->getNumListeners(), 1);
    }

    // Operated, the included enum display tells the editor.
    auto* inner = dynamic_cast<EnumDisplay*> (skin.findComponent ("inner"));
    inner->selectValue (2, false);
    EXPECT_EQ (editor.calls, 1);
    EXPECT_EQ (params.get ("Shape").getIntValue(), 2);
}
} // namespace
