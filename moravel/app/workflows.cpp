/*
 * Ties the workflows to the dialog they are given and sets up how they pause.
 */
#include "moravel/app/workflows.h"

#include <thread>

namespace moravel {

// The pause is kept as a callable taking milliseconds. This one blocks the thread that invokes it
// for at least that long, so a window whose own thread ran it would not repaint meanwhile.
Workflows::Workflows(DialogInterface& dialog)
    : m_dialog(dialog),
      m_pause([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }) {}

void Workflows::OnSetDeviceNumber() {}
void Workflows::OnResetExtension() {}
void Workflows::OnRestartExtension() {}
void Workflows::OnSetSpeakerMode(int) {}
void Workflows::OnSetRingDuration() {}
void Workflows::OnReadVersion() {}
void Workflows::OnUploadExtensionConfig() {}
void Workflows::OnDownloadHostConfig() {}
void Workflows::OnUploadHostConfigUserDev() {}
void Workflows::OnUploadHostConfigFlashDev() {}
void Workflows::OnUpgradeImage() {}
void Workflows::OnUpgradeHostPackage() {}
void Workflows::OnUpgradeExtensionPackage() {}
void Workflows::OnReplaceLogo110x48() {}
void Workflows::OnReplaceLogo110x90() {}
void Workflows::OnSetHandsetType(HandsetType) {}
void Workflows::OnRestartHost() {}
void Workflows::OnChooseWorkingFolder() {}

}  // namespace moravel
