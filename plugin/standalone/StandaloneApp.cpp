// The application around the processor when it runs without a host: JUCE's plug-in holder for the
// audio devices and the saved state, in a window of our own that says when no device plays.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// JUCE's holder of the processor and its devices, as its own standalone wrapper uses it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <juce_audio_plugin_client/detail/juce_CreatePluginFilter.h>

#include "StandaloneOptions.h"

#include "plugin/EditorScale.h"
#include "ui/Theme.h"

#include <iostream>

#if JUCE_LINUX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
/** When the saved setup names no device of its type (it was chosen while none was there), the type's
    default devices are opened, so that a JACK server started later is found on the next run. */
void openDefaultDevicesIfNoneOpen (juce::AudioDeviceManager& deviceManager)
{
    auto* type = deviceManager.getCurrentDeviceTypeObject();

    if (deviceManager.getCurrentAudioDevice() != nullptr || type == nullptr)
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    const auto defaultName = [type] (bool forInput)
    { return type->getDeviceNames (forInput)[type->getDefaultDeviceIndex (forInput)]; };

    if (setup.inputDeviceName.isEmpty())
        setup.inputDeviceName = defaultName (true);

    if (setup.outputDeviceName.isEmpty())
        setup.outputDeviceName = defaultName (false);

    if (setup.inputDeviceName.isNotEmpty() || setup.outputDeviceName.isNotEmpty())
        deviceManager.setAudioDeviceSetup (setup, false);
}

/** Makes the audio system asked for on the command line the saved choice, before the devices open:
    a different system starts from its default devices. */
void chooseAudioSystem (juce::PropertySet& settings, const juce::String& typeName)
{
    auto setup = settings.getXmlValue ("audioSetup");

    if (setup == nullptr || ! setup->hasTagName ("DEVICESETUP"))
        setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");

    if (setup->getStringAttribute ("deviceType") != typeName)
    {
        for (const auto* name : { "audioDeviceName",
                                  "audioInputDeviceName",
                                  "audioOutputDeviceName",
                                  "audioDeviceRate",
                                  "audioDeviceBufferSize",
                                  "audioDeviceInChans",
                                  "audioDeviceOutChans" })
            setup->removeAttribute (name);

        setup->setAttribute ("deviceType", typeName);
    }

    settings.setValue ("audioSetup", setup.get());
}

/** Prints every audio system the device manager offers, with its input and output devices, for a
    user (or a test) to see what the application finds. */
void listDevices (juce::AudioDeviceManager& deviceManager)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        std::cout << "audio system: " << type->getTypeName() << "\n";

        for (const auto forInput : { true, false })
            for (const auto& name : type->getDeviceNames (forInput))
                std::cout << (forInput ? "  input: " : "  output: ") << name << "\n";
    }

    std::cout << std::flush;
}

/** Scales the whole application (window, menus, dialogs) by the desktop's scale, by the plug-ins'
    rule. The framework applies a desktop scale of its own to applications only where the window
    manager publishes a work area, and reads only the XSettings window scale for it (never
    Xft.dpi): elsewhere the window opened at 1x. Its scale, where it found one, is divided out, so
    that the two never multiply. On Windows the framework scales the window by its monitor's DPI,
    and the desktop's rule has only the variable to read there: the variable alone overrides. */
void followDesktopScale()
{
#if JUCE_WINDOWS
    if (juce::SystemStats::getEnvironmentVariable (kelto::editorScaleVariable, {}).isEmpty())
        return;
#endif

    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        return;

    const auto foundByFramework = display->scale / (double) desktop.getGlobalScaleFactor();

    if (foundByFramework > 0.0)
        desktop.setGlobalScaleFactor ((float) (kelto::desktopEditorScale() / foundByFramework));
}

/** A strip above the editor that says why nothing is heard, with a way to the audio settings. */
class DeviceStatusBar : public juce::Component
{
public:
    static constexpr int height = 30;

    explicit DeviceStatusBar (std::function<void()> openSettings)
    {
        const auto& theme = kelto::ui::mutableTheme();
        message.setColour (juce::Label::textColourId, theme.danger);
        message.setFont (kelto::ui::sansFont (theme.labelFontSize + 1.0f, true));

        settingsButton.onClick = std::move (openSettings);
        addAndMakeVisible (message);
        addAndMakeVisible (settingsButton);
    }

    void setMessage (const juce::String& text) { message.setText (text, juce::dontSendNotification); }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = kelto::ui::mutableTheme();
        g.fillAll (theme.panelRaised);
        g.setColour (theme.danger);
        g.fillRect (getLocalBounds().removeFromBottom (1));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (6, 4);
        settingsButton.setBounds (area.removeFromRight (90));
        message.setBounds (area);
    }

private:
    juce::Label message;
    juce::TextButton settingsButton { "Settings..." };
};

/** The editor, with the status strip over it while no device is open or the input is muted. */
class PlayerContent : public juce::Component, private juce::ChangeListener, private juce::Value::Listener
{
public:
    explicit PlayerContent (juce::StandalonePluginHolder& holderToShow)
        : holder (holderToShow)
        , statusBar ([this] { holder.showAudioSettingsDialog(); })
        , editor (holder.processor->createEditorIfNeeded())
    {
        addChildComponent (statusBar);
        addAndMakeVisible (editor.get());

        holder.deviceManager.addChangeListener (this);
        inputMuted.referTo (holder.getMuteInputValue());
        inputMuted.addListener (this);
        updateStatus();
    }

    ~PlayerContent() override
    {
        holder.deviceManager.removeChangeListener (this);
        holder.processor->editorBeingDeleted (editor.get());
    }

    void resized() override
    {
        auto area = getLocalBounds();

        if (statusBar.isVisible())
            statusBar.setBounds (area.removeFromTop (DeviceStatusBar::height));

        editor->setTopLeftPosition (area.getTopLeft());
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateStatus(); }
    void valueChanged (juce::Value&) override { updateStatus(); }

    void updateStatus()
    {
        juce::String text;

        if (holder.deviceManager.getCurrentAudioDevice() == nullptr)
            text = "No audio device is open";
        else if (static_cast<bool> (inputMuted.getValue()))
            text = "Audio input is muted";

        statusBar.setMessage (text);
        statusBar.setVisible (text.isNotEmpty());
        setSize (editor->getWidth(), editor->getHeight() + (text.isNotEmpty() ? DeviceStatusBar::height : 0));
        resized();
    }

    juce::StandalonePluginHolder& holder;
    DeviceStatusBar statusBar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMuted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerContent)
};

/** The application window: the product's name as its title, JUCE's options menu in its title bar. */
class PlayerWindow : public juce::DocumentWindow
{
public:
    explicit PlayerWindow (std::unique_ptr<juce::StandalonePluginHolder> holderToOwn)
        : juce::DocumentWindow (JucePlugin_Name,
                                kelto::ui::mutableTheme().background,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                true)
        , holder (std::move (holderToOwn))
    {
        setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                    false);
        optionsButton.setTriggeredOnMouseDown (true);
        optionsButton.onClick = [this] { showOptions(); };
        juce::Component::addAndMakeVisible (optionsButton);

        setContentOwned (new PlayerContent (*holder), true);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
    }

    ~PlayerWindow() override
    {
        holder->stopPlaying();
        clearContentComponent();
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

    void resized() override
    {
        juce::DocumentWindow::resized();
        optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    }

private:
    void showOptions()
    {
        juce::PopupMenu menu;
        menu.addItem ("Audio/MIDI Settings...", [this] { holder->showAudioSettingsDialog(); });
        menu.addSeparator();
        menu.addItem ("Save current state...", [this] { holder->askUserToSaveState(); });
        menu.addItem ("Load a saved state...", [this] { holder->askUserToLoadState(); });
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton));
    }

    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::TextButton optionsButton { "Options" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerWindow)
};

#if JUCE_LINUX
/** SIGTERM and SIGINT, turned into a quit on the message thread, so that the state is saved. */
class QuitSignals
{
public:
    QuitSignals()
    {
        if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;

        writeEnd = fds[1];
        juce::LinuxEventLoop::registerFdCallback (fds[0],
                                                  [] (int fd)
                                                  {
                                                      char drained[16];
                                                      while (::read (fd, drained, sizeof (drained)) > 0)
                                                      {
                                                      }

                                                      if (auto* app =
                                                              juce::JUCEApplicationBase::getInstance())
                                                          app->systemRequestedQuit();
                                                  });

        struct sigaction action = {};
        action.sa_handler = notify;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGINT, &action, nullptr);
    }

    ~QuitSignals()
    {
        if (writeEnd < 0)
            return;

        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGINT, SIG_DFL);
        writeEnd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
    }

private:
    static void notify (int)
    {
        // Only async-signal-safe calls here.
        if (writeEnd >= 0) [[maybe_unused]]
            auto written = ::write (writeEnd, "q", 1);
    }

    int fds[2] = { -1, -1 };
    static inline volatile std::sig_atomic_t writeEnd = -1;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
#else
/** Windows asks a program to quit through its window (WM_CLOSE, the session's end). */
struct QuitSignals
{
};
#endif

class ZaviApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        const auto options = kelto::standalone::parseOptions (commandLine);

        // Answered on the terminal before any audio device, window or setting is touched.
        if (options.showHelp || options.showVersion)
        {
            std::cout << (options.showHelp
                              ? kelto::standalone::usage (KELTO_APP_NAME)
                              : juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString + "\n")
                      << std::flush;
            setApplicationReturnValue (0);
            quit();
            return;
        }

        quitSignals = std::make_unique<QuitSignals>();

        appProperties.setStorageParameters (
            kelto::standalone::settingsOptions (JucePlugin_Name, JucePlugin_Manufacturer));
        auto* settings = appProperties.getUserSettings();

        // An effect is played through: unless the user has muted it, the input is live.
        if (! settings->containsKey ("shouldMuteInput"))
            settings->setValue ("shouldMuteInput", false);

        if (options.audioSystem.isNotEmpty())
            chooseAudioSystem (*settings, options.audioSystem);

        auto holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);

        if (options.listDevices)
            listDevices (holder->deviceManager);

        openDefaultDevicesIfNoneOpen (holder->deviceManager);

        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            headlessHolder = std::move (holder);
            return;
        }

        followDesktopScale();
        window = std::make_unique<PlayerWindow> (std::move (holder));
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        headlessHolder = nullptr;
        appProperties.saveIfNeeded();
        quitSignals = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->savePluginState();

        quit();
    }

private:
    std::unique_ptr<QuitSignals> quitSignals;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandalonePluginHolder> headlessHolder;
    std::unique_ptr<PlayerWindow> window;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (ZaviApplication)
