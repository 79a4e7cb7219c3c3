#include "CAboutDlg.h"

#include "Texts.h"

platform::AboutBoxContent CAboutDlg::content()
{
    return {
        u"Mimbly1.0",
        std::u16string(uiText(UiText::AboutNameLine)),
        std::u16string(uiText(UiText::AboutCreditLine)),
        std::u16string(uiText(UiText::AboutUsage)),
        std::u16string(uiText(UiText::AboutButton)),
    };
}

int CAboutDlg::DoModal(platform::PetWindow &owner)
{
    return platform::runAboutBox(content(), owner);
}
