#pragma once

#include "engine/UpdateInstaller.h"
#include "records/UpdateInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The installer download of an accepted update under a progress window
    with a Cancel button. The thread drives an UpdateInstaller; when it ends,
    an opened installer quits the program through its normal shutdown (every
    download stopped and saved), a failure shows a message box and a cancel
    does nothing. */
class DownloadUpdate  : public juce::ThreadWithProgressWindow
{
public:
    /** Shows a box with one OK button without waiting for it. */
    using MessageBox = std::function<void (juce::MessageBoxIconType, const juce::String& title,
                                           const juce::String& message)>;

    /** An empty messageBox shows a real one. */
    explicit DownloadUpdate (const UpdateInfo&, MessageBox messageBox = {},
                             UpdateInstaller::Opener opener = nullptr);
    ~DownloadUpdate() override;

    /** Starts the thread and shows the window; returns at once. */
    void start();

    /** From start() until the window has closed and the outcome is handled. */
    bool isActive() const noexcept      { return active; }

    /** The box the program shows: a JUCE alert window, asynchronous. */
    static void showMessageBox (juce::MessageBoxIconType, const juce::String& title, const juce::String& message);

    static constexpr int cancelTimeoutMs = 120000;

private:
    void run() override;
    void threadComplete (bool userPressedCancel) override;

    const UpdateInfo info;
    const MessageBox messageBox;
    const UpdateInstaller::Opener opener;
    std::atomic<UpdateInstaller::Outcome> outcome { UpdateInstaller::Outcome::cancelled };
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadUpdate)
};
