#include "CAboutDlg.h"

platform::AboutBoxContent CAboutDlg::content()
{
    return {
        u"Mimbly1.0",
        u"Mimbly，1.0 版",
        u"由 Tumbo 开发者制作",
        u"把gif图片放到当前目录下即可显示\n"
        u"左键单击：拖动\n"
        u"左键双击：切换图片\n"
        u"右键单击：弹出菜单\n"
        u"左键单击托盘图标：显示/隐藏\n"
        u"右键单击托盘图标：弹出菜单",
        u"确定",
    };
}

int CAboutDlg::DoModal(platform::PetWindow &owner)
{
    return platform::runAboutBox(content(), owner);
}
