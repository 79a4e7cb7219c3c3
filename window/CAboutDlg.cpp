/*
 * Assembles the About box's texts afresh for each DoModal() call, choosing the usage text by
 * whether a picture folder was given, and hands them to the platform to show.
 */
#include "CAboutDlg.h"

#include "Texts.h"

namespace window {

platform::AboutBoxContent CAboutDlg::content() const
{
    return {
        u"Mimbly1.0",
        std::u16string(uiText(UiText::AboutNameLine)),
        std::u16string(uiText(UiText::AboutCreditLine)),
        m_pictureFolder.empty() ? std::u16string(uiText(UiText::AboutUsage))
                                : formatText(uiText(UiText::AboutUsageInFolder), {m_pictureFolder}),
        std::u16string(uiText(UiText::AboutButton)),
    };
}

int CAboutDlg::DoModal(platform::PetWindow &owner)
{
    return platform::runAboutBox(content(), owner);
}

} // namespace window
