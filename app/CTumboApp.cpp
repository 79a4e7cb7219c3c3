/*
 * Runs the pet window modally and keeps its exit status.
 */
#include "CTumboApp.h"

#include "window/CTumboDlg.h"

bool CTumboApp::InitInstance()
{
    window::CTumboDlg dlg(m_pictureFolder, m_failuresOnDesktop);
    dlg.DoModal();
    m_nExitStatus = dlg.exitStatus();
    return false;
}
