#pragma once

#include "app/DownloadUpdate.h"
#include "records/Settings.h"
#include "support/TestContent.h"
#include "support/TestHttpServer.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qortest
{

/** The update server on loopback with one installer, and the boxes shown. */
struct UpdateServerForTests
{
    static constexpr std::uint64_t installerSize = 64 * 1024;

    UpdateServerForTests()
    {
        bytes = contentBytes (47, 0, installerSize);
        server.start();
        server.setResource ("/downloads/qor-47.deb", TestResource::bytes (bytes));
        setSetting ("update_server", server.url (""));
    }

    /** Version 47 with the installer's true size and SHA-256. */
    UpdateInfo info() const
    {
        UpdateInfo i;
        i.latestVersion = 47;
        i.currentVersion = 46;
        i.updateAvailable = true;
        i.url = server.url ("/downloads/qor-47.deb");
        i.size = (juce::int64) bytes.size();
        i.sha256 = juce::SHA256 (bytes.data(), bytes.size()).toHexString();
        return i;
    }

    /** The installer trickles: the download stays running until cancelled. */
    void throttle()
    {
        server.updateResource ("/downloads/qor-47.deb", [] (TestResource& r) { r.bytesPerSecond = 1024; });
    }

    struct Box { juce::MessageBoxIconType icon; juce::String title, message; };

    DownloadUpdate::MessageBox recorder()
    {
        return [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
        {
            boxes.push_back ({ icon, title, message });
        };
    }

    TestHttpServer server;
    std::string bytes;
    std::vector<Box> boxes;
};

/** Clicks the button with this text in whichever modal alert window has one. */
inline bool clickAlertButton (const juce::String& text)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            for (auto* child : alert->getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    if (button->getButtonText() == text)
                    {
                        button->triggerClick();
                        return true;
                    }
    return false;
}

} // namespace qortest
