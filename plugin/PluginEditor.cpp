#include "PluginEditor.h"

#include "EditorScale.h"
#include "ParameterIDs.h"
#include "Presets.h"

#include "../ui/Theme.h"

namespace
{
constexpr int editorWidth = 720;
constexpr int editorHeight = 440;
constexpr int repaintPeriodMs = 66;
} // namespace

RingEditor::RingEditor (RingProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , ringProcessor (processorToEdit)
    , inputMeter (processorToEdit.levels, kelto::ui::MeterComponent::inputLevel, "IN")
    , outputMeter (processorToEdit.levels, kelto::ui::MeterComponent::outputLevel, "OUT")
{
    // Children draw through their parent's look-and-feel; none gets its own.
    setLookAndFeel (&lookAndFeel);

    freqKnob = std::make_unique<kelto::ui::LabeledKnob> (ringProcessor.apvts, ID::freq, "FREQUENCY");
    mixKnob = std::make_unique<kelto::ui::LabeledKnob> (ringProcessor.apvts, ID::mix, "MIX");
    outputKnob = std::make_unique<kelto::ui::LabeledKnob> (ringProcessor.apvts, ID::output, "OUTPUT");

    addAndMakeVisible (*freqKnob);
    addAndMakeVisible (*mixKnob);
    addAndMakeVisible (*outputKnob);
    addAndMakeVisible (presetBox);

    presetBox.clear (juce::dontSendNotification);
    const auto& presets = Presets::getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        presetBox.addItem (presets[i].name, (int) i + 1);

    // Shown once from the processor; later host program changes do not move the selector.
    presetBox.setSelectedId (ringProcessor.getCurrentProgram() + 1, juce::dontSendNotification);
    presetBox.onChange = [this]
    {
        const auto id = presetBox.getSelectedId();
        if (id >= 1)
            ringProcessor.setCurrentProgram (id - 1);
    };

    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        ringProcessor.apvts, ID::bypass, bypassButton);

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    // For the keyboard and screen readers: names as a person says them (the parameters' own),
    // and the order the controls read on screen.
    setTitle (ringProcessor.getName());
    presetBox.setTitle ("Preset");
    bypassButton.setTitle (kelto::ui::LabeledKnob::titleOf (ringProcessor.apvts, ID::bypass));
    inputMeter.setTitle ("Input level");
    outputMeter.setTitle ("Output level");

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    int order = 0;
    for (auto* control :
         { static_cast<juce::Component*> (&presetBox), static_cast<juce::Component*> (&bypassButton) })
    {
        control->setExplicitFocusOrder (++order);
        focusRing.watch (*control);
    }
    for (auto* knob : { freqKnob.get(), mixKnob.get(), outputKnob.get() })
    {
        knob->setExplicitFocusOrder (++order);
        focusRing.watch (*knob, [knob] { return knob->getOutlinedArea(); });
    }

    bypassButton.addKeyListener (&controlKeys);
    presetBox.addKeyListener (&controlKeys);
    addChildComponent (focusRing);

    // The knobs' value boxes and the selector's label took their colours when they were
    // made, before they had this parent; let them take this look-and-feel's.
    sendLookAndFeelChange();

    startTimer (repaintPeriodMs);

    // Last, so that resized() lays out children that all exist.
    setSize (editorWidth, editorHeight);

    // A plug-in's editor opens at the desktop's scale; a scale from the host replaces it (the
    // wrapper sets it after this). The application scales its whole window instead.
    if (processorToEdit.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        setScaleFactor (kelto::desktopEditorScale());
}

RingEditor::~RingEditor()
{
    stopTimer();
    bypassButton.removeKeyListener (&controlKeys);
    presetBox.removeKeyListener (&controlKeys);
    setLookAndFeel (nullptr);
}

void RingEditor::parentHierarchyChanged()
{
#if JUCE_WINDOWS
    // Under Wine (Linux users run Windows hosts in it) nothing that Direct2D draws into its swap
    // chain reaches the screen, so the window stays black; the software renderer draws through
    // GDI, which Wine shows. Only Wine's ntdll has wine_get_version.
    static const bool underWine = []
    {
        juce::DynamicLibrary ntdll ("ntdll.dll");
        return ntdll.getFunction ("wine_get_version") != nullptr;
    }();

    if (auto* peer = getPeer(); underWine && peer != nullptr)
    {
        const auto software = peer->getAvailableRenderingEngines().indexOf ("Software Renderer");
        if (software >= 0)
            peer->setCurrentRenderingEngine (software);
    }
#endif
}

void RingEditor::paint (juce::Graphics& g)
{
    const auto& t = kelto::ui::mutableTheme();

    g.fillAll (t.background);

    const auto glowCentreX = (float) getWidth() * 0.5f;
    constexpr auto glowRadius = 360.0f - 150.0f;
    g.setGradientFill (juce::ColourGradient (t.secondary.withAlpha ((juce::uint8) 0x1f),
                                             glowCentreX,
                                             150.0f,
                                             t.background.withAlpha ((juce::uint8) 0),
                                             glowCentreX,
                                             360.0f,
                                             true));
    // Past its radius the glow is fully transparent, so only the circle's square needs filling.
    g.fillRect (getLocalBounds().getIntersection (
        juce::Rectangle<float> (
            glowCentreX - glowRadius, 150.0f - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius)
            .getSmallestIntegerContainer()));

    g.setColour (t.accent);
    g.setFont (kelto::ui::monoFont (t.smallFontSize + 1.0f, true));
    g.drawText (
        "KELTO", juce::Rectangle<float> (20.0f, 16.0f, 60.0f, 14.0f), juce::Justification::left, true);

    g.setColour (t.text);
    g.setFont (kelto::ui::sansFont (t.titleFontSize, true));
    g.drawText (
        "ZAVI", juce::Rectangle<float> (20.0f, 28.0f, 360.0f, 30.0f), juce::Justification::left, true);

    g.setColour (t.textFaint);
    g.setFont (kelto::ui::sansFont (t.smallFontSize + 1.0f, false));
    g.drawText ("Ring modulator",
                juce::Rectangle<float> (20.0f, 58.0f, 360.0f, 16.0f),
                juce::Justification::left,
                true);
}

void RingEditor::resized()
{
    auto area = getLocalBounds().reduced (18);

    auto header = area.removeFromTop (56);
    area.removeFromTop (6);
    header.removeFromLeft (230); // the painted texts live here

    bypassButton.setBounds (header.removeFromRight (92).reduced (4, 12));
    presetBox.setBounds (header.removeFromRight (150).reduced (4, 14));

    auto meters = area.removeFromRight (100).reduced (6, 10);
    inputMeter.setBounds (meters.removeFromLeft (meters.getWidth() / 2).reduced (4, 0));
    outputMeter.setBounds (meters.reduced (4, 0));

    area.removeFromRight (8);

    auto topRow = area.removeFromTop (juce::jmin (area.getHeight(), 330) - 130);
    freqKnob->setBounds (topRow.withSizeKeepingCentre (190, topRow.getHeight()));

    mixKnob->setBounds (area.removeFromLeft (area.getWidth() / 2).reduced (10));
    outputKnob->setBounds (area.reduced (10));
}

void RingEditor::timerCallback()
{
    repaint();
}

bool RingEditor::keyPressed (const juce::KeyPress& key)
{
    // The editor itself has the focus after a click on its background: Tab enters the controls
    // from the front, Shift+Tab from the back. Other keys it leaves to the host.
    if (! key.isKeyCode (juce::KeyPress::tabKey) || ! hasKeyboardFocus (false))
        return false;

    const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);
    if (controls.empty())
        return false;

    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}

bool RingEditor::ControlKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isAnyModifierKeyDown();

    if (origin == &editor.bypassButton && plain && key.isKeyCode (juce::KeyPress::spaceKey))
    {
        editor.bypassButton.triggerClick();
        return true;
    }

    // Enter already opens the list; Space and Alt+Down open it as in a desktop's own lists.
    if (origin == &editor.presetBox
        && ((plain && key.isKeyCode (juce::KeyPress::spaceKey))
            || (mods == juce::ModifierKeys::altModifier && key.isKeyCode (juce::KeyPress::downKey))))
    {
        editor.presetBox.showPopup();
        return true;
    }

    return false;
}

std::unique_ptr<juce::AccessibilityHandler> RingEditor::createAccessibilityHandler()
{
    // The window's background holds the controls as a group named after the plug-in; it is no
    // control. (It stays reachable: a screen reader only walks into elements it can reach.)
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
